// Particles drawn headless: shape quads and their sizes, draw order, blending, and particles
// that cannot be drawn.
#include <gtest/gtest.h>

#include "draw/particles.h"
#include "draw/sprite_table.h"
#include "gfx/render_state.h"
#include "gfx/view.h"
#include "gpu_fixture.h"
#include "script/builtins_rng.h"
#include "world/game_header.h"

namespace {

class ParticleDraw : public DrawGpuTest {
 protected:
  void SetUp() override {
    DrawGpuTest::SetUp();
    GameHeader_Mutable().majorVersion = 0;
    Particles_Init();
    // The built-in shapes: not the images a data file loaded by an earlier case put in their place.
    Particles_ClearShapeImages();
    Rng_Seed(99);
    system_ = PartSystem_Create(-1, true);
  }
  void TearDown() override {
    Particles_FreeAll();
    DrawGpuTest::TearDown();
  }
  int32_t Type(int32_t shape, float size, int32_t colour, bool additive = false) {
    int32_t t = PartType_Create();
    PartType& p = *PartType_Get(t);
    p.shape = shape;
    p.sizeMin = p.sizeMax = size;
    p.colour[0] = colour;
    p.additive = additive;
    return t;
  }
  static uint32_t Px(const std::vector<uint32_t>& f, int x, int y) { return f[size_t(y) * kW + size_t(x)]; }
  int32_t system_ = -1;
};

TEST_F(ParticleDraw, ASquareOfSizeHalfCoversThirtyTwoPixels) {
  PartParticles_Create(system_, 32.7f, 32.2f, Type(2, 0.5f, 0x0000FF), 1);
  PartSystem_DrawIt(system_);
  std::vector<uint32_t> f = Frame();
  // Centred on the position truncated to whole pixels: 16 up to 47.
  EXPECT_EQ(Px(f, 16, 16), 0xFF0000FFu);
  EXPECT_EQ(Px(f, 47, 47), 0xFF0000FFu);
  EXPECT_EQ(Px(f, 15, 32), 0xFF000000u);
  EXPECT_EQ(Px(f, 48, 32), 0xFF000000u);
  EXPECT_EQ(Px(f, 32, 15), 0xFF000000u);
}

TEST_F(ParticleDraw, ShapesSizesOrientationAndBlending) {
  // A disc of size 1 under a star turned 45 degrees, a small ring, and two additive sparks
  // (the second one normal again after them).
  PartParticles_Create(system_, 32, 32, Type(1, 1, 0x404040), 1);
  int32_t star = Type(4, 0.5f, 0x00FFFF);
  PartType_Get(star)->orientationMin = PartType_Get(star)->orientationMax = 45;
  PartParticles_Create(system_, 20, 20, star, 1);
  PartParticles_Create(system_, 46, 46, Type(6, 0.25f, 0x00FF00), 1);
  int32_t glow = Type(7, 0.5f, 0x0000FF, true);
  PartParticles_Create(system_, 44, 20, glow, 1);
  PartParticles_Create(system_, 50, 20, glow, 1);
  PartParticles_Create(system_, 20, 46, Type(13, 0.4f, 0xFFFFFF), 1);
  PartSystem_DrawIt(system_);
  EXPECT_TRUE(Golden("particle_shapes"));
}

TEST_F(ParticleDraw, DrawOrderPutsTheNewestOrTheOldestOnTop) {
  PartParticles_Create(system_, 32, 32, Type(2, 0.5f, 0x0000FF), 1);
  PartParticles_Create(system_, 32, 32, Type(2, 0.25f, 0x00FF00), 1);
  PartParticles_Create(system_, 32, 32, Type(2, 0.5f, 0xFF0000), 1);
  PartSystem_DrawIt(system_);
  EXPECT_EQ(Px(Frame(), 32, 32), 0xFFFF0000u);  // old to new: the blue newest is on top
  PartSystem_SetDrawOrder(system_, false);
  PartSystem_DrawIt(system_);
  EXPECT_EQ(Px(Frame(), 32, 32), 0xFF0000FFu);
  // Without automatic draw the room's draw skips it; drawit does not.
  PartSystem_SetAutoDraw(system_, false);
  Gfx_Clear(0xFF000000u, 1.0f, 0, 3);
  PartSystem_Draw(system_);
  EXPECT_EQ(Px(Frame(), 32, 32), 0xFF000000u);
}

TEST_F(ParticleDraw, AdditiveParticlesAddAndTheBlendIsNormalAfterThePass) {
  PartParticles_Create(system_, 32, 32, Type(2, 0.5f, 0x0000FF), 1);
  PartParticles_Create(system_, 32, 32, Type(2, 0.25f, 0x00FF00, true), 1);
  PartSystem_DrawIt(system_);
  std::vector<uint32_t> f = Frame();
  EXPECT_EQ(Px(f, 32, 32), 0xFF00FFFFu);
  EXPECT_EQ(Px(f, 20, 20), 0xFF0000FFu);
  // After the pass a normal quad covers again.
  PartSystem_ClearParticles(system_);
  PartParticles_Create(system_, 32, 32, Type(2, 0.25f, 0xFF0000), 1);
  PartSystem_DrawIt(system_);
  EXPECT_EQ(Px(Frame(), 32, 32), 0xFFFF0000u);
}

TEST_F(ParticleDraw, UndrawableParticlesAreSkippedNotTheRestOfTheSystem) {
  int32_t bad = Type(99, 1, 0xFFFFFF);
  PartParticles_Create(system_, 32, 32, bad, 1);
  int32_t frameless = Type(2, 1, 0xFFFFFF);
  PartType_Get(frameless)->sprite = SpriteTable_NewSlot();  // a sprite without frames
  PartParticles_Create(system_, 32, 32, frameless, 1);
  int32_t dead = Type(2, 1, 0xFFFFFF);
  PartType_Get(dead)->lifeMin = PartType_Get(dead)->lifeMax = 0;
  PartParticles_Create(system_, 32, 32, dead, 1);
  PartParticles_Create(system_, 10, 10, Type(2, 0.1f, 0x00FF00), 1);
  int32_t gone = Type(2, 1, 0xFFFFFF);
  PartParticles_Create(system_, 32, 32, gone, 1);
  PartType_Destroy(gone);
  PartSystem_DrawIt(system_);
  std::vector<uint32_t> f = Frame();
  EXPECT_EQ(Px(f, 10, 10), 0xFF00FF00u);
  EXPECT_EQ(Px(f, 32, 32), 0xFF000000u);
}

TEST_F(ParticleDraw, LegacyDepthQueries) {
  int32_t a = system_, b = PartSystem_Create(-1, true), c = PartSystem_Create(-1, true);
  PartSystem_SetDepth(a, 10);
  PartSystem_SetDepth(b, 10.005f);
  PartSystem_SetDepth(c, -3);
  EXPECT_FLOAT_EQ(PartSystems_MaxDepth(), 10.005f);
  EXPECT_FLOAT_EQ(PartSystems_NextDepthBelow(10.005f), 10);
  EXPECT_FLOAT_EQ(PartSystems_NextDepthBelow(10), -3);
  EXPECT_FLOAT_EQ(PartSystems_NextDepthBelow(-3), -1e9f);
  PartSystem_SetAutoDraw(b, false);
  EXPECT_FLOAT_EQ(PartSystems_MaxDepth(), 10);
  // Depths within 0.01 draw together.
  PartSystem_SetAutoDraw(b, true);
  PartParticles_Create(a, 16, 16, Type(2, 0.1f, 0x0000FF), 1);
  PartParticles_Create(b, 48, 48, Type(2, 0.1f, 0x00FF00), 1);
  PartSystems_DrawAtDepth(10);
  std::vector<uint32_t> f = Frame();
  EXPECT_EQ(Px(f, 16, 16), 0xFF0000FFu);
  EXPECT_EQ(Px(f, 48, 48), 0xFF00FF00u);
}

}  // namespace
