// Interpreted bytecode against the same loops written against the compiled-code interface (as the
// game's compiled scripts are), and against the same loops in embedded Lua 5.4 when the build
// found it: a sum, recursive fib, text building, a loop over instance variables (a table in Lua)
// and a loop that throws and catches once per pass.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/gc.h"
#include "core/object.h"
#include "core/value_ops.h"
#include "runner/game_load.h"
#include "runner/wad_link.h"
#include "script/code_entry.h"
#include "script/global_vars.h"
#include "script/runtime_flags.h"
#include "script/script_table.h"
#include "script/value_operators.h"
#include "vm/vm_install.h"
#include "wadbuild/assembler.h"
#include "world/game_wad.h"

#ifdef VX_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

// Each workload is timed through Google Benchmark in up to three forms: assembled bytecode, C++
// calls on RValues, and Lua. The first interpreted benchmark to run builds a small game file in
// memory and loads it; later ones reuse the code entries kept in g_codes. RunEntry then runs one
// entry and reduces its result to a double, which goes to DoNotOptimize so the work can't be
// dropped. The loop limits are spelled out again inside the bytecode and Lua text, so a changed
// constant must be changed there too, or the items-per-second figures no longer match the work
// done.
constexpr int kSumCount = 100000;
constexpr int kFibN = 20;
constexpr int kTextCount = 1000;
constexpr int kIvarCount = 100000;
constexpr int kThrowCount = 1000;

// conv.i.v turns the pushed integer into a value before it is stored in a local. Each pass tests i
// < 100000, and bf leaves the loop when that is false. The sum of 0 to 99999 is 4999950000, more
// than 32 bits can hold.
const char* kSum =
    ".locals 2\n"
    "push.i 0\nconv.i.v\npop.v.v local.s\n"
    "push.i 0\nconv.i.v\npop.v.v local.i\n"
    "top:\n"
    "push.v local.i\npushi 100000\nset.i.v lt\nbf done\n"
    "push.v local.s\npush.v local.i\nadd.v.v\npop.v.v local.s\n"
    "push.v local.i\npush.i 1\nadd.i.v\npop.v.v local.i\n"
    "b top\n"
    "done:\npush.v local.s\nret.v";
const char* kFibMain = "push.i 20\nconv.i.v\ncall.i fib 1\nret.v";
// Below 2 the argument is returned as it is; otherwise the first call's result stays on the stack
// while the second call runs, and add.v.v joins the two. The 20 pushed by kFibMain has to agree
// with kFibN.
const char* kFib =
    ".args 1\n"
    "push.v argument.0\npush.i 2\nset.i.v lt\nbf rec\n"
    "push.v argument.0\nret.v\n"
    "rec:\n"
    "push.v argument.0\npush.i 1\nsub.i.v\ncall.i fib 1\n"
    "push.v argument.0\npush.i 2\nsub.i.v\ncall.i fib 1\n"
    "add.v.v\nret.v";
// The text grows by two characters a pass, so the finished string is 2000 long.
const char* kText =
    ".locals 2\n"
    "push.s \"\"\nconv.s.v\npop.v.v local.t\n"
    "push.i 0\nconv.i.v\npop.v.v local.k\n"
    "top:\n"
    "push.v local.k\npush.i 1000\nset.i.v lt\nbf done\n"
    "push.v local.t\npush.s \"ab\"\nadd.s.v\npop.v.v local.t\n"
    "push.v local.k\npush.i 1\nadd.i.v\npop.v.v local.k\n"
    "b top\n"
    "done:\npush.v local.t\nret.v";

// self.s = 0; self.i = 0; while (self.i < 100000) { self.s += self.i; self.i += 1 } return self.s
const char* kIvar =
    "push.i 0\nconv.i.v\npop.v.v self.s\n"
    "push.i 0\nconv.i.v\npop.v.v self.i\n"
    "top:\n"
    "push.v self.i\npushi 100000\nset.i.v lt\nbf done\n"
    "push.v self.s\npush.v self.i\nadd.v.v\npop.v.v self.s\n"
    "push.v self.i\npush.i 1\nadd.i.v\npop.v.v self.i\n"
    "b top\n"
    "done:\npush.v self.s\nret.v";
