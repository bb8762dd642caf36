// The title as the player sees it, frame by frame, is the same picture whether frames that differ
// from the last only in vertices redraw only where they changed or redraw whole.
#include <vector>

#include "game_run.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/gpu.h"
#include "world/room.h"

namespace {

// Each frame's picture as a hash, over the title's first frames: the fade-in, the rise of the
// logo and its splashes, the menu settling.
struct Seen {
  std::vector<uint64_t> frames;
  uint32_t whereChanged = 0;
};

uint64_t hashOf(const std::vector<uint32_t>& px) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : px) h = (h ^ p) * 1099511628211ull;
  return h;
}

TEST_F(GameRun, TheTitleLooksTheSameRedrawnOnlyWhereItChanged) {
  constexpr size_t kFrames = 320;
  struct Restore {
    ~Restore() { Gpu_RunWhereChanged(true); }
  } restore;
  Seen seen[2];
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) TearDown(), SetUp();  // a fresh start of the game
    Gpu_RunWhereChanged(pass == 0);
    Seen& s = seen[pass];
    run([&](int) {
      s.whereChanged += Display_LastFrameCounts().framesRunWhereChanged;
      // From the title's first frame: the start-up room before it may take a frame more or less.
      if (FrameTarget && CurrentRoomIndex == 0) {
        std::vector<uint32_t> px(size_t(FrameTarget->width) * size_t(FrameTarget->height));
        EXPECT_TRUE(DeviceTexture_ReadPixels(FrameTarget, 0, 0, FrameTarget->width, FrameTarget->height, px.data()));
        s.frames.push_back(hashOf(px));
      }
      return s.frames.size() >= kFrames;
    });
  }
  EXPECT_GT(seen[0].whereChanged, 20u);
  EXPECT_EQ(seen[1].whereChanged, 0u);
  ASSERT_EQ(seen[0].frames.size(), seen[1].frames.size());
  for (size_t i = 0; i < seen[0].frames.size(); ++i) EXPECT_EQ(seen[0].frames[i], seen[1].frames[i]) << "frame " << i;
}

}  // namespace
