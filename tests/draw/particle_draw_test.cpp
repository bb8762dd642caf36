// Particles drawn headless: shape quads and their sizes, draw order, blending, and particles
// that cannot be drawn.
#include <gtest/gtest.h>

#include <string>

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

 public:
  int32_t Type(int32_t shape, float size, int32_t colour, bool additive = false) {
    int32_t t = PartType_Create();
    PartType& p = *PartType_Get(t);
    p.shape = shape;
    p.sizeMin = p.sizeMax = size;
    p.colour[0] = colour;
    p.additive = additive;
    return t;
  }

 protected:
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

// A particle without a picture (a shape outside the fourteen, a sprite without frames, no
// lifetime) ends its system's pass: what comes before it is drawn, what comes after is not. One
// of a destroyed type is only skipped.
TEST_F(ParticleDraw, AnUndrawableParticleEndsThePassAndADestroyedTypeIsSkipped) {
  struct Case {
    const char* what;
    int32_t (*make)(ParticleDraw& f);
    bool after;  // the particle after it is drawn
  };
  const Case cases[] = {
      {"shape outside 0-13", [](ParticleDraw& f) { return f.Type(99, 1, 0xFFFFFF); }, false},
      {"sprite without frames",
       [](ParticleDraw& f) {
         int32_t t = f.Type(2, 1, 0xFFFFFF);
         PartType_Get(t)->sprite = SpriteTable_NewSlot();
         return t;
       },
       false},
      {"lifetime 0",
       [](ParticleDraw& f) {
         int32_t t = f.Type(2, 1, 0xFFFFFF);
         PartType_Get(t)->lifeMin = PartType_Get(t)->lifeMax = 0;
         return t;
       },
       false},
      {"destroyed type", [](ParticleDraw& f) { return f.Type(2, 1, 0xFFFFFF); }, true},
  };
  for (const Case& c : cases) {
    for (bool oldToNew : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (oldToNew ? ", old to new" : ", new to old"));
      PartSystem_ClearParticles(system_);
      PartSystem_SetDrawOrder(system_, oldToNew);
      const int32_t first = Type(2, 0.1f, 0x00FF00), last = Type(2, 0.1f, 0xFF0000);
      const int32_t odd = c.make(*this);
      PartParticles_Create(system_, oldToNew ? 10 : 50, 10, first, 1);
      PartParticles_Create(system_, 32, 32, odd, 1);
      PartParticles_Create(system_, oldToNew ? 50 : 10, 10, last, 1);
      if (std::string(c.what) == "destroyed type") PartType_Destroy(odd);
      Gfx_Clear(0xFF000000u, 1, 0, 1);
      PartSystem_DrawIt(system_);
      std::vector<uint32_t> f = Frame();
      // Drawn first, whichever the order.
      EXPECT_EQ(Px(f, 10, 10), oldToNew ? 0xFF00FF00u : 0xFFFF0000u);
      EXPECT_EQ(Px(f, 50, 10), c.after ? (oldToNew ? 0xFFFF0000u : 0xFF00FF00u) : 0xFF000000u);
      EXPECT_EQ(Px(f, 32, 32), 0xFF000000u);
    }
  }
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