// for (k = 0; k < 1000; k++) try { throw k } catch (e) {}
const char* kThrow =
    ".locals 1\n"
    "push.i 0\nconv.i.v\npop.v.v local.k\n"
    "top:\n"
    "push.v local.k\npush.i 1000\nset.i.v lt\nbf done\n"
    "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
    "push.v local.k\ncall.i @@throw@@ 1\npopz.v\n"
    "call.i @@try_unhook@@ 0\npopz.v\nb next\n"
    "catch:\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
    "next:\npush.v local.k\npush.i 1\nadd.i.v\npop.v.v local.k\n"
    "b top\n"
    "done:\npush.v local.k\nret.v";

// down(n) = n <= 0 ? 7 : down(n - 1), entered with n from the argument: the stack block grows with
// the depth, so the time per level shows what growing it costs.
const char* kDeepMain = "push.v argument.0\ncall.i down 1\nret.v";
// The answer is 7 at whatever depth, so the result gives no sign of how deep the recursion went.
const char* kDown =
    ".args 1\n"
    "push.v argument.0\npush.i 0\nset.i.v le\nbf rec\n"
    "push.i 7\nconv.i.v\nret.v\n"
    "rec:\n"
    "push.v argument.0\npush.i 1\nsub.i.v\ncall.i down 1\nret.v";

// Indexed by position in the list given to writeCode. Being non-empty also marks the game as
// loaded.
std::vector<CCode*> g_codes;
VXObjectBase* g_instance = nullptr;

// Has to run before RunEntry in every interpreted benchmark, since g_codes is empty and g_instance
// null until then. Repeated calls return at once.
void LoadOnce() {
  if (!g_codes.empty()) return;
  using namespace wadbuild;
  WadBuilder b;
  Gen8Fields h;
  h.version = 17;
  writeGen8(b, h);
  Assembler as(b);
  // The order here fixes the numbers used elsewhere: sum 0, fibmain 1, fib 2, text 3, ivar 4,
  // throw 5, deepmain 6, down 7. Inserting an entry shifts the script table below and the RunEntry
  // calls.
  std::vector<CodeEntryDesc> descs = {as.assemble("sum", kSum),   as.assemble("fibmain", kFibMain),
                                      as.assemble("fib", kFib),   as.assemble("text", kText),
                                      as.assemble("ivar", kIvar), as.assemble("throw", kThrow),
                                      as.assemble("deepmain", kDeepMain), as.assemble("down", kDown)};
  // Ties the script names the bytecode calls to their entries, 2 for fib and 7 for down. The other
  // entries are started from C++ by index.
  writeScpt(b, {{"fib", 2}, {"down", 7}});
  CodeSection code(17);
  code.writeCode(b, descs);
  code.writeFunc(b);
  code.writeVari(b, as.variables(), as.variableCount(), as.variableCount(), 0);
  Program_CompiledBuild = false;
  Vm_Install();
  // The file's bytes must be in place before the header is read and the game data loaded from
  // them.
  GameWad_SetData(b.build());
  WadLink_CompiledCodeLink();
  GameWad_ReadHeader();
  if (!LoadGameData() || !Script_Prepare()) std::abort();
  // The count must equal the number of entries assembled above.
  for (int k = 0; k < 8; ++k) g_codes.push_back(new CCode(k, false));
  g_instance = VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  // Rooted because the C++ pointer is kept across benchmarks, and the collector must not take the
  // object in between.
  GC_PushRoot(g_instance);
}

