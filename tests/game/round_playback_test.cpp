// A whole game as a player plays it: the title, the credits and back, START, a 60-second round
// with casts, bites, reels and catches, and the fade back to the title. A scripted player played
// it once under -record (the disabled recorder below); the checked-in recording is played back
// with -playback, headless, with the random generator fixed, and must end on the same score every
// run. Frames of the playback are saved through screen_save and compared with goldens.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game_run.h"
#include "gfx/display.h"
#include "gfx/gpu.h"
#include "gfx/image_codec.h"
#include "platform/save_area.h"
#include "play_input.h"
#include "round_recording.h"
#include "script/function_table.h"
#include "support/golden.h"
#include "world/clock_now.h"
#include "world/room.h"

namespace {

// The recorded round's final score (its catches and leftover seconds).
constexpr double kRecordedScore = 100;
constexpr int kPlayer = 16, kBobber = 20, kFish = 8, kTimer = 9;
constexpr int kKeyX = 88;

double var(int object, const VariableRef& v) {
  return GameRun::instances(object) > 0 ? GameRun::instanceVar(object, v) : NAN;
}

double score() {
  RValue save = RValue_Unset();
  GlobalVar_Get(VR_CURRENT_SAVE_DATA.id, ARRAY_INDEX_NONE, &save, false, false);
  double s = NAN;
  if (save.kind == VALUE_OBJECT && save.obj) {
    RValue v = RValue_Unset();
    Var_Get(save.obj, VR_current_score.id, ARRAY_INDEX_NONE, &v, false, false);
    s = RValue_ToReal(&v);
    RValue_Release(&v);
  }
  RValue_Release(&save);
  return s;
}

bool fading() {
  return GameRun::instanceVar(18, VR_mode_) != 0;
}

std::string fixturePath() {
  return std::string(VX_FIXTURES_DIR) + "/" + kRoundRecording;
}

// Where each phase of the game began, as frames of the run.
struct Phases {
  int title = -1, credits = -1, backToTitle = -1, round = -1, angler = -1, roundOver = -1, finalTitle = -1;
};

// Follows the game's rooms; every playing of the recording sees them on the same frames.
void track(Phases& p, int frame) {
  const int room = CurrentRoomIndex;
  if (p.title < 0 && room == 0) p.title = frame;
  if (p.title >= 0 && p.credits < 0 && room == 3) p.credits = frame;
  if (p.credits >= 0 && p.backToTitle < 0 && room == 0) p.backToTitle = frame;
  if (p.backToTitle >= 0 && p.round < 0 && room == 2) p.round = frame;
  if (p.round >= 0 && p.angler < 0 && GameRun::instances(kPlayer) == 1) p.angler = frame;
  if (p.angler >= 0 && p.roundOver < 0 && var(kTimer, VR_round_finished_) == 1) p.roundOver = frame;
  if (p.round >= 0 && p.finalTitle < 0 && room == 0) p.finalTitle = frame;
}

class RoundPlayback : public GameRun {
 protected:
  void SetUp() override {
    GameRun::SetUp();
    game::fixRandomSeed(true, kRoundSeed);
  }
  void TearDown() override {
    game::fixRandomSeed(false);
    GameRun::TearDown();
  }
  void playBack(bool goldens);
};

// The bobber's landing x for a charge held for n steps: its flight from the rod tip until it is
// first in the water (the round room's water: x below 108, y from 32).
double landingX(int heldSteps) {
  auto approach = [](double v, double t, double a) { return v + std::clamp(t - v, -a, a); };
  float x = 104, y = 24;
  double xs = -5 * std::min(1.0, heldSteps * 0.008), ys = -2;
  for (int i = 0; i < 400; ++i) {
    if (int(x) < 108 && int(y) >= 32) return x;
    xs = approach(xs, 0, 0.02), ys = approach(ys, 4, 0.25);
    x = float(x + xs), y = float(y + ys);
  }
  return x;
}

// The scripted player: clicks through the menus, casts at each fish in turn, reels the line in
// once the bobber has sunk past that fish (or lies on the bed), and keeps reeling a hooked fish.
class ScriptedPlayer {
 public:
  void step(int frame, const Phases& p) {
    if (p.round < 0) return menus(frame, p);
    if (p.angler < 0 || p.roundOver >= 0) return release();
    const int state = int(var(kPlayer, VR_state_));
    if (castRelease_ > 0 && frame >= castRelease_) {
      release();
      castRelease_ = 0;
    }
    if (state == 0 && !holding_ && castRelease_ == 0 && frame >= nextCast_) {
      double fx = 60, fy = 80;
      fishAt(casts_++, &fx, &fy);
      targetY_ = fy;
      int best = 1;
      for (int n = 1; n <= 125; ++n)
        if (std::fabs(landingX(n) - fx) < std::fabs(landingX(best) - fx)) best = n;
      hold();
      castRelease_ = frame + best;
      return;
    }
    if (state == 2 && !holding_ && castRelease_ == 0 && GameRun::instances(kBobber) == 1) {
      const double by = var(kBobber, VR_y);
      if (by > targetY_ + 14 || by > 118) hold();
    }
    if (state == 3 && !holding_) hold();
    if ((state == 0 || state == 4) && holding_ && castRelease_ == 0) {
      release();
      nextCast_ = frame + 20;
    }
  }

