// A few compiled functions written only against the compiled-code interface, run the way the
// engine runs them: an object's step event, a script with parameters and a with-statement.
#include "script/compiled_code.h"

#include <gtest/gtest.h>

#include "fake_world.h"
#include "script/code_entry.h"
#include "script/function_table.h"
#include "script/script_table.h"
#include "script/variable_names.h"
#include "test_support.h"

namespace {

VariableRef VAR_score{"score_total", 100000}, VAR_speed{"speed_bonus", 100001}, VAR_x{"x", -1};
VariableRef* variables[] = {&VAR_score, &VAR_speed, &VAR_x, nullptr};
FunctionRef FUNC_add{"ars_Script_scr_add_points", 0};
FunctionRef* functions[] = {&FUNC_add, nullptr};
FunctionRef ID_add{"ars_Script_scr_add_points", 100000}, ID_step{"ars_Object_obj_fish_Step_0", 100001};

// scr_add_points(amount, bonus): global.score_total += amount + bonus; returns the new total.
RValue* ars_Script_scr_add_points(VXObjectBase*, VXObjectBase*, RValue* result, int32_t argc, RValue** args) {
  ScriptTraceScope trace("ars_Script_scr_add_points");
  ArgPack pack;
  ArgPack_Build(&pack, argc, 2, args);
  RValue sum = RValue_Undefined(), total = RValue_Undefined();
  if (pack.pointers[1]->Kind() == VALUE_UNDEFINED) *pack.pointers[1] = RValue_Real(0);
  RValueOp_Add_VV(&sum, pack.pointers[0], pack.pointers[1]);
  GlobalVar_Get(VAR_score.id, ARRAY_INDEX_NONE, &total, false, false);
  if (total.Kind() == VALUE_UNSET) total = RValue_Real(0);
  RValueOp_AddAssign_V(&total, &sum);
  GlobalVar_Set(VAR_score.id, ARRAY_INDEX_NONE, &total);
  RValueOp_Assign(result, &total);
  RValueOp_Destroy(&sum);
  RValueOp_Destroy(&total);
  ArgPack_Free(&pack);
  return result;
}

// Step: x += speed_bonus; with (all) speed_bonus = 2; scr_add_points(1).
RValue* ars_Object_obj_fish_Step_0(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t,
                                   RValue**) {
  ScriptTraceScope trace("ars_Object_obj_fish_Step_0");
  RValue x, bonus;
  BuiltinVar_Get(self, VAR_x.id, ARRAY_INDEX_NONE, &x);
  Var_Get(self, VAR_speed.id, ARRAY_INDEX_NONE, &bonus, false, false);
  if (bonus.Kind() != VALUE_UNSET) RValueOp_AddAssign_V(&x, &bonus);
  Var_Set(self, VAR_x.id, ARRAY_INDEX_NONE, &x);
  {
    RValue target = RValue_Real(-3), two = RValue_Real(2);
    WithScope with(&self, &other);
    if (With_Begin(&with.it, &self, &other, &target) > 0) do {
        Var_Set(self, VAR_speed.id, ARRAY_INDEX_NONE, &two);
      } while (With_Next(&with.it, &self));
  }
  RValue one = RValue_Real(1);
  RValue* args[] = {&one};
  Code_CallFunction(self, other, result, 1, FUNC_add.id, args);
  return result;
}

CompiledEntry table[] = {{"ars_Script_scr_add_points", ars_Script_scr_add_points, &ID_add},
                         {"ars_Object_obj_fish_Step_0", ars_Object_obj_fish_Step_0, &ID_step}};
CompiledTables program{2, 2, 2, variables, functions, table};

double fishX[2];
bool GetX(VXObjectBase* self, int32_t, RValue* out) {
  *out = RValue_Real(fishX[static_cast<FakeInstance*>(self)->id - 100001]);
  return true;
}
bool SetX(VXObjectBase* self, int32_t, const RValue* v) {
  fishX[static_cast<FakeInstance*>(self)->id - 100001] = RValue_ToReal(v);
  return true;
}

}  // namespace

TEST(CompiledCode, AnEventRunsAgainstTheInterface) {
  FakeWorld world;
  FakeInstance* fish = world.Add(100001, 0);
  FakeInstance* friendFish = world.Add(100002, 0);
  fishX[0] = 10;
  fishX[1] = 20;
  VarName_Reset();
  BuiltinVar_InitTable();
  BuiltinVar_Register("x", GetX, SetX);
  FunctionTable_Free();
  Script_Init();
  Script_Add("ars_Script_scr_add_points", 0);
  CompiledCode_SetTables(&program);
  CompiledCode_BeginLoad();
  CompiledCode_RegisterNames(false);
  GlobalObject_Create(2);
  CompiledCode_ResolveIds();
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(VAR_x.id, 0);
  EXPECT_EQ(FUNC_add.id, 100000);

  CCode* step = CodeTable_Get(CodeTable_Add(1, false));
  RValue result = RValue_Undefined();
  CodeEntry_RunReporting(fish, fish, step, &result);  // first frame: no bonus yet
  EXPECT_EQ(fishX[0], 10);
  EXPECT_EQ(result.real, 1);
  CodeEntry_RunReporting(fish, fish, step, &result);  // the with-statement gave every fish 2
  EXPECT_EQ(fishX[0], 12);
  EXPECT_EQ(result.real, 2);
  RValue bonus;
  ASSERT_TRUE(Var_Get(friendFish, VAR_speed.id, ARRAY_INDEX_NONE, &bonus, false, false));
  EXPECT_EQ(bonus.real, 2);
  EXPECT_EQ(ScriptTrace_Head, nullptr);

  Script_Free();
  CodeTable_Free();
  GlobalObject_Destroy();
  CompiledCode_SetTables(nullptr);
  CompiledCode_Unload();
  BuiltinVar_ClearAll();
  VarName_Reset();
}
