/*
 * Tests a mixed group of builtins through the function table: debug output, dates, and access to
 * struct, instance and global variables by name. Which rows are registered depends on two global
 * game flags, so the fixture sets these before filling the table. The reflection tests add a name
 * table, a global object and a set of name hooks on top. All of that is shared state and is put
 * back after each test.
 */
#include "script/builtins_misc.h"

#include <string>
#include <vector>

#include "builtins_call_fixture.h"
#include "core/array.h"
#include "core/console.h"
#include "core/object_hooks.h"
#include "fake_world.h"
#include "script/builtin_variables.h"
#include "script/builtins_date_time.h"
#include "script/builtins_debug.h"
#include "script/builtins_rows.h"
#include "script/global_vars.h"
#include "script/method_values.h"
#include "script/runtime_flags.h"
#include "script/variable_names.h"

namespace {

// Records every write, so the pieces of a long message can be checked.
class RecordingConsole final : public tagIConsole {
 public:
  bool IsAvailable() override { return true; }
  // Exactly length bytes are copied, so the recording does not depend on a terminator after each
  // piece.
  void Write(const char* text, size_t length) override { writes.emplace_back(text, length); }
  std::vector<std::string> writes;
};

class MiscBuiltins : public BuiltinCallTest {
 protected:
  void SetUp() override {
    v2_ = Game_Version2;
    steam_ = Game_SteamEnabled;
    // The flags decide which rows get registered, so they have to be set before
    // Misc_RegisterBuiltins runs.
    Game_Version2 = true;
    Game_SteamEnabled = false;
    FunctionTable_Free();
    Misc_RegisterBuiltins();
    zone_ = Date_GetLocalZone();
  }
  void TearDown() override {
    Game_Version2 = v2_;
    Game_SteamEnabled = steam_;
    Date_SetLocalZone(zone_);
    BuiltinCallTest::TearDown();
  }
  bool v2_ = false, steam_ = false, zone_ = true;
};

TEST_F(MiscBuiltins, RowCountsFollowTheGates) {
  EXPECT_EQ(FunctionTable_Count, 90);
  EXPECT_STREQ(FunctionTable[0].name, "event_inherited");
  EXPECT_STREQ(FunctionTable[9].name, "show_debug_message");
  EXPECT_STREQ(FunctionTable[89].name, "extension_get_string");
  // Registering appends to the table, so it is emptied between the counts. Turning Steam on takes
  // away 3 rows (90 to 87), and turning version 2 off takes another 10 (87 to 77).
  FunctionTable_Free();
  Game_SteamEnabled = true;
  Misc_RegisterBuiltins();
  EXPECT_EQ(FunctionTable_Count, 87);
  FunctionTable_Free();
  Game_Version2 = false;
  Misc_RegisterBuiltins();
  EXPECT_EQ(FunctionTable_Count, 77);
}

TEST_F(MiscBuiltins, RowsOfOtherModulesTakeTheirProvidedImplementations) {
  // Static because the lambda becomes a plain function pointer and so cannot capture a local.
  static bool called = false;
  // The implementation is looked up while the rows are registered, so it is provided first and the
  // table is then rebuilt.
  Builtin_Provide("alarm_get", [](RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) {
    called = true;
    RValue_Release(&r);
    r = RValue_Real(7);
  });
  FunctionTable_Free();
  Misc_RegisterBuiltins();
  EXPECT_EQ(Real("alarm_get", {R(0)}), 7);
  EXPECT_TRUE(called);
  // A row nobody provides answers undefined instead of calling through nothing.
  EXPECT_EQ(Call("clipboard_get_text", {}).Kind(), uint32_t(VALUE_UNDEFINED));
  // The provided list outlives the table, so it is cleared here to keep this lambda out of later
  // tests.
  Builtin_ClearProvided();
}

TEST_F(MiscBuiltins, DebugMessagesAreWrittenInPieces) {
  RecordingConsole rec;
  tagIConsole* saved = ReleaseConsole;
  ReleaseConsole = &rec;
  Call("show_debug_message", {S(std::string(3000, 'x').c_str())});
  Call("show_debug_message", {R(5)});
  // The console is restored before the checks: a failing ASSERT returns at once and would leave
  // the global pointing at a dead local.
  ReleaseConsole = saved;
  // The first message takes four writes, 1023 + 1023 + 954 = 3000 characters and then the newline.
  // The second takes two, the number and its newline.
  ASSERT_EQ(rec.writes.size(), 6u);
  EXPECT_EQ(rec.writes[0].size(), 1023u);
  EXPECT_EQ(rec.writes[1].size(), 1023u);
  EXPECT_EQ(rec.writes[2].size(), 954u);
  EXPECT_EQ(rec.writes[3], "\n");
  EXPECT_EQ(rec.writes[4] + rec.writes[5], "5\n");

  Call("show_debug_overlay", {R(1)});
  EXPECT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_TIMING, DEBUG_OVERLAY_TIMING);
  Call("show_debug_overlay", {R(0)});
  EXPECT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_TIMING, 0u);
}

