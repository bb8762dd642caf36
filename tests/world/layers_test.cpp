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
  auto background = [&](float index, float speed, int32_t speedType) {
    auto* e = new CRoomLayerBackground;
    e->data = std::make_unique<CLayerBackgroundData>();
    e->data->spriteIndex = 0;
    e->data->imageIndex = index;
    e->data->imageSpeed = speed;
    e->data->speedType = speedType;
    e->layer = layer;
    layer->elements.push_back(e);
    return e->data.get();
  };
  CLayerBackgroundData* perSecond = background(0, 0.5f, 0);
  CLayerBackgroundData* wraps = background(3.99f, 1, 1);
  auto* backwards = new CRoomLayerSprite;
  backwards->spriteIndex = 0;
  backwards->imageSpeed = -1;
  backwards->speedType = 1;
  backwards->layer = layer;
  layer->elements.push_back(backwards);
  room->UpdateLayersAndBackdrops();
  EXPECT_FLOAT_EQ(perSecond->imageIndex, 1.0f / 120);
  EXPECT_NEAR(wraps->imageIndex, 0.99f, 1e-5);
  EXPECT_EQ(backwards->imageIndex, 3.0f);
  EXPECT_EQ(layer->xOffset, 2.0f);
  FrameTimer() = CFrameTimer{};
}

// The step skips layers that hold instances alone; an edit that leaves the length as it was must
// still bring a new sprite into the walk.
TEST_F(Layers, ALayerOfInstancesAnimatesASpriteThatTakesAnInstancesPlace) {
  sprite_fixture::ScopedSpriteTable sprites;
  sprite_fixture::Sprite(0, 1, 1, 4);
  CRoomLayer* layer = Layer_Create(room, 0, "Instances");
  CInstance* a = at(0);
  Layer_RemoveInstance(room, a);
  Layer_AddInstanceTo(room, layer, a);
  ASSERT_EQ(layer->elements.size(), 1u);
  room->UpdateLayersAndBackdrops();
  Layer_RemoveInstance(room, a);
  auto* sprite = new CRoomLayerSprite;
  sprite->spriteIndex = 0;
  sprite->imageSpeed = 1;
  sprite->speedType = 1;
  Layer_AddElement(room, layer, sprite, false);
  ASSERT_EQ(layer->elements.size(), 1u);
  room->UpdateLayersAndBackdrops();
  EXPECT_EQ(sprite->imageIndex, 1.0f);
  // Moved away, the sprite animates on its new layer and the old one has nothing to walk.
  CRoomLayer* other = Layer_Create(room, 5, "Other");
  Layer_MoveElement(room, sprite, other);
  room->UpdateLayersAndBackdrops();
  EXPECT_EQ(sprite->imageIndex, 2.0f);
}

// Instances coming and going keep the layer's known answer; a sprite put in unnoticed before
// that still animates, even when an instance leaving brings the length back to the counted one.
TEST_F(Layers, ASpriteAddedUnnoticedAnimatesThroughInstanceChurn) {
  sprite_fixture::ScopedSpriteTable sprites;
  sprite_fixture::Sprite(0, 1, 1, 4);
  CRoomLayer* layer = Layer_Create(room, 0, "Instances");
  CInstance* a = at(0);
  Layer_RemoveInstance(room, a);
  Layer_AddInstanceTo(room, layer, a);
  room->UpdateLayersAndBackdrops();  // counted: instances alone
  CInstance* b = at(0);
  Layer_RemoveInstance(room, b);
  Layer_AddInstanceTo(room, layer, b);
  room->UpdateLayersAndBackdrops();
  auto* sprite = new CRoomLayerSprite;
  sprite->spriteIndex = 0;
  sprite->imageSpeed = 1;
  sprite->speedType = 1;
  sprite->layer = layer;
  layer->elements.push_back(sprite);
  Layer_RemoveInstance(room, b);
  ASSERT_EQ(layer->elements.size(), 2u);
  room->UpdateLayersAndBackdrops();
  EXPECT_EQ(sprite->imageIndex, 1.0f);
  CInstance* c = at(0);
  Layer_RemoveInstance(room, c);
  Layer_AddInstanceTo(room, layer, c);
  room->UpdateLayersAndBackdrops();
  EXPECT_EQ(sprite->imageIndex, 2.0f);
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
  EXPECT_EQ(Layer_As<CRoomLayerInstance>(lb->elements[1])->instance, a);
  EXPECT_EQ(room->layers.size(), 1u);
}

