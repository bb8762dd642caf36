// Variable access by id on an instance, calls by function id, and a with-statement over 1,000
// instances behind a minimal instance world.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/object.h"
#include "core/value_ops.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/instance_hooks.h"
#include "script/method_values.h"
#include "script/script_table.h"
#include "script/variable_access.h"
#include "script/variable_names.h"
#include "script/with_statement.h"

namespace {

// Times variable access, calls by function id, name lookup and with-statements, using just enough
// of a world to run them. BenchInstance stands in for a game instance, and InstallWorld fills
// Instance_Hooks with lambdas that answer from a plain vector of them. The variable, function and
// script benchmarks need no hooks and set up their own tables first. The hooks, the function table
// and the script tables are global state, so the benchmarks that fill them clear them again at the
// end.
class BenchInstance : public VXObjectBase {
 public:
  // The kind is set here because the base constructor is not told that this object is an instance.
  explicit BenchInstance(int32_t i) : VXObjectBase(0, VALUE_UNSET), id(i) {
    objectKind = OBJECT_KIND_INSTANCE;
  }
  int32_t id;
  // Storage that the withLinkOf hook hands out, one link for each instance.
  WithLink link{};
};

// The hook lambdas capture nothing, so they reach the instances through this pointer. The vector
// must outlive the installed hooks.
std::vector<BenchInstance*>* World = nullptr;

// Every instance counts as object 0, with no flags set. The forEach hook ignores the object index
// it is given, so the active list and the object list both visit the whole vector; other list
// kinds visit nothing, and a visitor that returns false ends the walk.
void InstallWorld(std::vector<BenchInstance*>* world) {
  World = world;
  Instance_Hooks.hasRoom = [] { return true; };
  Instance_Hooks.forEach = [](InstanceListKind list, int32_t, InstanceVisitor visit, void* ctx) {
    if (list != INSTLIST_ACTIVE && list != INSTLIST_OBJECT) return;
    for (BenchInstance* i : *World)
      if (!visit(ctx, i)) return;
  };
  Instance_Hooks.findById = [](int32_t) -> VXObjectBase* { return nullptr; };
  Instance_Hooks.flagsOf = [](const VXObjectBase*) { return 0u; };
  Instance_Hooks.objectIndexOf = [](const VXObjectBase*) { return 0; };
  Instance_Hooks.isOfObject = [](const VXObjectBase*, int32_t) { return true; };
  Instance_Hooks.objectExists = [](int32_t i) { return i == 0; };
  // The downcast holds because the vector contains nothing but BenchInstance objects.
  Instance_Hooks.withLinkOf = [](VXObjectBase* o) { return &static_cast<BenchInstance*>(o)->link; };
}

// Built-ins receive their arguments as one contiguous array of values, unlike the compiled script
// below, which gets an array of pointers.
void Twice(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  result = RValue_Real(args[0].real * 2);
}

// The caller owns the result slot; the function fills it and returns the same pointer. With 1, 2
// and 3 it stores 6.
RValue* ars_Script_sum3(VXObjectBase*, VXObjectBase*, RValue* result, int32_t, RValue** args) {
  result->real = args[0]->real + args[1]->real + args[2]->real;
  result->kind = VALUE_REAL;
  return result;
}

}  // namespace

static void BM_InstanceVarReadWrite(benchmark::State& state) {
  VarName_Init(1, 1);
  int32_t id = VarName_Register("hp", -1, 0);
  BenchInstance inst(100001);
  RValue v = RValue_Real(1), out;
  // Written once before timing, so the first read already finds a value.
  Var_Set(&inst, id, ARRAY_INDEX_NONE, &v);
  for (auto _ : state) {
    Var_Get(&inst, id, ARRAY_INDEX_NONE, &out, false, false);
    // Each pass stores what it read plus one, so a read always depends on the write before it.
    out.real += 1;
    Var_Set(&inst, id, ARRAY_INDEX_NONE, &out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstanceVarReadWrite);

static void BM_BuiltinCallById(benchmark::State& state) {
  FunctionTable_Free();
  int32_t id = FunctionTable_Add("twice", Twice, 1);
  RValue a = RValue_Real(3), r = RValue_Undefined();
  RValue* args[] = {&a};
  for (auto _ : state) {
    Code_CallFunction(nullptr, nullptr, &r, 1, id, args);
    benchmark::DoNotOptimize(r);
  }
  FunctionTable_Free();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuiltinCallById);

// Linking a game looks up every name it calls and every script and event name (most of those
// miss the built-ins): a lookup's cost must not grow with the table (rows 500 and 4000).
static void BM_ResolveMissingNameInTableOf(benchmark::State& state) {
  // Starts from an empty table so the row count is exactly the benchmark's argument.
  FunctionTable_Free();
  const int32_t rows = int32_t(state.range(0));
  for (int32_t i = 0; i < rows; ++i) FunctionTable_Add(("builtin_" + std::to_string(i)).c_str(), Twice, 1);
  int32_t id = 0;
  FunctionId_Resolve("builtin_0", &id);  // the first lookup builds what the rest use
  for (auto _ : state) {
    benchmark::DoNotOptimize(FunctionId_Resolve("ars_Object_obj_camera_Create_0", &id));
    // Both table sizes include row 250, so each iteration pairs this hit with the miss above.
    benchmark::DoNotOptimize(FunctionId_Resolve("builtin_250", &id));
  }
  FunctionTable_Free();
}
BENCHMARK(BM_ResolveMissingNameInTableOf)->Arg(500)->Arg(4000);

static void BM_ScriptCallThreeArgs(benchmark::State& state) {
  static CompiledEntry table[] = {{"ars_Script_sum3", ars_Script_sum3, nullptr}};
  // Static because the tables are handed over by address and are used again whenever the benchmark
  // function is re-entered.
  static CompiledTables program{0, 0, 1, nullptr, nullptr, table};
  CompiledCode_SetTables(&program);
  CompiledCode_BeginLoad();
  Script_Init();
  Script_Add("ars_Script_sum3", 0);
  Script_Get(0)->BindCode();
  RValue a = RValue_Real(1), b = RValue_Real(2), c = RValue_Real(3), r = RValue_Undefined();
  RValue* args[] = {&a, &b, &c};
  for (auto _ : state) {
    Code_CallFunction(nullptr, nullptr, &r, 3, 100000, args);
    benchmark::DoNotOptimize(r);
  }
  Script_Free();
  CompiledCode_Unload();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptCallThreeArgs);

static void BM_WithOver1000Instances(benchmark::State& state) {
  std::vector<BenchInstance*> world;
  for (int i = 0; i < 1000; ++i) world.push_back(new BenchInstance(100000 + i));
  InstallWorld(&world);
  VXObjectBase* self = world[0];
  VXObjectBase* other = world[1];
  RValue target = RValue_Real(state.range(0));
  int64_t visits = 0;
  for (auto _ : state) {
    WithIterator it;
    // A positive count means the first instance is already selected, so the body runs before
    // With_Next is asked for another. With_End is called even when nothing matched.
    if (With_Begin(&it, &self, &other, &target) > 0) do {
        ++visits;
      } while (With_Next(&it, &self));
    With_End(&it, &self, &other);
  }
  benchmark::DoNotOptimize(visits);
  // The hooks go back to their defaults before the instances they could reach are deleted.
  Instance_Hooks = InstanceHooks{};
  for (BenchInstance* i : world) delete i;
  state.SetItemsProcessed(state.iterations() * 1000);
}
// -3: all instances; 0: one object index (the collect list path).
BENCHMARK(BM_WithOver1000Instances)->Arg(-3)->Arg(0);
