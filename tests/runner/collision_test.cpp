#include "world/collision.h"

#include <algorithm>

#include "collision_fixture.h"
#include "world/path.h"
#include "world/path_follow.h"

namespace {

using collision_fixture::Seen;

class CollisionPass : public CollisionRoomTest {
 protected:
  void Make(bool solidB) {
    std::vector<wadbuild::ObjectDesc> o(3);
    o[0].name = "a";
    o[0].sprite = 0;
    o[0].events = {{EV_COLLISION, 1, 0}};
    o[1].name = "b";
    o[1].sprite = 0;
    o[1].solid = solidB;
    o[2].name = "plain";
    o[2].sprite = 0;
    Build(o);
    Sprite(0, 10, 10);
  }
  static size_t Count(const std::string& e) {
    return static_cast<size_t>(std::count(Seen().begin(), Seen().end(), e));
  }
  // The movement pass as the frame step runs it.
  void Move() {
    for (CInstance* i = room->activeInstances.first; i; i = i->nextInRoom) {
      i->xprevious = i->x;
      i->yprevious = i->y;
      if (i->pathTimeline) i->pathTimeline->pathPositionPrevious = i->pathTimeline->pathPosition;
    }
    for (CInstance* i = room->activeInstances.first; i; i = i->nextInRoom) {
      Instance_AdvancePath(i);
      i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
    }
  }
};

TEST_F(CollisionPass, OnePairPerPassAndBothEventsOnce) {
  Make(false);
  CInstance* a = Add(0, 0, 0);
  CInstance* b = Add(1, 20, 0);
  CInstance* p = Add(2, 10, 0);  // overlaps both but has no collision event
  a->SetHSpeed(2);
  b->SetHSpeed(-2);
  Move();
  HandleCollision();
  EXPECT_TRUE(Seen().empty());  // 2..11 and 18..27 do not meet yet
  Move();
  Move();
  HandleCollision();
  const std::string ab = "4/1@" + std::to_string(a->id) + ":" + std::to_string(b->id);
  EXPECT_EQ(Count(ab), 1u);
  EXPECT_EQ(Seen().size(), 1u);  // b has no event for a: nothing to run there
  (void)p;
  // Resting, still overlapping: found again from the queued side.
  a->SetHSpeed(0);
  b->SetHSpeed(0);
  HandleCollision();
  EXPECT_EQ(Count(ab), 2u);
}

TEST_F(CollisionPass, DeactivatedAndDestroyedInstancesAreNeverReported) {
  Make(false);
  CInstance* a = Add(0, 0, 0);
  CInstance* b = Add(1, 5, 0);
  b->SetDeactivated(true);
  HandleCollision();
  EXPECT_TRUE(Seen().empty());
  b->SetDeactivated(false);
  b->flags |= INST_DESTROYED;
  a->SetPosition(1, 0);
  HandleCollision();
  EXPECT_TRUE(Seen().empty());
}

TEST_F(CollisionPass, SolidInstancesGoBackBeforeTheEventsAndAgainWhenStillOverlapping) {
  Make(true);
  CInstance* a = Add(0, 0, 0);
  CInstance* b = Add(1, 15, 0);
  a->SetHSpeed(6);
  Move();  // a at 6: box 6..15 meets b at 15
  HandleCollision();
  ASSERT_EQ(Seen().size(), 1u);
  // Put back to 0, moved again by its speed to 6, still overlapping: back to 0.
  EXPECT_EQ(a->x, 0.0f);
  EXPECT_EQ(b->x, 15.0f);
}

TEST_F(CollisionPass, SolidInstancesAreAlwaysInTheTree) {
  Make(true);
  CInstance* b = Add(1, 15, 0);
  CInstance* p = Add(2, 15, 0);
  EXPECT_TRUE(b->flags & INST_IN_COLLISION_TREE);  // b has events (as the other side) anyway
  EXPECT_FALSE(p->flags & INST_IN_COLLISION_TREE);
  p->flags |= INST_SOLID;
  p->SetPosition(16, 0);
  RTree_RefreshMoved();
  EXPECT_TRUE(p->flags & INST_IN_COLLISION_TREE);
  EXPECT_EQ(CollisionTree()->Count(), 2);
  // Freeing an instance takes it out of the tree and the queues.
  room->RemoveInstance(p, true);
  EXPECT_EQ(CollisionTree()->Count(), 1);
  RTree_Rebuild(true);
  EXPECT_EQ(CollisionTree()->Count(), 1);
  EXPECT_TRUE(b->flags & INST_IN_COLLISION_TREE);
}

}  // namespace
