// The game played through its own data file: the round room with the angler, the bobber and the
// fish, driven by keys and the mouse as a player would drive them.
#include <cmath>
#include <cstdio>
#include <vector>

#include <map>
#include <string>
#include "game_run.h"
#include "play_input.h"
#include "script/function_table.h"
#include "world/game_header.h"
#include "world/room.h"

namespace {

[[maybe_unused]] constexpr int kPlayer = 16, kBobber = 20, kFish = 8, kTimer = 9, kCountdown = 3,
                               kSplash = 12;
[[maybe_unused]] constexpr int kKeyX = 88, kKeyZ = 90;

bool atTitle() {
  return CurrentRoomIndex == 0 && GameRun::instanceVar(18, VR_mode_) == 0;
}

[[maybe_unused]] double score() {
  RValue save = RValue_Unset();
  GlobalVar_Get(VR_CURRENT_SAVE_DATA.id, ARRAY_INDEX_NONE, &save, false, false);
  double s = -1;
  if (save.kind == VALUE_OBJECT && save.obj) {
    RValue v = RValue_Unset();
    Var_Get(save.obj, VR_current_score.id, ARRAY_INDEX_NONE, &v, false, false);
    s = RValue_ToReal(&v);
    RValue_Release(&v);
  }
  RValue_Release(&save);
  return s;
}

// A variable of the first instance of an object; NaN when there is none.
double var(int object, const VariableRef& v) {
  return GameRun::instances(object) > 0 ? GameRun::instanceVar(object, v) : NAN;
}

// Runs the game to the round room; then round(frame of the round, counted from the room's first
// frame) until it returns true.
class Round : public GameRun {
 protected:
  // A fixed seed: with the game's randomize a fish could swim to the bobber in one run and not
  // the next, and a case about the line would see a bite.
  void SetUp() override {
    GameRun::SetUp();
    game::fixRandomSeed(true, 24601);
  }
  void TearDown() override {
    game::fixRandomSeed(false);
    GameRun::TearDown();
  }
  void playRound(std::function<bool(int)> body, const std::string& args = "", int limit = 2000) {
    int start = -1;
    run(
        [&](int frame) {
          if (start < 0) {
            if (CurrentRoomIndex == 2) {
              start = frame;
            } else if (atTitle()) {
              RValue r = callBuiltin("room_goto", {2});
              RValue_Release(&r);
            }
            return false;
          }
          return body(frame - start);
        },
        args, limit);
  }
};

TEST_F(Round, ChargeFramesFollowTheHeldCharge) {
  // Charging step k (the press is step 1) and what the angler shows after it.
  struct Want {
    int step;
    double frame;
  };
  const Want frames[] = {{1, 0}, {43, 0}, {44, 1}, {87, 1}, {88, 2}, {124, 2}, {125, 2}, {140, 2}};
  std::vector<double> shown(141, -1), charge(141, -1);
  int angler = -1;
  playRound([&](int f) {
    if (angler < 0 && instances(kPlayer) == 1) angler = f;
    if (angler < 0) return false;
    const int step = f - angler - 5;
    if (step == 0) play::keyDown(kKeyX);
    if (step >= 1 && step <= 140) {
      shown[step] = var(kPlayer, VR_image_index);
      charge[step] = var(kPlayer, VR_cast_charge_);
    }
    return step >= 140;
  });
  for (const Want& w : frames) EXPECT_EQ(shown[w.step], w.frame) << "charging step " << w.step;
  EXPECT_NEAR(charge[1], 0.008, 1e-12);
  EXPECT_LT(charge[124], 1 - 1e-5);
  EXPECT_NEAR(charge[125], 1, 1e-9);
  EXPECT_EQ(charge[140], 1) << "the cap holds the charge at exactly 1";
}

TEST_F(Round, TheCastComesWhenThePoseIsBackAtFrameZero) {
  struct Case {
    const char* what;
    int heldSteps;    // charging steps with the action held, the press included
    int bobberAfter;  // steps from the step of letting go to the step that throws
    double xspd;      // the bobber's speed as the angler sets it
  };
  const Case cases[] = {
      {"a tap: the bobber two steps after the press", 1, 1, -0.04},
      {"let go at frame 0", 20, 1, -0.8},
      {"let go at frame 1", 50, 4, -2},
      {"let go at frame 2", 100, 8, -4},
      {"a full charge", 130, 8, -5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    int angler = -1, bobberStep = -1;
    double xspd = NAN, bx = NAN, by = NAN;
    playRound([&](int f) {
      if (angler < 0 && instances(kPlayer) == 1) angler = f;
      if (angler < 0) return false;
      const int step = f - angler - 5;  // charging step
      if (step == 0) play::keyDown(kKeyX);
      if (step == k.heldSteps) play::keyUp(kKeyX);
      if (bobberStep < 0 && instances(kBobber) == 1) {
        bobberStep = step;
        xspd = var(kBobber, VR_xspd_), bx = var(kBobber, VR_x), by = var(kBobber, VR_y);
      }
      return bobberStep >= 0 || step > 200;
    });
    EXPECT_EQ(bobberStep, k.heldSteps + 1 + k.bobberAfter);
    EXPECT_NEAR(xspd, k.xspd, 1e-9);
    EXPECT_EQ(bx, 104) << "16 pixels left of the angler";
    EXPECT_EQ(by, 24) << "8 pixels above it";
    TearDown();
    SetUp();
  }
}

// The first in-water step stops the bobber, splashes once and still sinks a quarter pixel.
TEST_F(Round, TheBobberSplashesOnceAndSinks) {
  int angler = -1, landed = -1, splashesAtLanding = -1;
  double landY = NAN, ySpeedAfter = NAN, yAfter = NAN;
  playRound([&](int f) {
    if (angler < 0 && instances(kPlayer) == 1) angler = f;
    if (angler < 0) return false;
    const int step = f - angler;
    if (step == 1) play::keyDown(kKeyX);
    if (step == 40) play::keyUp(kKeyX);
    if (landed < 0 && instances(kBobber) == 1 && var(kBobber, VR_first_contact_with_water_) == 0) {
      landed = step;
      landY = var(kBobber, VR_y);
      splashesAtLanding = instances(kSplash);
    }
    if (landed >= 0 && step == landed + 40) {
      ySpeedAfter = var(kBobber, VR_yspd_), yAfter = var(kBobber, VR_y);
      return true;
    }
    return step > 400;
  });
  ASSERT_GE(landed, 0);
  EXPECT_EQ(splashesAtLanding, 1);
  EXPECT_GE(landY, 32) << "the splash step sinks the bobber in water";
  EXPECT_NEAR(ySpeedAfter, 0.25, 1e-6) << "then it sinks at a quarter pixel a step";
  EXPECT_NEAR(yAfter, landY + 40 * 0.25, 1e-3);
}

// Right Alt clears every fish only in a debug build of the game: Alt+Enter presses it too.
TEST_F(Round, RightAltClearsTheFishOnlyInDebugMode) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug mode" : "a release build");
    int timer = -1;
    int fishBefore = -1, fishAfter = -1;
    playRound([&](int f) {
      if (timer < 0 && instances(kTimer) == 1) {
        timer = f;
        if (debug) GameHeader_Mutable().debugOff &= ~1u;
        fishBefore = instances(kFish);
        play::keyDown(165);
      }
      if (timer >= 0 && f == timer + 1) play::keyUp(165);
      if (timer >= 0 && f == timer + 3) {
        fishAfter = instances(kFish);
        return true;
      }
      return false;
    });
    EXPECT_EQ(fishBefore, 5);
    EXPECT_EQ(fishAfter, debug ? 0 : 5);
    TearDown();
    SetUp();
  }
}

