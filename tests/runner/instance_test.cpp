/*
 * Checks how an instance keeps direction, speed, alarms and animation consistent, and how the
 * depth list and the id map track instances. Most tests use bare instances with no object or room.
 * The animation test instead loads a small built game and counts calls of a compiled handler
 * through a global.
 */
#include "world/instance.h"
#include "world/instance_animation.h"

#include <cmath>

#include "runner/runner_fixture.h"
#include "world/object_type.h"

namespace {

class Instances : public RunnerTest {};

TEST_F(Instances, DirectionAndSpeedFollowTheComponents) {
  // Positive v points down the screen while angles run counter-clockwise, so (0, 3) gives 270 and
  // (3, -3) gives 45 with speed sqrt(18), about 4.24. No movement gives direction 0.
  struct Case {
    float h, v, dir, speed;
  } cases[] = {{0, 3, 270, 3}, {-2, 0, 180, 2}, {0, 0, 0, 0}, {0, -1, 90, 1}, {3, -3, 45, std::sqrt(18.0f)}};
  for (const Case& c : cases) {
    CInstance i(0, 0, 1, -1, false);
    i.hspeed = c.h;
    i.vspeed = c.v;
    i.UpdateDirSpeedFromHV();
    EXPECT_FLOAT_EQ(i.direction, c.dir) << c.h << "," << c.v;
    EXPECT_FLOAT_EQ(i.speed, c.speed) << c.h << "," << c.v;
  }
  // A direction within 0.0001 below 360 snaps to 360 and wraps to 0.
  CInstance w(0, 0, 1, -1, false);
  w.hspeed = 1;
  // The angle is only about 0.000006 degrees short of 360, well within the snapping distance.
  w.vspeed = 1e-7f;
  w.UpdateDirSpeedFromHV();
  EXPECT_EQ(w.direction, 0.0f);
}

TEST_F(Instances, SettersKeepDirectionInRangeAndSnapComponents) {
  CInstance i(0, 0, 1, -1, false);
  i.SetDirection(-90);
  EXPECT_EQ(i.direction, 270.0f);
  i.SetDirection(720);
  EXPECT_EQ(i.direction, 0.0f);
  i.SetDirection(90);
  i.SetSpeed(4);
  EXPECT_EQ(i.hspeed, 0.0f);  // the cosine's remainder is snapped
  EXPECT_EQ(i.vspeed, -4.0f);
  // Setting the current speed again does not recompute the components.
  i.hspeed = 7;
  // The speed is already 4, so the planted 7 survives; a recomputation at direction 90 would have
  // put 0 back.
  i.SetSpeed(4);
  EXPECT_EQ(i.hspeed, 7.0f);
}

TEST_F(Instances, AlarmsAndObjectlessInstances) {
  CInstance i(3, 4, 100000, -1, true);
  // Index -1 is stored as 0, so a null objectType, not the index, marks an instance without an
  // object.
  EXPECT_EQ(i.objectIndex, 0);
  EXPECT_EQ(i.objectType, nullptr);
  EXPECT_EQ(i.GetAlarm(12), -1);
  i.SetAlarm(12, 5);
  i.SetAlarm(-1, 5);
  // Valid alarms are 0..11. The writes to 12 and -1 must be dropped without reaching a
  // neighbouring slot.
  for (int a = 0; a < 12; ++a) EXPECT_EQ(i.GetAlarm(a), -1);
  i.SetAlarm(11, 5);
  EXPECT_EQ(i.GetAlarm(11), 5);
  EXPECT_EQ(i.xstart, 3.0f);
  EXPECT_EQ(i.yprevious, 4.0f);
  EXPECT_EQ(i.objectKind, OBJECT_KIND_INSTANCE);
  ASSERT_NE(i.prototype, nullptr);
  EXPECT_STREQ(i.prototype->className, "[[Instance]]");
}

TEST_F(Instances, DepthListOrdersEqualDepthsByInsertion) {
  std::vector<CInstance*> made;
  InstanceList list;
  for (float d : {10.0f, 30.0f, 20.0f, 20.0f}) {
    auto* i = new CInstance(0, 0, 100 + static_cast<int32_t>(made.size()), -1, false);
    // The depth has to be set before the insertion, which places the instance by it.
    i->depth = d;
    list.InsertByDepth(i);
    made.push_back(i);
  }
  std::vector<int32_t> ids;
  for (CInstance* i = list.first; i; i = i->nextInRoom) ids.push_back(i->id);
  // Ids 100..103 have depths 10, 30, 20 and 20. Ascending depth puts 101 last, and 102 stays ahead
  // of 103 because it was inserted first.
  EXPECT_EQ(ids, (std::vector<int32_t>{100, 102, 103, 101}));
  EXPECT_EQ(list.count, 4);
  EXPECT_TRUE(list.Unlink(made[2]));
  // This one is the tail, so last must step back to 103. Unlinking it again fails and must not
  // lower the count.
  EXPECT_TRUE(list.Unlink(made[1]));
  EXPECT_FALSE(list.Unlink(made[1]));
  EXPECT_EQ(list.last, made[3]);
  EXPECT_EQ(list.count, 2);
  // The list only links instances; the test owns them and frees them here, linked or not.
  for (CInstance* i : made) delete i;
}

TEST_F(Instances, IdMapFindsRemovesAndCounts) {
  CInstance a(0, 0, 100001, -1, false), b(0, 0, 100001 + 512, -1, false);
  InstanceIdMap::Insert(a.id, &a);
  InstanceIdMap::Insert(b.id, &b);  // same bucket
  EXPECT_EQ(InstanceIdMap::Find(100001), &a);
  EXPECT_EQ(InstanceIdMap::Find(100001 + 512), &b);
  EXPECT_EQ(InstanceIdMap::Find(-5), nullptr);
  // Removing one entry must leave the other in the same bucket reachable.
  a.RemoveFromIdMap();
  EXPECT_EQ(InstanceIdMap::Find(100001), nullptr);
  EXPECT_EQ(InstanceIdMap::Find(100001 + 512), &b);
  b.RemoveFromIdMap();
  EXPECT_EQ(InstanceIdMap::Count(), 0);
}

}  // namespace

