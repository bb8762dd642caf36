/*
 * Exercises the cache that holds render and sampler states until they are flushed to the device. A
 * write changes the cached value and its dirty bit, the stack saves and restores whole sets of
 * values, and the blend and fog helpers write several states at once. Tests on a local
 * RenderStateCache are independent of each other. The blend and fog helpers take no cache argument
 * and write the shared g_RenderStates, so those tests load the defaults first. The re-apply is
 * checked last, on the GfxTest fixture with a device.
 */
#include <gtest/gtest.h>

#include "gfx/device_state.h"
#include "gfx/render_state.h"
#include "gfx_fixture.h"

namespace {

class RenderStateCacheTest : public ::testing::Test {
 protected:
  // Loading the defaults marks every state dirty, so the masks are cleared by hand. From then on a
  // set bit can come only from the test's own writes.
  void SetUp() override {
    c = RenderStateCache{};
    RenderState_InitDefaults(c);
    c.renderDirty = 0;
    c.samplerDirty[0] = c.samplerDirty[1] = 0;
    c.anyDirty = 0;
  }
  RenderStateCache c;
};

TEST(RenderStateDefaults, EveryStateStartsDirtyIncludingStateZero) {
  RenderStateCache c;
  RenderState_InitDefaults(c);
  EXPECT_EQ(c.renderDirty & 1, 1u);
  // One bit for each of the states 0 to 35. State 0 gets its own check above because a loop
  // starting at 1 would miss it.
  EXPECT_EQ(c.renderDirty & ((1ull << 36) - 1), (1ull << 36) - 1);
  // Eight stages of ten states make 80 sampler bits: 64 fill this word and 16 go into the second.
  EXPECT_EQ(c.samplerDirty[0], ~0ull);
  EXPECT_NE(c.anyDirty, 0u);
  EXPECT_EQ(RenderState_Get(c, RS_DESTBLEND), 6u);
  EXPECT_EQ(BitsFloat(RenderState_Get(c, RS_FOGEND)), 1.0f);
  EXPECT_EQ(BitsFloat(RenderState_GetSampler(c, 7, SS_MAXMIP)), 16.0f);
  EXPECT_EQ(RenderState_GetSampler(c, 3, SS_MIPENABLE), 2u);
}

TEST_F(RenderStateCacheTest, AChangeAndAChangeBackLeaveTheStateClean) {
  RenderState_Set(c, RS_SRCBLEND, 2);
  EXPECT_EQ(c.renderDirty, 1ull << RS_SRCBLEND);
  EXPECT_NE(c.anyDirty, 0u);
  // 5 is the default, which the cache takes as already applied here. Dirtiness comes from
  // comparing with the applied value, so going back to it clears the bit, and anyDirty with it.
  RenderState_Set(c, RS_SRCBLEND, 5);
  EXPECT_EQ(c.renderDirty, 0u);
  EXPECT_EQ(c.anyDirty, 0u);

  // The index is stage * 10 + state, 7 * 10 + 8, which lands on bit 14 of that word.
  RenderState_SetSampler(c, 7, SS_MAXANISO, 4);  // index 78: the second word
  EXPECT_EQ(c.samplerDirty[1], 1ull << (78 - 64));
  EXPECT_EQ(c.anyDirty, 1u);
  RenderState_SetSampler(c, 7, SS_MAXANISO, 16);
  EXPECT_EQ(c.samplerDirty[1], 0u);
  EXPECT_EQ(c.anyDirty, 0u);
}

TEST_F(RenderStateCacheTest, GettersAnswerZeroOutsideTheirRanges) {
  // Valid states end at 35, stages at 7 and sampler states at 9, so these are the first values
  // past each end, plus negatives.
  EXPECT_EQ(RenderState_Get(c, 36), 0u);
  EXPECT_EQ(RenderState_Get(c, -1), 0u);
  EXPECT_EQ(RenderState_GetSampler(c, 8, 0), 0u);
  EXPECT_EQ(RenderState_GetSampler(c, 0, 10), 0u);
  EXPECT_EQ(RenderState_GetAppliedSampler(c, -1, 0), 0u);
}

TEST_F(RenderStateCacheTest, TheStackKeeps32EntriesAndPopsTheLastOneStored) {
  CapturedConsole log;
  // The pushes store 0 to 31 in entries 0 to 31. The push made with 32 finds no room, logs once
  // and leaves the depth alone.
  for (uint32_t i = 0; i < 33; ++i) {
    RenderState_Set(c, RS_ALPHAREF, i);
    RenderState_PushStack(c);
  }
  EXPECT_EQ(c.depth, 32);
  EXPECT_EQ(log.Count("GPU state stack has run out of space\n"), 1);
  RenderState_Set(c, RS_ALPHAREF, 99);
  RenderState_PopStack(c);
  EXPECT_EQ(RenderState_Get(c, RS_ALPHAREF), 31u);  // entry 31; the 33rd push stored nothing
}

TEST_F(RenderStateCacheTest, PopOnAnEmptyStackLogsAndReappliesEntryZero) {
  CapturedConsole log;
  RenderState_PopStack(c);
  EXPECT_EQ(log.Count("Attempting to drop below bottom of GPU state stack\n"), 1);
  EXPECT_EQ(c.depth, 0);
  // Nothing was ever pushed: entry 0 is all zeros.
  EXPECT_EQ(RenderState_Get(c, RS_DESTBLEND), 0u);
  EXPECT_EQ(RenderState_GetSampler(c, 0, SS_MAGFILTER), 0u);
  RenderState_Set(c, RS_DESTBLEND, 6);
  RenderState_PushStack(c);
  RenderState_Set(c, RS_DESTBLEND, 2);
  RenderState_PopStack(c);
  // One pop more than was pushed. Entry 0 keeps its contents after being popped, so this brings
  // back the stored 6 and not the zeros seen above.
  RenderState_PopStack(c);
  EXPECT_EQ(RenderState_Get(c, RS_DESTBLEND), 6u);
}

TEST(RenderStateBlend, PresetsSetColourAndAlphaFactors) {
  struct Case {
    int32_t preset;
    uint32_t src, dest;
  } cases[] = {{1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {0, 5, 6}, {7, 5, 6}, {-1, 5, 6}};
  for (const Case& k : cases) {
    RenderState_InitDefaults(g_RenderStates);
    RenderState_SetBlendPreset(k.preset);
    EXPECT_EQ(RenderState_Get(g_RenderStates, RS_SRCBLEND), k.src) << k.preset;
    EXPECT_EQ(RenderState_Get(g_RenderStates, RS_SRCBLENDALPHA), k.src) << k.preset;
    EXPECT_EQ(RenderState_Get(g_RenderStates, RS_DESTBLEND), k.dest) << k.preset;
    EXPECT_EQ(RenderState_Get(g_RenderStates, RS_DESTBLENDALPHA), k.dest) << k.preset;
  }
}

TEST(RenderStateFog, OnSetsFiveStatesAndOffStillRewritesColourAndRange) {
  RenderStateCache& c = g_RenderStates;
  RenderState_InitDefaults(c);
  // Empties the dirty mask, so the check below sees just the bits that SetFog sets.
  RenderState_Flush(c);
  RenderState_SetFog(true, 0x123456, 10, 200);
  EXPECT_EQ(c.renderDirty, (1ull << 13) | (1ull << 15) | (1ull << 16) | (1ull << 17) | (1ull << 18));
  // The colour's low 24 bits are kept in order and the top byte is filled with FF.
  EXPECT_EQ(RenderState_Get(c, RS_FOGCOLOR), 0xFF123456u);
  EXPECT_EQ(RenderState_Get(c, RS_FOGTABLEMODE), 3u);
  EXPECT_EQ(BitsFloat(RenderState_Get(c, RS_FOGSTART)), 10.0f);
  EXPECT_EQ(BitsFloat(RenderState_Get(c, RS_FOGEND)), 200.0f);
  RenderState_Flush(c);
  RenderState_SetFog(false, 0x654321, 1, 2);
  EXPECT_EQ(RenderState_Get(c, RS_FOGENABLE), 0u);
  EXPECT_EQ(RenderState_Get(c, RS_FOGCOLOR), 0xFF654321u);
  EXPECT_EQ(BitsFloat(RenderState_Get(c, RS_FOGEND)), 2.0f);
  EXPECT_EQ(RenderState_Get(c, RS_FOGTABLEMODE), 3u);  // mode keeps its value when fog goes off
}

TEST(RenderStateSerialise, WritesStatesOneToThirtyFive) {
  RenderStateCache c;
  RenderState_InitDefaults(c);
  uint8_t out[140];
  // State 0 is left out: 35 states of 4 bytes fill the 140, and state 35 starts at 34 * 4 = 136.
  EXPECT_EQ(RenderState_Serialise(c, out), 35);
  uint32_t first, last;
  __builtin_memcpy(&first, out, 4);
  __builtin_memcpy(&last, out + 136, 4);
  EXPECT_EQ(first, 0u);  // state 1
  EXPECT_EQ(last, 6u);   // state 35
}

// With a device: the re-apply brings the filters and addressing back to the display's options.
TEST_F(GfxTest, ReapplyOverridesFiltersAndAddressingAndResetsFog) {
  // Gives every stage values that differ from what the re-apply must choose, so that leaving them
  // alone would fail.
  for (int s = 0; s < 8; ++s) {
    RenderState_SetSampler(g_RenderStates, s, SS_MAGFILTER, 1);
    RenderState_SetSampler(g_RenderStates, s, SS_ADDRESSV, 0);
  }
  RenderState_Reapply();  // display flags 0: interpolation off, stage 0 does not repeat
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(RenderState_GetSampler(g_RenderStates, s, SS_MAGFILTER), 0u);
    EXPECT_EQ(RenderState_GetSampler(g_RenderStates, s, SS_MINFILTER), 0u);
    EXPECT_EQ(RenderState_GetSampler(g_RenderStates, s, SS_ADDRESSV), 1u);
  }
  EXPECT_EQ(RenderState_Get(g_RenderStates, RS_FOGENABLE), 0u);
  EXPECT_EQ(RenderState_Get(g_RenderStates, RS_FOGCOLOR), 0xFF000000u);
  EXPECT_EQ(g_RenderStates.anyDirty, 0u);
  EXPECT_TRUE(g_DeviceState.v.blendEnable);
}

}  // namespace
