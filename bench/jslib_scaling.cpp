// How the object library's sort, regular-expression searches and index reads grow with their
// input, each at sizes 8x apart, beside the same work done by std or PCRE's own loop.
#include <benchmark/benchmark.h>
#include <pcre.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/method.h"
#include "core/value_ops.h"
#include "jslib/js_array.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/js_regexp.h"
#include "jslib/js_string.h"
#include "jslib/jslib.h"
#include "script/builtin_vars_registry.h"
#include "script/global_vars.h"
#include "script/runtime_flags.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"

namespace {

// Sets up the script runtime once, on the first call, and returns at once afterwards. The library
// benchmarks call it ahead of their loops, which keeps the setup out of the measured time.
void Library() {
  static const bool built = [] {
    VarName_Init(4, 4);
    ScriptRuntime_InstallHooks();
    GlobalObject_Create(4);
    BuiltinVar_RegisterAll();
    Code_ScriptObjectLibrary = true;
    JSLib_Install();
    JS_InitStandardObjects();
    return true;
  }();
  (void)built;
}

// Looks the method up on holder and runs it on self, so a String prototype method can be applied
// to any object. The function value is released here; args and the returned value are left to the
// caller. With argc 0, args may be null, as the sort benchmark passes it.
RValue Call(VXObjectBase* holder, VXObjectBase* self, const char* method, int argc, RValue* args) {
  RValue f = RValue_Unset();
  JS_Get(holder, &f, method);
  RValue r = RValue_Undefined();
  JS_CallMethod(self, self, &r, f.obj, argc, args);
  RValue_Release(&f);
  return r;
}

// A text of about n bytes, words and numbers, with no "xyz" in it.
std::string Subject(int64_t n) {
  std::string s;
  for (int i = 0; int64_t(s.size()) < n; ++i) s += "lorem ipsum dolor " + std::to_string(i) + " ";
  // Cuts the last piece so that the length is exactly n, the figure the benchmarks report as bytes
  // or items. The loop ends at n or above, so this never pads. For n = 30 two pieces of 20 bytes
  // are written and 10 bytes are dropped.
  s.resize(size_t(n));
  return s;
}

VXObjectBase* NewRegExp(const char* pattern, const char* flags) {
  RValue args[2];
  RValue_InitCString(&args[0], pattern);
  RValue_InitCString(&args[1], flags);
  RValue r = RValue_Undefined();
  JS_RegExpConstruct(r, nullptr, nullptr, 2, args);
  RValue_Release(&args[0]);
  RValue_Release(&args[1]);
  // The pin keeps the expression alive through the full collections that the match benchmark runs
  // between passes.
  GC_PinObject(r.obj);
  return r.obj;
}

VXObjectBase* NumberArray(const std::vector<double>& values) {
  RValue a;
  JSArray_New(&a, int32_t(values.size()));
  for (double d : values) {
    RValue v = RValue_Real(d);
    JSArray_Push(a.obj, &v);
  }
  // Returned pinned, so the caller must unpin the array before a collection can reclaim it.
  GC_PinObject(a.obj);
  return a.obj;
}

std::vector<double> Values(int64_t n, bool equal) {
  std::vector<double> v(size_t(n), 7);
  if (!equal) {
    // The fixed seed gives the same numbers in each run, so the library and std::sort get
    // identical input. The values are whole numbers from 0 to 999999, and duplicates can occur.
    std::mt19937 rng(12345);
    for (double& d : v) d = double(rng() % 1000000);
  }
  return v;
}

// Array.prototype.sort in the default text order; range(1) 1 = every value equal.
void BM_Library_Sort(benchmark::State& state) {
  Library();
  const std::vector<double> values = Values(state.range(0), state.range(1) != 0);
  for (auto _ : state) {
    // Sort works in place, so each pass needs a fresh unsorted array; otherwise later passes would
    // measure sorted input. Building it is not timed.
    state.PauseTiming();
    VXObjectBase* a = NumberArray(values);
    state.ResumeTiming();
    RValue r = Call(a, a, "sort", 0, nullptr);
    benchmark::DoNotOptimize(r.obj);
    state.PauseTiming();
    // Unpinned first, or the collection would keep the array and every pass would add another. The
    // result r must not be used after this.
    GC_UnpinObject(a);
    GC_CollectAll();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

// The same order with std::sort over the numbers' texts.
void BM_Std_Sort(benchmark::State& state) {
  const std::vector<double> values = Values(state.range(0), state.range(1) != 0);
  for (auto _ : state) {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    // Going through int64_t gives "7" where a double would give "7.000000". Texts compare
    // character by character, so "10" sorts before "9", as in the script's default order. The
    // conversion is timed because the order is defined on texts.
    for (double d : values) texts.push_back(std::to_string(int64_t(d)));
    std::sort(texts.begin(), texts.end());
    benchmark::DoNotOptimize(texts.data());
  }
  state.SetComplexityN(state.range(0));
}

// A split by a pattern found nowhere in the subject.
void BM_Library_SplitNoMatch(benchmark::State& state) {
  // With no match the result holds the whole subject as one piece. From 20000 to 160000 bytes, a
  // single failed search costs about 8x as much, while a fresh scan from each index would cost
  // about 64x.
  Library();
  VXObjectBase* re = NewRegExp("xyz", "");
  const std::string s = Subject(state.range(0));
  RValue subject;
  RValue_InitStringN(&subject, s.data(), s.size());
  VXObjectBase* str = nullptr;
  {
    // The String object is built once, outside the timing, and pinned because only str refers to
    // it after this block.
    RValue o = RValue_Undefined();
    JS_StringConstruct(o, nullptr, nullptr, 1, &subject);
    str = o.obj;
    GC_PinObject(str);
  }
  for (auto _ : state) {
    RValue arg = RValue_Object(re);
    RValue r = Call(JS_Roots.stringPrototype, str, "split", 1, &arg);
    benchmark::DoNotOptimize(r.obj);
  }
  RValue_Release(&subject);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// PCRE's own loop: one pcre_exec proves there is no match.
void BM_Pcre_NoMatch(benchmark::State& state) {
  const char* error;
  int offset;
  pcre* code = pcre_compile("xyz", PCRE_JAVASCRIPT_COMPAT, &error, &offset, nullptr);
  pcre_extra* study = pcre_study(code, 0, &error);
  const std::string s = Subject(state.range(0));
  for (auto _ : state) {
    int ov[30];
    benchmark::DoNotOptimize(pcre_exec(code, study, s.data(), int(s.size()), 0, 0, ov, 30));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  pcre_free(study);
  pcre_free(code);
}

// String.prototype.match with a global pattern that matches every "o".
void BM_Library_GlobalMatch(benchmark::State& state) {
  Library();
  // Each piece of the subject holds three "o"s, one in "lorem" and two in "dolor". A subject of
  // 5000 bytes has 232 whole pieces and a final "lorem ", so the result has 232 * 3 + 1 = 697
  // entries.
  VXObjectBase* re = NewRegExp("o", "g");
  const std::string s = Subject(state.range(0));
  RValue subject;
  RValue_InitStringN(&subject, s.data(), s.size());
  VXObjectBase* str = nullptr;
  {
    RValue o = RValue_Undefined();
    JS_StringConstruct(o, nullptr, nullptr, 1, &subject);
    str = o.obj;
    GC_PinObject(str);
  }
  for (auto _ : state) {
    RValue arg = RValue_Object(re);
    RValue r = Call(JS_Roots.stringPrototype, str, "match", 1, &arg);
    benchmark::DoNotOptimize(r.obj);
    // The result array and its texts are garbage after each pass; they are collected off the clock
    // so that the heap stays level.
    state.PauseTiming();
    GC_CollectAll();
    state.ResumeTiming();
  }
  RValue_Release(&subject);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// PCRE's own loop over every match, keeping each matched text.
void BM_Pcre_GlobalMatch(benchmark::State& state) {
  const char* error;
  int offset;
  pcre* code = pcre_compile("o", PCRE_JAVASCRIPT_COMPAT, &error, &offset, nullptr);
  pcre_extra* study = pcre_study(code, 0, &error);
  const std::string s = Subject(state.range(0));
  for (auto _ : state) {
    std::vector<std::string> found;
    int ov[30], start = 0;
    while (pcre_exec(code, study, s.data(), int(s.size()), start, 0, ov, 30) >= 0) {
      // Copies the matched text out of the subject, to stand beside the result array the library
      // builds. The first match has ov = {1, 2}, which copies one byte from offset 1, and the next
      // search starts at 2.
      found.emplace_back(s, size_t(ov[0]), size_t(ov[1] - ov[0]));
      start = ov[1] == start ? start + 1 : ov[1];
    }
    benchmark::DoNotOptimize(found.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  pcre_free(study);
  pcre_free(code);
}

// Walking a String object by charCodeAt, every index once.
void BM_Library_CharCodeAtWalk(benchmark::State& state) {
  Library();
  const std::string s = Subject(state.range(0));
  RValue text;
  RValue_InitStringN(&text, s.data(), s.size());
  RValue o = RValue_Undefined();
  JS_StringConstruct(o, nullptr, nullptr, 1, &text);
  RValue_Release(&text);
  GC_PinObject(o.obj);
  RValue f = RValue_Unset();
  // Fetched once before the loop, so the walk times the calls and index reads without a member
  // lookup for each character.
  JS_Get(JS_Roots.stringPrototype, &f, "charCodeAt");
  for (auto _ : state) {
    double sum = 0;
    for (int64_t i = 0; i < state.range(0); ++i) {
      // The subject is exactly range(0) characters long, so each index is in range. One past the
      // end would give NaN by the ECMAScript rules and spoil the whole sum.
      RValue index = RValue_Real(double(i)), r = RValue_Undefined();
      JS_CallMethod(o.obj, o.obj, &r, f.obj, 1, &index);
      sum += r.real;
    }
    benchmark::DoNotOptimize(sum);
  }
  RValue_Release(&f);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same walk over a UTF-16 copy with std.
void BM_Std_Utf16Walk(benchmark::State& state) {
  const std::string s = Subject(state.range(0));
  // Widens each byte to one UTF-16 unit, which is correct only because the subject is plain ASCII.
  const std::u16string u(s.begin(), s.end());
  for (auto _ : state) {
    double sum = 0;
    for (size_t i = 0; i < u.size(); ++i) {
      // Inside the loop so that the compiler has to read each element in turn and cannot work out
      // the sum ahead of time.
      benchmark::DoNotOptimize(u.data());
      sum += u[i];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Compare the rows of 1000 and 8000 with the same second argument: n log n growth gives a factor
// of about 10.4 (8 * 12.97 / 9.97), quadratic growth gives 64. Equal values are a separate case
// because some partitioning sorts degrade on them.
BENCHMARK(BM_Library_Sort)->Args({1000, 1})->Args({8000, 1})->Args({1000, 0})->Args({8000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Std_Sort)->Args({1000, 1})->Args({8000, 1})->Args({1000, 0})->Args({8000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Library_SplitNoMatch)->Arg(20000)->Arg(160000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre_NoMatch)->Arg(20000)->Arg(160000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Library_GlobalMatch)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre_GlobalMatch)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);
// A pass makes one call per index, so constant-time reads make the larger row about 8x the
// smaller; reads that scan from the start would make it about 64x.
BENCHMARK(BM_Library_CharCodeAtWalk)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Std_Utf16Walk)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);
// Defines the program's main, which runs the benchmarks registered by the static objects above.
BENCHMARK_MAIN();
