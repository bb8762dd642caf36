#include "world/layers.h"

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "runner/frame_step.h"
#include "script/function_table.h"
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
    std::vector<ObjectDesc> o(1);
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
#include "runner/sprite_table_fixture.h"

namespace {

TEST_F(Layers, BackgroundAndSpriteElementsAnimateAndWrap) {
  sprite_fixture::ScopedSpriteTable sprites;
  sprite_fixture::Sprite(0, 1, 1, 4);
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
  FrameTimer() = CFrameTimer{};
}

std::vector<CRoomLayer*> order(CGameRoom* room) {
  return room->layers;
}

TEST_F(Layers, DepthChangesLandBeforeOrAfterLayersOfTheNewDepth) {
  CRoomLayer* a = Layer_Create(room, 100, "a");
  CRoomLayer* b = Layer_Create(room, 100, "b");
  CRoomLayer* up = Layer_Create(room, 200, "up");
  CRoomLayer* down = Layer_Create(room, 0, "down");
  EXPECT_EQ(order(room), (std::vector<CRoomLayer*>{down, a, b, up}));
  Layer_SetDepth(room, up, 100, false);  // to a smaller depth: before both
  EXPECT_EQ(order(room), (std::vector<CRoomLayer*>{down, up, a, b}));
  Layer_SetDepth(room, down, 100, false);  // to a greater depth: after all three
  EXPECT_EQ(order(room), (std::vector<CRoomLayer*>{up, a, b, down}));
  Layer_SetDepth(room, down, 100, false);  // unchanged: nothing moves
  EXPECT_EQ(order(room).back(), down);
}

TEST_F(Layers, ADynamicLayerMovedOntoAnotherOfItsDepthMergesWhenAsked) {
  CInstance* a = at(10);
  CInstance* b = at(20);
  CRoomLayer* la = Layer_Get(room, a->layerId);
  CRoomLayer* lb = Layer_Get(room, b->layerId);
  const int32_t gone = la->id;
  Layer_SetDepth(room, la, 20, true);
  EXPECT_EQ(Layer_Get(room, gone), nullptr);
  EXPECT_EQ(a->layerId, lb->id);
  ASSERT_EQ(lb->elements.size(), 2u);
  EXPECT_EQ(lb->elements[1]->instance, a);
  EXPECT_EQ(room->layers.size(), 1u);
}

TEST_F(Layers, ElementsAreFoundMovedAndRemovedById) {
  CRoomLayer* named = Layer_Create(room, 5, "Named");
  CInstance* a = at(7);
  CRoomLayer* dyn = Layer_Get(room, a->layerId);
  auto* sprite = new CRoomLayerElement;
  sprite->type = 4;
  sprite->name = "Tree";
  const int32_t id = Layer_AddElement(room, named, sprite);
  ASSERT_GE(id, 0);
  CRoomLayer* on = nullptr;
  EXPECT_EQ(Layer_FindElement(room, id, &on), sprite);
  EXPECT_EQ(on, named);
  EXPECT_EQ(Layer_FindElementByName(named, "tree"), sprite);
  EXPECT_EQ(Layer_FindElement(room, 999999), nullptr);

  // Moving an instance element: the instance follows; the dynamic layer left empty stays.
  CRoomLayerElement* ie = dyn->elements.front();
  Layer_MoveElement(room, ie, named);
  EXPECT_EQ(a->layerId, named->id);
  EXPECT_EQ(named->elements.front(), ie);
  EXPECT_EQ(Layer_Get(room, dyn->id), dyn);
  EXPECT_TRUE(dyn->elements.empty());

  // Removing by id: with drop-empty a dynamic layer left empty goes, a named one stays.
  auto* other = new CRoomLayerElement;
  other->type = 4;
  const int32_t otherId = Layer_AddElement(room, dyn, other);
  const int32_t dynId = dyn->id;
  Layer_RemoveElement(room, otherId, true, false);
  EXPECT_EQ(Layer_Get(room, dynId), nullptr);
  Layer_RemoveElement(room, id, true, false);
  EXPECT_EQ(Layer_FindElement(room, id), nullptr);
  EXPECT_EQ(Layer_Get(room, named->id), named);
}

TEST_F(Layers, DestroyingALayerDestroysItsInstancesButNotTheMinusFourteenOne) {
  CRoomLayer* named = Layer_Create(room, 5, "Named");
  CInstance* a = room->AddInstanceOnLayer(0, 0, named, 0);
  CInstance* b = room->AddInstanceOnLayer(0, 0, named, 0);
  auto* special = new CRoomLayerElement;
  special->type = 2;
  special->instanceId = -14;
  Layer_AddElement(room, named, special);
  const int32_t id = named->id;
  Layer_Destroy(room, id);
  EXPECT_EQ(Layer_Get(room, id), nullptr);
  EXPECT_FALSE(a->IsLive());
  EXPECT_FALSE(b->IsLive());
  EXPECT_FALSE(a->flags & INST_ON_LAYER);
}

// The layer built-ins act on the target room; a layer is named (ignoring case) or given by id.
TEST_F(Layers, LayerOffsetBuiltinsAndSequenceQueries) {
  CRoomLayer* l = Layer_Create(room, 5, "Clouds");
  auto call = [](const char* name, std::vector<RValue> args) {
    int32_t fn = -1;
    EXPECT_TRUE(FunctionId_Resolve(name, &fn)) << name;
    std::vector<RValue*> ptrs;
    for (RValue& v : args) ptrs.push_back(&v);
    RValue r = RValue_Undefined();
    FunctionTable_Call(nullptr, nullptr, &r, int32_t(args.size()), fn, ptrs.data());
    for (RValue& v : args) RValue_Release(&v);
    return r;
  };
  auto text = [](const char* t) {
    RValue v;
    RValue_InitCString(&v, t);
    return v;
  };
  EXPECT_EQ(call("layer_x", {text("clouds"), RValue_Real(12.5)}).real, -1);
  EXPECT_EQ(l->xOffset, 12.5f);
  call("layer_y", {RValue_Real(l->id), RValue_Real(-3)});
  EXPECT_EQ(l->yOffset, -3.0f);
  call("layer_vspeed", {RValue_Real(l->id), RValue_Real(2)});
  EXPECT_EQ(l->vSpeed, 2.0f);
  call("layer_x", {text("missing"), RValue_Real(1)});  // ignored
  for (const char* name : {"layer_x", "layer_y", "layer_vspeed"}) {
    try {
      call(name, {RValue_Real(l->id)});
      ADD_FAILURE() << name;
    } catch (const VXARSException& e) {
      EXPECT_EQ(e.message, std::string(name) + "() - wrong number of arguments");
    }
  }
  EXPECT_EQ(call("sequence_instance_exists", {RValue_Real(3)}).Kind(), uint32_t(VALUE_BOOL));
  EXPECT_EQ(call("sequence_instance_exists", {RValue_Real(3)}).real, 0);
  auto* seq = new CRoomLayerElement;
  seq->type = 8;
  seq->assetIndex = 3;
  Layer_AddElement(room, l, seq);
  EXPECT_EQ(call("sequence_instance_exists", {RValue_Real(3)}).real, 1);
  EXPECT_THROW(call("sequence_instance_exists", {}), VXARSException);
  // A target room the table does not hold falls back to the current room.
  LayerTargetRoom = 12345;
  EXPECT_EQ(Layer_GetTargetRoom(), room);
  LayerTargetRoom = -1;
}

TEST_F(Layers, ElementsAddedAtADepthFindTheirLayer) {
  CRoomLayer* named = Layer_Create(room, 10, "Named");
  auto sprite = [] {
    auto* e = new CRoomLayerElement;
    e->type = 4;
    return e;
  };
  CRoomLayerElement* onNamed = sprite();
  EXPECT_GE(Layer_AddElementAtDepth(room, 10, onNamed, false), 0);
  EXPECT_EQ(onNamed->layer, named);
  CRoomLayerElement* none = sprite();
  EXPECT_EQ(Layer_AddElementAtDepth(room, 20, none, false), -1);  // no layer there: not added
  delete none;
  CRoomLayerElement* dyn = sprite();
  EXPECT_GE(Layer_AddElementAtDepth(room, 10, dyn, true), 0);  // named ones do not count
  ASSERT_NE(dyn->layer, nullptr);
  EXPECT_TRUE(dyn->layer->dynamic);
  EXPECT_EQ(dyn->layer->depth, 10);
  EXPECT_EQ(room->layers.back(), dyn->layer);  // after the named layer of its depth
}

}  // namespace
