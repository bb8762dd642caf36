/*
 * Builds small game files in memory, loads them and checks what the room table then holds.
 * Descriptors go through the chunk writers and the load into global tables, which the checks read
 * back by index. Where a writer cannot express a value, the test patches the built bytes or writes
 * the chunk by hand. The builtin checks call script functions by name, so they cover name lookup
 * and argument passing as well as the room changes. The tile sort needs no load and works on a
 * bare room.
 */
#include "world/room.h"

#include <cstring>

#include "core/array.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/function_table.h"

#include "runner/game_setup.h"
#include "runner/runner_fixture.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/room_table.h"

namespace {

using namespace wadbuild;

class RoomRecords : public RunnerTest {};

TEST_F(RoomRecords, RoomEntriesRoundTripWithInstancesAndLayers) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  std::vector<RoomDesc> rooms(3);
  rooms[0].name = "rm_title";
  rooms[0].caption = "Title";
  rooms[0].width = 320;
  rooms[0].height = 200;
  rooms[0].speed = 0;
  rooms[0].persistent = true;
  rooms[0].colour = 0x123456;
  rooms[0].flags = 1;
  RoomInstanceDesc i{4, 5, 0, 100007};
  i.xscale = 2;
  i.colour = 0x80FFFFFF;
  i.creationCode = -1;
  rooms[0].instances = {i};
  // The layer with depth 100 is listed before the one with depth -10, so a loader that kept file
  // order would fail the check on the first layer below.
  rooms[0].layers = {{"Back", 9, 2, 100, {}}, {"Instances", 3, 2, -10, {100007}}};
  rooms[2].name = "rm_end";  // index 1 is a hole
  writeRoom(b, rooms);
  ASSERT_TRUE(load(b.build()));
  // The count includes the hole, so later rooms keep the index they have in the file.
  EXPECT_EQ(RoomTable_Count(), 3);
  EXPECT_FALSE(RoomTable_Has(1));
  EXPECT_EQ(RoomTable_Find("rm_end"), 2);
  CGameRoom* r = RoomTable_Get(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, "rm_title");
  EXPECT_EQ(r->caption, "Title");
  EXPECT_EQ(r->width, 320);
  EXPECT_EQ(r->speed, 0);
  EXPECT_TRUE(r->persistent);
  EXPECT_TRUE(r->viewsEnabled);
  EXPECT_EQ(r->colour, 0x123456u);
  ASSERT_EQ(r->instanceRecords.size(), 1u);
  EXPECT_EQ(r->instanceRecords[0].id, 100007);
  EXPECT_EQ(r->instanceRecords[0].xscale, 2.0f);
  EXPECT_EQ(r->instanceRecords[0].colour, 0x80FFFFFFu);
  ASSERT_EQ(r->layers.size(), 2u);
  EXPECT_EQ(r->layers[0]->name, "Instances");  // ascending depth
  EXPECT_EQ(r->layers[1]->id, 9);
  EXPECT_EQ(Layer_GetInstanceLayerId(r, 100007), 3);
  // The floor is the largest layer id loaded, 9 out of 9 and 3.
  EXPECT_EQ(LayerIdFloor, 9);
}