 private:
  void menus(int frame, const Phases& p) {
    // Title: wait for the rise, then CREDITS; on the credits screen BACK; then START.
    if (p.title >= 0 && p.credits < 0 && !fading()) click(frame, p.title + 200, 80, 96);
    if (p.credits >= 0 && p.backToTitle < 0 && !fading()) click(frame, p.credits + 90, 80, 120);
    if (p.backToTitle >= 0 && !fading()) click(frame, p.backToTitle + 200, 80, 82);
  }
  void click(int frame, int at, double x, double y) {
    if (frame == at) play::mouseTo(x, y);
    if (frame == at + 3) play::mouseDown(x, y);
    if (frame == at + 5) play::mouseUp(x, y);
  }
  void hold() {
    if (!holding_) play::keyDown(kKeyX);
    holding_ = true;
  }
  void release() {
    if (holding_) play::keyUp(kKeyX);
    holding_ = false;
  }
  // The n-th fish still in the room, taken in turn.
  static void fishAt(int n, double* x, double* y) {
    const int count = GameRun::instances(kFish);
    if (count == 0) return;
    const double id = GameRun::real("instance_find", {double(kFish), double(n % count)});
    RValue v = RValue_Unset();
    Var_GetOnId(int32_t(id), VR_x.id, ARRAY_INDEX_NONE, &v, false, false);
    *x = RValue_ToReal(&v);
    RValue_Release(&v);
    v = RValue_Unset();
    Var_GetOnId(int32_t(id), VR_y.id, ARRAY_INDEX_NONE, &v, false, false);
    *y = RValue_ToReal(&v);
    RValue_Release(&v);
  }
  bool holding_ = false;
  int castRelease_ = 0, nextCast_ = 0, casts_ = 0;
  double targetY_ = 80;
};

// The frames kept as goldens, by what they show; shot on the first frame that shows it.
struct Shot {
  const char* name;
  std::function<bool(const Phases&, int frame)> when;
};

std::vector<Shot> shots() {
  return {
      {"title", [](const Phases& p, int f) { return p.title >= 0 && p.credits < 0 && f == p.title + 190; }},
      {"credits",
       [](const Phases& p, int f) { return p.credits >= 0 && p.backToTitle < 0 && f == p.credits + 80; }},
      {"round_cast",
       [](const Phases& p, int) {
         return p.angler >= 0 && p.roundOver < 0 && var(kPlayer, VR_state_) == 2 &&
                GameRun::instances(kBobber) == 1 && var(kBobber, VR_first_contact_with_water_) == 1 &&
                var(kBobber, VR_y) < 22;
       }},
      {"round_catch",
       [](const Phases& p, int) {
         return p.angler >= 0 && p.roundOver < 0 && var(kPlayer, VR_state_) == 4 &&
                var(kPlayer, VR_frames_in_state_) == 10 && score() > 0;
       }},
  };
}

// Saves the frame through the game's own screen_save and decodes the file.
bool saveScreen(const std::string& name, std::vector<uint32_t>* px, int32_t* w, int32_t* h) {
  RValue arg = RValue_Undefined();
  RValue_InitCString(&arg, (name + ".png").c_str());
  RValue out = RValue_Undefined();
  RValue* a[] = {&arg};
  int32_t id = -1;
  FunctionId_Resolve("screen_save", &id);
  FunctionTable_Call(GlobalObject, GlobalObject, &out, 1, id, a);
  RValue_Release(&out);
  RValue_Release(&arg);
  const std::filesystem::path file = std::filesystem::path(SaveArea_Root()) / (name + ".png");
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  if (bytes.empty()) return false;
  const uint8_t* rgba = PNG_Decode(bytes.data(), int32_t(bytes.size()), w, h, false);
  if (!rgba) return false;
  px->resize(size_t(*w) * *h);
  std::memcpy(px->data(), rgba, px->size() * 4);
  PNG_FreeDecoder();
  return true;
}

// The recorder: run by hand (--gtest_also_run_disabled_tests) to record the round again; it
// writes the fixture and prints the score to put in kRecordedScore.
TEST_F(RoundPlayback, DISABLED_RecordTheScriptedRound) {
  const std::filesystem::path rec = dir / "round.rec";
  Phases p;
  ScriptedPlayer player;
  double final = NAN;
  run(
      [&](int frame) {
        track(p, frame);
        player.step(frame, p);
        if (p.finalTitle >= 0 && frame == p.finalTitle + 30) {
          final = score();
          return true;
        }
        return false;
      },
      "-noaudio -record \"" + rec.string() + "\"", 8000);
  ASSERT_GE(p.finalTitle, 0);
  ASSERT_TRUE(Round_Pack(rec, fixturePath()));
  std::printf("recorded %d frames, final score %g\n", p.finalTitle + 30, final);
}

// One playing of the recording; with goldens, the frames of the shots are compared too.
void RoundPlayback::playBack(bool goldens) {
  {
    const std::filesystem::path rec = dir / "round.rec";
    ASSERT_TRUE(Round_Unpack(fixturePath(), rec)) << "the recording " << fixturePath();
    Phases p;
    std::map<std::string, bool> shot;
    double final = NAN, atRoundEnd = NAN;
    int catches = 0;
    double last = 0;
    const std::vector<Shot> wanted = shots();
    run(
        [&](int frame) {
          track(p, frame);
          if (p.angler >= 0 && p.finalTitle < 0) {
            const double s = score();
            if (p.roundOver < 0 && s > last) ++catches;
            if (p.roundOver >= 0 && std::isnan(atRoundEnd)) atRoundEnd = s;
            last = s;
          }
          if (goldens) {
            for (const Shot& s : wanted) {
              if (shot[s.name] || !s.when(p, frame)) continue;
              shot[s.name] = true;
              std::vector<uint32_t> px;
              int32_t w = 0, h = 0;
              if (!saveScreen(s.name, &px, &w, &h)) {
                ADD_FAILURE() << "screen_save gave no picture for " << s.name;
                continue;
              }
              EXPECT_TRUE(Golden_Match(px, w, h, "game", s.name, 3));
            }
          }
          if (p.finalTitle >= 0 && frame == p.finalTitle + 30) {
            final = score();
            return true;
          }
          return false;
        },
        "-noaudio -playback \"" + rec.string() + "\"", 8000);
    EXPECT_GE(p.credits, 0) << "CREDITS took the player to the credits screen";
    EXPECT_GE(p.backToTitle, 0) << "and BACK to the title";
    EXPECT_GE(p.angler, 0) << "START began a round";
    EXPECT_GE(p.roundOver, 0);
    EXPECT_GE(p.finalTitle, 0) << "the round faded back to the title";
    EXPECT_GE(catches, 1) << "the player caught a fish";
    if (goldens) {
      for (const Shot& s : wanted) EXPECT_TRUE(shot[s.name]) << s.name << " was never shown";
    }
    EXPECT_EQ(final, kRecordedScore);
  }
}

TEST_F(RoundPlayback, TheRecordedGamePlaysBackToItsScoreAndItsFrames) {
  playBack(true);
}

// Nothing else of a run (the clock, the collector's worker thread) may change the play.
TEST_F(RoundPlayback, AnotherPlayingEndsOnTheSameScore) {
  playBack(false);
}

// Frames compared with the last (shown again, run from where they part, redrawn only where they
// changed): the played-back game looks the same, frame by frame, as when every frame is drawn
// whole, from the title through the credits into the round's first ten seconds.
TEST_F(RoundPlayback, ThePlayedBackGameLooksTheSameAsWithEveryFrameDrawnWhole) {
  struct Restore {
    ~Restore() { Gpu_CompareFrames(true); }
  } restore;
  std::vector<uint64_t> frames[2];
  uint32_t whereChanged = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) TearDown(), SetUp();  // a fresh start of the game
    Gpu_CompareFrames(pass == 0);
    const std::filesystem::path rec = dir / "round.rec";
    ASSERT_TRUE(Round_Unpack(fixturePath(), rec)) << "the recording " << fixturePath();
    Phases p;
    run(
        [&](int frame) {
          track(p, frame);
          if (pass == 0) whereChanged += Display_LastFrameCounts().framesRunWhereChanged;
          if (p.title >= 0) frames[pass].push_back(shownHash());
          return p.round >= 0 && frame >= p.round + 600;
        },
        "-noaudio -playback \"" + rec.string() + "\"", 8000);
  }
  EXPECT_GT(whereChanged, 100u);
  ASSERT_EQ(frames[0].size(), frames[1].size());
  for (size_t i = 0; i < frames[0].size(); ++i) EXPECT_EQ(frames[0][i], frames[1][i]) << "frame " << i;
}

