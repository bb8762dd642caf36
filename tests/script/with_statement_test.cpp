#include "script/with_statement.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/value_ops.h"
#include "fake_world.h"
#include "test_support.h"

namespace {

struct WithTest : ::testing::Test {
  FakeWorld world;
  FakeInstance* me = world.Add(100001, 0);
  FakeInstance* you = world.Add(100002, 1);
  VXObjectBase* self = me;
  VXObjectBase* other = you;

  // Runs a with-statement and returns the (self, other) pairs of its passes.
  std::vector<std::pair<VXObjectBase*, VXObjectBase*>> Visit(RValue target, int32_t* begin = nullptr) {
    std::vector<std::pair<VXObjectBase*, VXObjectBase*>> passes;
    WithIterator it;
    int32_t n = With_Begin(&it, &self, &other, &target);
    if (begin) *begin = n;
    if (n > 0) do {
        passes.emplace_back(self, other);
      } while (With_Next(&it, &self));
    With_End(&it, &self, &other);
    EXPECT_EQ(self, me);
    EXPECT_EQ(other, you);
    return passes;
  }
};

}  // namespace

TEST_F(WithTest, AllVisitsTheActiveListBackwardsSkippingDeactivated) {
  FakeInstance* c = world.Add(100003, 2);
  world.Add(100004, 2)->instFlags = INSTANCE_DEACTIVATED;
  auto passes = Visit(RValue_Real(-3));
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[0].first, c);
  EXPECT_EQ(passes[1].first, you);
  EXPECT_EQ(passes[2].first, me);
  for (auto& p : passes) EXPECT_EQ(p.second, me);
}

TEST_F(WithTest, SpecialTargets) {
  int32_t n = 0;
  EXPECT_TRUE(Visit(RValue_Real(-4), &n).empty());
  EXPECT_EQ(n, -1);
  EXPECT_TRUE(Visit(RValue_Real(-5), &n).empty());
  EXPECT_EQ(n, -1);
  EXPECT_TRUE(Visit(RValue_Real(-9), &n).empty());
  EXPECT_EQ(n, 0);
  auto o = Visit(RValue_Real(-2));
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].first, you);
  EXPECT_EQ(o[0].second, me);
  auto s = Visit(RValue_Int32(-1));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].first, me);
  EXPECT_EQ(s[0].second, me);
}

TEST_F(WithTest, InstanceIdsAndObjectValues) {
  FakeInstance* dead = world.Add(100010, 3);
  dead->instFlags = INSTANCE_DESTROYED;
  FakeInstance* asleep = world.Add(100011, 3);
  asleep->instFlags = INSTANCE_DEACTIVATED;
  EXPECT_TRUE(Visit(RValue_Real(100010)).empty());
  EXPECT_TRUE(Visit(RValue_Real(100011)).empty());
  EXPECT_TRUE(Visit(RValue_Real(123456)).empty());
  auto byId = Visit(RValue_Real(100002));
  ASSERT_EQ(byId.size(), 1u);
  EXPECT_EQ(byId[0].first, you);
  EXPECT_EQ(byId[0].second, me);
  VXObjectBase st(0, VALUE_UNSET);
  auto byValue = Visit(RValue_Object(&st));
  ASSERT_EQ(byValue.size(), 1u);
  EXPECT_EQ(byValue[0].first, &st);
}

TEST_F(WithTest, ObjectIndexGathersPendingListsOnce) {
  FakeInstance* a = world.Add(100020, 5);
  FakeInstance* b = world.Add(100021, 5);
  FakeInstance* pending = world.Loose(100022, 5);
  FakeInstance* otherObject = world.Loose(100023, 6);
  world.pendingObject = {pending, a, otherObject};
  world.pendingActivation = {b};
  // Collected order a, b, pending, then a and b move to the tail: pending, a, b.
  auto passes = Visit(RValue_Real(5));
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[0].first, b);
  EXPECT_EQ(passes[1].first, a);
  EXPECT_EQ(passes[2].first, pending);
  // The collect list is empty again: a second statement sees the same instances.
  EXPECT_EQ(Visit(RValue_Real(5)).size(), 3u);
  EXPECT_TRUE(Visit(RValue_Real(77)).empty());
}

TEST_F(WithTest, SnapshotIgnoresChangesDuringThePasses) {
  world.Add(100030, 2);
  RValue t = RValue_Real(-3);
  WithIterator it;
  int visits = 0;
  if (With_Begin(&it, &self, &other, &t) > 0) do {
      ++visits;
      if (visits == 1) world.Add(100031, 2);
    } while (With_Next(&it, &self));
  With_End(&it, &self, &other);
  EXPECT_EQ(visits, 3);
}

TEST_F(WithTest, InvalidTargetKindAndNoRoom) {
  RValue u = RValue_Undefined();
  WithIterator it;
  EXPECT_EQ(ScriptErrorOf([&] { With_Begin(&it, &self, &other, &u); }), "invalid with reference");
  world.room = false;
  EXPECT_TRUE(Visit(RValue_Real(-3)).empty());
}

TEST_F(WithTest, ScopeRestoresSelfAndOtherWhenTheBodyThrows) {
  world.Add(100040, 2);
  RValue t = RValue_Real(-3);
  try {
    WithScope with(&self, &other);
    if (With_Begin(&with.it, &self, &other, &t) > 0) do {
        if (self != me) throw 1;
      } while (With_Next(&with.it, &self));
  } catch (int) {
  }
  EXPECT_EQ(self, me);
  EXPECT_EQ(other, you);
}
