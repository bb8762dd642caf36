// Particle systems in the room render: elements of kind 6 drawn in their layer's place in a
// layered room.
#include <gtest/gtest.h>

#include "draw/particles.h"
#include "platform/display_state.h"
#include "room/camera.h"
#include "room/room_render.h"
#include "room_gpu_fixture.h"
#include "script/builtins_rng.h"
#include "world/game_header.h"
#include "world/layers.h"
#include "world/particle_hooks.h"
#include "world/room.h"

namespace {

class ParticleRoomRender : public RoomGpuTest {
 protected:
  void SetUp() override {
    RoomGpuTest::SetUp();
    savedHeader_ = GameHeader();
    GameHeader_Mutable().majorVersion = 2;
    CameraPool.FreeAll();
    CameraPool.slots.assign(1, nullptr);
    CameraCache_Reset();
    Camera_CreateDefault();
    RoomRender_Reset();
    GuiLayout = GuiLayoutData{};
    DisplayState.keepAspect = true;
    Particles_Init();
    Rng_Seed(5);
    Particle_Hooks.attachToLayer = PartSystem_AttachToLayer;
  }
  void TearDown() override {
    Particles_FreeAll();
    Particle_Hooks = ParticleHooks{};
    SetCurrentRoom(nullptr);
    CameraPool.FreeAll();
    GameHeader_Mutable() = savedHeader_;
    GuiLayout = GuiLayoutData{};
    DisplayState.keepAspect = false;
    RoomGpuTest::TearDown();
  }
  // A square particle of 6 x 6 room pixels.
  static int32_t Square(int32_t colour) {
    int32_t t = PartType_Create();
    PartType& p = *PartType_Get(t);
    p.shape = 2;
    p.sizeMin = p.sizeMax = 6.0f / 64;
    p.colour[0] = colour;
    return t;
  }
  // The room pixel (x, y) in the window: a 64 x 32 room letterboxed at twice its size, top 16.
  static uint32_t At(const std::vector<uint32_t>& px, int32_t x, int32_t y) {
    return px[size_t(16 + 2 * y) * kW + size_t(2 * x)] & 0xFFFFFF;
  }
  GameHeaderInfo savedHeader_;
  // Outlives TearDown, which takes the systems off its layers.
  CGameRoom room_;
};

TEST_F(ParticleRoomRender, SystemsDrawInTheirLayersPlace) {
  GuiLayout.surfaceWidth = 64, GuiLayout.surfaceHeight = 32;
  CGameRoom& room = room_;
  room.width = 64, room.height = 32;
  room.colour = 0x000000;
  CRoomLayer* front = Layer_Create(&room, -10, "front");
  CRoomLayer* back = Layer_Create(&room, 10, "back");
  SetCurrentRoom(&room);
  // Red in front of green where they overlap; blue alone; a system without automatic draw unseen.
  int32_t a = PartSystem_Create(front->id, true), b = PartSystem_Create(back->id, true);
  int32_t hidden = PartSystem_Create(front->id, true);
  PartParticles_Create(a, 20, 10, Square(0x0000FF), 1);
  PartParticles_Create(b, 22, 12, Square(0x00FF00), 1);
  PartParticles_Create(b, 40, 20, Square(0xFF0000), 1);
  PartParticles_Create(hidden, 50, 10, Square(0xFFFFFF), 1);
  PartSystem_SetAutoDraw(hidden, false);
  DrawRoom();
  std::vector<uint32_t> px = Frame();
  EXPECT_EQ(At(px, 20, 10), 0x0000FFu);
  EXPECT_EQ(At(px, 24, 14), 0x00FF00u);
  EXPECT_EQ(At(px, 40, 20), 0xFF0000u);
  EXPECT_EQ(At(px, 50, 10), 0u);
  // Moving the red system behind the green one (a depth change is applied before the next draw).
  PartSystem_SetDepth(a, 20);
  ApplyPendingParticleMoves();
  DrawRoom();
  px = Frame();
  EXPECT_EQ(At(px, 21, 11), 0x00FF00u);
  EXPECT_EQ(At(px, 18, 8), 0x0000FFu);
}

}  // namespace
