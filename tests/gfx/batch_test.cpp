#include <gtest/gtest.h>

#include <cstring>

#include "gfx/device_state.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx_fixture.h"

namespace {

class BatchTest : public GfxTest {
 public:
  int32_t Draws() { return VertexBatch_Counters().drawCalls; }
  void SetUp() override {
    GfxTest::SetUp();
    RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
    // The batch memory grows only when a batch overflows it: start with room to spare.
    Reserve(4, 1024);
    VertexBatch_Flush();
  }
  // One reservation of n vertices of a primitive, written as a column of points at x.
  void Reserve(int32_t type, int32_t n, DeviceTexture* t = nullptr, float x = 1) {
    auto* v = static_cast<V16*>(VertexBatch_Alloc(type, t, 16, n));
    for (int32_t i = 0; i < n; ++i) v[i] = {x, float(i), 0, 0xFFFFFFFFu};
  }
};

TEST_F(BatchTest, WhatJoinsABatchAndWhatSplitsIt) {
  DeviceTexture* white = TextureTable_GetDeviceTexture(WhitePixelTextureId());
  struct Case {
    const char* what;
    int32_t firstType;
    void (*second)(BatchTest*, DeviceTexture*);
    int32_t draws;  // draws for both reservations after the final flush
  } cases[] = {
      // (First: the memory then holds the 1024 vertices SetUp reserved.)
      {"more than the batch's memory holds", 4, [](BatchTest* t, DeviceTexture*) { t->Reserve(4, 2000); }, 1},
      {"more than one draw may take", 4,
       [](BatchTest* t, DeviceTexture*) { t->Reserve(4, kBatchMaxVertices); }, 2},
      {"same list twice", 4, [](BatchTest* t, DeviceTexture*) { t->Reserve(4, 3); }, 1},
      {"two triangle strips", 5, [](BatchTest* t, DeviceTexture*) { t->Reserve(5, 3); }, 2},
      {"another primitive type", 4, [](BatchTest* t, DeviceTexture*) { t->Reserve(1, 3); }, 2},
      {"another texture", 4, [](BatchTest* t, DeviceTexture* w) { t->Reserve(4, 3, w); }, 2},
      {"a render state between", 4, [](BatchTest* t, DeviceTexture*) {
         RenderState_Set(g_RenderStates, RS_ZFUNC, 8);
         t->Reserve(4, 3);
       }, 2},
      {"a state set and set back", 4, [](BatchTest* t, DeviceTexture*) {
         RenderState_Set(g_RenderStates, RS_ZFUNC, 8);
         RenderState_Set(g_RenderStates, RS_ZFUNC, 4);
         t->Reserve(4, 3);
       }, 1},
  };
  for (const Case& k : cases) {
    RenderState_Set(g_RenderStates, RS_ZFUNC, 4);
    VertexBatch_Flush();
    int32_t before = Draws();
    Reserve(k.firstType, 3);
    k.second(this, white);
    VertexBatch_Flush();
    EXPECT_EQ(Draws() - before, k.draws) << k.what;
  }
}

TEST_F(BatchTest, AZeroVertexReservationChangesNothing) {
  Reserve(4, 3);
  VertexBatchInfo before = VertexBatch_Info();
  auto* end = static_cast<uint8_t*>(VertexBatch_Alloc(4, nullptr, 16, 0));
  auto* again = static_cast<uint8_t*>(VertexBatch_Alloc(4, nullptr, 16, 1));
  EXPECT_EQ(end, again);
  EXPECT_EQ(VertexBatch_Info().count, before.count + 1);
}

TEST_F(BatchTest, AFanOfNDrawsNMinusTwoTrianglesSharingItsFirstVertex) {
  // A fan around the top-left corner covering the top-left 16 x 16 square with two triangles.
  auto* v = static_cast<V16*>(VertexBatch_Alloc(6, nullptr, 16, 4));
  v[0] = {0, 0, 0, 0xFF0000FFu};
  v[1] = {16, 0, 0, 0xFF0000FFu};
  v[2] = {16, 16, 0, 0xFF0000FFu};
  v[3] = {0, 16, 0, 0xFF0000FFu};
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(14, 1), 0xFF0000FFu);  // first triangle (v0, v1, v2)
  EXPECT_EQ(Pixel(1, 14), 0xFF0000FFu);  // second (v0, v2, v3)
  EXPECT_EQ(Pixel(17, 1), 0u);
  // A fan of two vertices draws nothing.
  auto* w = static_cast<V16*>(VertexBatch_Alloc(6, nullptr, 16, 2));
  w[0] = {20, 20, 0, 0xFF00FF00u};
  w[1] = {30, 30, 0, 0xFF00FF00u};
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(25, 25), 0u);
}

