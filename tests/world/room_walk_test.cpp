// The walk over a room's active instances must visit what following the links would, whatever a
// visit does to the list: each case changes the list while one instance is visited, and the walk
// is compared with the plain loop over the links on an identical room.
#include <functional>
#include <string>
#include <vector>

#include "runner/runner_fixture.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_walk.h"

namespace {

// Instances are told apart by x: 0..5 for the room's own (at depths 0..5), 100 and up for added ones.
using Change = std::function<void(CGameRoom*, CInstance*)>;

CInstance* labelled(CGameRoom* room, float x) {
  for (CInstance* i = room->activeInstances.first; i; i = i->nextInRoom)
    if (i->x == x) return i;
  return nullptr;
}

void addAt(CGameRoom* room, float x, int depth) {
  room->AddInstance(x, 0, depth, -1);
}

// Instances a case unlinked; they go back into the list before the room frees its instances.
std::vector<CInstance*> g_parked;
void park(CGameRoom* room, CInstance* inst) {
  room->activeInstances.Unlink(inst);
  g_parked.push_back(inst);
}

// The visit says whether it made the change, as a visit that ran code would.
using Visit = std::function<bool(CInstance*)>;

template <class Walk>
std::vector<float> visits(CGameRoom* room, float changeAt, const Change& change, Walk&& walk) {
  std::vector<float> seen;
  walk(room, [&](CInstance* inst) {
    seen.push_back(inst->x);
    if (inst->x != changeAt) return false;
    change(room, inst);
    return true;
  });
  return seen;
}

struct Case {
  const char* name;
  float changeAt;  // the label whose visit changes the list
  Change change;
};

class RoomWalk : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    wadbuild::WadBuilder b;
    wadbuild::writeGen8(b, DefaultHeader());
    ASSERT_TRUE(load(b.build()));
  }
  CGameRoom* makeRoom() {
    auto* room = new CGameRoom;
    SetCurrentRoom(room);
    for (int k = 0; k < 6; ++k) addAt(room, static_cast<float>(k), k);
    return room;
  }
  void drop(CGameRoom* room) {
    for (CInstance* i : g_parked) room->activeInstances.InsertByDepth(i);
    g_parked.clear();
    SetCurrentRoom(nullptr);
    delete room;
  }
};

void linksWalk(CGameRoom* room, const Visit& visit) {
  for (CInstance* inst = room->activeInstances.first; inst;) {
    CInstance* next = inst->nextInRoom;
    visit(inst);
    inst = next;
  }
}

void arrayWalk(CGameRoom* room, const Visit& visit) {
  Room_ForEachActive(room, [&](CInstance* inst) { visit(inst); });
}

// Visits that say when they ran no code: the walk only looks at the list after the others.
void tellingWalk(CGameRoom* room, const Visit& visit) {
  Room_ForEachActive(room, [&](CInstance* inst) -> bool { return visit(inst); });
}

TEST_F(RoomWalk, VisitsWhatTheLinksWouldWhenAVisitChangesTheList) {
  const std::vector<Case> cases = {
      {"no change", 2, [](CGameRoom*, CInstance*) {}},
      {"adds one right behind the visited", 2, [](CGameRoom* r, CInstance*) { addAt(r, 100, 2); }},
      {"adds one further on", 2, [](CGameRoom* r, CInstance*) { addAt(r, 100, 4); }},
      {"adds one at the end", 2, [](CGameRoom* r, CInstance*) { addAt(r, 100, 9); }},
      {"adds one at the front", 2, [](CGameRoom* r, CInstance*) { addAt(r, 100, -1); }},
      {"adds one while the last is visited", 5, [](CGameRoom* r, CInstance*) { addAt(r, 100, 9); }},
      {"unlinks the next", 2, [](CGameRoom* r, CInstance*) { park(r, labelled(r, 3)); }},
      {"unlinks one further on", 2, [](CGameRoom* r, CInstance*) { park(r, labelled(r, 4)); }},
      {"frees the visited", 2, [](CGameRoom* r, CInstance* i) { r->RemoveInstance(i, true); }},
      {"moves the next to the end", 2,
       [](CGameRoom* r, CInstance*) {
         CInstance* n = labelled(r, 3);
         r->activeInstances.Unlink(n);
         n->depth = 9;
         r->activeInstances.InsertByDepth(n);
       }},
      {"moves an earlier one behind the next", 2,
       [](CGameRoom* r, CInstance*) {
         CInstance* n = labelled(r, 0);
         r->activeInstances.Unlink(n);
         n->depth = 3;
         r->activeInstances.InsertByDepth(n);
       }},
      {"walks the room itself", 2,
       [](CGameRoom* r, CInstance*) {
         int inner = 0;
         Room_ForEachActive(r, [&](CInstance*) { ++inner; });
         EXPECT_EQ(inner, 6);
       }},
      {"walks the room itself, then adds one further on", 2,
       [](CGameRoom* r, CInstance*) {
         Room_ForEachActive(r, [](CInstance*) {});
         addAt(r, 100, 4);
       }},
      {"adds, then walks the room itself (copying the order again)", 2,
       [](CGameRoom* r, CInstance*) {
         addAt(r, 100, 4);
         addAt(r, 101, -1);
         int inner = 0;
         Room_ForEachActive(r, [&](CInstance*) { ++inner; });
         EXPECT_EQ(inner, 8);
         addAt(r, 102, 9);
       }},
  };
  for (const Case& c : cases) {
    CGameRoom* a = makeRoom();
    const std::vector<float> expected = visits(a, c.changeAt, c.change, linksWalk);
    const std::vector<float> expectedAfter = visits(a, -1, c.change, linksWalk);
    drop(a);
    // The walk starts from a current copy of the order, or from none (the list changed after the
    // last walk, here by taking the last instance out and putting it back in its place).
    for (bool telling : {false, true}) {
      const auto walk = telling ? tellingWalk : arrayWalk;
      for (bool current : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (current ? ", copy current" : ", no copy") +
                     (telling ? ", visits tell" : ""));
        CGameRoom* b = makeRoom();
        visits(b, -1, c.change, walk);
        if (!current) {
          CInstance* last = b->activeInstances.last;
          b->activeInstances.Unlink(last);
          b->activeInstances.InsertByDepth(last);
        }
        EXPECT_EQ(visits(b, c.changeAt, c.change, walk), expected);
        // The next walk sees the list as the change left it.
        EXPECT_EQ(visits(b, -1, c.change, walk), expectedAfter);
        drop(b);
      }
    }
  }
}

// A change made between walks, with no walk to notice it, is in the next walk's copy.
TEST_F(RoomWalk, ChangesBetweenWalksReachTheNextWalk) {
  CGameRoom* room = makeRoom();
  const Change none = [](CGameRoom*, CInstance*) {};
  visits(room, -1, none, arrayWalk);
  park(room, labelled(room, 0));
  addAt(room, 100, 3);
  EXPECT_EQ(visits(room, -1, none, arrayWalk), (std::vector<float>{1, 2, 3, 100, 4, 5}));
  while (CInstance* i = room->activeInstances.first) room->RemoveInstance(i, true);
  EXPECT_TRUE(visits(room, -1, none, arrayWalk).empty());
  drop(room);
}

}  // namespace
