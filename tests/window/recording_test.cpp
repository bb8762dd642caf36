// Input recording and playback: one fixed-layout record per frame, replayed frame-exact.
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/value_ops.h"
#include "script/builtins_random.h"
#include "window/window_fixture.h"
#include "world/clock_now.h"

namespace {

using Record = std::array<uint8_t, kInputRecordSize>;

// Records a short session into a temporary file and replays it through the same input state. The
// process id in the file name keeps test processes running at the same time apart.
class RecordingTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    file = (std::filesystem::temp_directory_path() / ("vx_rec_" + std::to_string(getpid()) + ".rec")).string();
  }
  void TearDown() override {
    InputState_SetRecording(false, false, "");
    std::filesystem::remove(file);
    WindowTest::TearDown();
  }
  // The order matters: the shutdown finishes any file still in use, the reset clears old input,
  // and the mode must be set before IO_InitState starts the new session.
  void restart(bool record, bool playback) {
    IO_ShutdownState();
    InputState_Reset();
    InputState_SetRecording(record, playback, file);
    IO_InitState();
    WindowInput.firstSync = false;  // input before the process's first frame is not part of these cases
  }
  // Writes the current state in the file's own layout, so a snapshot compares byte for byte with a
  // record on disk or a replayed frame.
  static Record snapshot() {
    Record r;
    InputState_WriteRecord(r.data());
    return r;
  }
  // Three frames of input: a key held over two frames, a typed character, a click, the wheel.
  std::vector<Record> recordSession() {
    restart(true, false);
    std::vector<Record> frames;
    keyMsg('A', true);
    send(WM_MOUSEMOVE, 0, point(7, 9));
    frame();
    // Taken right after frame(), so it equals the record that frame wrote.
    frames.push_back(snapshot());
    WinInput_Char('x');
    send(WM_LBUTTONDOWN, 0, point(7, 9));
    frame();
    frames.push_back(snapshot());
    keyMsg('A', false);
    // The button goes up at x -2, left of the client area, yet the replay test still finds the
    // mouse at x 7 after this frame.
    send(WM_LBUTTONUP, 0, point(-2, 9));
    // The wheel delta travels in the high word: -120 as 16 bits is FF88, so the parameter is
    // FF880000, one notch down.
    send(WM_MOUSEWHEEL, uint64_t(uint16_t(-120)) << 16);
    frame();
    frames.push_back(snapshot());
    // The file is complete only after the shutdown, so callers can read or replay it at once.
    IO_ShutdownState();
    return frames;
  }
  std::string file;
};

TEST_F(RecordingTest, RecordsAreWrittenInTheFixedLayout) {
  const std::vector<Record> frames = recordSession();
  ASSERT_EQ(std::filesystem::file_size(file), 3 * kInputRecordSize + 8) << "three records and the seed";
  std::ifstream in(file, std::ios::binary);
  Record onDisk;
  in.read(reinterpret_cast<char*>(onDisk.data()), std::streamsize(onDisk.size()));
  EXPECT_EQ(onDisk, frames[0]) << "the records keep their places from the start of the file";
  const Record& first = frames[0];
  // Each key block has one byte per key code, 256 in all: held from 4112, released from 4368,
  // pressed from 4624. 'A' is 65, so its held flag is byte 4177.
  EXPECT_EQ(first[4112 + 'A'], 1) << "held";
  EXPECT_EQ(first[4624 + 'A'], 1) << "pressed";
  int32_t windowX;
  // Offset 5078 is not a multiple of 4, so the value is copied out rather than read through an int
  // pointer.
  std::memcpy(&windowX, &first[5078], 4);
  EXPECT_EQ(windowX, 7);
  const Record& third = frames[2];
  EXPECT_EQ(third[4368 + 'A'], 1) << "released";
  EXPECT_EQ(third[4990], 1) << "left released on device 0";
  EXPECT_EQ(third[5060], 1) << "wheel down on device 0";
  int32_t firstChar;
  std::memcpy(&firstChar, &frames[1][4], 4);
  EXPECT_EQ(firstChar, 'x');
}

