#include "world/object_type.h"

#include <pthread.h>

#include <functional>

#include "runner/frame_step.h"
#include "runner/runner_fixture.h"
#include "script/code_entry.h"
#include "world/instance.h"

namespace {

using namespace wadbuild;

class ObjectTypes : public RunnerTest {
 protected:
  // Objects by (name, parent, events); codes are distinct per (object, event) so owners show.
  void loadObjects(const std::vector<ObjectDesc>& objects) {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    writeObjt(b, 17, objects);
    ASSERT_TRUE(load(b.build()));
  }
  static int32_t owner(int32_t object, int32_t kind, int32_t sub) {
    CObjectEvent* e = ObjectTable_Get(object)->FindEvent(kind, sub);
    return e ? e->owner : -99;
  }
};

TEST_F(ObjectTypes, EventMapGrowsReplacesAndFinds) {
  CObjectEventMap map;
  std::vector<CObjectEvent> events(300);
  for (int i = 0; i < 300; ++i) map.Insert(CObjectEventMap::Key(i % 15, i), &events[i]);
  EXPECT_EQ(map.Count(), 300);
  EXPECT_GE(map.Capacity(), 512);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(map.Find(CObjectEventMap::Key(i % 15, i)), &events[i]);
  EXPECT_EQ(map.Find(CObjectEventMap::Key(3, 1000)), nullptr);
  CObjectEvent other;
  map.Insert(CObjectEventMap::Key(0, 0), &other);
  EXPECT_EQ(map.Count(), 300);
  EXPECT_EQ(map.Find(CObjectEventMap::Key(0, 0)), &other);
  // Dropping inherited handlers drops them from every lookup, sub-kind 0 included.
  CObjectEvent own, inherited;
  own.owner = 1;
  inherited.owner = 2;
  CObjectEventMap mixed;
  mixed.Insert(CObjectEventMap::Key(3, 0), &inherited);
  mixed.Insert(CObjectEventMap::Key(8, 0), &own);
  mixed.Insert(CObjectEventMap::Key(3, 5), &inherited);
  mixed.RemoveForeign(1);
  EXPECT_EQ(mixed.Find(CObjectEventMap::Key(3, 0)), nullptr);
  EXPECT_EQ(mixed.Find(CObjectEventMap::Key(8, 0)), &own);
  EXPECT_EQ(mixed.Find(CObjectEventMap::Key(3, 5)), nullptr);
  // The hash keeps bit 31 clear and is never 0.
  for (uint64_t k : {0ull, 1ull, ~0ull, 0x300000000ull}) {
    EXPECT_NE(CObjectEventMap::Hash(k), 0u);
    EXPECT_EQ(CObjectEventMap::Hash(k) & 0x80000000u, 0u);
  }
}

TEST_F(ObjectTypes, NearerAncestorsWinAndOwnHandlersStay) {
  // 0 grand (Step, Create), 1 child of 0 (own Step), 2 grandchild of 1 (nothing).
  std::vector<ObjectDesc> o(3);
  o[0] = {"grand", -1, true, false, false, 0, -1, -1, false, {}, {{3, 0, 0}, {0, 0, 1}}};
  o[1] = {"child", -1, true, false, false, 0, 0, -1, false, {}, {{3, 0, 2}}};
  o[2] = {"grandchild", -1, true, false, false, 0, 1, -1, false, {}, {}};
  loadObjects(o);
  EXPECT_EQ(owner(1, 3, 0), 1);
  EXPECT_EQ(owner(2, 3, 0), 1);  // the child's, not the grandparent's
  EXPECT_EQ(owner(2, 0, 0), 0);
  EXPECT_TRUE(ObjectTable_Get(2)->IsDescendantOf(0));
  EXPECT_FALSE(ObjectTable_Get(0)->IsDescendantOf(0));
  EXPECT_EQ(ObjectTable_Get(1)->FindOwnEvent(0, 0), nullptr);
}

TEST_F(ObjectTypes, CollisionEventsExtendOverTheOtherObjectsDescendants) {
  // a (0) collides with b (1); b has child c (2) with grandchild d (3); e (4) is a's child.
  std::vector<ObjectDesc> o(5);
  o[0] = {"a", -1, true, false, false, 0, -1, -1, false, {}, {{4, 1, 0}}};
  o[1] = {"b", -1, true, false, false, 0, -1, -1, false, {}, {}};
  o[2] = {"c", -1, true, false, false, 0, 1, -1, false, {}, {}};
  o[3] = {"d", -1, true, false, false, 0, 2, -1, false, {}, {}};
  o[4] = {"e", -1, true, false, false, 0, 0, -1, false, {}, {{4, 2, 1}}};
  loadObjects(o);
  EXPECT_EQ(owner(0, 4, 1), 0);
  EXPECT_EQ(owner(0, 4, 2), 0);
  EXPECT_EQ(owner(0, 4, 3), 0);
  EXPECT_EQ(owner(4, 4, 1), 0);  // inherited from a
  EXPECT_EQ(owner(4, 4, 2), 4);  // its own for c wins
  EXPECT_NE(owner(4, 4, 3), -99);
}

TEST_F(ObjectTypes, HolesParentsOutsideTheTableAndTheInternalObject) {
  std::vector<ObjectDesc> o(3);
  o[0] = {"first", -1, true, true, true, 7, 100000, -1, false, {}, {}};
  o[2] = {"third", -1, false, false, false, 0, 1, -1, false, {}, {}};  // parent is a hole
  loadObjects(o);
  EXPECT_FALSE(ObjectTable_Has(1));
  EXPECT_STREQ(ObjectTable_Name(1), "<undefined>");
  EXPECT_EQ(ObjectTable_Get(0)->parent, nullptr);
  EXPECT_EQ(ObjectTable_Get(2)->parent, nullptr);
  EXPECT_EQ(ObjectTable_Get(0)->flags & ~OBJ_COLLISIONS_EXPANDED,
            OBJ_SOLID | OBJ_VISIBLE | OBJ_PERSISTENT | OBJ_ALWAYS);
  EXPECT_EQ(ObjectTable_Get(0)->depth, 7);
  EXPECT_EQ(InternalObjectIndex, 3);
  EXPECT_STREQ(ObjectTable_Name(3), "__VXInternalObject__3");
  EXPECT_EQ(ObjectTable_Find("third"), 2);
  EXPECT_EQ(ObjectTable_Find("nope"), -1);
}

// Runs f on a thread with a small native stack, as a game started from a thread of its own might.
void onSmallStack(size_t bytes, std::function<void()> f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST_F(ObjectTypes, ALongChainWithParentsLaterInTheFileLinksInAFixedStack) {
  // Object i's parent is i + 1: every parent comes after its child. The root defines Step and a
  // collision with a wall whose child is a second wall; object 7 has its own Step.
  constexpr int32_t n = 15000, wall = n, wallChild = n + 1;
  std::vector<ObjectDesc> o(n + 2);
  for (int32_t i = 0; i < n; ++i) {
    o[i].name = "o" + std::to_string(i);
    o[i].parent = i + 1 < n ? i + 1 : -1;
  }
  o[n - 1].events = {{3, 0, 0}, {4, wall, 1}};
  o[7].events = {{3, 0, 2}};
  o[wall].name = "wall";
  o[wallChild].name = "wall2";
  o[wallChild].parent = wall;
  onSmallStack(1 << 20, [&] { loadObjects(o); });
  ASSERT_TRUE(ObjectTable_Has(0));
  EXPECT_EQ(owner(0, 3, 0), 7);
  EXPECT_EQ(owner(8, 3, 0), n - 1);
  EXPECT_EQ(owner(0, 4, wall), n - 1);
  EXPECT_EQ(owner(0, 4, wallChild), n - 1);  // expanded over the wall's child, then inherited
  EXPECT_EQ(owner(wall, 3, 0), -99);
  EXPECT_TRUE(ObjectTable_Get(0)->IsDescendantOf(n - 1));
}

TEST_F(ObjectTypes, ParentCyclesAreRejected) {
  std::vector<ObjectDesc> o(3);
  o[0] = {"a", -1, true, false, false, 0, 2, -1, false, {}, {}};
  o[1] = {"b", -1, true, false, false, 0, 0, -1, false, {}, {}};
  o[2] = {"c", -1, true, false, false, 0, 1, -1, false, {}, {}};
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  writeObjt(b, 17, o);
  EXPECT_THROW(load(b.build()), WadError);
}

TEST_F(ObjectTypes, TargetIteratorWalksDescendantsAndPendingChanges) {
  std::vector<ObjectDesc> o(2);
  o[0] = {"base", -1, true, false, false, 0, -1, -1, false, {}, {}};
  o[1] = {"kid", -1, true, false, false, 0, 0, -1, false, {}, {}};
  loadObjects(o);
  CInstance a(0, 0, 100001, 0, true), b(0, 0, 100002, 1, true);
  auto collect = [](int32_t target) {
    std::vector<int32_t> ids;
    CTargetIterator it;
    it.Init(target, nullptr, nullptr);
    for (VXObjectBase* v; (v = it.Current()); it.Next()) ids.push_back(static_cast<CInstance*>(v)->id);
    return ids;
  };
  EXPECT_EQ(collect(0), (std::vector<int32_t>{100001, 100002}));
  EXPECT_EQ(collect(1), (std::vector<int32_t>{100002}));
  EXPECT_TRUE(collect(5).empty());
  // An object with no instance left but a pending change to it still yields that instance.
  b.ChangeObject(0);
  a.SetObjectIndex(1, true);
  EXPECT_EQ(collect(1), (std::vector<int32_t>{100002, 100001}));
  // Once applied, the changed instance has left the old object's lists.
  UpdateActiveLists();
  EXPECT_EQ(collect(1), (std::vector<int32_t>{100001}));
  EXPECT_EQ(collect(0), (std::vector<int32_t>{100001, 100002}));
}

}  // namespace