#include "runner/sprite_table_fixture.h"
#include "world/events.h"
#include "world/room.h"

namespace {

// Global because the handler is a plain function with no test object to reach; the test resets it
// before each count.
int g_animationEnds = 0;
RValue* onAnimationEnd(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  ++g_animationEnds;
  return r;
}
FunctionRef g_animIds[1];
// The entry's name carries the object name o and the number 7, matching the object and event built
// in the test below.
CompiledEntry g_animTable[] = {{"ars_Object_o_Other_7", onAnimationEnd, &g_animIds[0]}};
VariableRef* g_animVars[] = {nullptr};
FunctionRef* g_animFns[] = {nullptr};
// Only the entry count is 1. The variable and function arrays hold a single null because an array
// cannot be empty.
CompiledTables g_animTables{0, 0, 1, g_animVars, g_animFns, g_animTable};

TEST_F(Instances, ImageIndexWrapsOverTheFramesWithOneAnimationEnd) {
  CompiledCode_SetTables(&g_animTables);
  wadbuild::WadBuilder b;
  wadbuild::writeGen8(b, DefaultHeader());
  std::vector<wadbuild::ObjectDesc> o(1);
  o[0].name = "o";
  o[0].sprite = 0;
  o[0].events = {{7, 7, 0}};
  wadbuild::writeObjt(b, 17, o);
  ASSERT_TRUE(load(b.build()));
  sprite_fixture::ScopedSpriteTable sprites;
  sprite_fixture::Sprite(0, 1, 1, 4);
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  CInstance* i = room->AddInstance(0, 0, 0, 0);
  g_animationEnds = 0;
  std::vector<float> seen;
  for (int k = 0; k < 4; ++k) {
    i->UpdateAnimation();
    seen.push_back(i->imageIndex);
  }
  // With four frames and speed 1, the fourth step reaches 4, which wraps to 0 and fires the single
  // animation end.
  EXPECT_EQ(seen, (std::vector<float>{1, 2, 3, 0}));
  EXPECT_EQ(g_animationEnds, 1);
  i->imageSpeed = -1;
  i->UpdateAnimation();
  EXPECT_EQ(i->imageIndex, -1.0f);  // below 0 is left alone here
  EXPECT_EQ(g_animationEnds, 1);
  // A new sprite with fewer frames than the whole index resets it.
  i->imageIndex = 3;
  sprite_fixture::Sprite(1, 1, 1, 2);
  // Index 3 does not exist among the two frames of sprite 1, so the switch goes back to frame 0.
  i->SetSpriteIndex(1);
  EXPECT_EQ(i->imageIndex, 0.0f);
  // Without a sprite the image count is 0: every step ends the animation and the index keeps growing.
  i->SetSpriteIndex(-1);
  i->imageIndex = 0;
  i->imageSpeed = 1;
  g_animationEnds = 0;
  i->UpdateAnimation();
  i->UpdateAnimation();
  EXPECT_EQ(g_animationEnds, 2);
  EXPECT_EQ(i->imageIndex, 2.0f);
  // The current room is cleared before the delete so that it does not keep pointing at freed
  // memory.
  SetCurrentRoom(nullptr);
  delete room;
}

}  // namespace