TEST_F(MiscBuiltins, DateRows) {
  Call("date_set_timezone", {R(5)});
  // Only a yes or no is kept, so 5 reads back as 1.
  EXPECT_EQ(Real("date_get_timezone", {}), 1);
  const double d = Real("date_create_datetime", {R(1970), R(1), R(1), R(0), R(0), R(0)});
  // Dates count days, and 1 January 1970 is day 25569. The extra 0.0000058 of a day is about half
  // a second, and the tolerance is tight enough to notice if it were missing.
  EXPECT_NEAR(d, 25569.0000058, 1e-7);
  EXPECT_EQ(Real("date_get_year", {R(d)}), 1970);
  EXPECT_EQ(ErrorOf("date_create_datetime", {R(1969), R(12), R(31), R(0), R(0), R(0)}),
            "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
  // Day 100 lies long before 1970 and cannot be turned into a date text.
  EXPECT_EQ(Text("date_date_string", {R(100)}), "invalid time");
  EXPECT_EQ(Real("date_date_of", {R(10.9)}), 10);
  // The time part keeps the sign of the date: -10.25 gives -0.25, not 0.75.
  EXPECT_NEAR(Real("date_time_of", {R(-10.25)}), -0.25, 1e-12);
  // Only whole days are compared, so two times on day 10 are equal.
  EXPECT_EQ(Real("date_compare_date", {R(10.9), R(10.1)}), 0);
  EXPECT_EQ(Real("date_valid_datetime", {R(2000), R(2), R(29), R(23), R(59), R(59)}), 1);
}

// Adds what access by name needs: an empty name table, a global object and hooks that resolve
// names through that table. Teardown undoes these in reverse order before the base fixture runs
// its own.
class ReflectionBuiltins : public MiscBuiltins {
 protected:
  void SetUp() override {
    MiscBuiltins::SetUp();
    VarName_Reset();
    VarName_Init(8, 8);
    GlobalObject_Create(8);
    // The whole set is copied, so a hook that a single test replaces is restored too.
    savedHooks_ = Object_NameHooks;
    Object_NameHooks.findOrAdd = VarName_FindOrAdd;
    Object_NameHooks.findSlot = [](const VXObjectBase*, const char* name) { return VarName_Find(name); };
    // No name counts as built in, so member writes land in the object's own members.
    Object_NameHooks.builtinFind = [](const char*) { return -1; };
  }
  void TearDown() override {
    Object_NameHooks = savedHooks_;
    GlobalObject_Destroy();
    VarName_Reset();
    MiscBuiltins::TearDown();
  }
  ObjectNameHooks savedHooks_{};
  // The caller owns the returned struct and has to release it.
  RValue NewStruct() {
    RValue v = RValue_Undefined();
    Struct_NewValue(&v);
    return v;
  }
};

TEST_F(ReflectionBuiltins, StructMembersByName) {
  RValue st = NewStruct();
  Call("variable_struct_set", {st, S("a"), R(1)});
  Call("variable_struct_set", {st, S("b"), R(2)});
  Call("variable_struct_set", {st, S("c"), R(3)});
  EXPECT_EQ(Real("variable_struct_get", {st, S("b")}), 2);
  EXPECT_EQ(Real("variable_struct_names_count", {st}), 3);
  EXPECT_TRUE(Call("variable_struct_exists", {st, S("a")}).real != 0);
  EXPECT_EQ(Call("variable_struct_get", {st, S("nothing")}).Kind(), uint32_t(VALUE_UNDEFINED));

  Call("variable_struct_set", {st, S("n"), R(4)});
  // The post form stores 5 but returns the old 4, while the pre form below returns the 6 it has
  // just stored.
  EXPECT_EQ(Real("variable_struct_set_post", {st, S("n"), R(5)}), 4);
  EXPECT_EQ(Real("variable_struct_get", {st, S("n")}), 5);
  EXPECT_EQ(Real("variable_struct_set_pre", {st, S("n"), R(6)}), 6);

  // Removing a name that was never used must not add it to the global name list.
  const int32_t before = UserNameList.count;
  Call("variable_struct_remove", {st, S("never_seen_name")});
  EXPECT_EQ(UserNameList.count, before);
  Call("variable_struct_remove", {st, S("a")});
  // Four members, a, b, c and n, less the removed a.
  EXPECT_EQ(Real("variable_struct_names_count", {st}), 3);
  EXPECT_EQ(Call("variable_struct_get", {st, S("a")}).Kind(), uint32_t(VALUE_UNDEFINED));

  const RValue& names = Call("variable_struct_get_names", {st});
  ASSERT_EQ(names.Kind(), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(names.arr->length, 3);
  // A number that matches no instance gives -1, which differs from the 0 of an empty struct.
  EXPECT_EQ(Real("variable_struct_names_count", {R(123456)}), -1);
  RValue_Release(&st);
}

TEST_F(ReflectionBuiltins, PrototypeMembersAreRead) {
  RValue proto = NewStruct();
  RValue st = NewStruct();
  Call("variable_struct_set", {proto, S("shared"), R(42)});
  Struct_SetPrototype(st.obj, proto.obj);
  // The member was set on the prototype only, so the read has to follow the link from st.
  EXPECT_EQ(Real("variable_struct_get", {st, S("shared")}), 42);
  RValue_Release(&st);
  RValue_Release(&proto);
}

// Numeric targets: an instance id, an object with its children, or all; destroyed and
// deactivated instances are not looked at.
TEST_F(ReflectionBuiltins, InstanceTargetsSkipDestroyedAndDeactivated) {
  FakeWorld world;
  world.parentOf[5] = 4;
  // An instance has a variable when reading it gives a set value (here: its own member cell).
  Object_NameHooks.instanceVarExists = [](VXObjectBase* o, int32_t id) {
    const RValue* cell = o->FindMemberById(id);
    return cell && cell->Kind() != VALUE_UNSET;
  };
  FakeInstance* gone = world.Add(100001, 4);
  FakeInstance* live = world.Add(100002, 5);
  FakeInstance* asleep = world.Add(100003, 4);
  gone->instFlags = INSTANCE_DESTROYED;
  asleep->instFlags = INSTANCE_DEACTIVATED;
  RValue gv = RValue_Object(gone), av = RValue_Object(asleep);
  // The object value reaches the instance directly, so hp can be set even on one that a numeric
  // target would skip.
  Call("variable_instance_set", {gv, S("hp"), R(1)});
  Call("variable_instance_set", {av, S("hp"), R(2)});
  // Two instances of object 4 have hp, but one is destroyed and the other deactivated, and the
  // live one has none yet.
  EXPECT_EQ(Call("variable_instance_exists", {R(4), S("hp")}).real, 0);
  EXPECT_EQ(Call("variable_instance_exists", {R(-3), S("hp")}).real, 0);
  EXPECT_NE(Call("variable_instance_exists", {gv, S("hp")}).real, 0);  // an object value is itself

  // Object 4 with its child 5: the first live instance is the child's.
  Call("variable_instance_set", {R(4), S("hp"), R(7)});
  EXPECT_EQ(Real("variable_instance_get", {R(100002), S("hp")}), 7);
  EXPECT_NE(Call("variable_instance_exists", {R(4), S("hp")}).real, 0);
  EXPECT_EQ(Real("variable_instance_get", {R(-3), S("hp")}), 7);
  // This instance still holds hp 1, but its id no longer leads to it because it is destroyed.
  EXPECT_EQ(Call("variable_instance_get", {R(100001), S("hp")}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Real("variable_instance_names_count", {R(100009)}), -1);
  EXPECT_EQ(Real("variable_instance_names_count", {R(5)}), 1);
  EXPECT_EQ(Call("variable_instance_get_names", {R(-4)}).arr->length, 0);  // noone
  (void)live;
}

TEST_F(ReflectionBuiltins, GlobalsByName) {
  EXPECT_EQ(Call("variable_global_get", {S("never_assigned")}).Kind(), uint32_t(VALUE_UNDEFINED));
  Call("variable_global_set", {S("score_total"), R(12)});
  EXPECT_NE(Call("variable_global_exists", {S("score_total")}).real, 0);
  EXPECT_EQ(Real("variable_global_get", {S("score_total")}), 12);
  EXPECT_EQ(Call("variable_global_exists", {S("other_name")}).real, 0);
}

// A built-in name reaches its getter and setter only when the variable is global-scope.
int g_sets = 0;
// A global, because the getter and setter are lambdas without captures and must share the value.
double g_room = 3;
TEST_F(ReflectionBuiltins, BuiltinNamesByScope) {
  const int32_t firstGlobal = BuiltinVar_FirstGlobalId;
  BuiltinVar_InitTable();
  BuiltinVar_Register(
      "x", [](VXObjectBase*, int32_t, RValue* out) { return *out = RValue_Real(1), true; },
      [](VXObjectBase*, int32_t, const RValue*) { return ++g_sets, true; });
  // Ids are handed out in order: x has 0, below the first global id, and room gets 1, which makes
  // it global-scope.
  BuiltinVar_FirstGlobalId = 1;
  BuiltinVar_Register(
      "room", [](VXObjectBase*, int32_t, RValue* out) { return *out = RValue_Real(g_room), true; },
      [](VXObjectBase*, int32_t, const RValue* v) { return g_room = v->real, true; });
  g_sets = 0;
  Call("variable_global_set", {S("x"), R(5)});
  // The write must not reach the setter of x, and the read below does not reach its getter either.
  EXPECT_EQ(g_sets, 0);
  EXPECT_EQ(Call("variable_global_get", {S("x")}).Kind(), uint32_t(VALUE_UNDEFINED));
  Call("variable_global_set", {S("room"), R(4)});
  EXPECT_EQ(g_room, 4);
  EXPECT_EQ(Real("variable_global_get", {S("room")}), 4);
  EXPECT_NE(Call("variable_global_exists", {S("room")}).real, 0);
  BuiltinVar_ClearAll();
  BuiltinVar_FirstGlobalId = firstGlobal;
}

}  // namespace
