// The menus through the mouse: hover, press and release on the title's and the credits'
// buttons, and the title's rise out of its row of splashes.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game_run.h"
#include "play_input.h"
#include "world/room.h"

namespace {

constexpr int kStart = 4, kCredits = 21, kBack = 11, kLeaderboard = 7, kMainMenu = 15, kSplash = 12;

double colour(int r, int g, int b) {
  return r + 256.0 * g + 65536.0 * b;
}
const double kNormal = colour(192, 203, 220), kHover = colour(255, 255, 255),
             kPressed = colour(139, 155, 180);

bool settled(int room) {
  return CurrentRoomIndex == room && GameRun::instanceVar(18, VR_mode_) == 0;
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

void setScore(double value) {
  RValue save = RValue_Unset();
  GlobalVar_Get(VR_CURRENT_SAVE_DATA.id, ARRAY_INDEX_NONE, &save, false, false);
  if (save.kind == VALUE_OBJECT && save.obj) {
    RValue v = RValue_Real(value);
    Var_Set(save.obj, VR_current_score.id, ARRAY_INDEX_NONE, &v);
  }
  RValue_Release(&save);
}

// One scripted move of the mouse and what the button shows in the step after it.
struct Move {
  const char* what;
  std::function<void()> act;
  double colourAfter;
  double modeAfter;  // the transition manager's mode: 0 none, 2 going to a room
};

class Menus : public GameRun {
 protected:
  // Plays the moves a few steps apart in a settled room, checking each.
  void playMoves(int room, int button, const std::vector<Move>& moves, std::function<void()> prepare);
  double target = NAN;  // the room the transition manager is going to after the last move
};

void Menus::playMoves(int room, int button, const std::vector<Move>& moves, std::function<void()> prepare) {
  int at = -1;
  size_t next = 0;
  run(
      [&](int frame) {
        if (at < 0) {
          if (room != 0 && settled(0)) {
            RValue r = GameRun::callBuiltin("room_goto", {double(room)});
            RValue_Release(&r);
          }
          if (settled(room) && GameRun::instances(button) == 1) at = frame + 10;
          return false;
        }
        if (frame == at && next < moves.size()) {
          if (prepare) prepare();
          moves[next].act();
        }
        if (frame == at + 2 && next < moves.size()) {
          const Move& m = moves[next];
          EXPECT_EQ(GameRun::instanceVar(button, VR_color_), m.colourAfter) << m.what;
          EXPECT_EQ(GameRun::instanceVar(18, VR_mode_), m.modeAfter) << m.what;
          ++next;
          at = frame + 2;
          target = GameRun::instanceVar(18, VR_target_);
        }
        return next >= moves.size();
      },
      "", 3000);
}

TEST_F(Menus, StartHoversPressesAndStartsARoundOnRelease) {
  // START's mask under its text: (61, 78) to (99, 88).
  const double inX = 80, inY = 82, outX = 20, outY = 20;
  playMoves(0, kStart,
            {
                {"the cursor comes over it", [&] { play::mouseTo(inX, inY); }, kHover, 0},
                {"moving inside", [&] { play::mouseTo(inX + 4, inY); }, kHover, 0},
                {"the cursor leaves", [&] { play::mouseTo(outX, outY); }, kNormal, 0},
                {"back over it", [&] { play::mouseTo(inX, inY); }, kHover, 0},
                {"pressed on it", [&] { play::mouseDown(inX, inY); }, kPressed, 0},
                {"dragged off", [&] { play::mouseTo(outX, outY); }, kNormal, 0},
                {"released off it: nothing", [&] { play::mouseUp(outX, outY); }, kNormal, 0},
                {"pressed off it", [&] { play::mouseDown(outX, outY); }, kNormal, 0},
                {"dragged over it while held", [&] { play::mouseTo(inX, inY); }, kPressed, 0},
                {"released over it: the fade to the round", [&] { play::mouseUp(inX, inY); }, kPressed, 2},
            },
            [] { setScore(250); });
  EXPECT_EQ(score(), 0) << "START gives a fresh save struct";
}

TEST_F(Menus, CreditsAndBackFadeBetweenTheTitleAndTheCredits) {
  struct Case {
    const char* what;
    int room, button;
    double x, y;
    int target;
  };
  const Case cases[] = {{"CREDITS", 0, kCredits, 80, 96, 3}, {"BACK", 3, kBack, 80, 120, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    playMoves(k.room, k.button,
              {
                  {"over it", [&] { play::mouseTo(k.x, k.y); }, kHover, 0},
                  {"pressed", [&] { play::mouseDown(k.x, k.y); }, kPressed, 0},
                  {"released", [&] { play::mouseUp(k.x, k.y); }, kPressed, 2},
              },
              nullptr);
    EXPECT_EQ(target, k.target);
    TearDown();
    SetUp();
  }
}

TEST_F(Menus, EnableLeaderboardIsOnTheTitleWhileTheSignInManagerExists) {
  double text = -1;
  run([&](int) {
    if (!settled(0)) return false;
    text = instances(kLeaderboard);
    return true;
  });
  EXPECT_EQ(text, 1);
}

TEST_F(Menus, TheTitleRisesOutOfARowOfSplashes) {
  std::vector<double> splashX;
  double startY = NAN, y150 = NAN, scale150 = NAN, splashesBefore = -1;
  run([&](int) {
    if (CurrentRoomIndex != 0 || instances(kMainMenu) != 1) return false;
    const double t = instanceVar(kMainMenu, VR_timer_);
    if (t == 1) startY = instanceVar(kMainMenu, VR_y);
    if (t == 120) splashesBefore = instances(kSplash);
    if (t == 121) {
      for (int i = 0; i < instances(kSplash); ++i) {
        const double id = real("instance_find", {double(kSplash), double(i)});
        RValue x = RValue_Unset();
        Var_GetOnId(int32_t(id), VR_x.id, ARRAY_INDEX_NONE, &x, false, false);
        splashX.push_back(RValue_ToReal(&x));
        RValue_Release(&x);
      }
    }
    if (t == 150) {
      y150 = instanceVar(kMainMenu, VR_y), scale150 = instanceVar(kMainMenu, VR_scale_);
      return true;
    }
    return false;
  });
  EXPECT_EQ(splashesBefore, 0);
  std::sort(splashX.begin(), splashX.end());
  EXPECT_EQ(splashX, (std::vector<double>{48, 64, 80, 96, 112})) << "five splashes in the 121st step";
  EXPECT_NEAR(startY - y150, 101.5, 1e-4);
  EXPECT_NEAR(scale150, 0.5 + 29.0 / 60.0, 1e-9);
}

}  // namespace
