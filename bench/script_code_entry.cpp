// The cost of entering game code: CodeEntry_Run (which keeps the running-entry record the crash
// report reads) against calling the same compiled function through its pointer, and a compiled
// function's own trace frame.
#include <benchmark/benchmark.h>

#include "core/value_ops.h"
#include "script/code_entry.h"
#include "script/compiled_link.h"

namespace {

int g_sink = 0;

RValue* emptyEvent(VXObjectBase*, VXObjectBase*, RValue* result, int32_t, RValue**) {
  benchmark::DoNotOptimize(++g_sink);
  return result;
}

RValue* tracedEvent(VXObjectBase*, VXObjectBase*, RValue* result, int32_t, RValue**) {
  ScriptTraceScope trace("ars_Script_bench");
  trace.Line(3);
  benchmark::DoNotOptimize(++g_sink);
  return result;
}

void BM_DirectPointerCall(benchmark::State& state) {
  CompiledFunction volatile fn = emptyEvent;
  RValue result = RValue_Undefined();
  for (auto _ : state) fn(nullptr, nullptr, &result, 0, nullptr);
}
BENCHMARK(BM_DirectPointerCall);

void BM_CodeEntryRun(benchmark::State& state) {
  CompiledEntry entry{"ars_Object_bench_Step_0", emptyEvent, nullptr};
  CCode code(-1, false);
  code.compiled = &entry;
  RValue result = RValue_Undefined();
  for (auto _ : state) CodeEntry_Run(nullptr, nullptr, &code, &result, false);
}
BENCHMARK(BM_CodeEntryRun);

void BM_CodeEntryRunTraced(benchmark::State& state) {
  CompiledEntry entry{"ars_Object_bench_Step_0", tracedEvent, nullptr};
  CCode code(-1, false);
  code.compiled = &entry;
  RValue result = RValue_Undefined();
  for (auto _ : state) CodeEntry_Run(nullptr, nullptr, &code, &result, false);
}
BENCHMARK(BM_CodeEntryRunTraced);

}  // namespace
