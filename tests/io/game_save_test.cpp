/*
 * Saves a running game to a byte image, loads it back and compares the two states. A load takes
 * two steps: GameLoad_FromBuffer or GameLoad_FromFile queues it, and GameLoad_Process carries it
 * out, answering whether a load was done. The tests share the engine's global state: the current
 * room, the live-room slots, the game values, the id map and the buffer table. A load replaces the
 * instances, so ids are copied beforehand and objects are looked up again afterwards. The damage
 * tests find a field by a marker text or an instance id, overwrite it in a copy of a good image,
 * and expect a refusal that leaves the state as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include "core/runtime_error.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "io/game_save.h"
#include "io_test_support.h"
#include "runner/engine_wiring.h"
#include "running_game_fixture.h"
#include "script/builtins_debug.h"
#include "world/events.h"
#include "world/game_state.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/room_transition.h"

namespace {

// Starts each test from one small known game, so the tests can assert its numbers directly:
// instances at x 10 and 30, score 42, 3 lives, health 55.5 and the caption "Lake" in the room of
// slot 0.
class GameSave : public RunningGameTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    // A fatal failure inside StartGame would otherwise end just that helper, and the lines below
    // would go on to use CurrentRoom without a started game.
    ASSERT_NO_FATAL_FAILURE(StartGame({"rm_lake", "rm_shore", "rm_cave"}));
    CGameRoom* room = CurrentRoom;
    room->AddInstance(10, 20, 0, 0)->hspeed = 1.5f;
    room->AddInstance(30, 40, 0, 0);
    Run_GameValues().score = 42;
    Run_GameValues().lives = 3;
    Run_GameValues().health = 55.5;
    room->caption = "Lake";
  }
  // Sorted, so a comparison doesn't depend on the order of the instance list. The default argument
  // is evaluated at each call, so after a load it reads the room that is current then.
  std::vector<float> xs(CGameRoom* room = CurrentRoom) {
    std::vector<float> out;
    for (CInstance* i = room->activeInstances.first; i; i = i->nextInRoom) out.push_back(i->x);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The image goes into the buffer table, because a load is queued by table index. The buffer is
  // not freed here; it has to outlive the queued load.
  int32_t saved() {
    const int32_t index = Buffer_Create(1024, 1, 1);
    GameSave_ToBuffer(Buffer_Get(index));
    return index;
  }
  // Uses a local BufferObject, so taking an image adds nothing to the buffer table. The copy stops
  // at the write position, which leaves out the unused tail of the 1024 bytes and makes two images
  // comparable with ==.
  std::vector<uint8_t> image() {
    BufferObject b(1024, 1, 1);
    GameSave_ToBuffer(&b);
    return std::vector<uint8_t>(b.data, b.data + b.position);
  }
  // Queues and processes a load in one go. The return value says just that the load was queued;
  // whether the image was accepted is in processed. A damaged image therefore returns true here
  // and leaves processed false.
  bool loadBytes(const std::vector<uint8_t>& bytes) {
    const int32_t index = Buffer_Create(int32_t(bytes.size()), 0, 1);
    Buffer_AppendBytes(index, bytes.data(), int32_t(bytes.size()));
    if (!GameLoad_FromBuffer(index)) return false;
    processed = GameLoad_Process();
    // Freed after the processing, since until then the queued load still needs the bytes.
    Buffer_Free(index);
    return true;
  }
  bool processed = false;  // what the last load's processing answered
};

TEST_F(GameSave, ALoadAtTheNextStepRestoresValuesAndInstances) {
  Run_GameValues().cursorFrame = 3;
  Run_GameValues().showScoreSet = true;
  const int32_t image = saved();
  // Set to values other than the saved ones, so a load that skipped a field would show up below.
  Run_GameValues().cursorFrame = 0;
  Run_GameValues().showScoreSet = false;
  Run_GameValues().score = 0;
  Run_GameValues().lives = 1;
  CurrentRoom->activeInstances.first->x = 99;
  // An instance made after the save has to disappear: the load replaces the instances rather than
  // merging them, so the count returns to 2 and x 70 is gone.
  CurrentRoom->AddInstance(70, 70, 0, 0);
  CurrentRoom->caption = "Changed";
  ASSERT_TRUE(GameLoad_FromBuffer(image));
  EXPECT_EQ(Run_GameValues().score, 0);  // nothing happens before the step
  EXPECT_TRUE(GameLoad_Process());
  EXPECT_EQ(Run_GameValues().score, 42);
  EXPECT_EQ(Run_GameValues().lives, 3);
  EXPECT_EQ(Run_GameValues().health, 55.5);
  EXPECT_EQ(Run_GameValues().cursorFrame, 3);
  EXPECT_TRUE(Run_GameValues().showScoreSet);
  ASSERT_EQ(CurrentRoom, LiveRooms_Get(0));
  EXPECT_EQ(CurrentRoom->caption, "Lake");
  EXPECT_EQ(CurrentRoom->name, "rm_lake");
  EXPECT_EQ(xs(), (std::vector<float>{10, 30}));
  EXPECT_EQ(CurrentRoom->activeInstances.count, 2);
  // Checks that the id map points at the restored objects themselves and not at the ones they
  // replaced.
  for (CInstance* i = CurrentRoom->activeInstances.first; i; i = i->nextInRoom) {
    EXPECT_EQ(InstanceIdMap::Find(i->id), i);
    EXPECT_TRUE(i->flags & INST_ON_LAYER) << "the current room's instances are back on layers";
  }
  // The queue holds one load and the call above used it up, so a second step has nothing to do.
  EXPECT_FALSE(GameLoad_Process());
}

// Every live room, with its backdrops, views, legacy tiles, layers and elements, travels.
TEST_F(GameSave, EveryLiveRoomRoundTripsWithItsLayersAndElements) {
  CGameRoom* room = CurrentRoom;
  room->backdrops[2].visible = true;
  room->backdrops[2].backgroundIndex = 4;
  room->backdrops[2].x = 12.5f;
  room->backdrops[2].hspeed = -2;
  room->backdrops[2].alpha = 0.25f;
  room->viewsEnabled = true;
  room->views[1].visible = true;
  // The fraction is dropped on saving: 10.75 comes back as 10. The image comparison after the load
  // still holds, because the first image already contains 10.
  room->views[1].viewX = 10.75f;
  room->views[1].portW = 320;
  room->views[1].followObject = 0;
  // Tile i gets id 1000 + i and depth -i, so the last one, i = 24, must come back with id 1024 and
  // depth -24.
  for (int i = 0; i < 25; ++i) {
    CRoomTile t;
    t.x = float(i);
    t.id = 1000 + i;
    t.depth = float(-i);
    room->tiles.push_back(t);
  }
  CRoomLayer* back = Layer_Create(room, 100, "Back");
  auto* bg = new CRoomLayerBackground;
  bg->data = std::make_unique<CLayerBackgroundData>();
  bg->data->spriteIndex = 3;
  bg->data->stretch = true;
  bg->data->blend = 0x112233;
  bg->data->imageSpeed = 0.5f;
  Layer_AddElement(room, back, bg, true);
  back->SetBeginScript(RValue_Real(7));
  back->hSpeed = 1.5f;
  auto* tm = new CRoomLayerTilemap;
  tm->name = "ground";
  tm->width = 3;
  tm->height = 2;
  // One cell per position, 3 * 2 = 6. The fourth cell has a bit above the mask 0x7FFFF set, which
  // shows that cells are saved whole and not cut down by the mask.
  tm->cells = {1, 2, 3, 0x20000004, 5, 6};
  tm->mask = 0x7FFFF;
  tm->animFrame = 2;
  Layer_AddElement(room, back, tm, true);
  CRoomLayer* front = Layer_Create(room, -50, nullptr);
  // Each sprite goes to the head of the layer, so adding x 1, 2, 3 leaves them in the order 3, 2,
  // 1. That is the order expected after the load.
  for (float x : {1.0f, 2.0f, 3.0f}) {
    auto* sp = new CRoomLayerSprite;
    sp->x = x;
    sp->spriteIndex = 5;
    sp->blend = 0xFF00FF00;
    Layer_AddElement(room, front, sp, true);
  }
  auto* tile = new CRoomLayerTile;
  tile->visible = true;
  tile->sourceLeft = 16;
  tile->width = 8;
  tile->angle = 90;
  Layer_AddElement(room, front, tile, true);
  CInstance* onBack = room->AddInstanceOnLayer(5, 5, back, 0);
  CInstance* asleep = room->AddInstance(50, 50, 0, 0);
  asleep->flags |= INST_DEACTIVATED;
  // Run after the flag is set, so the room's active and deactivated lists agree with the flags
  // when the image is taken.
  room->SyncActiveLists();
  const int32_t onBackId = onBack->id, asleepId = asleep->id;

  // A persistent room kept for a return, holding one instance (not in the id map).
  auto* kept = new CGameRoom;
  kept->persistent = true;
  kept->caption = "Shore";
  // Slot 1 stands for a room left earlier. It is not the current room, so its elements are added
  // unstarted (the last argument is false) and must come back unstarted.
  LiveRooms_Set(1, kept);
  CRoomLayer* keptLayer = Layer_Create(kept, 0, "Sand");
  auto* keptSprite = new CRoomLayerSprite;
  keptSprite->spriteIndex = 9;
  Layer_AddElement(kept, keptLayer, keptSprite, false);
  auto* keptInst = new CInstance(80, 90, Instance_NextId(), 0, false);
  keptInst->layerId = keptLayer->id;
  kept->activeInstances.InsertByDepth(keptInst);
  // Plain ids are kept because these pointers are of no use once the layers and rooms are
  // destroyed below.
  const int32_t keptId = keptInst->id, backId = back->id, frontId = front->id;

  const std::vector<uint8_t> before = image();
  // Change everything, then load.
  room->views[1].viewX = 0;
  room->tiles.clear();
  Layer_Destroy(room, front->id);
  Layer_Destroy(room, back->id);
  // The room is deleted by hand and its slot cleared straight after, so the slot doesn't go on
  // pointing at a deleted room when the load runs.
  delete kept;
  LiveRooms_Set(1, nullptr);
  ASSERT_TRUE(loadBytes(before));
  // Covers the saved fields that have no check of their own below: a value lost or altered on the
  // way in would make the second image differ.
  EXPECT_EQ(image(), before) << "a second save of the loaded game is the same image";

  // Fetched again from here on: the room and all that hangs on it are reached through the live
  // rooms or by saved ids.
  room = CurrentRoom;
  ASSERT_EQ(room, LiveRooms_Get(0));
  EXPECT_TRUE(room->backdrops[2].visible);
  EXPECT_EQ(room->backdrops[2].backgroundIndex, 4);
  EXPECT_EQ(room->backdrops[2].x, 12.5f);
  EXPECT_EQ(room->backdrops[2].hspeed, -2);
  EXPECT_EQ(room->backdrops[2].alpha, 0.25f);
  EXPECT_TRUE(room->viewsEnabled);
  EXPECT_EQ(room->views[1].viewX, 10.0f) << "view rectangles are saved as integers";
  EXPECT_EQ(room->views[1].portW, 320);
  ASSERT_EQ(room->tiles.size(), 25u);
  // The capacity equals the count, so the space was reserved once from the saved count instead of
  // growing tile by tile.
  EXPECT_EQ(room->tiles.capacity(), 25u);
  EXPECT_EQ(room->tiles[24].id, 1024);
  EXPECT_EQ(room->tiles[24].depth, -24);

  CRoomLayer* b2 = Layer_Get(room, backId);
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(b2->name, "Back");
  EXPECT_EQ(b2->depth, 100);
  EXPECT_EQ(b2->hSpeed, 1.5f);
  EXPECT_EQ(RValue_ToInt32(&b2->beginScript), 7);
  EXPECT_NE(LayerScriptInstance, nullptr) << "a layer with a script has its instance";
  CRoomLayer* f2 = Layer_Get(room, frontId);
  ASSERT_NE(f2, nullptr);
  EXPECT_TRUE(f2->name.empty()) << "a layer without a name reads back without one";
  // Layers are ordered by depth, lowest first, so the one at -50 comes before the one at 100.
  EXPECT_EQ(room->layers.front(), f2);

  // The instance is first on its layer, then the background and tilemap in saved order.
  ASSERT_EQ(b2->elements.size(), 3u);
  auto* ie = Layer_As<CRoomLayerInstance>(b2->elements[0]);
  ASSERT_NE(ie, nullptr);
  EXPECT_EQ(ie->instanceId, onBackId);
  auto* bg2 = Layer_As<CRoomLayerBackground>(b2->elements[1]);
  ASSERT_TRUE(bg2 && bg2->data);
  EXPECT_EQ(bg2->data->spriteIndex, 3);
  EXPECT_TRUE(bg2->data->stretch);
  EXPECT_EQ(bg2->data->blend, 0x112233u);
  EXPECT_EQ(bg2->data->imageSpeed, 0.5f);
  auto* tm2 = Layer_As<CRoomLayerTilemap>(b2->elements[2]);
  ASSERT_NE(tm2, nullptr);
  EXPECT_EQ(tm2->name, "ground");
  EXPECT_EQ(tm2->cells, (std::vector<uint32_t>{1, 2, 3, 0x20000004, 5, 6}));
  EXPECT_EQ(tm2->mask, 0x7FFFFu);
  EXPECT_EQ(tm2->animFrame, 2);
  EXPECT_TRUE(tm2->initialised) << "the current room's elements are started";
  // Three sprites and one tile; the tile was added last and is expected at index 3, after the
  // sprites.
  ASSERT_EQ(f2->elements.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    auto* sp = Layer_As<CRoomLayerSprite>(f2->elements[size_t(i)]);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->x, float(3 - i)) << "sprites keep their saved order (each new one went to the head)";
    EXPECT_EQ(sp->blend, 0xFF00FF00u);
  }
  auto* tile2 = Layer_As<CRoomLayerTile>(f2->elements[3]);
  ASSERT_NE(tile2, nullptr);
  EXPECT_EQ(tile2->sourceLeft, 16);
  EXPECT_EQ(tile2->angle, 90);
  EXPECT_EQ(Layer_FindElement(room, tile2->id), tile2) << "restored elements are found by their new ids";

  CInstance* onBack2 = InstanceIdMap::Find(onBackId);
  ASSERT_NE(onBack2, nullptr);
  EXPECT_EQ(onBack2->layerId, backId);
  ASSERT_EQ(room->deactivatedInstances.count, 1);
  EXPECT_EQ(room->deactivatedInstances.first->id, asleepId);
  EXPECT_TRUE(room->deactivatedInstances.first->flags & INST_IN_DEACTIVATED_LIST);

  CGameRoom* kept2 = LiveRooms_Get(1);
  ASSERT_NE(kept2, nullptr);
  EXPECT_TRUE(kept2->persistent);
  EXPECT_EQ(kept2->caption, "Shore");
  ASSERT_EQ(kept2->layers.size(), 1u);
  EXPECT_EQ(kept2->layers[0]->name, "Sand");
  ASSERT_EQ(kept2->layers[0]->elements.size(), 1u);
  EXPECT_FALSE(kept2->layers[0]->elements[0]->initialised) << "a kept room's elements start on its next entry";
  ASSERT_EQ(kept2->activeInstances.count, 1);
  EXPECT_EQ(kept2->activeInstances.first->id, keptId);
  EXPECT_EQ(InstanceIdMap::Find(keptId), nullptr) << "other rooms' instances stay out of the id map";
  EXPECT_EQ(LiveRooms_Get(2), nullptr);

  // A layer made after the load never takes a restored id.
  CRoomLayer* made = Layer_Create(room, 0, "New");
  EXPECT_NE(made->id, backId);
  EXPECT_NE(made->id, frontId);
}

// Kept at namespace scope because the hook below is a lambda without captures and can reach
// nothing local to the test.
std::vector<std::string> g_debuggerEvents;

TEST_F(GameSave, SavesAndQueuedLoadsReachTheDebuggersEventList) {
  // The hook and the flag are global, so their old values are put back at the end; otherwise later
  // tests would log into this list.
  const auto hook = Debug_EventLogAdd;
  const bool on = Debug_MessagesToDebugger;
  g_debuggerEvents.clear();
  Debug_EventLogAdd = [](const char* text, int32_t category) {
    g_debuggerEvents.push_back(std::to_string(category) + " " + text);
  };
  Debug_MessagesToDebugger = true;
  const int32_t image = saved();
  ASSERT_TRUE(GameLoad_FromBuffer(image));
  GameLoad_Process();
  // The load takes a copy of the running game as well, and that must not add a second "Save game"
  // line. Entries are the category number, a space and the text.
  EXPECT_EQ(g_debuggerEvents, (std::vector<std::string>{"2 Save game", "2 Load game"}))
      << "the copy kept while loading is not a save";
  // A data file whose header turns the debugger off adds nothing.
  g_debuggerEvents.clear();
  Debug_MessagesToDebugger = false;
  saved();
  EXPECT_TRUE(g_debuggerEvents.empty());
  Debug_MessagesToDebugger = on;
  Debug_EventLogAdd = hook;
}

TEST_F(GameSave, ARoomUsingPhysicsIsRefused) {
  CurrentRoom->physicsWorld = true;
  BufferObject b(1024, 1, 1);
  EXPECT_THROW(GameSave_ToBuffer(&b), VXARSException);
  CurrentRoom->physicsWorld = false;
}

// Finds the first copy of a text in an image; the offset just past its terminating zero.
size_t after(const std::vector<uint8_t>& bytes, const char* text) {
  // The terminating zero is part of the comparison, so a text that merely begins a longer one
  // doesn't match: "Lake" is not found at "LakeCaption". When nothing matches, the failure is
  // recorded and the result is 0.
  const size_t n = std::strlen(text) + 1;
  for (size_t i = 0; i + n <= bytes.size(); ++i)
    if (std::memcmp(bytes.data() + i, text, n) == 0) return i + n;
  ADD_FAILURE() << text << " not in the image";
  return 0;
}

// Overwrites four bytes in place, in the machine's own byte order. It copies with memcpy because a
// field may start at any byte, and it checks no bounds: at + 4 must lie within the image.
void poke(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
  std::memcpy(bytes.data() + at, &v, 4);
}

TEST_F(GameSave, DamagedImagesAreRefusedAndChangeNothing) {
  CGameRoom* room = CurrentRoom;
  room->caption = "LakeCaption";
  CRoomTile t;
  t.x = 1;
  room->tiles.push_back(t);
  CRoomLayer* first = Layer_Create(room, 10, "FirstLayer");
  Layer_Create(room, 20, "SecondLayer");
  auto* tm = new CRoomLayerTilemap;
  tm->name = "MarkedMap";
  tm->width = tm->height = 2;
  tm->cells = {1, 2, 3, 4};
  Layer_AddElement(room, first, tm, true);
  Run_GameValues().score = 7;
  const std::vector<uint8_t> good = image();
  const size_t caption = after(good, "LakeCaption");  // width follows
  const size_t firstName = after(good, "FirstLayer");
  const size_t secondName = after(good, "SecondLayer");
  const size_t map = after(good, "MarkedMap");  // x, y, width, height follow
  // The tile count stands before the one tile record, right after the eight views.
  const size_t tileCount = caption + 4 * 6 + 1 + 8 * 13 * 4 + 4 + 8 * 17 * 4;
  // The tile count lies 24 + 1 + 416 + 4 + 544 = 989 bytes past the caption. That distance depends
  // on the saved layout, so a field added to the room, a backdrop or a view moves it, and the
  // checks below guard against poking the wrong word.
  auto word = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, good.data() + at, 4);
    return v;
  };
  // The offsets below name the fields they mean to damage.
  ASSERT_EQ(word(tileCount), 1);
  // A tile record is 14 words, so with one tile the layer count stands 4 + 56 = 60 bytes past the
  // tile count.
  ASSERT_EQ(word(tileCount + 4 + 14 * 4), 3);  // the dynamic layer of the instances and two more
  ASSERT_EQ(word(map + 8), 2);
  // "LakeCaption" with its zero takes 12 bytes, so this is the word 16 bytes before the text. The
  // last damage case overwrites the same word.
  ASSERT_EQ(word(caption - 12 - 16), 1);  // the live-room array holds one slot here
  // "FirstLayer" with its zero takes 11 bytes, and the layer's id is the word just before the
  // name. "SecondLayer" takes 12, hence the different offsets in the case that gives both layers
  // one id.
  ASSERT_EQ(word(firstName - 11 - 4), first->id);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The cases cut the image short, inflate or negate a count, or break a reference. A tile count
  // of 0x7FFFFFFF at 56 bytes a record would mean about 120 GB, far beyond the image. The current
  // room is set to 2, while the image has a single room slot.
  const std::vector<Case> cases = {
      {"cut inside the caption", [&](auto& b) { b.resize(caption - 3); }},
      {"cut inside the backdrops", [&](auto& b) { b.resize(caption + 60); }},
      {"cut inside a layer", [&](auto& b) { b.resize(firstName + 10); }},
      {"cut inside the tilemap cells", [&](auto& b) { b.resize(map + 24); }},
      {"cut near the end", [&](auto& b) { b.resize(b.size() - 40); }},
      {"a tile count past the end", [&](auto& b) { poke(b, tileCount, 0x7FFFFFFF); }},
      {"a negative tile count", [&](auto& b) { poke(b, tileCount, -1); }},
      {"a layer count past the end", [&](auto& b) { poke(b, tileCount + 4 + 14 * 4, 1 << 24); }},
      {"a tilemap wider than the image", [&](auto& b) { poke(b, map + 8, 1 << 28); }},
      {"a tilemap of negative height", [&](auto& b) { poke(b, map + 12, -2); }},
      {"two layers under one id",
       [&](auto& b) { std::memcpy(b.data() + secondName - 12 - 4, b.data() + firstName - 11 - 4, 4); }},
      {"a current room with no record", [&](auto& b) { poke(b, 8, 2); }},
      {"a room count past the end", [&](auto& b) {
         // The room block follows the camera section; its count is the last s32 before slot 0's flag,
         // which is 1 and followed by the caption.
         poke(b, caption - 12 - 4 - 4 - 4 - 4, 1 << 29);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the good image each time, so damage from one case doesn't carry over into the
    // next.
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    iotest::ConsoleCapture log;
    // Damage is not noticed when the load is queued, so this holds even for a cut image; the
    // refusal comes from the processing.
    ASSERT_TRUE(loadBytes(bad));
    EXPECT_FALSE(processed) << "a refused image answered as a load";
    EXPECT_NE(log.Text().find("nothing was changed"), std::string::npos);
    EXPECT_EQ(image(), good);
    EXPECT_EQ(CurrentRoom, LiveRooms_Get(0));
  }
}

// The offset of an instance record in an image: its id word, with its x 52 bytes on.
size_t instanceRecord(const std::vector<uint8_t>& bytes, const CInstance* inst) {
  // Tries every byte offset, as records are not aligned. An id is a small number that may turn up
  // elsewhere, so x has to match too. The 56 is x's offset of 52 plus its 4 bytes, which keeps
  // both reads inside the image.
  for (size_t i = 0; i + 56 <= bytes.size(); ++i) {
    int32_t id;
    float x;
    std::memcpy(&id, bytes.data() + i, 4);
    std::memcpy(&x, bytes.data() + i + 52, 4);
    if (id == inst->id && x == inst->x) return i;
  }
  ADD_FAILURE() << "instance " << inst->id << " not in the image";
  return 0;
}

// Ids come from the engine's counter: a negative one, or one met twice in any live room, is a
// damaged image (the id map would hold one instance twice, or lose one, and free it twice).
TEST_F(GameSave, InstanceIdsTheEngineNeverHandsOutAreRefused) {
  CInstance* a = CurrentRoom->activeInstances.first;
  CInstance* b = a->nextInRoom;
  auto* shore = new CGameRoom;  // a persistent room left earlier, with an instance of its own
  LiveRooms_Set(1, shore);
  auto* kept = new CInstance(77, 7, Instance_NextId(), 0, true);
  shore->activeInstances.InsertByDepth(kept);
  const std::vector<uint8_t> good = image();
  const size_t atA = instanceRecord(good, a), atB = instanceRecord(good, b),
               atKept = instanceRecord(good, kept);
  const int32_t idA = a->id, idKept = kept->id;  // the load replaces every instance
  // The size of the id map before any load. A refused load must leave it the same, neither
  // dropping instances nor adding some.
  const int32_t mapped = InstanceIdMap::Count();
  struct Case {
    const char* what;
    size_t at;
    int32_t id;
  };
  // Duplicates are tried both within the running room and across two rooms, since ids have to be
  // unique over all the live rooms.
  const Case cases[] = {
      {"a negative id", atA, -1},
      {"the lowest int", atB, INT32_MIN},
      {"two instances of the running room under one id", atB, idA},
      {"an instance of another room under a running one's id", atKept, idA},
      {"a negative id in another room", atKept, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    poke(bad, c.at, c.id);
    iotest::ConsoleCapture log;
    ASSERT_TRUE(loadBytes(bad));
    EXPECT_FALSE(processed) << "a refused image answered as a load";
    EXPECT_NE(log.Text().find("nothing was changed"), std::string::npos);
    EXPECT_EQ(image(), good);
    EXPECT_EQ(InstanceIdMap::Count(), mapped);
  }
  // An id above the saved counter is kept, and the counter passes it.
  std::vector<uint8_t> high = good;
  // Still unique, just larger than any id handed out so far. If the counter stayed behind it, a
  // later new instance could be given the same id.
  poke(high, atKept, idKept + 1000);
  ASSERT_TRUE(loadBytes(high));
  EXPECT_TRUE(processed);
  EXPECT_GT(Instance_NextId(), idKept + 1000);
}

// A saved depth may be any float; the layer the instance joins takes the nearest int depth.
TEST_F(GameSave, InstancesOfAnyDepthFindALayer) {
  const CInstance* a = CurrentRoom->activeInstances.first;
  const int32_t id = a->id;
  const std::vector<uint8_t> good = image();
  // The depth is the word just before x, which lies 52 bytes into the record.
  const size_t depthAt = instanceRecord(good, a) + 48;
  const size_t layerAt = instanceRecord(good, a) + 176;  // past the motion, box, alarms and path flag
  int32_t savedLayer;
  std::memcpy(&savedLayer, good.data() + layerAt, 4);
  // Confirms that the offset 176 really lands on the layer id; a change in the record's layout
  // fails here and not in some misleading way further down.
  ASSERT_EQ(savedLayer, a->layerId);
  // NaN has no order and becomes 0, values beyond the int range stop at its ends, and a fraction
  // is cut toward zero: -250.75 gives -250, not -251.
  const struct {
    float depth;
    int32_t layerDepth;
  } cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0},        {1.7e38f, INT32_MAX}, {-1.7e38f, INT32_MIN},
      {std::numeric_limits<float>::infinity(), INT32_MAX}, {-250.75f, -250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + depthAt, &c.depth, 4);
    poke(bytes, layerAt, -1);  // no layer named: the depth picks one
    ASSERT_TRUE(loadBytes(bytes));
    // Looked up by id, because the instance that a pointed to was replaced by the load.
    CInstance* loaded = InstanceIdMap::Find(id);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->flags & INST_ON_LAYER);
    CRoomLayer* layer = Layer_Get(CurrentRoom, loaded->layerId);
    ASSERT_NE(layer, nullptr);
    // The layer's own depth is compared, so the instance must sit on a layer at exactly the
    // converted depth, whether found or newly made.
    EXPECT_EQ(layer->depth, c.layerDepth);
  }
}

TEST_F(GameSave, ADamagedImageChangesNothing) {
  const int32_t junk = Buffer_Create(16, 1, 1);
  // Exactly 16 characters, copied without a terminating zero. Queueing accepts them, and their
  // content is judged when the load is processed.
  Buffer_AppendBytes(junk, "not a saved game", 16);
  Run_GameValues().score = 7;
  ASSERT_TRUE(GameLoad_FromBuffer(junk));
  GameLoad_Process();
  EXPECT_EQ(Run_GameValues().score, 7);
  EXPECT_EQ(xs(), (std::vector<float>{10, 30}));
}

TEST_F(GameSave, FilesRoundTripAndASecondQueuedLoadIsIgnored) {
  iotest::SandboxFolders f;
  GameSave_ToFile("saves/slot1.sav");
  EXPECT_TRUE(std::filesystem::exists(f.save / "saves" / "slot1.sav"));
  Run_GameValues().score = 1;
  iotest::ConsoleCapture log;
  GameLoad_FromFile("saves/slot1.sav");
  GameLoad_FromFile("saves/slot1.sav");
  EXPECT_NE(log.Text().find("WARNING: Load game being ignored due to load game already queued"), std::string::npos);
  // A missing file must not disturb the load already waiting: the score still comes back as 42
  // from the first call.
  GameLoad_FromFile("missing.sav");
  GameLoad_Process();
  EXPECT_EQ(Run_GameValues().score, 42);
  EXPECT_EQ(Buffer_CountLive(), 0);  // the file's buffer went after the load
}

// A script that deletes every buffer there is and makes two of its own between a load from a file
// and the step that does it: the file's buffer is not the script's to delete, so the load happens
// and its end frees only its own buffer.
TEST_F(GameSave, AQueuedFileLoadsBufferIsNotTheScriptsToDelete) {
  iotest::SandboxFolders f;
  GameSave_ToFile("saves/slot1.sav");
  Run_GameValues().score = 1;
  GameLoad_FromFile("saves/slot1.sav");
  // Counts the deletions that end in an error. The queued load's buffer is the single live one
  // here, so exactly one refusal is expected.
  int refused = 0;
  for (int i = 0; i < Buffer_TableCapacity(); ++i)
    if (Buffer_Get(i)) refused += !iotest::Call("buffer_delete", {i}).error.empty();
  EXPECT_EQ(refused, 1) << "the queued load's buffer";
  // Made while the load is still queued. Had the deletion gone through, one of these could have
  // taken over the freed index, and the end of the load would then have freed the script's buffer.
  const int32_t mine[2] = {Buffer_Create(8, 1, 1), Buffer_Create(8, 1, 1)};
  EXPECT_TRUE(GameLoad_Process());
  EXPECT_EQ(Run_GameValues().score, 42);
  for (const int32_t m : mine) {
    EXPECT_NE(Buffer_Get(m), nullptr) << "buffer " << m;
    Buffer_Free(m);
  }
  // With the script's two buffers freed by the loop, zero shows that the load freed its own.
  EXPECT_EQ(Buffer_CountLive(), 0);
}

}  // namespace
