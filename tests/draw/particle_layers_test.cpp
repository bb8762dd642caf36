// Particle systems as room-layer elements: creation on a layer, depth moves, and the trip from
// room to room by layer name.
#include <gtest/gtest.h>

#include <memory>

#include "draw/particles.h"
#include "world/game_header.h"
#include "world/layers.h"
#include "world/particle_hooks.h"
#include "world/pending_lists.h"
#include "world/room.h"

namespace {

class ParticleLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    GameHeader_Mutable().majorVersion = 2;
    Particles_Init();
    // Moves another case's systems left pending are not this case's.
    PendingParticleMoveList.clear();
    LayerTargetRoom = -1;
    room_ = std::make_unique<CGameRoom>();
    named_ = Layer_Create(room_.get(), 200, "Effects");
    SetCurrentRoom(room_.get());
    Particle_Hooks.attachToLayer = PartSystem_AttachToLayer;
  }
  void TearDown() override {
    Particles_FreeAll();
    SetCurrentRoom(nullptr);
    room_.reset();
    PendingParticleMoveList.clear();
    Particle_Hooks = ParticleHooks{};
    GameHeader_Mutable().majorVersion = 0;
  }
  CRoomLayer* LayerOf(int32_t system) { return Layer_Get(CurrentRoom, PartSystem_GetLayer(system)); }
  // Ends this room and starts a fresh one holding the given named layers.
  void NextRoom(std::initializer_list<const char*> names) {
    Particles_RoomEnd();
    SetCurrentRoom(nullptr);
    room_ = std::make_unique<CGameRoom>();
    for (const char* n : names) Layer_Create(room_.get(), 7, n);
    SetCurrentRoom(room_.get());
    Particles_RoomStart();
  }
  std::unique_ptr<CGameRoom> room_;
  CRoomLayer* named_ = nullptr;
};

TEST_F(ParticleLayers, ASystemStartsOnALayerAtDepthZero) {
  int32_t s = PartSystem_Create(-1, true);
  CRoomLayer* l = LayerOf(s);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->depth, 0);
  EXPECT_TRUE(l->dynamic);
  CRoomLayerElement* e = Layer_FindElement(CurrentRoom, PartSystem_Get(s)->layerElement);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, kParticleElement);
  EXPECT_EQ(Layer_As<CRoomLayerParticles>(e)->systemId, s);
}

TEST_F(ParticleLayers, CreationOnALayerTakesItsDepth) {
  int32_t s = PartSystem_Create(named_->id, false);
  ASSERT_GE(s, 0);
  EXPECT_EQ(LayerOf(s), named_);
  EXPECT_EQ(PartSystem_Get(s)->depth, 200);
  EXPECT_TRUE(PartSystem_Get(s)->destroyAtRoomEnd);
  // A layer that does not exist makes nothing.
  EXPECT_EQ(PartSystem_Create(named_->id + 50, true), -1);
  EXPECT_EQ(PartSystems_Count(), 1);
}

TEST_F(ParticleLayers, ADepthChangeMovesTheSystemBeforeTheNextDraw) {
  int32_t s = PartSystem_Create(-1, true);
  PartSystem_SetDepth(s, 35.7f);
  PartSystem_SetDepth(s, 35.7f);
  EXPECT_EQ(PendingParticleMoveList.size(), 1u);
  UpdateActiveLists();
  EXPECT_TRUE(PendingParticleMoveList.empty());
  ASSERT_NE(LayerOf(s), nullptr);
  EXPECT_EQ(LayerOf(s)->depth, 35);
  // The layer it left was the room's own and is gone with its last element.
  for (CRoomLayer* l : CurrentRoom->layers) EXPECT_NE(l->depth, 0);
}

TEST_F(ParticleLayers, SetLayerAndClear) {
  int32_t s = PartSystem_Create(-1, true);
  PartSystem_SetLayer(s, named_->id);
  EXPECT_EQ(LayerOf(s), named_);
  EXPECT_EQ(PartSystem_Get(s)->depth, 200);
  PartSystem_SetLayer(s, 9999);
  EXPECT_EQ(PartSystem_GetLayer(s), -1);
  PartSystem_SetLayer(s, named_->id);
  PartSystem_Reset(s);
  EXPECT_EQ(PartSystem_GetLayer(s), -1);
  EXPECT_EQ(PartSystem_Get(s)->layerElement, -1);
  EXPECT_TRUE(named_->elements.empty());
  EXPECT_EQ(PartSystem_GetLayer(77), -1);
}

TEST_F(ParticleLayers, PersistentSystemsFollowTheGameByLayerName) {
  int32_t kept = PartSystem_Create(named_->id, true);
  int32_t roomOnly = PartSystem_Create(named_->id, false);
  int32_t free = PartSystem_Create(-1, true);
  PartSystem_SetDepth(free, -40);
  UpdateActiveLists();
  // The named layer exists in the next room: the system lands on it.
  NextRoom({"other", "effects"});
  EXPECT_FALSE(PartSystem_Exists(roomOnly));
  ASSERT_NE(LayerOf(kept), nullptr);
  EXPECT_EQ(LayerOf(kept)->name, "effects");
  ASSERT_NE(LayerOf(free), nullptr);
  EXPECT_EQ(LayerOf(free)->depth, -40);
  EXPECT_TRUE(LayerOf(free)->dynamic);
  // A room without that layer gets one of that name at the system's depth.
  NextRoom({});
  ASSERT_NE(LayerOf(kept), nullptr);
  EXPECT_EQ(LayerOf(kept)->name, "effects");
  EXPECT_EQ(LayerOf(kept)->depth, 200);
  EXPECT_FALSE(LayerOf(kept)->dynamic);
}

}  // namespace