// Stored gravity floats become integers by truncation; NaN and out-of-range values do not reach a
// plain cast (the sanitizers report that) but read as 0 or saturate.
TEST_F(RoomRecords, GravityFloatsSaturate) {
  // Bit patterns, so that NaN and the largest finite floats reach the file unchanged. The value
  // -2.5 tells truncation from rounding down: it must give -2, not -3.
  const uint32_t nan = 0x7FC00000u, huge = 0x7F7FFFFFu, negHuge = 0xFF7FFFFFu, minusTwoPointFive = 0xC0200000u;
  const struct {
    uint32_t x, y;
    int32_t wantX, wantY;
  } cases[] = {{nan, huge, 0, INT32_MAX}, {negHuge, minusTwoPointFive, INT32_MIN, -2}};
  for (const auto& c : cases) {
    WadBuilder b;
    Gen8Fields h = DefaultHeader();
    writeGen8(b, h);
    std::vector<RoomDesc> rooms(1);
    rooms[0].name = "rm";
    writeRoom(b, rooms);
    std::vector<uint8_t> f = b.build();
    // The room record: the ROOM chunk's first list entry; gravity at +76 and +80.
    size_t at = 8;
    // Walks the chunks from the first one, after the 8-byte file header. Each has a 4-byte tag, a
    // 4-byte length and a body, hence the step of 8 + len. The loop ends only at the ROOM tag, so
    // writeRoom must have run.
    while (std::memcmp(f.data() + at, "ROOM", 4) != 0) {
      uint32_t len;
      std::memcpy(&len, f.data() + at + 4, 4);
      at += 8 + len;
    }
    uint32_t record;
    // Skips tag, length and entry count, 4 bytes each, to reach the first entry. Entries are
    // offsets from the start of the file, not of the chunk.
    std::memcpy(&record, f.data() + at + 12, 4);
    std::memcpy(f.data() + record + 76, &c.x, 4);
    std::memcpy(f.data() + record + 80, &c.y, 4);
    ASSERT_TRUE(load(f));
    EXPECT_EQ(RoomTable_Get(0)->gravityX, c.wantX);
    EXPECT_EQ(RoomTable_Get(0)->gravityY, c.wantY);
    // The next case loads another file into the same global tables, so this one has to be torn
    // down first.
    Runner_Shutdown();
  }
}

TEST_F(RoomRecords, BadRoomListsAreRejected) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  Chunk& c = b.add("ROOM");
  // One entry is announced, so the loader has to look at the offset that follows.
  c.u32(1);
  c.u32(0x7ffffff0);  // entry offset outside the file
  EXPECT_THROW(load(b.build()), WadError);
}

TEST_F(RoomRecords, ManifestSectionsBuildAFileTheRunnerReads) {
  const char* manifest = R"({
    "header": {"version": 17, "major": 2, "name": "g", "width": 100, "height": 80, "roomOrder": [0]},
    "options": {"constants": {"@@SleepMargin": "2", "Answer": "42"}},
    "objects": [{"name": "obj_x", "depth": 3, "events": [{"kind": 3, "sub": 0, "code": 0}]}],
    "rooms": [{"name": "rm_a", "speed": 30,
               "instances": [{"x": 1, "y": 2, "object": 0, "id": 100001}],
               "layers": [{"name": "Instances", "id": 1, "depth": 0, "instances": [100001]}]}],
    "code": ["ars_Object_obj_x_Step_0"],
    "chunks": [{"tag": "STRG"}]
  })";
  ASSERT_TRUE(load(buildFromManifest(manifest, ".")));
  EXPECT_EQ(GameHeader().windowWidth, 100);
  EXPECT_EQ(Runner_SleepMargin(), 2);
  // Two constants go in and one remains: the @@ entry was taken as a runner setting, as the sleep
  // margin of 2 shows.
  EXPECT_EQ(GameOptions().constants.size(), 1u);
  EXPECT_EQ(ObjectTable_Find("obj_x"), 0);
  EXPECT_EQ(ObjectTable_Get(0)->depth, 3);
  EXPECT_TRUE(ObjectTable_Get(0)->HasEvent(3, 0));
  EXPECT_EQ(RoomOrder_First(), 0);
  ASSERT_NE(RoomTable_Get(0), nullptr);
  EXPECT_EQ(RoomTable_Get(0)->speed, 30);
  EXPECT_EQ(TheGameWad().codeCount, 1u);
}

}  // namespace