// The countdown's texts and the round's start fall on whole seconds of steps at any speed.
TEST_F(Round, CountdownTextsAndTheRoundStart) {
  struct Case {
    double speed;
    int three, two, one, start, round;
  };
  const Case cases[] = {{60, 121, 181, 241, 301, 360}, {30, 61, 91, 121, 151, 180}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.speed);
    std::map<std::string, int> firstShown;
    int angler = -1, timerAt = -1, countdownGone = -1;
    double ax = NAN, ay = NAN, tx = NAN, ty = NAN;
    int start = -1;
    run(
        [&](int frame) {
          if (start < 0) {
            if (CurrentRoomIndex == 2) start = frame;
            if (atTitle()) {
              RValue r = callBuiltin("game_set_speed", {k.speed, 0});
              RValue_Release(&r);
              r = callBuiltin("room_goto", {2});
              RValue_Release(&r);
            }
            return false;
          }
          const int step = frame - start;
          if (instances(kCountdown) == 1) {
            RValue t = RValue_Unset();
            Var_Get(Instance_FirstOfTarget(kCountdown), VR_text_.id, ARRAY_INDEX_NONE, &t, false, false);
            if (const char* s = RValue_StringText(&t)) firstShown.emplace(s, step);
            RValue_Release(&t);
          } else if (countdownGone < 0) {
            countdownGone = step;
          }
          if (angler < 0 && instances(kPlayer) == 1) {
            angler = step, ax = var(kPlayer, VR_x), ay = var(kPlayer, VR_y);
          }
          if (timerAt < 0 && instances(kTimer) == 1) {
            timerAt = step, tx = var(kTimer, VR_x), ty = var(kTimer, VR_y);
          }
          return countdownGone >= 0;
        },
        "", 3000);
    EXPECT_EQ(firstShown["3"], k.three);
    EXPECT_EQ(firstShown["2"], k.two);
    EXPECT_EQ(firstShown["1"], k.one);
    EXPECT_EQ(firstShown["START"], k.start);
    EXPECT_EQ(angler, k.round);
    EXPECT_EQ(timerAt, k.round);
    EXPECT_EQ(countdownGone, k.round);
    EXPECT_EQ(ax, 120);
    EXPECT_EQ(ay, 32);
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(ty, 0);
    TearDown();
    SetUp();
  }
}

