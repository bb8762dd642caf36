// The module services that read the loaded game: folders, the splash, and the crash report's
// view of the script runtime.
#include "window/module_services.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/value_ops.h"
#include "draw/draw_batch.h"
#include "gfx/texture_table.h"
#include "platform/save_area.h"
#include "runner/runner_state.h"
#include "script/code_entry.h"
#include "script/compiled_link.h"
#include "world/game_header.h"

namespace {

// The services cache what they compute, and the game file, save name and header are process-wide,
// so each test starts from a reset and puts the globals back to empty.
class ModuleServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { ModuleServices_Reset(); }
  void TearDown() override {
    ModuleServices_Reset();
    Runner_SetGameFile("");
    SaveArea_SetGameName("");
    GameHeader_Mutable().gameName.clear();
    GameHeader_Mutable().optionFlags = 0;
  }
};

// The folder keeps everything up to the last separator of either kind and ends in a forward slash,
// so inner backslashes survive. A bare file name gives "./".
TEST_F(ModuleServicesTest, TheProgramFolderIsTheDataFileFolder) {
  struct Case {
    const char* file;
    const char* folder;
  } cases[] = {{"/opt/game/data.win", "/opt/game/"}, {"data.win", "./"}, {"games\\old\\data.win", "games\\old/"},
               {"/data.win", "/"}};
  for (const Case& c : cases) {
    // Without this reset each case would get the folder cached by the one before.
    ModuleServices_Reset();
    Runner_SetGameFile(c.file);
    EXPECT_EQ(GetProgramDirectory(), c.folder) << c.file;
  }
  Runner_SetGameFile("/elsewhere/data.win");
  EXPECT_EQ(GetProgramDirectory(), "/") << "computed once and kept";
}

TEST_F(ModuleServicesTest, TheSaveFolderIsEmptyUntilTheGameHasAName) {
  GameHeader_Mutable().gameName.clear();
  EXPECT_EQ(GetSaveDirectory(), "");
  GameHeader_Mutable().gameName = "Game";
  SaveArea_SetGameName("Game");
  EXPECT_EQ(GetSaveDirectory(), SaveArea_Root());
  EXPECT_NE(GetSaveDirectory().find("/Game/"), std::string::npos);
}

TEST_F(ModuleServicesTest, TheSplashIsWantedByTheInformationFlag) {
  EXPECT_FALSE(Splash_Wanted()) << "no splash.png in the bundle";
  GameHeader_Mutable().optionFlags = 0x10000;
  EXPECT_TRUE(Splash_Wanted());
  // The hook lets the draw batch check texture ids against the real table. It is process-wide, so
  // the default hooks are restored at the end.
  DrawBatch.textureValid = TextureTable_IsValid;
  Splash_Show(0);  // the program's own picture, image 17 of its block
  EXPECT_EQ(Splash_DrawCount(), 1);
  const TextureTableEntry* e = TextureTable_GetEntry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->width, 1920);
  // Showing -1 does not free the picture already loaded; the entry lives until
  // TextureTable_FreeAll.
  Splash_Show(-1);
  EXPECT_NE(TextureTable_GetEntry(0), nullptr) << "the built-in picture stays";
  DrawBatch = DrawBatchHooks{};
  TextureTable_FreeAll();
}

// Holds what the script saw while it ran, copied into strings because the trace scopes have ended
// by the time the test compares.
struct Seen {
  std::vector<std::pair<std::string, int32_t>> frames;
  std::string failing;
} g_seen;

// Stands in for a compiled script body. It walks the trace from depth 0, the innermost frame,
// until no frame is left, and guards the function name because a std::string must not be built
// from null.
RValue* innerScript(VXObjectBase*, VXObjectBase*, RValue* result, int32_t, RValue**) {
  ScriptTraceScope trace("ars_Script_inner");
  trace.Line(6);
  const char* name = nullptr;
  int32_t line = 0;
  for (int32_t d = 0; ModuleServices_ScriptFrame(d, &name, &line); ++d) g_seen.frames.emplace_back(name, line);
  const char* f = ModuleServices_FailingFunction();
  g_seen.failing = f ? f : "";
  return result;
}

TEST_F(ModuleServicesTest, TheCrashReportSeesTheTraceFramesAndTheRunningEntry) {
  CompiledEntry entry{"ars_Object_obj_rod_Step_0", innerScript, nullptr};
  CCode code(-1, false);
  code.name = "ars_Object_obj_rod_Step_0";
  code.compiled = &entry;
  g_seen = Seen{};
  {
    // The outer scope never sets a line, so its frame reports 0. The failing function is the
    // running code entry, not the innermost script. The block ends the scope, so the checks after
    // it see an empty trace.
    ScriptTraceScope outer("ars_Object_obj_rod_Step_0");
    RValue result = RValue_Undefined();
    CodeEntry_Run(nullptr, nullptr, &code, &result, false);
  }
  const std::vector<std::pair<std::string, int32_t>> want = {{"ars_Script_inner", 6}, {"ars_Object_obj_rod_Step_0", 0}};
  EXPECT_EQ(g_seen.frames, want);
  EXPECT_EQ(g_seen.failing, "ars_Object_obj_rod_Step_0");
  EXPECT_EQ(ModuleServices_FailingFunction(), nullptr) << "nothing runs any more";
  const char* name = nullptr;
  int32_t line = 0;
  EXPECT_FALSE(ModuleServices_ScriptFrame(0, &name, &line));
}

}  // namespace
