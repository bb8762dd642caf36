// A whole run of the runner records its input with -record and a second run replays it with
// -playback: the instance moves exactly as it did, whatever live input arrives meanwhile.
#include "support/whole_run.h"
#include "world/instance.h"

namespace {

using namespace wadbuild;

int g_frame = 0;
bool g_live = false;   // post live key messages from the step (the "player")
bool g_noise = false;  // post other keys during playback
std::vector<std::pair<float, float>> g_track;

FunctionRef g_gameEnd{"game_end", 0};
FunctionRef g_check{"keyboard_check", 0};
FunctionRef g_pressed{"keyboard_check_pressed", 0};

double callKey(const FunctionRef& ref, VXObjectBase* self, double key) {
  return Builtin_Real(ref, self, {RValue_Real(key)});
}

RValue* player_step(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  auto* inst = static_cast<CInstance*>(self);
  const double dx = callKey(g_check, self, 39) - callKey(g_check, self, 37);
  const double jump = callKey(g_pressed, self, 32);
  inst->SetPosition(inst->x + float(dx), inst->y + float(jump * 10));
  g_track.emplace_back(inst->x, inst->y);
  ++g_frame;
  // Keys go down and up between frames, as a player's would.
  if (g_live) {
    if (g_frame == 2) WinSys_PostMessage(WM_KEYDOWN, 39, 1);
    if (g_frame == 5) WinSys_PostMessage(WM_KEYUP, 39, 1 | (int64_t(3) << 30));
    if (g_frame == 6) WinSys_PostMessage(WM_KEYDOWN, 32, 1), WinSys_PostMessage(WM_KEYUP, 32, 1);
  }
  if (g_noise) WinSys_PostMessage(WM_KEYDOWN, 37, 1);
  if (g_frame >= 9) Builtin_Do(g_gameEnd, self);
  return result;
}

FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_obj_player_Step_0", player_step, &g_ids[0]}};
FunctionRef* g_functions[] = {&g_gameEnd, &g_check, &g_pressed, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_variables, g_functions, g_table};

std::vector<uint8_t> gameFile() {
  return WholeRun_OneObjectGame("obj_player", {{3, 0, 0}}, 40, 40, g_tables);
}

class RecordPlaybackRun : public WholeRunTest {
 protected:
  RecordPlaybackRun() : WholeRunTest(&g_tables) {}
  void SetUp() override {
    WholeRunTest::SetUp();
    writeGame(gameFile());
  }
  std::vector<std::pair<float, float>> track(const std::string& args, bool live, bool noise) {
    g_frame = 0;
    g_track.clear();
    g_live = live;
    g_noise = noise;
    EXPECT_EQ(run(args), 0);
    return g_track;
  }
};

TEST_F(RecordPlaybackRun, APlaybackMovesTheInstanceExactlyAsTheRecordedRun) {
  const std::string rec = (dir / "session.rec").string();
  const auto recorded = track("-record \"" + rec + "\"", true, false);
  ASSERT_EQ(recorded.size(), 9u);
  // Right held over three frames, then one jump.
  EXPECT_EQ(recorded.back().first, 43.0f);
  EXPECT_EQ(recorded.back().second, 50.0f);
  EXPECT_EQ(std::filesystem::file_size(rec) % 5086u, 8u) << "whole records and the seed";
  const auto replayed = track("-playback \"" + rec + "\"", false, true);
  EXPECT_EQ(replayed, recorded);
  const auto live = track("", false, true);
  EXPECT_NE(live, recorded) << "the noise moves a live run";
}

}  // namespace
