// Insert starts the game again. With sound on, the old music manager's clean-up unloads the audio
// groups while their voices still fade, and the new manager asks for them again at once; the
// start-up room waits for both. A scripted player pressed Insert on the title and again during a
// round under -record (the disabled recorder below); the checked-in recording is played back with
// sound on, and the title must show again after each restart.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "game_run.h"
#include "play_input.h"
#include "round_recording.h"
#include "world/room.h"

namespace {

constexpr int kInsert = 45, kPlayer = 16;
constexpr int kTitleRoom = 0, kRoundRoom = 2;
constexpr const char* kRestartRecording = "game/restart.rec.gz";

// Where each phase began, as frames of the run; the same frames in every playing.
struct Phases {
  int title = -1, firstRestart = -1, secondTitle = -1, round = -1, angler = -1, secondRestart = -1,
      thirdTitle = -1;
};

void track(Phases& p, int frame) {
  const int room = CurrentRoomIndex;
  if (p.title < 0 && room == kTitleRoom) p.title = frame;
  // A restart is seen when the title (or the round) gives way to the start-up room.
  if (p.title >= 0 && p.firstRestart < 0 && room != kTitleRoom) p.firstRestart = frame;
  if (p.firstRestart >= 0 && p.secondTitle < 0 && room == kTitleRoom) p.secondTitle = frame;
  if (p.secondTitle >= 0 && p.round < 0 && room == kRoundRoom) p.round = frame;
  if (p.round >= 0 && p.angler < 0 && GameRun::instances(kPlayer) == 1) p.angler = frame;
  if (p.angler >= 0 && p.secondRestart < 0 && room != kRoundRoom) p.secondRestart = frame;
  if (p.secondRestart >= 0 && p.thirdTitle < 0 && room == kTitleRoom) p.thirdTitle = frame;
}

std::string fixturePath() {
  return std::string(VX_FIXTURES_DIR) + "/" + kRestartRecording;
}

// The scripted player: Insert once the title has risen, START on the title shown again, Insert a
// second into the round.
void scriptedPlayer(const Phases& p, int frame) {
  auto press = [frame](int at) {
    if (frame == at) play::keyDown(kInsert);
    if (frame == at + 2) play::keyUp(kInsert);
  };
  if (p.title >= 0 && p.firstRestart < 0) press(p.title + 200);
  if (p.secondTitle >= 0 && p.round < 0) {
    const int at = p.secondTitle + 200;
    if (frame == at) play::mouseTo(80, 82);
    if (frame == at + 3) play::mouseDown(80, 82);
    if (frame == at + 5) play::mouseUp(80, 82);
  }
  if (p.angler >= 0 && p.secondRestart < 0) press(p.angler + 60);
}

class RestartPlayback : public GameRun {
 protected:
  void SetUp() override {
    GameRun::SetUp();
    game::fixRandomSeed(true, kRoundSeed);
  }
  void TearDown() override {
    game::fixRandomSeed(false);
    GameRun::TearDown();
  }
};

// The recorder: run by hand (--gtest_also_run_disabled_tests) to record the restarts again.
TEST_F(RestartPlayback, DISABLED_RecordTheRestarts) {
  const std::filesystem::path rec = dir / "restart.rec";
  Phases p;
  run(
      [&](int frame) {
        track(p, frame);
        scriptedPlayer(p, frame);
        return p.thirdTitle >= 0 && frame == p.thirdTitle + 30;
      },
      "-record \"" + rec.string() + "\"", 3000);
  ASSERT_GE(p.thirdTitle, 0);
  ASSERT_TRUE(Round_Pack(rec, fixturePath()));
  std::printf("recorded %d frames\n", p.thirdTitle + 30);
}

TEST_F(RestartPlayback, WithSoundOnTheTitleShowsAgainAfterEachRestart) {
  const std::filesystem::path rec = dir / "restart.rec";
  ASSERT_TRUE(Round_Unpack(fixturePath(), rec)) << "the recording " << fixturePath();
  Phases p;
  run(
      [&](int frame) {
        track(p, frame);
        return p.thirdTitle >= 0 && frame == p.thirdTitle + 30;
      },
      "-playback \"" + rec.string() + "\"", 3000);
  EXPECT_GE(p.title, 0) << "the title showed";
  EXPECT_GE(p.firstRestart, 0) << "Insert on the title started the game again";
  EXPECT_GE(p.secondTitle, 0) << "and the title showed again";
  EXPECT_GE(p.angler, 0) << "START began a round";
  EXPECT_GE(p.secondRestart, 0) << "Insert during the round started the game again";
  EXPECT_GE(p.thirdTitle, 0) << "and the title showed again";
}

}  // namespace
