// Debug drawing of the world and of one body, and particles drawn as sprite quads, on the
// headless device.
#include "support/golden.h"

#include "draw/draw_state.h"
#include "draw/gfx_bridge.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "draw/surface.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "physics_fixture.h"

namespace {

class PhysicsDraw : public PhysicsTest {
 protected:
  static constexpr int32_t kW = 64, kH = 64;
  void SetUp() override {
    PhysicsTest::SetUp();
    Display_SetWindowSize(kW, kH);
    ASSERT_TRUE(GR_D3D_Init_Impl(nullptr, kW, kH, 0));
    Display_BeginFrame_Impl();
    Gfx_Clear(0xFF000000u, 1.0f, 0, 3);
    Draw_InstallDevice();
    DrawState_Init();
    DrawState_SetColour(0xFFFFFF);
    DrawState_SetAlpha(1);
    Surface_ResetAll();
  }
  void TearDown() override {
    VertexBatch_Flush();
    SpriteTable_Clear();
    SurfaceTable_FreeAll();
    Display_EndScene();
    Gfx_Shutdown();
    TextureTable_FreeAll();
    PhysicsTest::TearDown();
  }
  ::testing::AssertionResult Golden(const std::string& name) {
    VertexBatch_Flush();
    return Golden_Match(Golden_ReadFrame(kW, kH), kW, kH, "physics", name, 2);
  }
  bool Blank() {
    VertexBatch_Flush();
    for (uint32_t p : Golden_ReadFrame(kW, kH))
      if ((p & 0xFFFFFF) != 0) return false;
    return true;
  }
  // A box body and a circle body joined by a revolute joint, in a world of scale 0.1.
  void Scene() {
    Object(0, "obj_part");
    world->SetGravity(0, 0);
    CInstance* a = Instance(20, 20, 0);
    CInstance* b = Instance(44, 40, 0);
    Box(a, 10, 6, 1);
    PhysicsFixture* f = PhysicsFixture_Create();
    f->SetCircleShape(8 * world->scale);
    f->def.density = 1;
    world->AddFixture(f, b, 0, 0);
    PhysicsFixture_Delete(f->id);
    b2RevoluteJointDef d;
    d.Initialize(BodyOf(a), BodyOf(b), b2Vec2(3.2f, 3.0f));
    world->CreateJoint(d, kJointRevolute);
    body = b;
  }
  // A white 2 x 2 sprite with its origin at its centre.
  int32_t WhiteSprite() {
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const int32_t tex = TextureTable_AddFromPixels(2, 2, white, 16);
    static TexturePageRect rect{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0};
    rect.texture = static_cast<int16_t>(tex);
    const int32_t sprite = SpriteTable_NewSlot();
    CSprite* s = SpriteTable_At(sprite);
    s->frameCount = 1;
    s->hasPageArray = true;
    s->pages = {&rect};
    s->xOrigin = s->yOrigin = 1;
    return sprite;
  }
  CInstance* body = nullptr;
};

TEST_F(PhysicsDraw, ColoursTakeEachComponentTimes256) {
  EXPECT_EQ(CPhysicsDebugRender::PackColour(b2Color(0.5f, 0.25f, 0.9f)), 0xE64080);
  EXPECT_EQ(CPhysicsDebugRender::PackColour(b2Color(1.0f, 0, 0)), 0);  // 256 keeps only its low byte
}

TEST_F(PhysicsDraw, WorldDrawsShapesAndJointsAndNothingForBoundingBoxesOfOrientedKind) {
  Scene();
  Call("physics_world_draw_debug", {16});
  EXPECT_TRUE(Blank());
  Call("physics_world_draw_debug", {1 | 2});
  EXPECT_TRUE(Golden("world_shapes_joints"));
}

TEST_F(PhysicsDraw, BodyDrawsItsCircleAroundTheOriginAndItsJoints) {
  Scene();
  PhysicsFixture* f = PhysicsFixture_Create();
  f->SetCircleShape(4 * world->scale);
  world->AddFixture(f, body, 12, 0);  // drawn around the body's origin all the same
  PhysicsFixture_Delete(f->id);
  DrawState_SetColour(0x00FF00);
  Call("physics_draw_debug", {}, body);
  EXPECT_TRUE(Golden("body_debug"));
}

TEST_F(PhysicsDraw, ParticlesDrawAsQuadsOfTheirColourAndTypeMaskZeroDrawsPlainOnes) {
  const int32_t sprite = WhiteSprite();
  world->SetGravity(0, 0);
  Call("physics_particle_create", {0, 10, 10, 0, 0, 0x0000FF, 1, 0});      // red, plain water
  Call("physics_particle_create", {0, 30, 30, 0, 0, 0x00FF00, 1, 0});      // green, plain water
  Call("physics_particle_create", {32, 50, 50, 0, 0, 0xFF0000, 1, 0});     // blue, viscous: not drawn
  Call("physics_particle_draw_ext", {0, 0, double(sprite), 0, 3, 3, 0, 0xFFFFFF, 1});  // white 6 x 6 under them
  Call("physics_particle_draw", {0, 0, double(sprite), 0});
  EXPECT_TRUE(Golden("particles"));
}

// More particles than one batch reservation holds are all drawn, by both draws.
TEST_F(PhysicsDraw, ParticlesBeyondOneBatchAreDrawn) {
  const int32_t sprite = WhiteSprite();
  world->SetGravity(0, 0);
  const int32_t count = VertexBatch_MaxVertices() / 6 + 300;
  ASSERT_LT(count, kW * kH);
  // One particle a pixel, row by row; each drawn as a 1 x 1 quad over its pixel.
  for (int32_t k = 0; k < count; ++k)
    Call("physics_particle_create", {0, k % kW + 0.5, double(k / kW) + 0.5, 0, 0, 0xFFFFFF, 1, 0});
  for (bool ext : {true, false}) {
    Gfx_Clear(0xFF000000u, 1.0f, 0, 3);
    if (ext)
      Call("physics_particle_draw_ext", {0, 0, double(sprite), 0, 0.5, 0.5, 0, 0xFFFFFF, 1});
    else
      Call("physics_particle_draw", {0, 0, double(sprite), 0});
    VertexBatch_Flush();
    const std::vector<uint32_t> frame = Golden_ReadFrame(kW, kH);
    EXPECT_NE(frame[size_t(count - 1)] & 0xFFFFFF, 0u) << (ext ? "draw_ext" : "draw");
    EXPECT_EQ(frame[size_t(count + kW)] & 0xFFFFFF, 0u) << (ext ? "draw_ext" : "draw");
  }
}

}  // namespace
