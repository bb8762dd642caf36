// The collector and live rooms. A full collection compacts the registry, so a survivor may sit at a
// lower index afterwards: these tests find objects by their own index, never by one noted earlier.
#include <string>

#include "core/gc.h"
#include "core/gc_container.h"
#include "core/gc_debug.h"
#include "runner/runner_fixture.h"
#include "script/global_vars.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

bool Registered(const VXObjectBase* obj) {
  return obj->registryIndex >= 0 && obj->registryIndex < ObjectRegistry.capacity &&
         ObjectRegistry.objects[obj->registryIndex] == obj;
}

class CollectorPins : public RunnerTest {
 protected:
  void LoadEmptyGame() {
    wadbuild::WadBuilder b;
    wadbuild::writeGen8(b, DefaultHeader());
    ASSERT_TRUE(load(b.build()));
  }
  void ExpectHeapOk() {
    std::string report;
    EXPECT_TRUE(GC_CheckHeap(&report)) << report;
  }
};

TEST_F(CollectorPins, RoomInstancesSurviveCollectionsAndFreedOnesAreForgotten) {
  LoadEmptyGame();
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  // Garbage below the instance leaves a hole that the full collection compacts.
  VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  CInstance* i = room->AddInstance(1, 2, 0, -1);
  const int32_t before = i->registryIndex;
  ASSERT_GE(before, 0);
  GC_CollectAll();
  EXPECT_TRUE(Registered(i));
  EXPECT_LT(i->registryIndex, before) << "the survivor moved down into the freed entry";
  ExpectHeapOk();
  room->RemoveInstance(i, true);
  GC_CollectAll();  // the freed instance is nowhere the collector looks
  ExpectHeapOk();
  SetCurrentRoom(nullptr);
  delete room;
}

// A second pass of the life cycle keeps the global object; its instances stay pinned.
TEST_F(CollectorPins, InstancesOfASecondLoadArePinnedToo) {
  for (int pass = 0; pass < 2; ++pass) {
    LoadEmptyGame();
    auto* room = new CGameRoom;
    SetCurrentRoom(room);
    CInstance* i = room->AddInstance(1, 2, 0, -1);
    GC_CollectAll();
    EXPECT_TRUE(Registered(i)) << pass;
    ExpectHeapOk();
    SetCurrentRoom(nullptr);
    delete room;
    Runner_Shutdown();
  }
}

// The global object dropped and made again over the kept container: the old one is garbage, the
// container and what it pins are not.
TEST_F(CollectorPins, AGlobalObjectMadeAgainKeepsTheContainerAndItsPins) {
  LoadEmptyGame();
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  CInstance* i = room->AddInstance(1, 2, 0, -1);
  GCObjectContainer* container = GC_GlobalContainer();
  ASSERT_NE(container, nullptr);
  ASSERT_TRUE(container->Contains(i));
  VXObjectBase* oldGlobal = GlobalObject;
  const int32_t slots = oldGlobal->slotCount;
  GlobalObject_Destroy();
  GlobalObject_Create(slots);
  ASSERT_NE(GlobalObject, nullptr);
  EXPECT_EQ(GC_GlobalContainer(), container);
  GC_CollectAll();
  EXPECT_TRUE(Registered(i));
  EXPECT_TRUE(Registered(container));
  EXPECT_TRUE(Registered(GlobalObject));
  ExpectHeapOk();
  SetCurrentRoom(nullptr);
  delete room;
}

// Objects made while the game runs are born young: a young collection takes the garbage among
// them and keeps the pinned instances, which the container's remembered entry holds.
TEST_F(CollectorPins, YoungCollectionsDuringPlayFreeGarbageAndKeepInstances) {
  LoadEmptyGame();
  GC_SetBirthGeneration(0);  // where the load leaves it once its chunks are read
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  CInstance* i = room->AddInstance(1, 2, 0, -1);
  EXPECT_EQ(i->generation, 0);
  VXObjectBase* garbage = VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  ASSERT_TRUE(Registered(garbage));
  ExpectHeapOk();
  GC_Step(0);
  EXPECT_FALSE(Registered(garbage));
  EXPECT_TRUE(Registered(i));
  ExpectHeapOk();
  // Promoted by the collections that climb, still held.
  GC_Step(2);
  GC_Step(3);
  EXPECT_TRUE(Registered(i));
  EXPECT_GT(i->generation, 0);
  ExpectHeapOk();
  room->RemoveInstance(i, true);
  GC_CollectAll();
  ExpectHeapOk();
  SetCurrentRoom(nullptr);
  delete room;
}

}  // namespace
