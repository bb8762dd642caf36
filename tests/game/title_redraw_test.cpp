// The title as the player sees it, frame by frame, is the same picture whether frames are compared
// with the last (shown again, run from where they part with what a kept copy took back, redrawn
// only where they changed) or every frame is drawn whole.
#include <vector>

#include "game_run.h"
#include "gfx/display.h"
#include "gfx/gpu.h"
#include "world/room.h"

namespace {

// Each frame's picture as a hash, over the title's first frames: the fade-in, the rise of the
// logo and its splashes, the menu settling.
TEST_F(GameRun, TheTitleLooksTheSameAsWithEveryFrameDrawnWhole) {
  constexpr size_t kFrames = 320;
  struct Restore {
    ~Restore() { Gpu_CompareFrames(true); }
  } restore;
  struct Seen {
    std::vector<uint64_t> frames;
    uint32_t whereChanged = 0, keptRestored = 0;
  } seen[2];
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) TearDown(), SetUp();  // a fresh start of the game
    Gpu_CompareFrames(pass == 0);
    Seen& s = seen[pass];
    run([&](int) {
      const GpuPassCounts counts = Display_LastFrameCounts();
      s.whereChanged += counts.framesRunWhereChanged;
      s.keptRestored += counts.keptRestored;
      // From the title's first frame: the start-up room before it may take a frame more or less.
      if (FrameTarget && CurrentRoomIndex == 0) s.frames.push_back(shownHash());
      return s.frames.size() >= kFrames;
    });
  }
  EXPECT_GT(seen[0].whereChanged, 20u);
  EXPECT_GT(seen[0].keptRestored, 10u);  // the fade-in over the still title
  EXPECT_EQ(seen[1].whereChanged + seen[1].keptRestored, 0u);
  ASSERT_EQ(seen[0].frames.size(), seen[1].frames.size());
  for (size_t i = 0; i < seen[0].frames.size(); ++i) EXPECT_EQ(seen[0].frames[i], seen[1].frames[i]) << "frame " << i;
}

}  // namespace