TEST_F(BatchTest, RingBuffersAreRewrittenOnlyAfterTheFrameThatUsedThem) {
  // Four batches of 196608 bytes: more than one ring buffer (589824 bytes) holds.
  auto fourBatches = [this] {
    for (int i = 0; i < 4; ++i) {
      Reserve(4, 3 * 4096);
      VertexBatch_Flush();
    }
  };
  fourBatches();
  EXPECT_EQ(VertexBatch_Info().ringBuffers, 2);
  EXPECT_GE(VertexBatch_Ring()->size, kBatchMaxBytes);
  Display_EndScene();
  Display_BeginFrame_Impl();
  // A frame starts at the start of the buffer the last one ended in, and takes the last
  // frame's buffers again.
  fourBatches();
  EXPECT_EQ(VertexBatch_Info().ringBuffers, 2);
  // Both buffers now hold this frame's batches (three in the one the last frame ended in, one
  // in the other), which are never overwritten: four more fill the other and take one new one.
  fourBatches();
  EXPECT_EQ(VertexBatch_Info().ringBuffers, 3);
}

TEST_F(BatchTest, CpuMemoryGrowsToHoldTheBatchThatOverflowed) {
  Reserve(4, 3000);
  Reserve(4, 3000);
  VertexBatch_Flush();
  VertexBatchInfo i = VertexBatch_Info();
  EXPECT_GE(i.capacity, 6000);
}

TEST_F(BatchTest, UnknownUserFormatsAreReportedAndTakeStrideOne) {
  CapturedConsole log;
  EXPECT_EQ(VertexBatch_Stride(kUserFormatBit | 7), 1);
  EXPECT_EQ(log.Count("Invalid vertex format: 0x1000007\n"), 1);
}

TEST_F(BatchTest, TheBaseStageMinusOneBindsNothing) {
  int32_t id = MakeTexture(2, 2, {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu});
  DeviceTexture* t = TextureTable_GetDeviceTexture(id);
  int32_t saved = BaseTextureStage;
  for (int32_t stage : {-1, 8, 100}) {
    BaseTextureStage = stage;
    DrawTextured(t, 0, 0, 8, 8);
    VertexBatch_Flush();
    for (int s = 0; s < 8; ++s) EXPECT_EQ(DeviceTexture_StageTexture(s), nullptr) << stage;
    EXPECT_EQ(DeviceTexture_StageTexture(stage), nullptr);
  }
  BaseTextureStage = saved;
}

}  // namespace

namespace {

// Two four-cornered shapes written as the quad emitters write them (v0 v1 v2, v2 v3 v0); the
// first is not convex, so triangles split along the other diagonal would cover other pixels.
void IrregularQuads(float dx) {
  const float corners[2][4][2] = {{{2, 2}, {14, 3}, {6, 8}, {3, 20}}, {{18, 4}, {30, 2}, {29, 28}, {20, 17}}};
  auto* v = static_cast<V16*>(VertexBatch_Alloc(4, nullptr, 16, 12));
  const int order[6] = {0, 1, 2, 2, 3, 0};
  for (int q = 0; q < 2; ++q)
    for (int i = 0; i < 6; ++i)
      v[q * 6 + i] = {corners[q][order[i]][0] + dx, corners[q][order[i]][1], 0,
                      q ? 0xFF00FF00u : 0xFF0000FFu};
}

}  // namespace

TEST_F(BatchTest, QuadsDrawTheSameTrianglesAsAListThatIsNotAllQuads) {
  IrregularQuads(0);
  VertexBatch_Flush();
  const std::vector<uint32_t> quads = ReadFrame();
  Gfx_Clear(0, 1.0f, 0, 3);
  IrregularQuads(0);
  // Two triangles off the frame that are not a quad: the whole list is drawn as it is.
  auto* v = static_cast<V16*>(VertexBatch_Alloc(4, nullptr, 16, 6));
  for (int i = 0; i < 6; ++i) v[i] = {float(100 + i * 3), float(i * i), 0, 0xFFFFFFFFu};
  const int32_t before = Draws();
  VertexBatch_Flush();
  EXPECT_EQ(Draws() - before, 1);
  const std::vector<uint32_t> list = ReadFrame();
  EXPECT_EQ(quads, list);
  EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(Pixel(25, 20), 0xFF00FF00u);
  EXPECT_EQ(Pixel(10, 10), 0u);  // in the notch of the first shape
}
