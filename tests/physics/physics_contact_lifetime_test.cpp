// What a collision event may free while its contact record is being served: the fixture the
// record names (removed, or its body rebuilt as instance_change does), and with it the library's
// block, which the next fixture made can take. The getters then answer for what is left, never
// for a freed fixture or the fixture that took its place.
#include <functional>

#include "core/code_call_word.h"
#include "world/game_state.h"
#include "physics_fixture.h"

namespace {

std::function<void(CInstance* self, CInstance* other)> g_onCollision;

RValue* collisionHandler(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t, RValue**) {
  if (g_onCollision) g_onCollision(static_cast<CInstance*>(self), static_cast<CInstance*>(other));
  return result;
}

class ContactLifetime : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    // A whole run before this case can leave its game end pending, which holds every event back.
    savedRoomChange = Run_RoomChange;
    Run_RoomChange = kRoomChangeNone;
    CObjectType* t = Object(0, "obj_box", {0});
    CObjectEvent* ev = t->events.Find(EV_COLLISION, 0);
    ev->function = collisionHandler;
    ev->callKey = Code_CallKey();
    world->SetGravity(0, 0);
    a = Instance(0, 0, 0);
    b = Instance(15, 0, 0);  // 16 wide each: they overlap by one unit
    far = Instance(1000, 1000, 0);
  }
  void TearDown() override {
    g_onCollision = nullptr;
    Run_RoomChange = savedRoomChange;
    PhysicsTest::TearDown();
  }
  // Points each instance reads in the events, in the order they ran.
  struct Reading {
    CInstance* self;
    CInstance* reader;
    double points;
  };
  CInstance *a = nullptr, *b = nullptr, *far = nullptr;
  int32_t savedRoomChange = kRoomChangeNone;
};

TEST_F(ContactLifetime, GettersAfterTheEventFreedTheRecordsFixture) {
  struct Case {
    const char* name;
    std::function<void(CInstance*)> free;
  };
  const Case cases[] = {
      {"physics_remove_fixture",
       [this](CInstance* self) { EXPECT_EQ(Call("physics_remove_fixture", {double(self->id), 0}, self), 1); }},
      {"body rebuilt", [this](CInstance* self) { Physics_RebindInstance(self, room); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (CInstance* i : {a, b, far}) Physics_DestroyInstanceBody(i);
    a->x = 0, a->y = 0, b->x = 15, b->y = 0;
    Box(a, 8, 8, 1);
    Box(b, 8, 8, 1);
    std::vector<Reading> seen;
    CInstance* first = nullptr;
    g_onCollision = [&](CInstance* self, CInstance*) {
      if (!first) {
        first = self;
        k.free(self);
        // A new fixture elsewhere, which the freed fixture's block may now hold.
        Box(far, 8, 8, 1);
      }
      for (CInstance* reader : {self, far})
        seen.push_back({self, reader, Var(reader, "phy_collision_points")});
      double x = 0;
      GetVar(self, "phy_collision_x", &x, 0);
      GetVar(self, "phy_col_normal_y", &x, 0);
    };
    world->Step(60, false);
    ASSERT_EQ(seen.size(), 4u);
    CInstance* second = first == a ? b : a;
    // The freed side and the bystander read nothing; the side whose fixture is left still reads
    // the contact's points.
    EXPECT_EQ(seen[0].points, 0);
    EXPECT_EQ(seen[1].points, 0);
    EXPECT_EQ(seen[2].self, second);
    EXPECT_GT(seen[2].points, 0);
    EXPECT_EQ(seen[3].points, 0);
    g_onCollision = nullptr;
  }
}

}  // namespace