namespace {

// Calls a builtin through the function table as a script would, with numeric arguments only. A
// string or array result belongs to the caller, who must release it.
RValue callRoomBuiltin(const char* name, std::vector<double> args) {
  int32_t id = -1;
  EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
  // Sized before any address is taken; growing the vector later would move the values and leave
  // the pointers dangling.
  std::vector<RValue> values(args.size());
  std::vector<RValue*> ptrs;
  for (size_t i = 0; i < args.size(); ++i) {
    values[i] = RValue{};
    values[i].kind = VALUE_REAL;
    values[i].real = args[i];
    ptrs.push_back(&values[i]);
  }
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  FunctionTable_Call(nullptr, nullptr, &result, static_cast<int32_t>(args.size()), id, ptrs.data());
  return result;
}

TEST_F(RoomRecords, RoomBuiltinsActOnTheAssets) {
  WadBuilder b;
  Gen8Fields h;
  // Ids for added instances continue from this number, so the first one is 100051.
  h.lastInstanceId = 100050;
  writeGen8(b, h);
  std::vector<RoomDesc> rooms(10);
  for (int i = 0; i < 10; ++i) rooms[i].name = "r" + std::to_string(i);
  writeRoom(b, rooms);
  ASSERT_TRUE(load(b.build()));
  EXPECT_EQ(callRoomBuiltin("room_add", {}).real, 10);
  EXPECT_STREQ(RoomTable_Name(10), "__newroom10");
  EXPECT_EQ(callRoomBuiltin("room_duplicate", {2}).real, 11);
  EXPECT_EQ(callRoomBuiltin("room_duplicate", {42}).real, -1);
  EXPECT_EQ(callRoomBuiltin("room_exists", {-1}).real, 0);
  RValue name = callRoomBuiltin("room_get_name", {-1});
  EXPECT_STREQ(RValue_StringText(&name), "<undefined>");
  RValue_Release(&name);
  EXPECT_EQ(callRoomBuiltin("room_instance_add", {3, 1.7, 2, 0}).real, 100051);
  EXPECT_EQ(callRoomBuiltin("room_instance_add", {3, 1, 2, 0}).real, 100052);  // the counter goes on
  ASSERT_EQ(RoomTable_Get(3)->instanceRecords.size(), 2u);
  // The x of 1.7 was stored as a whole number, cut to 1.
  EXPECT_EQ(RoomTable_Get(3)->instanceRecords[0].x, 1);
  EXPECT_EQ(callRoomBuiltin("room_instance_add", {99, 1, 2, 0}).real, -1);
  callRoomBuiltin("room_set_width", {3, 999});
  EXPECT_EQ(RoomTable_Get(3)->width, 999);
  EXPECT_EQ(callRoomBuiltin("room_get_camera", {3, -1}).real, -1);
  EXPECT_THROW(callRoomBuiltin("room_assign", {3, 77}), VXARSException);
  // Copies the contents but not the name: room 4 takes the width 999 set on room 3 and is still
  // called r4.
  callRoomBuiltin("room_assign", {4, 3});
  EXPECT_EQ(RoomTable_Get(4)->width, 999);
  EXPECT_STREQ(RoomTable_Name(4), "r4");

  // Viewports: set and read back; a view outside 0-7 or a missing room reads as five zeros.
  callRoomBuiltin("room_set_viewport", {3, 2, 1, 10, 20, 300, 200});
  callRoomBuiltin("room_set_viewport", {3, 8, 1, 1, 1, 1, 1});
  auto viewport = [](std::vector<double> args) {
    RValue a = callRoomBuiltin("room_get_viewport", std::move(args));
    std::vector<double> out;
    // The kind is tested before the array is touched, so a result of another kind gives an empty
    // list and fails the comparison.
    for (int32_t i = 0; a.Kind() == VALUE_ARRAY && i < a.arr->length; ++i) out.push_back(a.arr->elements[i].real);
    RValue_Release(&a);
    return out;
  };
  EXPECT_EQ(viewport({3, 2}), (std::vector<double>{1, 10, 20, 300, 200}));
  EXPECT_EQ(viewport({3, 8}), (std::vector<double>{0, 0, 0, 0, 0}));
  EXPECT_EQ(viewport({99, 0}), (std::vector<double>{0, 0, 0, 0, 0}));
}

}  // namespace

namespace {

TEST_F(RoomRecords, TilesSortByDecreasingDepthKeepingEqualOnesInOrder) {
  CGameRoom room;
  // Ids 2 and 4 share depth 30, so the expected order 2, 4, 3, 1 holds only if the sort is stable.
  for (auto [d, id] : std::vector<std::pair<float, int>>{{10, 1}, {30, 2}, {20, 3}, {30, 4}}) {
    CRoomTile t;
    t.depth = d;
    t.id = id;
    room.tiles.push_back(t);
  }
  room.SortTilesByDepth();
  std::vector<int> ids;
  for (const CRoomTile& t : room.tiles) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<int>{2, 4, 3, 1}));
}

}  // namespace