TEST_F(RecordingTest, PlaybackReplaysEveryFrameAndIgnoresLiveInput) {
  const std::vector<Record> frames = recordSession();
  restart(false, true);
  for (const Record& want : frames) {
    // B and the right button are sent before every frame. Comparing the whole snapshot shows that
    // neither leaves a trace in the replayed state.
    keyMsg('B', true);  // live input during playback
    send(WM_RBUTTONDOWN, 0, point(50, 50));
    frame();
    EXPECT_EQ(snapshot(), want);
    EXPECT_FALSE(IO_KeyHeld('B'));
    EXPECT_FALSE(IO_MouseHeld(2, 0));
  }
  EXPECT_EQ(Input.mouseX[0], 7) << "replayed clicks land where they were made";
  // At the end of the file the held flags stay and the edges clear.
  keyMsg('A', true);
  // No record is left for this frame. The release edges of the third record must clear, and the
  // live press of A is still ignored.
  frame();
  EXPECT_FALSE(IO_KeyReleased('A'));
  EXPECT_FALSE(IO_KeyPressed('A'));
  EXPECT_FALSE(IO_MouseReleased(1, 0));
}

TEST_F(RecordingTest, PlaybackWinsOverRecordingAndAMissingFileStopsLiveInput) {
  const std::vector<Record> frames = recordSession();
  // With both modes requested, playback is chosen. The unchanged size after shutdown shows that no
  // record was appended.
  restart(true, true);
  frame();
  EXPECT_EQ(snapshot(), frames[0]);
  IO_ShutdownState();
  EXPECT_EQ(std::filesystem::file_size(file), 3 * kInputRecordSize + 8)
      << "the recording was not overwritten";
  std::filesystem::remove(file);
  // A missing file does not fall back to live input; the run stays in playback mode with nothing
  // to replay.
  restart(false, true);
  keyMsg('C', true);
  frame();
  EXPECT_FALSE(IO_KeyHeld('C'));
}

// The seed randomize takes travels with the recording: its playback draws the same numbers at any
// other time, and a recording made before the seed was kept plays on the clock's seed.
TEST_F(RecordingTest, ARecordingCarriesTheSeedRandomizeTakes) {
  struct Case {
    const char* what;
    bool cutTrailer;
    bool sameSeed;
  };
  const Case cases[] = {{"a recording with its seed", false, true},
                        {"an older recording, no seed", true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Returns the seed that randomize chose, so runs can be compared by seed as well as by drawn
    // numbers.
    auto randomize = [] {
      RValue r = RValue_Undefined();
      F_Randomize(r, nullptr, nullptr, 0, nullptr);
      return uint32_t(r.real);
    };
    // The manual clock makes the clock's seed repeatable.
    Clock_UseManual(true, 1000000);
    restart(true, false);
    const uint32_t recorded = randomize();
    const double drawnWhileRecording = random_Direct(100);
    frame();
    IO_ShutdownState();
    // One frame was recorded, so cutting the file to one record removes just the 8-byte seed at
    // its end.
    if (k.cutTrailer) std::filesystem::resize_file(file, kInputRecordSize);
    // Moves the clock on, so a seed taken from it differs from the recorded one.
    Clock_Advance(int64_t(3600) * 1000000);
    restart(false, true);
    const uint32_t replayed = randomize();
    const double drawnOnPlayback = random_Direct(100);
    // Ending playback also ends the use of the recorded seed, so the next randomize reads the
    // clock.
    IO_ShutdownState();
    const uint32_t afterwards = randomize();
    Clock_UseManual(false);
    EXPECT_EQ(replayed == recorded, k.sameSeed);
    EXPECT_EQ(drawnOnPlayback == drawnWhileRecording, k.sameSeed);
    EXPECT_NE(afterwards, recorded) << "a run without a recording takes the clock's seed again";
  }
}

}  // namespace