// A player's own -record of a round and its -playback an hour later, with the game's randomize
// left to the clock: the recording carries the seed, so the fish come out alike.
class PlayerRecording : public GameRun {
 protected:
  // Every fish's place in every frame from the angler's arrival, for frames steps.
  std::vector<double> fishTrack(const std::string& args, int frames, bool scripted) {
    Phases p;
    ScriptedPlayer player;
    std::vector<double> out;
    run(
        [&](int frame) {
          track(p, frame);
          if (scripted) player.step(frame, p);
          if (p.angler < 0) return false;
          const int n = instances(kFish);
          out.push_back(n);
          for (int i = 0; i < n; ++i) {
            const double id = real("instance_find", {double(kFish), double(i)});
            for (const VariableRef* v : {&VR_x, &VR_y}) {
              RValue r = RValue_Unset();
              Var_GetOnId(int32_t(id), v->id, ARRAY_INDEX_NONE, &r, false, false);
              out.push_back(RValue_ToReal(&r));
              RValue_Release(&r);
            }
          }
          return frame >= p.angler + frames;
        },
        args, 4000);
    return out;
  }
};

TEST_F(PlayerRecording, APlaybackAtAnotherTimeReplaysTheRoundsFish) {
  const std::filesystem::path kept =
      std::filesystem::temp_directory_path() / ("vx_player_round_" + std::to_string(getpid()) + ".rec");
  const std::vector<double> recorded =
      fishTrack("-noaudio -record \"" + (dir / "round.rec").string() + "\"", 300, true);
  std::filesystem::copy_file(dir / "round.rec", kept, std::filesystem::copy_options::overwrite_existing);
  TearDown();
  SetUp();
  Clock_UseManual(true, int64_t(3600) * 1000000 + 1000000);  // an hour later
  std::filesystem::copy_file(kept, dir / "round.rec", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(kept);
  const std::vector<double> replayed =
      fishTrack("-noaudio -playback \"" + (dir / "round.rec").string() + "\"", 300, false);
  ASSERT_GT(recorded.size(), 300u);
  EXPECT_EQ(replayed, recorded);
}

}  // namespace