TEST_F(Layers, ElementsAreFoundMovedAndRemovedById) {
  CRoomLayer* named = Layer_Create(room, 5, "Named");
  CInstance* a = at(7);
  CRoomLayer* dyn = Layer_Get(room, a->layerId);
  auto* sprite = new CRoomLayerSprite;
  sprite->name = "Tree";
  const int32_t id = Layer_AddElement(room, named, sprite, true);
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
  auto* other = new CRoomLayerSprite;
  const int32_t otherId = Layer_AddElement(room, dyn, other, true);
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
  auto* special = new CRoomLayerInstance;
  special->instanceId = -14;
  Layer_AddElement(room, named, special, false);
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
  auto* seq = new CRoomLayerSequence;
  seq->sequenceIndex = 3;
  room->sequenceElements.push_back(Layer_AddElement(room, l, seq, false));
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
    return new CRoomLayerSprite;
  };
  CRoomLayerElement* onNamed = sprite();
  EXPECT_GE(Layer_AddElementAtDepth(room, 10, onNamed, true, false), 0);
  EXPECT_EQ(onNamed->layer, named);
  CRoomLayerElement* none = sprite();
  EXPECT_EQ(Layer_AddElementAtDepth(room, 20, none, true, false), -1);  // no layer there: not added
  delete none;
  CRoomLayerElement* dyn = sprite();
  EXPECT_GE(Layer_AddElementAtDepth(room, 10, dyn, true, true), 0);  // named ones do not count
  ASSERT_NE(dyn->layer, nullptr);
  EXPECT_TRUE(dyn->layer->dynamic);
  EXPECT_EQ(dyn->layer->depth, 10);
  EXPECT_EQ(room->layers.back(), dyn->layer);  // after the named layer of its depth
}

}  // namespace

