// Value copy and release, string concatenation, and array element writes with and without a copy.
#include <benchmark/benchmark.h>

#include <thread>

#include "core/array.h"
#include "core/value_ops.h"

namespace {

void BM_CopyReleaseReal(benchmark::State& state) {
  const RValue src = RValue_Real(1.5);
  for (auto _ : state) {
    RValue v;
    RValueOp_CopyInit(&v, &src);
    benchmark::DoNotOptimize(v);
    RValue_Release(&v);
  }
}
BENCHMARK(BM_CopyReleaseReal);

void BM_CopyReleaseString(benchmark::State& state) {
  RValue src;
  RValue_InitCString(&src, "a shared string");
  for (auto _ : state) {
    RValue v;
    RValueOp_CopyInit(&v, &src);
    benchmark::DoNotOptimize(v);
    RValue_Release(&v);
  }
  RValue_Release(&src);
}
BENCHMARK(BM_CopyReleaseString);

void BM_CopyReleaseArray(benchmark::State& state) {
  RValue src;
  RValue_InitArray(&src, RValue_ArrayCreate());
  for (auto _ : state) {
    RValue v;
    RValueOp_CopyInit(&v, &src);
    benchmark::DoNotOptimize(v);
    RValue_Release(&v);
  }
  RValue_Release(&src);
  Array_FreeAllLive();
}
BENCHMARK(BM_CopyReleaseArray);

// a = a + "xy", the way compiled code concatenates: text builder, new string, assign.
void BM_StringConcat(benchmark::State& state) {
  const int64_t parts = state.range(0);
  for (auto _ : state) {
    RValue acc;
    RValue_InitCString(&acc, "");
    for (int64_t i = 0; i < parts; ++i) {
      TextBuilder b;
      TextBuilder_Append(&b, RValue_StringText(&acc), size_t(acc.str->length));
      TextBuilder_Append(&b, "xy", 2);
      RValue next;
      RValue_InitStringN(&next, b.text, size_t(b.length));
      TextBuilder_Free(&b);
      RValue_Assign(&acc, &next);
      RValue_Release(&next);
    }
    benchmark::DoNotOptimize(acc.str->length);
    RValue_Release(&acc);
  }
  state.SetItemsProcessed(state.iterations() * parts);
}
BENCHMARK(BM_StringConcat)->Arg(16)->Arg(256);

int g_owner, g_other;

// Element writes by the owning code: in place, no copy.
void BM_ArrayWriteOwned(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  CurrentArrayOwner = &g_owner;
  RValue arr = RValue_Undefined();
  const RValue x = RValue_Real(3);
  RValue_AssignIndexed(&arr, &x, nullptr, n - 1);
  RValue holder;
  RValueOp_CopyInit(&holder, &arr);  // shared, but owned by the writer
  int32_t i = 0;
  for (auto _ : state) {
    RValue_AssignIndexed(&arr, &x, nullptr, i);
    if (++i == n) i = 0;
  }
  RValue_Release(&holder);
  RValue_Release(&arr);
  Array_FreeAllLive();
  CurrentArrayOwner = nullptr;
}
BENCHMARK(BM_ArrayWriteOwned)->Arg(1000);

// Element write by other code while the array is shared: every write clones the whole array.
void BM_ArrayWriteWithCopy(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  CurrentArrayOwner = &g_owner;
  RValue original = RValue_Undefined();
  const RValue x = RValue_Real(3);
  RValue_AssignIndexed(&original, &x, nullptr, n - 1);
  CurrentArrayOwner = &g_other;
  for (auto _ : state) {
    RValue shared;
    RValueOp_CopyInit(&shared, &original);
    RValue_AssignIndexed(&shared, &x, nullptr, 0);  // clones n cells
    RefDynamicArrayOfRValue* clone = shared.arr;
    RValue_Release(&shared);
    delete clone;  // garbage for the collector; freed here so that memory stays flat
  }
  RValue_Release(&original);
  Array_FreeAllLive();
  CurrentArrayOwner = nullptr;
  state.SetBytesProcessed(state.iterations() * n * int64_t(sizeof(RValue)));
}
BENCHMARK(BM_ArrayWriteWithCopy)->Arg(1000);

// A string made on another thread counts atomically everywhere: the cost of the shared path.
// Registered last: its thread makes the process multi-threaded, which slows the C library's
// allocator for every benchmark run after it.
void BM_CopyReleaseStringMadeElsewhere(benchmark::State& state) {
  RValue src;
  std::thread maker([&src] { RValue_InitCString(&src, "a shared string"); });
  maker.join();
  for (auto _ : state) {
    RValue v;
    RValueOp_CopyInit(&v, &src);
    benchmark::DoNotOptimize(v);
    RValue_Release(&v);
  }
  RValue_Release(&src);
}
BENCHMARK(BM_CopyReleaseStringMadeElsewhere);

}  // namespace