// The round timer: the seconds shown round half to even, time up adds nothing, and an early end
// turns each leftover second into 25 points, one tick every 5 steps after a second's pause.
TEST_F(Round, TimerCountsShowsAndEndsTheRound) {
  struct Case {
    const char* what;
    double stepsLeft;   // the timer's count set before its step
    bool clearFish;     // every fish gone (the early end)
    const char* shown;  // the text after that step
    int points;         // added after the round
  };
  const Case cases[] = {
      {"59.5 seconds show 60", 3570, false, "60", 0},
      {"58.5 seconds show 58", 3510, false, "58", 0},
      {"time up", 0, false, "TIME!", 0},
      {"every fish caught with 17 seconds left", 1020, true, "17", 425},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    int timer = -1, backAtTitle = -1;
    std::string shown;
    double before = NAN, after = NAN;
    std::vector<int> ticks;
    double last = NAN;
    playRound(
        [&](int f) {
          if (timer < 0 && instances(kTimer) == 1) {
            timer = f;
          }
          if (timer < 0) return false;
          VXObjectBase* t = instances(kTimer) == 1 ? Instance_FirstOfTarget(kTimer) : nullptr;
          if (f == timer + 1 && t) {
            RValue v = RValue_Real(k.stepsLeft);
            Var_Set(t, VR_timer_.id, ARRAY_INDEX_NONE, &v);
            if (k.clearFish) {
              RValue target = RValue_Real(kFish);
              RValue r = RValue_Undefined();
              RValue* a[] = {&target};
              int32_t id = -1;
              FunctionId_Resolve("instance_destroy", &id);
              FunctionTable_Call(GlobalObject, GlobalObject, &r, 1, id, a);
              RValue_Release(&r);
            }
            before = score(), last = before;
            return false;
          }
          if (f == timer + 2 && t) {
            RValue v = RValue_Unset();
            Var_Get(t, VR_text_.id, ARRAY_INDEX_NONE, &v, false, false);
            RValue s = RValue_Undefined();
            RValue* a[] = {&v};
            int32_t id = -1;
            FunctionId_Resolve("string", &id);
            FunctionTable_Call(GlobalObject, GlobalObject, &s, 1, id, a);
            shown = RValue_StringText(&s) ? RValue_StringText(&s) : "";
            RValue_Release(&s);
            RValue_Release(&v);
          }
          if (f > timer + 1 && CurrentRoomIndex == 2 && score() != last) {
            ticks.push_back(f - (timer + 2));
            last = score();
          }
          if (CurrentRoomIndex == 0 && backAtTitle < 0) {
            backAtTitle = f;
            after = score();
          }
          if (!k.clearFish && k.stepsLeft > 0 && f == timer + 2) {
            after = score();
            return true;
          }
          return backAtTitle >= 0;
        },
        "", 3000);
    EXPECT_EQ(shown, k.shown);
    EXPECT_EQ(after - before, k.points);
    if (k.points > 0) {
      ASSERT_EQ(ticks.size(), 17u);
      // The end step holds the clock at 300; the text stands for 61 steps (300 to 240), and the
      // first second turns into points at 235.
      EXPECT_EQ(ticks.front(), 66);
      for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 5);
    }
    if (k.stepsLeft == 0 || k.clearFish) {
      EXPECT_GE(backAtTitle, 0) << "the round closes with a fade to the title";
    }
    TearDown();
    SetUp();
  }
}