namespace {

// The kinds other areas own start and stop through their hooks; a start that fails leaves the
// element uninitialised, to be tried again at the next initialisation.
int g_started = 0, g_stopped = 0;
bool g_canStart = true;

TEST_F(Layers, KindHooksStartAndStopTheirElements) {
  Layer_SetKindHooks(kLayerSequence, LayerKindHooks{
                                         [](CGameRoom*, CRoomLayerElement*) {
                                           ++g_started;
                                           return g_canStart;
                                         },
                                         [](CGameRoom*, CRoomLayerElement*) { ++g_stopped; }});
  g_started = g_stopped = 0;
  CRoomLayer* l = Layer_Create(room, 0, "Seq");
  g_canStart = false;
  auto* a = new CRoomLayerSequence;
  Layer_AddElement(room, l, a, true);
  EXPECT_FALSE(a->initialised);
  g_canStart = true;
  auto* b = new CRoomLayerSequence;
  Layer_AddElement(room, l, b, false);  // not asked: left for the room start
  EXPECT_FALSE(b->initialised);
  Layer_InitRoomElements(room);
  EXPECT_TRUE(a->initialised && b->initialised);
  EXPECT_EQ(g_started, 3);
  Layer_RemoveElement(room, b->id, false, false);  // its live part is undone before it goes
  EXPECT_EQ(g_stopped, 1);
  Layer_RoomEnd(room);
  EXPECT_EQ(g_stopped, 2);
  EXPECT_FALSE(a->initialised);
  Layer_SetKindHooks(kLayerSequence, LayerKindHooks{});
}

// A live copy runs in the file's order again, with owned copies of every kind's settings; old
// tiles expand into blocks of 32 and give them back at room end.
TEST_F(Layers, CopiesKeepFileOrderAndOldTilesExpandIntoBlocks) {
  CGameRoom asset;
  CRoomLayer* src = Layer_Create(&asset, 0, "Assets");
  for (int i = 0; i < 3; ++i) {
    auto* s = new CRoomLayerSprite;
    s->name = std::string(1, char('A' + i));
    s->imageIndex = float(i);
    Layer_InsertElement(&asset, src, s, false);  // each to the head: C, B, A
    s->id = 100 + i;
  }
  auto* old = new CRoomLayerOldTiles;
  old->tileData = std::make_unique<std::vector<CRoomTile>>(33);
  (*old->tileData)[32].x = 7;
  Layer_InsertElement(&asset, src, old, true);
  auto* bare = new CRoomLayerBackground;  // no data: not copied
  Layer_InsertElement(&asset, src, bare, true);
  ASSERT_TRUE(src->SetBeginScript(RValue_Real(4)));

  Layer_CopyRoomLayers(room, &asset);
  ASSERT_EQ(room->layers.size(), 1u);
  CRoomLayer* live = room->layers[0];
  EXPECT_TRUE(live->HasBeginScript());
  EXPECT_FALSE(live->HasEndScript());
  EXPECT_NE(LayerScriptInstance, nullptr) << "a layer with a script makes the script instance";
  ASSERT_EQ(live->elements.size(), 4u);
  auto* copiedOld = Layer_As<CRoomLayerOldTiles>(live->elements[0]);
  ASSERT_NE(copiedOld, nullptr);
  std::string names;
  for (size_t i = 1; i < 4; ++i) names += live->elements[i]->name;
  EXPECT_EQ(names, "ABC");
  EXPECT_EQ(Layer_FindElement(room, 101)->layer, live);

  Layer_InitRoomElements(room);
  EXPECT_EQ(copiedOld->tileCount, 33);
  ASSERT_EQ(copiedOld->tileBlocks.size(), 2u);
  EXPECT_EQ(copiedOld->tileBlocks[0]->used, 32);
  EXPECT_EQ(copiedOld->tileBlocks[1]->used, 1);
  EXPECT_EQ(copiedOld->tileBlocks[1]->slots[0].x, 7);
  Layer_RoomEnd(room);
  EXPECT_TRUE(copiedOld->tileBlocks.empty());
  EXPECT_EQ(LayerScriptInstance, nullptr);
}

TEST_F(Layers, ScriptValuesAreNumbersOrMethods) {
  CRoomLayer* l = Layer_Create(room, 0, "S");
  EXPECT_FALSE(l->HasBeginScript()) << "a new layer holds -1";
  RValue text;
  RValue_InitCString(&text, "scr");
  EXPECT_THROW(l->SetEndScript(text), VXARSException);
  RValue_Release(&text);
  ASSERT_TRUE(l->SetEndScript(RValue_Bool(true)));
  EXPECT_TRUE(l->HasEndScript());
  ASSERT_TRUE(l->SetEndScript(RValue_Real(-1)));
  EXPECT_FALSE(l->HasEndScript());
}

// Deactivated instances' elements keep to the tail; the walk from the tail reverses their order.
TEST_F(Layers, DeactivatedElementsMoveToTheTail) {
  CRoomLayer* l = Layer_Create(room, 0, "I");
  CInstance* a = room->AddInstanceOnLayer(0, 0, l, 0);
  CInstance* b = room->AddInstanceOnLayer(0, 0, l, 0);
  CInstance* c = room->AddInstanceOnLayer(0, 0, l, 0);
  auto inst = [&](size_t i) { return Layer_As<CRoomLayerInstance>(l->elements[i])->instance; };
  ASSERT_EQ(inst(0), c);  // new instance elements go to the head
  c->flags |= INST_DEACTIVATED;
  a->flags |= INST_DEACTIVATED;
  Layer_SortDeactivatedToTail(l);
  EXPECT_EQ(inst(0), b);
  EXPECT_EQ(inst(1), a);
  EXPECT_EQ(inst(2), c);
  a->flags &= ~INST_DEACTIVATED;
  c->flags &= ~INST_DEACTIVATED;
}

}  // namespace
