// The motion pass skips its walk while no instance has anything to move; every way that scripts,
// saved records and room changes can start an instance moving must bring the walk back.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "collision_fixture.h"
#include "core/value_ops.h"
#include "data/buffer.h"
#include "runner/frame_step.h"
#include "runner/game_builtins.h"
#include "runner/game_builtins_vars.h"
#include "script/builtin_vars_registry.h"
#include "script/function_table.h"
#include "world/instance_save.h"
#include "world/path.h"
#include "world/pending_lists.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class MotionSkip : public CollisionRoomTest {
 public:
  void SetUp() override {
    RunnerTest::SetUp();
    std::vector<wadbuild::ObjectDesc> o(1);
    o[0].name = "o";
    Build(o);
    Runner_ProvideBuiltinVars();
    BuiltinVar_RegisterAll();
    FunctionTable_Free();
    Game_RegisterBuiltins();
    line = PathTable_Add();
    CMotionPath* p = PathTable_Get(line);
    p->SetClosed(false);
    p->AddPoint(0, 0, 100);
    p->AddPoint(10, 0, 100);
  }
  void TearDown() override {
    PathTable_Clear();
    FunctionTable_Free();
    BuiltinVar_ClearProvided();
    BuiltinVar_ClearAll();
    CollisionRoomTest::TearDown();
  }
  // Through the built-in variable table, as compiled code and the interpreter write it.
  static void Set(CInstance* inst, const char* name, double v) {
    RValue value = RValue_Real(v);
    ASSERT_GE(BuiltinVar_Find(name), 0) << name;
    BuiltinVar_Set(inst, BuiltinVar_Find(name), ARRAY_INDEX_NONE, &value);
  }
  // Through the function table, as a script's call reaches the function.
  static RValue Call(CInstance* self, const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    const BuiltinFunctionEntry* row = nullptr;
    BuiltinFunction impl = nullptr;
    int32_t argc = 0;
    EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
    FunctionTable_Get(id, &row, &impl, &argc);
    RValue r = RValue_Undefined();
    if (impl) impl(r, self, self, static_cast<int>(args.size()), args.data());
    return r;
  }
  static RValue R(double d) { return RValue_Real(d); }
  // One pass that has nothing to do, after which the next pass skips its walk.
  static void SettlePass() {
    HandleInstanceMovement(false);
    ASSERT_FALSE(Motion_MayMove);
  }
  int32_t line = -1;
  std::unique_ptr<BufferObject> saved;
  CGameRoom* other = nullptr;
  using CollisionRoomTest::room;
};

