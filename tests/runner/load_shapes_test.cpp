// Small data files shaped to make the load do far more than their size: each is refused, or read
// in steps that stay linear in the file.
#include <cstring>
#include <string>

#include "runner/runner_fixture.h"
#include "world/layers.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

using namespace wadbuild;

class LoadShapes : public RunnerTest {
 protected:
  // The WadError the load raises ("" when it loads).
  std::string refusal(std::vector<uint8_t> bytes) {
    try {
      load(std::move(bytes));
    } catch (const WadError& e) {
      return e.what();
    }
    return "";
  }
};

// One object whose event kinds and event records point where the test says.
std::vector<uint8_t> objectWithEvents(bool shareList, bool shareRecord) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  Chunk& c = b.add("OBJT");
  Label entry = b.newLabel(), list = b.newLabel(), other = b.newLabel(), ev = b.newLabel(), ev2 = b.newLabel(),
        ev3 = b.newLabel();
  c.u32(1);
  c.ref(entry);
  c.bind(entry);
  c.text("obj");
  c.i32(-1);  // sprite
  c.i32(1);   // visible
  c.i32(0);   // solid
  c.i32(0);   // depth
  c.i32(0);   // persistent
  c.i32(-1);  // parent
  c.i32(-1);  // mask
  c.zeros(12 * 4);  // physics, no points
  c.u32(2);         // event kinds
  c.ref(list);
  c.ref(shareList ? list : other);
  c.bind(list);
  c.u32(2);
  c.ref(ev);
  c.ref(shareRecord ? ev : ev3);
  c.bind(other);
  c.u32(1);
  c.ref(ev2);
  int32_t sub = 0;
  for (Label l : {ev, ev2, ev3}) {
    c.bind(l);
    c.i32(sub++);
    c.u32(0);  // no actions
  }
  return b.build();
}

TEST_F(LoadShapes, EventListsAndRecordsReachedTwiceAreRefused) {
  EXPECT_EQ(refusal(objectWithEvents(false, false)), "");
  EXPECT_NE(refusal(objectWithEvents(true, false)).find("event list reached through more than one list"),
            std::string::npos);
  EXPECT_NE(refusal(objectWithEvents(false, true)).find("event record reached through more than one list"),
            std::string::npos);
}

TEST_F(LoadShapes, AnOccurrenceChainThatStandsStillIsRefused) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  Chunk& c = b.add("FUNC");
  Label word = b.newLabel();
  c.u32(1);
  c.text("room_goto");
  c.u32(3);  // three occurrences, each 0 bytes after the last
  c.ref(word);
  c.bind(word);
  c.u32(0);
  c.u32(0);  // no code locals
  const std::string why = refusal(b.build());
  EXPECT_NE(why.find("occurrence chain does not advance"), std::string::npos) << why;
}

// Many ids on one instance layer are read in one pass, in the order the head inserts gave.
TEST_F(LoadShapes, ManyInstanceIdsOnOneLayerLoadInOrder) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  std::vector<RoomDesc> rooms(1);
  rooms[0].name = "rm";
  RoomLayerDesc layer{"Instances", 1, 2, 0, {}};
  for (int32_t i = 0; i < 100000; ++i) layer.instanceIds.push_back(100000 + i);
  rooms[0].layers = {layer};
  writeRoom(b, rooms);
  ASSERT_TRUE(load(b.build()));
  CGameRoom* r = RoomTable_Get(0);
  ASSERT_EQ(r->layers.size(), 1u);
  const auto& elements = r->layers[0]->elements;
  ASSERT_EQ(elements.size(), 100000u);
  EXPECT_EQ(Layer_As<CRoomLayerInstance>(elements.front())->instanceId, 199999);
  EXPECT_EQ(Layer_As<CRoomLayerInstance>(elements.back())->instanceId, 100000);
  EXPECT_EQ(Layer_GetInstanceLayerId(r, 150000), 1);
}

// The backstop: many room entries sharing one large record would read it once per entry.
TEST_F(LoadShapes, ALoadThatWouldReadTheSameBytesOverAndOverIsRefused) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  std::vector<RoomDesc> rooms(3000);
  for (auto& r : rooms) r.name = "r";
  for (int32_t i = 0; i < 400; ++i) rooms[0].instances.push_back({i, i, 0, 100000 + i});
  writeRoom(b, rooms);
  std::vector<uint8_t> f = b.build();
  size_t at = 8;
  while (std::memcmp(f.data() + at, "ROOM", 4) != 0) {
    uint32_t len;
    std::memcpy(&len, f.data() + at + 4, 4);
    at += 8 + len;
  }
  uint32_t first;
  std::memcpy(&first, f.data() + at + 12, 4);
  for (size_t i = 1; i < rooms.size(); ++i) std::memcpy(f.data() + at + 12 + 4 * i, &first, 4);
  const std::string why = refusal(f);
  EXPECT_NE(why.find("the load's work passed"), std::string::npos) << why;
}

}  // namespace