// A splash plays each frame of its sprite once (5 frames at 12 a second: 5 steps each at 60) and
// is gone on the step that plays the last one.
TEST_F(Round, ASplashPlaysOnceAndGoes) {
  int angler = -1, first = -1, gone = -1;
  std::vector<double> frames;
  playRound([&](int f) {
    if (angler < 0 && instances(kPlayer) == 1) angler = f;
    if (angler < 0) return false;
    const int step = f - angler;
    if (step == 1) play::keyDown(kKeyX);
    if (step == 2) play::keyUp(kKeyX);
    if (instances(kSplash) == 1) {
      if (first < 0) first = step;
      frames.push_back(var(kSplash, VR_image_index));
    } else if (first >= 0 && gone < 0) {
      gone = step;
    }
    return gone >= 0 || step > 300;
  });
  ASSERT_GE(first, 0);
  EXPECT_EQ(gone - first, 24);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front(), 0);
  EXPECT_NEAR(frames.back(), 4.6, 1e-4);
}

// Reeling pulls every fourth step of the state, replacing both bobber speeds toward the reel-in
// point; in between the bobber coasts. Releasing the cancel action drops an empty line.
TEST_F(Round, ReelingPullsEveryFourthStepAndCancelDropsTheLine) {
  int angler = -1, landed = -1, reelFrom = -1;
  std::vector<double> xs, ys;
  int droppedAt = -1, idleAt = -1;
  playRound([&](int f) {
    if (angler < 0 && instances(kPlayer) == 1) angler = f;
    if (angler < 0) return false;
    const int step = f - angler;
    if (step == 1) play::keyDown(kKeyX);
    if (step == 2) play::keyUp(kKeyX);  // a tap: the bobber drops in right below the rod
    if (landed < 0 && instances(kBobber) == 1 && var(kBobber, VR_first_contact_with_water_) == 0)
      landed = step;
    if (landed >= 0 && reelFrom < 0 && var(kBobber, VR_y) > 60) {
      reelFrom = step;
      play::keyDown(kKeyX);
    }
    if (reelFrom >= 0 && step > reelFrom && step <= reelFrom + 9) {
      xs.push_back(var(kBobber, VR_xspd_));
      ys.push_back(var(kBobber, VR_yspd_));
    }
    if (reelFrom >= 0 && step == reelFrom + 9) {
      play::keyUp(kKeyX);
      play::keyDown(kKeyZ);
    }
    if (reelFrom >= 0 && step == reelFrom + 10) play::keyUp(kKeyZ);
    if (reelFrom >= 0 && droppedAt < 0 && step > reelFrom + 10 && instances(kBobber) == 0) droppedAt = step;
    if (droppedAt >= 0 && idleAt < 0 && var(kPlayer, VR_state_) == 0) idleAt = step;
    return idleAt >= 0 || step > 1500;
  });
  ASSERT_EQ(xs.size(), 9u);
  // A pull leaves (lengthdir_x(0.25, dir), lengthdir_y(1.5, dir)) and the bobber's own step then
  // damps it once; a coasting step only damps. The pulls are 4 steps apart.
  std::vector<int> pulls;
  for (size_t i = 0; i < ys.size(); ++i)
    if (ys[i] < -1) pulls.push_back(int(i));
  ASSERT_GE(pulls.size(), 2u);
  for (size_t i = 1; i < pulls.size(); ++i) EXPECT_EQ(pulls[i] - pulls[i - 1], 4);
  EXPECT_EQ(droppedAt, reelFrom + 11) << "the cancel release destroys the bobber at once";
  EXPECT_EQ(idleAt, droppedAt + 1) << "and the angler is idle on its next step";
}