TEST_F(MotionSkip, EveryWayToStartMotionBringsTheWalkBack) {
  struct Case {
    const char* what;
    // Before the pass that finds nothing to move (may be null).
    std::function<void(MotionSkip&, CInstance*)> before;
    // Starts the motion; returns the instance that must move.
    std::function<CInstance*(MotionSkip&, CInstance*)> start;
    float x, y;  // after one pass, from (20, 30); NaN: the position setter must have been called
  } cases[] = {
      {"hspeed", nullptr,
       [](MotionSkip&, CInstance* i) {
         Set(i, "hspeed", 2);
         return i;
       },
       22, 30},
      {"vspeed", nullptr,
       [](MotionSkip&, CInstance* i) {
         Set(i, "vspeed", -1);
         return i;
       },
       20, 29},
      {"speed", nullptr,
       [](MotionSkip&, CInstance* i) {
         Set(i, "speed", 2);
         return i;
       },
       22, 30},
      {"gravity", nullptr,
       [](MotionSkip&, CInstance* i) {
         Set(i, "gravity", 0.5);
         return i;
       },
       20, 30.5f},
      {"friction (nothing visible, still walked)", nullptr,
       [](MotionSkip&, CInstance* i) {
         Set(i, "friction", 0.5);
         return i;
       },
       20, 30},
      {"negative zero speeds stay skipped", nullptr,
       [](MotionSkip&, CInstance* i) {
         Set(i, "hspeed", -0.0);
         Set(i, "gravity", -0.0);
         return i;
       },
       20, 30},
      {"x made NaN", nullptr,
       [](MotionSkip&, CInstance* i) {
         Set(i, "x", kNaN);
         return i;
       },
       NAN, 30},
      {"y made NaN", nullptr,
       [](MotionSkip&, CInstance* i) {
         Set(i, "y", -kNaN);
         return i;
       },
       20, NAN},
      {"path_speed with no path (a record that moves nothing)", nullptr,
       [](MotionSkip&, CInstance* i) {
         Set(i, "path_speed", 1);
         return i;
       },
       20, 30},
      {"timeline_index (a record that moves nothing)", nullptr,
       [](MotionSkip&, CInstance* i) {
         Set(i, "timeline_index", 0);
         return i;
       },
       20, 30},
      {"motion_set", nullptr,
       [](MotionSkip&, CInstance* i) {
         Call(i, "motion_set", {R(0), R(3)});
         return i;
       },
       23, 30},
      {"motion_add", nullptr,
       [](MotionSkip&, CInstance* i) {
         Call(i, "motion_add", {R(270), R(1)});
         return i;
       },
       20, 31},
      {"move_towards_point", nullptr,
       [](MotionSkip&, CInstance* i) {
         Call(i, "move_towards_point", {R(120), R(30), R(4)});
         return i;
       },
       24, 30},
      {"path_start", nullptr,
       [](MotionSkip& t, CInstance* i) {
         Call(i, "path_start", {R(t.line), R(1), R(0), RValue_Bool(false)});
         return i;
       },
       21, 30},
      {"instance_activate_object of a moving instance",
       [](MotionSkip&, CInstance* i) {
         Set(i, "hspeed", 2);
         Call(i, "instance_deactivate_object", {R(0)});
         UpdateActiveLists();
       },
       [](MotionSkip&, CInstance* i) {
         Call(i, "instance_activate_object", {R(0)});
         UpdateActiveLists();
         return i;
       },
       22, 30},
      {"path_start again after a path ended",
       [](MotionSkip& t, CInstance* i) {
         Call(i, "path_start", {R(t.line), R(10), R(0), RValue_Bool(false)});
         HandleInstanceMovement(false);
         ASSERT_EQ(i->pathTimeline->pathIndex, -1);
       },
       [](MotionSkip& t, CInstance* i) {
         Call(i, "path_start", {R(t.line), R(1), R(0), RValue_Bool(false)});
         return i;
       },
       31, 30},
      {"a saved record of an instance on a path read back",
       [](MotionSkip& t, CInstance* i) {
         Call(i, "path_start", {R(t.line), R(1), R(0), RValue_Bool(false)});
         t.saved = std::make_unique<BufferObject>();
         Instance_WriteToBuffer(i, t.saved.get());
         Call(i, "path_end", {});
       },
       [](MotionSkip& t, CInstance* i) {
         t.saved->position = 0;
         Instance_ReadFromBuffer(i, t.saved.get(), true);
         return i;
       },
       21, 30},
      {"a saved record of a moving instance read back",
       [](MotionSkip& t, CInstance* i) {
         Set(i, "hspeed", 2);
         t.saved = std::make_unique<BufferObject>();
         Instance_WriteToBuffer(i, t.saved.get());
         Set(i, "hspeed", 0);
       },
       [](MotionSkip& t, CInstance* i) {
         t.saved->position = 0;
         Instance_ReadFromBuffer(i, t.saved.get(), true);
         return i;
       },
       22, 30},
      {"another room made current with a mover in it",
       [](MotionSkip& t, CInstance*) {
         t.other = new CGameRoom;
         CInstance* m = new CInstance(20, 30, Instance_NextId(), 0, true);
         m->SetHSpeed(2);
         t.other->activeInstances.InsertByDepth(m);
       },
       [](MotionSkip& t, CInstance*) {
         SetCurrentRoom(t.other);
         return t.other->activeInstances.first;
       },
       22, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* i = Add(0, 20, 30);
    if (c.before) c.before(*this, i);
    SettlePass();
    CInstance* mover = c.start(*this, i);
    ASSERT_NE(mover, nullptr);
    if (!Instance_NothingToMove(mover)) {
      ASSERT_TRUE(Motion_MayMove) << "the next pass would skip it";
    }
    mover->flags &= ~INST_BOX_DIRTY;
    HandleInstanceMovement(false);
    if (std::isnan(c.x) || std::isnan(c.y)) {
      EXPECT_NE(mover->flags & INST_BOX_DIRTY, 0u);
    } else {
      EXPECT_FLOAT_EQ(mover->x, c.x);
      EXPECT_FLOAT_EQ(mover->y, c.y);
    }
    const bool moves = !Instance_NothingToMove(mover);
    EXPECT_EQ(Motion_MayMove, moves);
    if (other) {
      SetCurrentRoom(room);
      other->FreeActiveInstances();
      delete other;
      other = nullptr;
    }
    room->FreeActiveInstances();
    room->FreeDeactivatedInstances();
    saved.reset();
  }
}

// Once nothing moves any more, one walk finds it and the passes after it skip again.
TEST_F(MotionSkip, TheWalkStopsOnceNothingMoves) {
  struct Case {
    const char* what;
    std::function<void(MotionSkip&, CInstance*)> stop;
  } cases[] = {
      {"speed set back to zero", [](MotionSkip&, CInstance* i) { Set(i, "hspeed", 0); }},
      {"motion_set to a stop",
       [](MotionSkip&, CInstance* i) {
         Call(i, "motion_set", {R(0), R(0)});
       }},
      {"destroyed and removed",
       [](MotionSkip& t, CInstance* i) {
         Call(i, "instance_destroy", {});
         // Still on the list, not live: the walk goes on until the room lets it go.
         HandleInstanceMovement(false);
         EXPECT_TRUE(Motion_MayMove);
         t.room->RemoveDestroyedInstances();
       }},
      {"a path that ended",
       [](MotionSkip& t, CInstance* i) {
         Set(i, "hspeed", 0);
         Call(i, "path_start", {R(t.line), R(10), R(0), RValue_Bool(false)});
         HandleInstanceMovement(false);
         EXPECT_TRUE(Motion_MayMove);
       }},
      {"deactivated",
       [](MotionSkip&, CInstance* i) {
         Call(i, "instance_deactivate_object", {R(0)});
         UpdateActiveLists();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* still = Add(0, 50, 50);
    CInstance* i = Add(0, 20, 30);
    Set(i, "hspeed", 2);
    for (int k = 0; k < 3; ++k) {
      HandleInstanceMovement(false);
      EXPECT_TRUE(Motion_MayMove);
    }
    c.stop(*this, i);
    HandleInstanceMovement(false);
    EXPECT_FALSE(Motion_MayMove);
    HandleInstanceMovement(false);
    EXPECT_EQ(still->x, 50.0f);
    room->FreeActiveInstances();
    room->FreeDeactivatedInstances();
  }
}

}  // namespace
