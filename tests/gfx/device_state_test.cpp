/*
 * Exercises the device state block on the CPU: setters write into it, and the tests compare the
 * stored values, the exact dirty bits raised and the raw constant bytes built from it. The setters
 * act on the global g_DeviceState, so a test that looks at dirty zeroes it first. The lighting and
 * restore tests put back what they saved, while the fog and pixel constant tests fill a block of
 * their own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/device_state.h"
#include "gfx/render_state.h"
#include "gfx_fixture.h"

namespace {

// Copies the bytes because a uint8_t buffer promises neither the alignment nor the aliasing a
// float pointer needs.
float floatAt(const uint8_t* p, int offset) {
  float f;
  std::memcpy(&f, p + offset, 4);
  return f;
}
int32_t intAt(const uint8_t* p, int offset) {
  int32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}

TEST(DeviceStateBlock, StatesWithoutDeviceEffectMarkNothing) {
  for (int32_t id : {0, 3, 11, 14, 16, 19, 20, 22, 23, 33, 36, -1}) {
    g_DeviceState.dirty = 0;
    DeviceState_SetRenderState(id, 7);
    EXPECT_EQ(g_DeviceState.dirty, 0u) << id;
  }
  // The match is exact, so an extra bit fails too: id 13 must raise 0x3000, which is the 0x1000 of
  // ids 5 and 10 plus the 0x2000 of 17 and 21.
  struct Case {
    int32_t id;
    uint32_t bits;
  } cases[] = {{1, 0x4}, {2, 0x8}, {5, 0x1000}, {6, 0x2}, {10, 0x1000}, {13, 0x3000}, {17, 0x2000},
               {21, 0x2000}, {24, 0x2}, {30, 0x4}, {35, 0x2}};
  for (const Case& k : cases) {
    g_DeviceState.dirty = 0;
    DeviceState_SetRenderState(k.id, 1);
    EXPECT_EQ(g_DeviceState.dirty, k.bits) << k.id;
  }
}

TEST(DeviceStateBlock, SamplerStagesOutsideTheRangeAndKindNineAreIgnored) {
  DeviceStateValues before = g_DeviceState.v;
  g_DeviceState.dirty = 0;
  DeviceState_SetSamplerState(8, 0, 0);
  DeviceState_SetSamplerState(-1, 0, 0);
  DeviceState_SetSamplerState(0, 9, 0);
  EXPECT_EQ(std::memcmp(&before, &g_DeviceState.v, sizeof before), 0);
  // No texture on stage 2 (no device here): the value is kept, nothing is marked.
  DeviceState_SetSamplerState(2, 8, 4);
  EXPECT_EQ(g_DeviceState.v.maxAniso[2], 4u);
  EXPECT_EQ(g_DeviceState.dirty, 0u);
}

TEST(DeviceStateBlock, FogAndLightingConstants) {
  DeviceStateBlock b;
  b.v.lighting = false;
  b.v.fogEnable = true;
  b.v.fogStart = 5;
  b.v.fogEnd = 5;
  uint8_t out[16];
  DeviceState_BuildFogLighting(b, out);
  EXPECT_EQ(intAt(out, 0), 0);
  EXPECT_EQ(intAt(out, 4), 1);
  EXPECT_EQ(floatAt(out, 8), 5.0f);
  EXPECT_EQ(floatAt(out, 12), 1.0f);  // an empty range gives 1, not a division by zero
  // The last float is the reciprocal of the range: 1 / (9 - 5) = 0.25.
  b.v.fogEnd = 9;
  DeviceState_BuildFogLighting(b, out);
  EXPECT_EQ(floatAt(out, 12), 0.25f);
}

TEST(DeviceStateBlock, LightEntriesOnlyForEnabledLightsOfTheirKind) {
  DeviceStateBlock saved = g_DeviceState;
  // Colours carry red in the low byte, so 0x0000FF reads back as red 1 and 0xFF0000 as blue 1.
  Light_DefineDirection(0, 0, 0, 1, 0x0000FF);
  Light_Enable(0, true);
  Light_DefinePoint(1, 10, 20, 30, 50, 0xFF0000);
  Light_Enable(1, true);
  Light_DefinePoint(2, 1, 2, 3, 4, 0xFFFFFF);  // never enabled
  Light_DefinePoint(9, 1, 2, 3, 4, 0xFFFFFF);  // index above 7: ignored
  Light_SetAmbient(0x00FF00);
  // 16 bytes of ambient, eight 32-byte directional entries from 16, then eight point entries from
  // 272: 272 + 8 * 32 = 528.
  uint8_t out[528];
  DeviceState_BuildLights(g_DeviceState, out);
  // An unused entry is not all zero: its second and fourth floats are 1.
  const float unused[8] = {0, 1, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(floatAt(out, 4), 1.0f);  // ambient green
  EXPECT_EQ(floatAt(out, 16 + 8), 1.0f);  // directional 0: z
  EXPECT_EQ(floatAt(out, 16 + 16), 1.0f);  // red
  EXPECT_EQ(std::memcmp(out + 16 + 32, unused, 32), 0);  // light 1 is a point light
  EXPECT_EQ(floatAt(out, 272 + 32 + 12), 50.0f);  // point 1: range
  EXPECT_EQ(floatAt(out, 272 + 32 + 24), 1.0f);   // blue
  EXPECT_EQ(std::memcmp(out + 272, unused, 32), 0);  // light 0 is directional
  EXPECT_EQ(std::memcmp(out + 272 + 64, unused, 32), 0);  // light 2 disabled
  g_DeviceState = saved;
}

TEST(DeviceStateBlock, PixelConstantsPutTheFogColourRightAfterTheInt) {
  DeviceStateBlock b;
  b.v.fogEnable = true;
  b.v.fogColour = 0xFF3366FFu;
  b.v.alphaTest = true;
  // Expected as a fraction of 255: 51 / 255 = 0.2.
  b.v.alphaRef = 51;
  uint8_t out[32];
  DeviceState_BuildPixelConstants(b, out);
  EXPECT_EQ(intAt(out, 0), 1);
  EXPECT_EQ(floatAt(out, 4), 1.0f);
  EXPECT_FLOAT_EQ(floatAt(out, 8), 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(floatAt(out, 12), 0x33 / 255.0f);
  EXPECT_EQ(intAt(out, 16), 1);
  EXPECT_FLOAT_EQ(floatAt(out, 20), 0.2f);
}

TEST(DeviceStateBlock, RestoreBringsBackValuesAndMarksTheStateGroupsOnly) {
  DeviceStateValues saved = g_DeviceState.v;
  DeviceState_SetRenderState(RS_CULLMODE, 2);
  DeviceState_Save();
  DeviceState_SetRenderState(RS_CULLMODE, 0);
  DeviceState_SetRenderState(RS_LIGHTING, 0);
  // Drops the marks of the setters above, so what is left comes from the restore.
  g_DeviceState.dirty = 0;
  DeviceState_Restore();
  EXPECT_EQ(g_DeviceState.v.cullMode, 2u);
  // Bits 1 to 13, though only two states changed; bit 0 stays clear.
  EXPECT_EQ(g_DeviceState.dirty, 0x3FFEu);
  // This copy lives outside v, so bringing back the values alone would not update it.
  EXPECT_EQ(g_DeviceState.batcherLighting, g_DeviceState.v.lighting);
  g_DeviceState.v = saved;
}

}  // namespace