// While an obj_pause exists the angler stands still: no input, no state, no catch.
TEST_F(Round, ThePauseObjectHoldsTheAngler) {
  int angler = -1;
  double stateDuring = -1, stateAfter = -1;
  playRound([&](int f) {
    if (angler < 0 && instances(kPlayer) == 1) {
      angler = f;
      RValue r = callBuiltin("instance_create_depth", {0, 0, 0, 14});
      RValue_Release(&r);
    }
    if (angler < 0) return false;
    const int step = f - angler;
    if (step == 2) play::keyDown(kKeyX);
    if (step == 10) {
      stateDuring = var(kPlayer, VR_state_);
      RValue r = callBuiltin("instance_destroy", {14});
      RValue_Release(&r);
    }
    if (step == 12) stateAfter = var(kPlayer, VR_state_);
    return step >= 12;
  });
  EXPECT_EQ(stateDuring, 0) << "the press went by while paused";
  EXPECT_EQ(stateAfter, 0) << "a held key is no fresh press";
}

// A fish that touches the angler is caught whatever it is doing, unless it hangs at the bobber;
// its value goes to the score: 100 for a small fish, 0 for a large one.
TEST_F(Round, AFishTouchingTheAnglerIsCaughtUnlessItIsHooked) {
  struct Case {
    const char* what;
    int object;
    int64_t state;
    double points;
    bool caught;
  };
  const Case cases[] = {
      {"a small fish at rest", 2, 0, 100, true},
      {"a large fish at rest", 6, 0, 0, true},
      {"a small fish thrown by the reel", 2, 4, 100, true},
      {"a small fish on the hook", 2, 3, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    int angler = -1;
    double fishId = -1, before = NAN, after = NAN, anglerState = NAN;
    bool exists = true;
    playRound([&](int f) {
      if (angler < 0 && instances(kPlayer) == 1) {
        angler = f;
        fishId = real("instance_find", {double(k.object), 0});
        auto put = [](double id, const VariableRef& v, RValue value) {
          Var_SetOnId(int32_t(id), v.id, ARRAY_INDEX_NONE, &value);
        };
        if (k.state == 3) {
          // Hanging at a bobber just left of the angler's head: the fish sits 6 pixels right of it.
          RValue layer = RValue_Undefined();
          RValue_InitCString(&layer, "Instances");
          RValue a0 = RValue_Real(114), a1 = RValue_Real(22), a3 = RValue_Real(kBobber),
                 out = RValue_Undefined();
          RValue* a[] = {&a0, &a1, &layer, &a3};
          int32_t id = -1;
          FunctionId_Resolve("instance_create_layer", &id);
          FunctionTable_Call(GlobalObject, GlobalObject, &out, 4, id, a);
          put(RValue_ToReal(&out), VR_hooked_fish_id_, RValue_Real(fishId));
          RValue_Release(&out);
          RValue_Release(&layer);
          put(fishId, VR_image_xscale, RValue_Real(1));
        }
        put(fishId, VR_x, RValue_Real(120));
        put(fishId, VR_y, RValue_Real(26));
        put(fishId, VR_xspd_, RValue_Real(0));
        put(fishId, VR_yspd_, RValue_Real(0));
        put(fishId, VR_timer_, RValue_Real(600));
        put(fishId, VR_state_, RValue_Int64(k.state));
        before = score();
        return false;
      }
      if (angler >= 0 && f == angler + 1) {
        after = score();
        exists = real("instance_exists", {fishId}) != 0;
        anglerState = var(kPlayer, VR_state_);
        return true;
      }
      return false;
    });
    EXPECT_EQ(after - before, k.points);
    EXPECT_EQ(exists, !k.caught);
    EXPECT_EQ(anglerState, k.caught ? 4 : 0);
    TearDown();
    SetUp();
  }
}

}  // namespace
