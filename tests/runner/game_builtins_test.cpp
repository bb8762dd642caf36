#include "runner/game_builtins.h"

#include "collision_fixture.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "script/function_table.h"
#include "world/collision_builtins.h"
#include "world/motion_builtins.h"

namespace {

using Builtin = void (*)(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);

class GameBuiltins : public CollisionRoomTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    std::vector<wadbuild::ObjectDesc> o(2);
    o[0].name = "wall";
    o[0].sprite = 0;
    o[0].solid = true;
    o[1].name = "mover";
    o[1].sprite = 0;
    Build(o);
    Sprite(0, 10, 10);
  }
  RValue Call(Builtin f, VXObjectBase* self, std::vector<RValue> args) {
    RValue r = RValue_Undefined();
    f(r, self, self, static_cast<int>(args.size()), args.data());
    return r;
  }
  double Real(Builtin f, VXObjectBase* self, std::vector<RValue> args) {
    return Call(f, self, std::move(args)).real;
  }
  static RValue R(double d) { return RValue_Real(d); }
};

TEST_F(GameBuiltins, FamilyRowsInOrder) {
  FunctionTable_Free();
  Game_RegisterBuiltins();
  EXPECT_EQ(Game_BuiltinCount(), 97);
  const char* expectAt[][2] = {{"0", "move_random"},      {"16", "distance_to_point"},
                               {"41", "collision_point"}, {"51", "instance_find"},
                               {"69", "instance_id_get"}, {"76", "room_goto"},
                               {"82", "game_end"},        {"96", "rectangle_in_circle"}};
  int32_t first = -1;
  ASSERT_TRUE(FunctionId_Resolve("move_random", &first));
  for (auto& e : expectAt) {
    int32_t id = -1;
    ASSERT_TRUE(FunctionId_Resolve(e[1], &id)) << e[1];
    EXPECT_EQ(id - first, std::atoi(e[0])) << e[1];
  }
  const BuiltinFunctionEntry* row = nullptr;
  BuiltinFunction impl = nullptr;
  int32_t id = -1;
  FunctionId_Resolve("instance_destroy", &id);
  int32_t argc = 0;
  FunctionTable_Get(id, &row, &impl, &argc);
  EXPECT_EQ(row->argumentCount, -1);
  FunctionTable_Free();
}

TEST_F(GameBuiltins, MotionCommands) {
  CInstance* m = Add(1, 23.9f, 8);
  Call(F_MoveSnap, m, {R(16), R(16)});
  EXPECT_EQ(m->x, 16.0f);
  EXPECT_EQ(m->y, 0.0f);
  m->SetPosition(24, 8);
  Call(F_MoveSnap, m, {R(16), R(0)});
  EXPECT_EQ(m->x, 32.0f);  // 1.5 rounds to 2
  EXPECT_EQ(m->y, 8.0f);   // a snap of 0 leaves the axis alone
  CInstance* r = Add(1, 0, 0);
  Call(F_MotionAdd, r, {R(90), R(2)});
  EXPECT_EQ(r->vspeed, -2.0f);
  EXPECT_EQ(r->direction, 90.0f);
  EXPECT_EQ(r->speed, 2.0f);
  r->SetPosition(-1, 0);
  Call(F_MoveWrap, r, {RValue_Bool(true), RValue_Bool(false), R(0)});
  EXPECT_EQ(r->x, 639.0f);
}

TEST_F(GameBuiltins, ContactOutsideAndBounce) {
  Add(0, 50, 0);  // wall: 50..59
  CInstance* m = Add(1, 0, 0);
  Call(F_MoveContactSolid, m, {R(0), R(0)});
  EXPECT_EQ(m->x, 40.0f);  // stops touching the wall
  CInstance* inside = Add(1, 52, 0);
  Call(F_MoveContactSolid, inside, {R(0), R(10)});
  EXPECT_EQ(inside->x, 52.0f);
  Call(F_MoveOutsideSolid, inside, {R(0), R(100)});
  EXPECT_EQ(inside->x, 60.0f);
  CInstance* free = Add(1, 200, 0);
  Call(F_MoveOutsideAll, free, {R(90), R(10)});
  EXPECT_EQ(free->y, 0.0f);
  // A wall to the right: only hspeed reverses.
  m->SetHSpeed(5);
  m->SetVSpeed(3);
  Call(F_MoveBounceSolid, m, {RValue_Bool(false)});
  EXPECT_EQ(m->hspeed, -5.0f);
  EXPECT_EQ(m->vspeed, 3.0f);
}

