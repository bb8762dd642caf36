/*
 * Drives instance creation, destruction, object change, copying and activation, partly through the
 * script built-ins and partly through the C++ functions. Each test makes a few instances, then
 * compares the shared event log from Seen(), the flag bits and the room's lists with what the call
 * must leave. The log keeps growing, so most tests that read it clear it right before the call
 * under test. Flags change at once, while UpdateActiveLists settles list membership, so its place
 * between calls is part of what is tested.
 */
#include "world/instance_commands.h"

#include "collision_fixture.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "runner/frame_step.h"

namespace {

using collision_fixture::Seen;

class Commands : public CollisionRoomTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    std::vector<wadbuild::ObjectDesc> o(2);
    o[0].name = "a";
    o[0].sprite = 0;
    // Object 0 handles destroy and clean up but object 1 does not, so after a change from 0 to 1
    // those two log entries can only come from the old object.
    o[0].events = {{EV_CREATE, 0, 0}, {EV_DESTROY, 0, 0}, {EV_CLEANUP, 0, 0}, {EV_PRECREATE, 0, 0}};
    o[1].name = "b";
    o[1].sprite = 0;
    o[1].events = {{EV_CREATE, 0, 0}, {EV_PRECREATE, 0, 0}};
    Build(o);
    // Both objects use this 10 x 10 sprite, so an unscaled instance at x = 0 covers the columns
    // 0..9.
    Sprite(0, 10, 10);
  }
  // Calls a built-in with the same object as self and other. The result starts as undefined, so a
  // value read from it was really set by the built-in.
  RValue Call(void (*f)(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*), VXObjectBase* self,
              std::vector<RValue> args) {
    RValue r = RValue_Undefined();
    f(r, self, self, static_cast<int>(args.size()), args.data());
    return r;
  }
  // Builds the text of one log entry, with the subtype fixed at 0: kind 3 on instance 100001 reads
  // "3/0@100001".
  static std::string Ev(int kind, const CInstance* i) {
    return std::to_string(kind) + "/0@" + std::to_string(i->id);
  }
};

TEST_F(Commands, CreationRunsPreCreateThenCreateAndReportsFailure) {
  CInstance* i = CreateInstanceAtDepth(0, 3, 4, 10, nullptr);
  ASSERT_NE(i, nullptr);
  // The log is not cleared first, so this also demands that SetUp logged nothing.
  EXPECT_EQ(Seen(), (std::vector<std::string>{Ev(EV_PRECREATE, i), Ev(EV_CREATE, i)}));
  EXPECT_TRUE(i->flags & INST_CREATE_DONE);
  EXPECT_EQ(i->depth, 10.0f);
  // A layer id that names no layer: -4 and the console text.
  RValue r = Call(F_InstanceCreateLayer, nullptr,
                  {RValue_Real(0), RValue_Real(0), RValue_Real(999), RValue_Real(0)});
  EXPECT_EQ(r.real, -4.0);
  EXPECT_TRUE(logHas("D:Specified layer does not exist"));
  // No room: instance_create_depth gives -1.
  SetCurrentRoom(nullptr);
  r = Call(F_InstanceCreateDepth, nullptr, {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0)});
  EXPECT_EQ(r.real, -1.0);
  // The room goes back before the next check, so that the error comes from the object index and
  // not from the absent room.
  SetCurrentRoom(room);
  // A missing object is a script error.
  try {
    // Only objects 0 and 1 were built, so 7 names none.
    CreateInstanceAtDepth(7, 0, 0, 0, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const VXARSException& e) {
    EXPECT_EQ(e.message, "Creating instance for non-existing object: 7");
  }
}

TEST_F(Commands, DestroyRunsItsEventsOnceAndTheQuietFormOnlyCleansUp) {
  CInstance* i = Add(0, 0, 0);
  CInstance* j = Add(0, 0, 0);
  Seen().clear();
  // With no arguments the built-in destroys self.
  Call(F_InstanceDestroy, i, {});
  EXPECT_EQ(Seen(), (std::vector<std::string>{Ev(EV_DESTROY, i), Ev(EV_CLEANUP, i)}));
  // Destruction only sets a flag at this point, which is why i can still be read and even passed
  // as self below.
  EXPECT_TRUE(i->flags & INST_DESTROYED);
  DestroyInstance(i);  // second destroy: nothing
  EXPECT_EQ(Seen().size(), 2u);
  Seen().clear();
  // The first argument picks j in place of self; false drops the destroy event, but clean up still
  // runs.
  Call(F_InstanceDestroy, i, {RValue_Real(j->id), RValue_Bool(false)});
  EXPECT_EQ(Seen(), (std::vector<std::string>{Ev(EV_CLEANUP, j)}));
  EXPECT_TRUE(j->flags & INST_DESTROYED);
}

TEST_F(Commands, ChangeIntoOwnObjectDoesNothingAndIntoAnotherRunsBothSides) {
  CInstance* i = Add(0, 0, 0);
  Seen().clear();
  // Even with events asked for, a change to the same index must not run them.
  ChangeInstanceObject(i, 0, true);
  EXPECT_TRUE(Seen().empty());
  ChangeInstanceObject(i, 1, true);
  EXPECT_EQ(Seen(), (std::vector<std::string>{Ev(EV_DESTROY, i), Ev(EV_CLEANUP, i), Ev(EV_PRECREATE, i),
                                              Ev(EV_CREATE, i)}));
  EXPECT_EQ(i->objectIndex, 1);
  UpdateActiveLists();
}

