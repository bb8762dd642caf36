/*
 * Saves instances to a buffer, reads them back and copies them directly, checking that fields,
 * members and path data survive. Targets are plain local instances with other ids and positions,
 * so matching values must come from the record or the source. The last test covers the id map's
 * handling of two instances with one id.
 */
#include "world/instance_save.h"

#include "collision_fixture.h"
#include "core/value_ops.h"
#include "data/buffer.h"
#include "world/path_follow.h"

namespace {

class InstanceRecords : public CollisionRoomTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    std::vector<wadbuild::ObjectDesc> o(1);
    o[0].name = "o";
    o[0].sprite = 0;
    // Visible and not solid is the reverse of what the round trip saves, so falling back on these
    // defaults would show.
    o[0].visible = true;
    o[0].solid = false;
    Build(o);
    Sprite(0, 8, 8);
  }
};

TEST_F(InstanceRecords, RecordSizesWithAndWithoutPathRecord) {
  CInstance* a = Add(0, 5, 6);
  BufferObject buf;
  Instance_WriteToBuffer(a, &buf);
  EXPECT_EQ(buf.used, 184);
  // Setting one path offset is enough to give the instance a path record, which adds 52 bytes: 184
  // + 52 = 236.
  Instance_SetPathXOffset(a, 3);
  BufferObject buf2;
  Instance_WriteToBuffer(a, &buf2);
  EXPECT_EQ(buf2.used, 236);
}

TEST_F(InstanceRecords, RoundTripKeepsFieldsMembersAndTheSavedVisibleAndSolidState) {
  CInstance* a = Add(0, 5.5f, 6.25f);
  a->flags &= ~INST_VISIBLE;  // hidden at run time
  a->flags |= INST_SOLID | INST_PERSISTENT | INST_ON_LAYER;
  a->SetAlarm(3, 7);
  a->SetHSpeed(2);
  Instance_SetPathSpeed(a, 4);
  Instance_SetPathXOffset(a, 12);
  RValue v = RValue_Real(42);
  RValue_Assign(a->GetOrAddMemberById(100001), &v);
  BufferObject buf;
  Instance_WriteToBuffer(a, &buf);
  // Writing leaves the position behind the record, so it must be rewound before reading.
  buf.position = 0;

  CInstance b(0, 0, 0, -1, false);
  Instance_ReadFromBuffer(&b, &buf, false);
  // The reader must consume exactly what was written; a field missing on one side would leave the
  // two apart.
  EXPECT_EQ(buf.position, buf.used);
  EXPECT_EQ(b.id, a->id);
  EXPECT_EQ(b.x, 5.5f);
  EXPECT_EQ(b.y, 6.25f);
  EXPECT_EQ(b.hspeed, 2.0f);
  EXPECT_EQ(b.GetAlarm(3), 7);
  EXPECT_FALSE(b.flags & INST_VISIBLE);  // as saved, not the object's default
  EXPECT_TRUE(b.flags & INST_SOLID);     // likewise
  EXPECT_TRUE(b.flags & INST_PERSISTENT);
  EXPECT_FALSE(b.flags & INST_ON_LAYER);  // not on a layer until the room places it
  EXPECT_FALSE(b.flags & INST_IN_COLLISION_TREE);
  ASSERT_NE(b.pathTimeline, nullptr);
  EXPECT_EQ(b.pathTimeline->pathSpeed, 4.0f);
  EXPECT_EQ(b.pathTimeline->pathXOffset, 12.0f);
  RValue* m = b.FindMemberById(100001);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->real, 42.0);
}

TEST_F(InstanceRecords, CopyKeepsTheSourceIdMembersAndPathOffsets) {
  CInstance* a = Add(0, 5, 6);
  Instance_SetPathXOffset(a, 30);
  Instance_SetPathYOffset(a, -4);
  Instance_SetPathPosition(a, 0.25f);
  RValue v = RValue_Real(9);
  RValue_Assign(a->GetOrAddMemberById(100002), &v);
  CInstance b(0, 0, 1, 0, false);
  Instance_CopyFrom(&b, a, false);
  // Unlike CopyInstance, this copy takes over the source's id, so a and b now share one.
  EXPECT_EQ(b.id, a->id);
  ASSERT_NE(b.pathTimeline, nullptr);
  EXPECT_EQ(b.pathTimeline->pathXOffset, 30.0f);
  EXPECT_EQ(b.pathTimeline->pathYOffset, -4.0f);
  EXPECT_EQ(b.pathTimeline->pathPosition, 0.25f);
  ASSERT_NE(b.FindMemberById(100002), nullptr);
  EXPECT_EQ(b.FindMemberById(100002)->real, 9.0);
  // Must happen while b is alive, before its destructor runs at the end of the scope.
  b.objectType = nullptr;  // never entered the object's lists
}

TEST_F(InstanceRecords, IdMapRefusesASecondInstanceWithTheSameId) {
  CInstance a(0, 0, 300001, -1, false), b(0, 0, 300001, -1, false);
  EXPECT_TRUE(InstanceIdMap::Insert(a.id, &a));
  EXPECT_FALSE(InstanceIdMap::Insert(b.id, &b));
  EXPECT_EQ(InstanceIdMap::Find(300001), &a);
  // A matching id is not enough for removal: the entry belongs to a.
  b.RemoveFromIdMap();  // removing the refused one leaves the first in place
  EXPECT_EQ(InstanceIdMap::Find(300001), &a);
  a.RemoveFromIdMap();
  EXPECT_EQ(InstanceIdMap::Find(300001), nullptr);
}

}  // namespace