// Runs entry k with self as both self and other. A string result is reported by its length, which
// must be read before the release.
double RunEntry(int k, VXObjectBase* self = GlobalObject) {
  RValue result = RValue_Undefined();
  CodeEntry_Run(self, self, g_codes[static_cast<size_t>(k)], &result, false);
  double d = result.Kind() == VALUE_STRING ? result.str->length : RValue_ToReal(&result);
  RValue_Release(&result);
  return d;
}

// ---- the same loops against the compiled-code interface ----

double CompiledSum() {
  RValue s = RValue_Real(0), i = RValue_Real(0);
  while (RValueOp_Less_VI(&i, kSumCount)) {
    RValueOp_AddAssign_V(&s, &i);
    RValueOp_AddAssign_I(&i, 1);
  }
  return s.real;
}

// Writes the answer into result and also returns that pointer. Each level has its own four
// temporaries, so a nested call can't overwrite a value its caller still needs.
RValue* CompiledFib(RValue* result, const RValue* n) {
  if (RValueOp_Less_VI(n, 2)) {
    RValueOp_Assign(result, n);
    return result;
  }
  RValue a = RValue_Undefined(), b = RValue_Undefined(), ra = RValue_Undefined(), rb = RValue_Undefined();
  RValueOp_Sub_VI(&a, n, 1);
  RValueOp_Sub_VI(&b, n, 2);
  CompiledFib(&ra, &a);
  CompiledFib(&rb, &b);
  RValueOp_Add_VV(result, &ra, &rb);
  return result;
}

double CompiledText() {
  RValue t = RValue_Undefined();
  RValue_InitCString(&t, "");
  RValue k = RValue_Real(0);
  while (RValueOp_Less_VI(&k, kTextCount)) {
    RValueOp_AddAssign_S(&t, "ab");
    RValueOp_AddAssign_I(&k, 1);
  }
  // Read before the release, as the length lives in the string record.
  double len = t.str->length;
  RValue_Release(&t);
  return len;
}

void BM_Sum_Interpreted(benchmark::State& state) {
  LoadOnce();
  for (auto _ : state) benchmark::DoNotOptimize(RunEntry(0));
  state.SetItemsProcessed(state.iterations() * kSumCount);
}
BENCHMARK(BM_Sum_Interpreted);

void BM_Sum_Compiled(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CompiledSum());
  state.SetItemsProcessed(state.iterations() * kSumCount);
}
BENCHMARK(BM_Sum_Compiled);

void BM_Fib_Interpreted(benchmark::State& state) {
  LoadOnce();
  for (auto _ : state) benchmark::DoNotOptimize(RunEntry(1));
  // Calls follow c(n) = 1 + c(n - 1) + c(n - 2) with c(0) = c(1) = 1, which gives 21891 at 20. The
  // number must be worked out again if kFibN changes.
  state.SetItemsProcessed(state.iterations() * 21891);  // calls of fib(20)
}
BENCHMARK(BM_Fib_Interpreted);

void BM_Fib_Compiled(benchmark::State& state) {
  for (auto _ : state) {
    RValue n = RValue_Real(kFibN), r = RValue_Undefined();
    CompiledFib(&r, &n);
    benchmark::DoNotOptimize(r.real);
  }
  state.SetItemsProcessed(state.iterations() * 21891);
}
BENCHMARK(BM_Fib_Compiled);

void BM_Text_Interpreted(benchmark::State& state) {
  LoadOnce();
  for (auto _ : state) benchmark::DoNotOptimize(RunEntry(3));
  state.SetItemsProcessed(state.iterations() * kTextCount);
}
BENCHMARK(BM_Text_Interpreted);

void BM_Text_Compiled(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CompiledText());
  state.SetItemsProcessed(state.iterations() * kTextCount);
}
BENCHMARK(BM_Text_Compiled);

