// Scripts of the data file: SCPT read back by the script table, and the game-end list (ADEN)
// run once when the game ends.
#include "core/value_ops.h"
#include "runner/runner_fixture.h"
#include "script/function_table.h"
#include "script/script_table.h"
#include "world/room_transition.h"

namespace {

using namespace wadbuild;

int g_endRuns = 0;
FunctionRef g_gameEnd{"game_end", 0};
RValue* endScript(VXObjectBase* self, VXObjectBase* other, RValue* r, int32_t, RValue**) {
  ++g_endRuns;
  RValue code{};
  code.kind = VALUE_REAL;
  code.real = 9;
  RValue* args[] = {&code};
  RValue result{};
  FunctionTable_Call(self, other, &result, 1, g_gameEnd.id, args);  // inside a game-end script
  return r;
}
RValue* helper(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  return r;
}

FunctionRef g_ids[2];
CompiledEntry g_table[] = {{"ars_GlobalScript_end", endScript, &g_ids[0]},
                           {"ars_Script_helper", helper, &g_ids[1]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {&g_gameEnd, nullptr};
CompiledTables g_tables{0, 0, 2, g_vars, g_fns, g_table};

class DataFileScripts : public RunnerTest {};

TEST_F(DataFileScripts, ScriptsRoundTripAndGameEndScriptsRunOnce) {
  CompiledCode_SetTables(&g_tables);
  g_endRuns = 0;
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  writeScpt(b, {{"helper", 1}, {"", 0}, {"ars_Script_other", 1}});
  writeCodeIndexList(b, "ADEN", {0});
  ASSERT_TRUE(load(b.build()));
  EXPECT_EQ(Script_Count(), 3);
  EXPECT_STREQ(Script_NameOf(0), "helper");
  EXPECT_STREQ(Script_NameOf(1), "<undefined>");
  EXPECT_EQ(Script_FindByName("ars_Script_other"), 2);
  int32_t id = -1;
  ASSERT_TRUE(FunctionId_Resolve("helper", &id));
  EXPECT_EQ(id, 100000);

  RequestGameEnd();
  EXPECT_EQ(g_endRuns, 1);  // game_end inside the script asked for no second game end
  EXPECT_EQ(Run_RoomChange, kRoomChangeEndGame);
  EXPECT_EQ(Runner_ExitCode, 9);
  Run_RoomChange = -1;
  Runner_ExitCode = 0;
}

}  // namespace
