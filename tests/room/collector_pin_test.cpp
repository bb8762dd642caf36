// The collector and live rooms, in a program of their own so that no earlier test has touched
// the collector's state.
#include "core/gc.h"
#include "room/room.h"
#include "runner/instance.h"
#include "runner/runner_fixture.h"

namespace {

class CollectorPins : public RunnerTest {};

TEST_F(CollectorPins, RoomInstancesSurviveCollectionsAndFreedOnesAreForgotten) {
  wadbuild::WadBuilder b;
  wadbuild::writeGen8(b, DefaultHeader());
  ASSERT_TRUE(load(b.build()));
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  CInstance* i = room->AddInstance(1, 2, 0, -1);
  int32_t index = i->registryIndex;
  ASSERT_GE(index, 0);
  GC_CollectAll();
  EXPECT_EQ(ObjectRegistry.objects[index], i);
  room->RemoveInstance(i, true);
  GC_CollectAll();  // the freed instance is nowhere the collector looks
  SetCurrentRoom(nullptr);
  delete room;
}

// A second pass of the life cycle keeps the global object; its instances stay pinned.
TEST_F(CollectorPins, InstancesOfASecondLoadArePinnedToo) {
  for (int pass = 0; pass < 2; ++pass) {
    wadbuild::WadBuilder b;
    wadbuild::writeGen8(b, DefaultHeader());
    ASSERT_TRUE(load(b.build()));
    auto* room = new CGameRoom;
    SetCurrentRoom(room);
    CInstance* i = room->AddInstance(1, 2, 0, -1);
    int32_t index = i->registryIndex;
    GC_CollectAll();
    EXPECT_EQ(ObjectRegistry.objects[index], i) << pass;
    SetCurrentRoom(nullptr);
    delete room;
    Runner_Shutdown();
  }
}

}  // namespace