void BM_Ivar_Interpreted(benchmark::State& state) {
  LoadOnce();
  // The loop's variables sit on the struct instead of the global object the other runs use as
  // self. The bytecode sets both to 0 first, so no iteration depends on the one before.
  for (auto _ : state) benchmark::DoNotOptimize(RunEntry(4, g_instance));
  state.SetItemsProcessed(state.iterations() * kIvarCount);
}
BENCHMARK(BM_Ivar_Interpreted);

void BM_Throw_Interpreted(benchmark::State& state) {
  LoadOnce();
  for (auto _ : state) benchmark::DoNotOptimize(RunEntry(5));
  state.SetItemsProcessed(state.iterations() * kThrowCount);
}
BENCHMARK(BM_Throw_Interpreted);

void BM_DeepRecursion_Interpreted(benchmark::State& state) {
  LoadOnce();
  const int64_t depth = state.range(0);
  for (auto _ : state) {
    RValue arg = RValue_Real(static_cast<double>(depth));
    // deepmain reads argument.0, so the depth is passed through the current-argument globals. They
    // are put back within the same pass because arg dies at its end.
    RValue* savedArgs = CurrentArgs;
    const int32_t savedCount = CurrentArgCount;
    CurrentArgs = &arg;
    CurrentArgCount = 1;
    benchmark::DoNotOptimize(RunEntry(6));
    CurrentArgs = savedArgs;
    CurrentArgCount = savedCount;
  }
  // With a depth of 10000, down is entered 10001 times, for n from 10000 to 0; the last entry
  // isn't counted.
  state.SetItemsProcessed(state.iterations() * depth);  // levels
}
BENCHMARK(BM_DeepRecursion_Interpreted)->Arg(10000)->Arg(40000)->Arg(90000)->Unit(benchmark::kMillisecond);

#ifdef VX_BENCH_LUA
lua_State* Lua() {
  // Built on the first call and then shared, so all Lua benchmarks run in one state with the
  // functions already defined.
  static lua_State* L = [] {
    lua_State* s = luaL_newstate();
    luaL_openlibs(s);
    const char* code =
        "function sum() local s, i = 0, 0 while i < 100000 do s = s + i i = i + 1 end return s end\n"
        "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
        "function text() local t, k = '', 0 while k < 1000 do t = t .. 'ab' k = k + 1 end return #t end\n"
        "function ivar() local o = {s = 0, i = 0} while o.i < 100000 do o.s = o.s + o.i o.i = o.i + 1 end "
        "return o.s end\n"
        "function throw() local k = 0 while k < 1000 do pcall(error, k) k = k + 1 end return k end\n";
    if (luaL_dostring(s, code) != 0) std::abort();
    return s;
  }();
  return L;
}
// A negative arg means the function is called with no argument. The pop leaves the Lua stack as it
// was, so it doesn't grow over many iterations.
double LuaCall(const char* fn, int arg) {
  lua_State* L = Lua();
  lua_getglobal(L, fn);
  int n = 0;
  if (arg >= 0) {
    lua_pushinteger(L, arg);
    n = 1;
  }
  lua_call(L, n, 1);
  double d = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return d;
}
void BM_Sum_Lua(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LuaCall("sum", -1));
  state.SetItemsProcessed(state.iterations() * kSumCount);
}
BENCHMARK(BM_Sum_Lua);
void BM_Fib_Lua(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LuaCall("fib", kFibN));
  state.SetItemsProcessed(state.iterations() * 21891);
}
BENCHMARK(BM_Fib_Lua);
void BM_Text_Lua(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LuaCall("text", -1));
  state.SetItemsProcessed(state.iterations() * kTextCount);
}
BENCHMARK(BM_Text_Lua);
void BM_Ivar_Lua(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LuaCall("ivar", -1));
  state.SetItemsProcessed(state.iterations() * kIvarCount);
}
BENCHMARK(BM_Ivar_Lua);
void BM_Throw_Lua(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LuaCall("throw", -1));
  state.SetItemsProcessed(state.iterations() * kThrowCount);
}
BENCHMARK(BM_Throw_Lua);
#endif

}  // namespace
