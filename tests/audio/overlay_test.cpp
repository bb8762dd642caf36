/*
 * Captures what the audio debug overlays draw by installing recording callbacks in place of real
 * drawing, then checks the captured strings and the selector bits in DebugOverlayFlags.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "script/builtins_debug.h"

namespace {

// The callbacks take no context argument, so their records live in globals, which SetUp clears to
// keep one test's output out of the next.
std::vector<std::string> g_texts;
int g_rects = 0;

void recordText(float, float, uint32_t, uint32_t, const char* text) { g_texts.emplace_back(text); }
void recordRect(float, float, float, float, uint32_t) { ++g_rects; }

class OverlayTest : public AudioEngineTest {
 protected:
  void SetUp() override {
    AudioEngineTest::SetUp();
    g_texts.clear();
    g_rects = 0;
    AudioOverlayPrimitives p;
    p.text = recordText;
    p.rect = recordRect;
    Audio_SetOverlayPrimitives(p);
    LoadWavs({wadbuild::makeWav(Sine16(4800, 1), 1, 48000)});
  }
  void TearDown() override {
    Audio_SetOverlayPrimitives(AudioOverlayPrimitives{});
    DebugOverlayFlags = 0;
    AudioEngineTest::TearDown();
  }
  bool Drew(const std::string& s) const {
    // Substring match, so a caller needs just a fragment of a drawn line.
    for (const auto& t : g_texts)
      if (t.find(s) != std::string::npos) return true;
    return false;
  }
};

TEST_F(OverlayTest, SourcesOverlayListsPlayingSources) {
  Audio_PlaySoundSimple(0, 1, 1);
  Audio_DrawDebugOverlay();
  EXPECT_TRUE(Drew("Audio Debug!"));
  EXPECT_TRUE(Drew("Active Sources"));
  EXPECT_TRUE(Drew("snd0.wav"));  // the buffer is named after the sound's file
  EXPECT_TRUE(Drew("65536"));     // gain 1 x 65536
}

TEST_F(OverlayTest, SelectorSwitchesAndMissingSyncGroup) {
  DebugOverlayFlags = 2;
  Audio_Debug(true);
  EXPECT_EQ(DebugOverlayFlags, 16u);  // the frame-rate overlay goes with it
  // Selecting the sync overlay replaces bit 16 with 32, although this test created no group 5; the
  // draw then reports a count of 0.
  Audio_SyncGroupDebug(5);
  EXPECT_EQ(DebugOverlayFlags, 32u);
  Audio_DrawSyncDebug();
  ASSERT_EQ(g_texts.size(), 1u);
  EXPECT_EQ(g_texts[0], "Audio Sync Count 0");
  // A negative group turns the overlay off.
  Audio_SyncGroupDebug(-1);
  EXPECT_EQ(DebugOverlayFlags, 0u);
}

}  // namespace