TEST_F(GameBuiltins, PlacementAndGeometry) {
  CInstance* m = Add(1, 64, 96);
  EXPECT_EQ(Real(F_PlaceSnapped, m, {R(32), R(32)}), 1.0);
  m->SetPosition(64, 96.01f);
  EXPECT_EQ(Real(F_PlaceSnapped, m, {R(32), R(32)}), 0.0);
  EXPECT_EQ(Real(F_PlaceSnapped, m, {R(0), R(0)}), 1.0);
  EXPECT_EQ(Real(F_DistanceToObject, m, {R(1)}), 1000000.0);  // only the caller
  EXPECT_EQ(Real(F_PlaceMeeting, m, {R(0), R(0), R(-4)}), 0.0);
  RValue pm = Call(F_PositionMeeting, m, {R(65), R(97), R(1)});
  EXPECT_EQ(pm.Kind(), uint32_t(VALUE_BOOL));
  EXPECT_EQ(pm.real, 1.0);
  EXPECT_EQ(Real(F_PointInTriangle, nullptr, {R(0), R(0), R(0), R(0), R(10), R(0), R(0), R(10)}), 1.0);
  EXPECT_EQ(Real(F_PointInTriangle, nullptr, {R(5), R(5), R(0), R(0), R(10), R(0), R(0), R(10)}), 0.0);
  EXPECT_EQ(Real(F_RectangleInRectangle, nullptr, {R(0), R(0), R(10), R(10), R(10), R(0), R(20), R(10)}),
            2.0);
  EXPECT_EQ(Real(F_RectangleInRectangle, nullptr, {R(0), R(0), R(10), R(10), R(10), R(10), R(0), R(0)}), 1.0);
  EXPECT_EQ(Real(F_RectangleInRectangle, nullptr, {R(0), R(0), R(10), R(10), R(11), R(0), R(20), R(10)}),
            0.0);
  EXPECT_EQ(Real(F_RectangleInCircle, nullptr, {R(-1), R(-1), R(1), R(1), R(0), R(0), R(5)}), 1.0);
  EXPECT_EQ(Real(F_RectangleInCircle, nullptr, {R(0), R(0), R(10), R(10), R(0), R(0), R(5)}), 2.0);
  EXPECT_EQ(Real(F_RectangleInCircle, nullptr, {R(20), R(20), R(30), R(30), R(0), R(0), R(5)}), 0.0);
  EXPECT_EQ(
      Real(F_RectangleInTriangle, nullptr, {R(1), R(1), R(2), R(2), R(0), R(0), R(10), R(0), R(0), R(10)}),
      1.0);
  EXPECT_EQ(Real(F_RectangleInTriangle, nullptr,
                 {R(20), R(20), R(30), R(30), R(0), R(0), R(10), R(0), R(0), R(10)}),
            0.0);
  EXPECT_EQ(Real(F_PointInCircle, nullptr, {R(3), R(4), R(0), R(0), R(5)}), 1.0);
}

TEST_F(GameBuiltins, ListFormsAppendIdsAndRefuseAMissingList) {
  CInstance* a = Add(1, 0, 0);
  CInstance* b = Add(1, 30, 0);
  const int32_t list = DSList_New();
  RValue keep = R(7);
  DSList_FromIndex(list)->Append(&keep);
  RValue r = Call(
      F_CollisionRectangleList, nullptr,
      {R(-5), R(-5), R(45), R(5), R(1), RValue_Bool(false), RValue_Bool(false), R(list), RValue_Bool(true)});
  EXPECT_EQ(r.real, 2.0);
  CDS_List* l = DSList_FromIndex(list);
  ASSERT_EQ(l->Count(), 3);
  EXPECT_EQ(l->ItemAt(0)->real, 7.0);  // earlier content stays in front
  // Ordered from the rectangle's centre (20, 0): b (30) before a (0).
  EXPECT_EQ(l->ItemAt(1)->real, static_cast<double>(b->id));
  EXPECT_EQ(l->ItemAt(2)->real, static_cast<double>(a->id));
  DSList_Destroy(list);
  // A radius of 0 is the single-point rectangle.
  EXPECT_EQ(
      Real(F_CollisionCircle, nullptr, {R(5), R(5), R(0), R(-3), RValue_Bool(false), RValue_Bool(false)}),
      static_cast<double>(a->id));
  EXPECT_EQ(Real(F_CollisionLine, nullptr,
                 {R(10), R(5), R(2), R(5), R(-3), RValue_Bool(false), RValue_Bool(false)}),
            static_cast<double>(a->id));
  try {
    Call(F_CollisionPointList, nullptr,
         {R(0), R(0), R(-3), RValue_Bool(false), RValue_Bool(false), R(9999), R(0)});
    ADD_FAILURE() << "no error";
  } catch (const VXARSException& e) {
    EXPECT_EQ(e.message, "Data structure with index does not exist.");
  }
}

TEST_F(GameBuiltins, BounceCornerRandomPlacementAndPointCommands) {
  Add(0, 20, 20);  // wall 20..29 x 20..29
  CInstance* m = Add(1, 5, 5);
  // Only the diagonal is blocked: both components reverse.
  m->SetHSpeed(10);
  m->SetVSpeed(10);
  Call(F_MoveBounceSolid, m, {RValue_Bool(false)});
  EXPECT_EQ(m->hspeed, -10.0f);
  EXPECT_EQ(m->vspeed, -10.0f);
  // A room with no free place: the instance stays after its hundred tries.
  room->width = 10;
  room->height = 10;
  Add(0, 0, 0);
  CInstance* r = Add(1, 3, 3);
  Call(F_MoveRandom, r, {R(0), R(0)});
  EXPECT_EQ(r->x, 3.0f);
  EXPECT_EQ(r->y, 3.0f);
  // position_destroy and position_change act on every instance at the point.
  CInstance* p = Add(1, 100, 100);
  Call(F_PositionChange, nullptr, {R(105), R(105), R(0), RValue_Bool(false)});
  EXPECT_EQ(p->objectIndex, 0);
  Call(F_PositionDestroy, nullptr, {R(105), R(105)});
  EXPECT_TRUE(p->flags & INST_DESTROYED);
  EXPECT_EQ(Real(F_PositionEmpty, nullptr, {R(105), R(105)}), 1.0);
}

}  // namespace
