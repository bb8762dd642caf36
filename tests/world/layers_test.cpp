#include "world/layers.h"

#include "runner/frame_step.h"
#include "runner/runner_fixture.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

using namespace wadbuild;

class Layers : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    WadBuilder b;
    writeGen8(b, DefaultHeader());  // a version-2 game: rooms have layers
    std::vector<ObjectSpec> o(1);
    o[0].name = "o";
    writeObjt(b, 17, o);
    ASSERT_TRUE(load(b.build()));
    room = new CGameRoom;
    SetCurrentRoom(room);
  }
  void TearDown() override {
    SetCurrentRoom(nullptr);
    delete room;
    RunnerTest::TearDown();
  }
  CInstance* at(int32_t depth) { return room->AddInstance(0, 0, depth, 0); }
  CGameRoom* room = nullptr;
};

TEST_F(Layers, InstancesByDepthShareDynamicLayersButNeverNamedOnes) {
  CRoomLayer* named = Layer_Create(room, 0, "Instances");
  CInstance* a = at(0);
  CInstance* b = at(0);
  ASSERT_TRUE(a->flags & INST_ON_LAYER);
  EXPECT_EQ(a->layerId, b->layerId);
  EXPECT_NE(a->layerId, named->id);
  CRoomLayer* dyn = Layer_Get(room, a->layerId);
  ASSERT_NE(dyn, nullptr);
  EXPECT_TRUE(dyn->dynamic);
  EXPECT_EQ(dyn->elements.size(), 2u);
  // Layers ascend in depth, a new one going after those of equal depth.
  CRoomLayer* deep = Layer_Create(room, 100, "Back");
  CRoomLayer* deep2 = Layer_Create(room, 100, "Back2");
  ASSERT_EQ(room->layers.back(), deep2);
  EXPECT_EQ(room->layers[room->layers.size() - 2], deep);
}

TEST_F(Layers, DepthChangesCarryALoneInstancesLayerOrMoveIt) {
  CInstance* a = at(100);
  int32_t first = a->layerId;
  a->depth = 110;  // within 20 and alone on a dynamic layer: the layer moves
  PendingDepthList_AddUnique(a);
  UpdateActiveLists();
  EXPECT_EQ(a->layerId, first);
  EXPECT_EQ(Layer_Get(room, first)->depth, 110);
  a->depth = 130;  // further: it leaves; the empty dynamic layer goes
  PendingDepthList_AddUnique(a);
  UpdateActiveLists();
  EXPECT_NE(a->layerId, first);
  EXPECT_EQ(Layer_Get(room, first), nullptr);
  EXPECT_EQ(Layer_Get(room, a->layerId)->depth, 130);
}

TEST_F(Layers, RemovingTheLastInstanceDestroysOnlyDynamicLayers) {
  CRoomLayer* named = Layer_Create(room, 5, "Named");
  CInstance* a = room->AddInstanceOnLayer(0, 0, named, 0);
  CInstance* b = at(7);
  int32_t dynId = b->layerId;
  room->RemoveInstance(a, true);
  room->RemoveInstance(b, true);
  EXPECT_EQ(Layer_Get(room, named->id), named);
  EXPECT_TRUE(named->elements.empty());
  EXPECT_EQ(Layer_Get(room, dynId), nullptr);
}

TEST_F(Layers, RunTimeLayerIdsContinueAboveTheDataFilesLargest) {
  LayerIdFloor = 50;
  LayerLastCreatedId = 0;
  CRoomLayer* l1 = Layer_Create(room, 0, "a");
  Layer_Destroy(room, l1->id);
  CRoomLayer* l2 = Layer_Create(room, 0, "b");
  EXPECT_EQ(l2->id, 52);
  LayerIdFloor = 0;
}

TEST_F(Layers, AddingABoundInstanceAgainChangesNothing) {
  CRoomLayer* named = Layer_Create(room, 5, "Named");
  CInstance* a = room->AddInstanceOnLayer(0, 0, named, 0);
  a->flags &= ~INST_ON_LAYER;  // as if its flag had been lost
  Layer_AddInstanceTo(room, named, a);
  EXPECT_TRUE(logHas("Attempting to add instance " + std::to_string(a->id) + " multiple times to a layer"));
  EXPECT_EQ(named->elements.size(), 1u);
  a->flags |= INST_ON_LAYER;
}

}  // namespace

namespace {

TEST_F(Layers, ManyDestroyedInstancesAreRemovedInOnePass) {
  for (int destroyed : {250, 251}) {
    std::vector<CInstance*> made;
    for (int k = 0; k < 300; ++k) made.push_back(at(k % 3));
    int32_t firstId = made[0]->id;
    for (int k = 0; k < destroyed; ++k) {
      made[k]->flags |= INST_DESTROYED;
      ++DestroyedInstanceCount;
    }
    room->RemoveDestroyedInstances();
    EXPECT_EQ(room->activeInstances.count, 300 - destroyed);
    EXPECT_EQ(DestroyedInstanceCount, 0);
    EXPECT_EQ(InstanceIdMap::Find(firstId), nullptr);
    EXPECT_EQ(InstanceIdMap::Find(made[299]->id), made[299]);
    room->FreeActiveInstances();
  }
}

}  // namespace

#include "runner/frame_loop.h"
#include "world/bbox.h"

namespace {

TEST_F(Layers, BackgroundAndSpriteElementsAnimateAndWrap) {
  CollisionSpriteHooks saved = CollisionSprite_Hooks;
  CollisionSprite_Hooks.lookup = [](int32_t, CollisionSpriteInfo* out) {
    *out = CollisionSpriteInfo{};
    out->frameCount = 4;
    return true;
  };
  FrameTimer().SetTargetFps(60);
  CRoomLayer* layer = Layer_Create(room, 0, "Back");
  layer->hSpeed = 2;
  auto add = [&](int32_t type, float index, float speed, int32_t speedType) {
    auto* e = new CRoomLayerElement;
    e->type = type;
    e->assetIndex = 0;
    e->imageIndex = index;
    e->imageSpeed = speed;
    e->speedType = speedType;
    e->layer = layer;
    layer->elements.push_back(e);
    return e;
  };
  CRoomLayerElement* perSecond = add(1, 0, 0.5f, 0);
  CRoomLayerElement* wraps = add(1, 3.99f, 1, 1);
  CRoomLayerElement* backwards = add(4, 0, -1, 1);
  room->UpdateLayersAndBackdrops();
  EXPECT_FLOAT_EQ(perSecond->imageIndex, 1.0f / 120);
  EXPECT_NEAR(wraps->imageIndex, 0.99f, 1e-5);
  EXPECT_EQ(backwards->imageIndex, 3.0f);
  EXPECT_EQ(layer->xOffset, 2.0f);
  CollisionSprite_Hooks = saved;
  FrameTimer() = CFrameTimer{};
}

}  // namespace
