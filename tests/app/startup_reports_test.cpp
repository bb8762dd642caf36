// What the start-up itself reports over a whole run: skeletal sprites that did not load end it
// with one script error that counts them, the first room's start reports the memory in use, and
// the pass after a game names its -exit game with no error shown.
#include "core/console.h"
#include "core/error_display.h"
#include "core/memory_manager.h"
#include "runner/startup.h"
#include "support/whole_run.h"
#include "wadbuild/draw_chunks.h"
#include "support/recording_console.h"

namespace {

using namespace wadbuild;

FunctionRef g_gameEnd{"game_end", 0};
int g_steps = 0;
RValue* step(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  if (++g_steps == 2) Builtin_Do(g_gameEnd, self);
  return result;
}
FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_obj_fish_Step_0", step, &g_ids[0]}};
FunctionRef* g_functions[] = {&g_gameEnd, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_variables, g_functions, g_table};

std::string g_messages;
void recordMessage(int, const char* text) {
  g_messages += text;
}

class StartupReports : public WholeRunTest {
 protected:
  StartupReports() : WholeRunTest(&g_tables) {}
  void SetUp() override {
    WholeRunTest::SetUp();
    saved_ = ReleaseConsole;
    ReleaseConsole = &console_;
    RuntimeError_ResetState();
    g_steps = 0;
  }
  void TearDown() override {
    ReleaseConsole = saved_;
    RuntimeError_ResetState();
    WholeRunTest::TearDown();
  }
  // The one-object game, with these sprites.
  std::vector<uint8_t> game(const std::vector<SpriteDesc>& sprites) {
    WadBuilder b;
    Gen8Fields header = WholeRun_WriteHeader(b);
    WholeRun_WriteObjectRoom(b, header.version, "obj_fish", {{3, 0, 0}}, 10, 10);
    WholeRun_WriteCode(b, header.version, g_tables);
    if (!sprites.empty()) writeSprt(b, sprites, true);
    return b.build();
  }
  RecordingConsole console_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(StartupReports, SkeletalSpritesThatDidNotLoadEndTheStartUpWithTheirCount) {
  std::vector<SpriteDesc> sprites(3);
  for (int i = 0; i < 3; ++i) {
    sprites[i].name = "spr_bones" + std::to_string(i);
    sprites[i].type = 2;
    sprites[i].skeletonBlob = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // a version no reader knows
  }
  writeGame(game(sprites));
  EXPECT_EQ(run("-noerrors"), 1);
  const std::string& out = console_.text_;
  EXPECT_NE(out.find("Spine Errors Detected: 3 errors found - last error:\nSpine Error Detected: spr_bones2 - "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("see console output for further errors"), std::string::npos) << out;
  EXPECT_EQ(g_steps, 0);  // no frame ran
}

TEST_F(StartupReports, TheFirstRoomsStartReportsTheMemoryInUse) {
  writeGame(game({}));
  g_messages.clear();
  MemMgr_SetMessageSink(recordMessage);
  EXPECT_EQ(run(), 0) << log;
  MemMgr_SetMessageSink(nullptr);
  EXPECT_NE(g_messages.find("Total memory used = "), std::string::npos) << g_messages;
  EXPECT_EQ(g_steps, 2);
}

TEST_F(StartupReports, TheExitGameStartsWithNoErrorShown) {
  RuntimeError_State().errorShown = true;
  Runner_Options().exitGame = (dir / "second.win").string();
  Runner_PrepareRestart();
  EXPECT_TRUE(Runner_RestartPending);
  EXPECT_EQ(Runner_CommandLine, "-game \"" + (dir / "second.win").string() + "\"");
  EXPECT_FALSE(RuntimeError_State().errorShown);
  Runner_RestartPending = false;
}

}  // namespace