TEST_F(Commands, CopyTakesANewIdAndRunsNoEventWithoutPerform) {
  CInstance* i = Add(0, 7, 8);
  i->SetAlarm(2, 5);
  Seen().clear();
  CInstance* c = CopyInstance(i, false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->id, Instance_LastId());
  EXPECT_NE(c->id, i->id);
  EXPECT_EQ(c->x, 7.0f);
  EXPECT_EQ(c->GetAlarm(2), 5);
  EXPECT_TRUE(Seen().empty());
  // The map is keyed by id, so the copy needs its own entry and must not displace the source.
  EXPECT_EQ(InstanceIdMap::Find(c->id), c);
  EXPECT_EQ(InstanceIdMap::Find(i->id), i);
}

TEST_F(Commands, DeactivationByRegionAllAndObject) {
  CInstance* a = Add(0, 95, 0);   // box 95..104 touches x = 100
  CInstance* b = Add(0, 300, 0);  // wholly outside
  CInstance* me = Add(1, 0, 0);
  // A region pass that changes nothing.
  Call(F_InstanceDeactivateRegion, me,
       {RValue_Real(1000), RValue_Real(1000), RValue_Real(5), RValue_Real(5), RValue_Bool(true),
        RValue_Bool(false)});
  EXPECT_TRUE(a->IsLive() && b->IsLive() && me->IsLive());
  // The arguments are left, top, width, height, inside and notme. Both a (95..104) and me (0..9)
  // meet the region 0..100, and only notme spares me.
  Call(F_InstanceDeactivateRegion, me,
       {RValue_Real(0), RValue_Real(0), RValue_Real(100), RValue_Real(100), RValue_Bool(true),
        RValue_Bool(true)});
  EXPECT_TRUE(a->flags & INST_DEACTIVATED);
  EXPECT_FALSE(b->flags & INST_DEACTIVATED);
  EXPECT_FALSE(me->flags & INST_DEACTIVATED);  // notme
  // Settles the lists while a is deactivated, so activating all has to bring it back from the
  // deactivated ones.
  UpdateActiveLists();
  Call(F_InstanceActivateAll, me, {});
  EXPECT_TRUE(a->IsLive());
  Call(F_InstanceDeactivateAll, me, {RValue_Bool(true)});
  EXPECT_TRUE((a->flags & INST_DEACTIVATED) && (b->flags & INST_DEACTIVATED));
  EXPECT_TRUE(me->IsLive());
  // Deactivated and activated by id in the same step: active again, still in the active list.
  Call(F_InstanceActivateObject, me, {RValue_Real(a->id)});
  UpdateActiveLists();
  EXPECT_TRUE(a->IsLive());
  EXPECT_TRUE(room->activeInstances.Contains(a));
  // Nothing reactivated b, so the same update that kept a in the active list moved b out of it.
  EXPECT_TRUE(room->deactivatedInstances.Contains(b));
  // Here the argument is an object index and not an instance id: 0 reaches b as an instance of
  // object 0.
  Call(F_InstanceActivateObject, me, {RValue_Real(0)});
  UpdateActiveLists();
  EXPECT_TRUE(b->IsLive());
}

// Each list change between a region pass (which walks the active instances) and
// instance_deactivate_all: the second call must see the room as it is now.
TEST_F(Commands, DeactivateAllSeesListChangesSinceTheLastWalk) {
  // No instance lies near 1000..1005, so the pass leaves every flag alone and its walk is all that
  // matters.
  auto regionPassChangingNothing = [&](CInstance* self) {
    Call(F_InstanceDeactivateRegion, self,
         {RValue_Real(1000), RValue_Real(1000), RValue_Real(5), RValue_Real(5), RValue_Bool(true),
          RValue_Bool(false)});
  };
  // A room change frees the old room's instances.
  {
    Add(0, 0, 0);
    regionPassChangingNothing(nullptr);
    CGameRoom* next = new CGameRoom;
    // The new room becomes current before the old one is deleted, so the current room never points
    // at freed memory. The fixture's pointer follows for the later uses of room.
    SetCurrentRoom(next);
    delete room;
    room = next;
    CInstance* fresh = Add(0, 0, 0);
    Call(F_InstanceDeactivateAll, nullptr, {RValue_Bool(false)});
    EXPECT_TRUE(fresh->flags & INST_DEACTIVATED) << "after a room change";
    // Settles the deactivation so that the next block starts from up-to-date lists.
    UpdateActiveLists();
  }
  // A destroy without its event, then the removal of destroyed instances.
  {
    CInstance* gone = Add(0, 0, 0);
    CInstance* kept = Add(0, 0, 0);
    regionPassChangingNothing(nullptr);
    Call(F_InstanceDestroy, nullptr, {RValue_Real(gone->id), RValue_Bool(false)});
    // Takes gone out of the room between the walk and the next call; a list remembered from the
    // walk would still name it.
    room->RemoveDestroyedInstances();
    Call(F_InstanceDeactivateAll, nullptr, {RValue_Bool(false)});
    EXPECT_TRUE(kept->flags & INST_DEACTIVATED) << "after a quiet destroy";
    UpdateActiveLists();
  }
  // An instance created after the walk.
  {
    CInstance* me = Add(1, 0, 0);
    regionPassChangingNothing(me);
    CInstance* late = CreateInstanceAtDepth(0, 0, 0, 0, me);
    ASSERT_NE(late, nullptr);
    // With notme set, late must be caught although the walk never met it, while me stays live.
    Call(F_InstanceDeactivateAll, me, {RValue_Bool(true)});
    EXPECT_TRUE(late->flags & INST_DEACTIVATED) << "created after the walk";
    EXPECT_TRUE(me->IsLive());
  }
}

}  // namespace
