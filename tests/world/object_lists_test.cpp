// An object's own instance list links the node each instance carries: an instance is on one own
// list at a time, a removal from a list it is not on changes nothing, and no list keeps an
// instance that was freed or a type that was cleared.
#include <vector>

#include "runner/runner_fixture.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

std::vector<float> xsOf(const SLinkedList& list) {
  std::vector<float> xs;
  for (const SLinkedList::Node* n = list.head; n; n = n->next) xs.push_back(n->item->x);
  // The backward links must agree with the forward ones.
  std::vector<float> back;
  for (const SLinkedList::Node* n = list.tail; n; n = n->prev) back.insert(back.begin(), n->item->x);
  EXPECT_EQ(xs, back);
  EXPECT_EQ(static_cast<int32_t>(xs.size()), list.count);
  return xs;
}

class ObjectLists : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    wadbuild::WadBuilder b;
    wadbuild::writeGen8(b, DefaultHeader());
    std::vector<wadbuild::ObjectDesc> o(2);
    o[0].name = "a";
    o[1].name = "b";
    wadbuild::writeObjt(b, 17, o);
    ASSERT_TRUE(load(b.build()));
    room = new CGameRoom;
    SetCurrentRoom(room);
    a = ObjectTable_Get(0);
    b2 = ObjectTable_Get(1);
  }
  void TearDown() override {
    SetCurrentRoom(nullptr);
    delete room;
    RunnerTest::TearDown();
  }
  CGameRoom* room = nullptr;
  CObjectType* a = nullptr;
  CObjectType* b2 = nullptr;
};

TEST_F(ObjectLists, AnInstanceIsOnOneOwnListAndRemovalsElsewhereChangeNothing) {
  CInstance* i0 = room->AddInstance(0, 0, 0, 0);
  CInstance* i1 = room->AddInstance(1, 0, 0, 0);
  CInstance* i2 = room->AddInstance(2, 0, 0, 0);
  EXPECT_EQ(xsOf(a->ownInstances), (std::vector<float>{0, 1, 2}));

  EXPECT_FALSE(b2->ownInstances.Remove(i1));
  EXPECT_EQ(xsOf(a->ownInstances), (std::vector<float>{0, 1, 2}));

  // Appending to another own list moves it there; the old list closes over the gap.
  b2->ownInstances.Append(i1);
  EXPECT_EQ(xsOf(a->ownInstances), (std::vector<float>{0, 2}));
  EXPECT_EQ(xsOf(b2->ownInstances), (std::vector<float>{1}));
  EXPECT_FALSE(a->ownInstances.Remove(i1));

  // First, last and only entries.
  EXPECT_TRUE(a->ownInstances.Remove(i2));
  EXPECT_TRUE(a->ownInstances.Remove(i0));
  EXPECT_EQ(xsOf(a->ownInstances), std::vector<float>{});
  EXPECT_TRUE(b2->ownInstances.Remove(i1));
  EXPECT_FALSE(b2->ownInstances.Remove(i1));
  EXPECT_EQ(xsOf(b2->ownInstances), std::vector<float>{});

  a->ownInstances.Append(i2);
  a->ownInstances.Append(i0);
  EXPECT_EQ(xsOf(a->ownInstances), (std::vector<float>{2, 0}));
  // Instances that are on no own list when the room frees them.
  a->ownInstances.Clear();
  EXPECT_EQ(xsOf(a->ownInstances), std::vector<float>{});
  EXPECT_FALSE(a->ownInstances.Remove(i0));
  a->ownInstances.Append(i0);
  EXPECT_EQ(xsOf(a->ownInstances), (std::vector<float>{0}));
}

TEST_F(ObjectLists, ChangingObjectAndFreeingLeaveNoStaleEntry) {
  CInstance* i0 = room->AddInstance(0, 0, 0, 0);
  // A record of no room, which only the object lists know.
  auto* i1 = new CInstance(1, 0, Instance_NextId(), 0, true);
  i0->ChangeObject(1);
  i0->ApplyObjectChange();
  EXPECT_EQ(xsOf(a->ownInstances), (std::vector<float>{1}));
  EXPECT_EQ(xsOf(b2->ownInstances), (std::vector<float>{0}));

  // A record freed while still on a list (one the deactivated flag says is on none) leaves it.
  i1->flags |= INST_IN_DEACTIVATED_LIST;
  Instance_Delete(i1);
  EXPECT_EQ(xsOf(a->ownInstances), std::vector<float>{});
  EXPECT_EQ(xsOf(b2->ownInstances), (std::vector<float>{0}));
}

}  // namespace
