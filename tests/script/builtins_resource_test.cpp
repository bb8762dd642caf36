/*
 * Tests running scripts and builtins by id, looking up assets by name, and two text helpers for
 * texture logging and trimming. Builtins and scripts are started by the same two calls, and a
 * script's id is its index plus 100000. Asset lookups go through one table per asset kind, which
 * the tests fill with small lambdas. These tables, the script list and the constants are global,
 * so they are emptied around or within the tests.
 */
#include "script/builtins_resource.h"

#include <cstring>
#include <string>

#include "builtins_call_fixture.h"
#include "core/array.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "script/builtins_math.h"
#include "script/code_entry.h"
#include "script/compiled_link.h"
#include "script/constants.h"
#include "script/method_values.h"
#include "script/runtime_flags.h"
#include "script/script_table.h"

namespace {

// Leaves the function table empty, because the tests choose the game version or the families to
// register themselves.
class ResourceBuiltins : public BuiltinCallTest {
 protected:
  void SetUp() override {
    v2_ = Game_Version2;
    FunctionTable_Free();
    Asset_ClearTables();
  }
  void TearDown() override {
    Game_Version2 = v2_;
    Asset_ClearTables();
    BuiltinCallTest::TearDown();
  }
  // Gives -1 for a name that does not resolve.
  int32_t IdOf(const char* name) {
    int32_t id = -1;
    FunctionId_Resolve(name, &id);
    return id;
  }
  // Returns an array of reals that the caller has to release.
  RValue Array(std::initializer_list<double> values) {
    RValue a = RValue_Undefined();
    RValue_InitArray(&a, RValue_ArrayCreate());
    int32_t i = 0;
    for (double d : values) {
      const RValue v = RValue_Real(d);
      RValue_ArraySetElement(&a, &v, nullptr, i++);
    }
    return a;
  }
  bool v2_ = false;
};

TEST_F(ResourceBuiltins, RowCountsByVersion) {
  // Has to be set before registering, since version 2 brings 48 more rows (195 against 147).
  Game_Version2 = true;
  Resource_RegisterBuiltins();
  EXPECT_EQ(FunctionTable_Count, 195);
  EXPECT_STREQ(FunctionTable[0].name, "sprite_name");
  EXPECT_STREQ(FunctionTable[194].name, "asset_clear_tags");
  FunctionTable_Free();
  Game_Version2 = false;
  Resource_RegisterBuiltins();
  EXPECT_EQ(FunctionTable_Count, 147);
}

TEST_F(ResourceBuiltins, ExecuteByBuiltinId) {
  Resource_RegisterBuiltins();
  Math_RegisterBuiltins();
  const double maxId = IdOf("max");
  // The first value is the id and the rest are passed on, so this runs max(1, 7, 3).
  EXPECT_EQ(Real("script_execute", {R(maxId), R(1), R(7), R(3)}), 7);
  EXPECT_EQ(ErrorOf("script_execute", {R(99999999)}), "Trying to execute non-existing script.");

  RValue arr = Array({4, 9, 2});
  EXPECT_EQ(Real("script_execute_ext", {R(maxId), arr}), 9);
  EXPECT_EQ(Real("script_execute_ext", {R(maxId), arr, R(1)}), 9);
  EXPECT_EQ(Real("script_execute_ext", {R(IdOf("min")), arr, R(1)}), 2);
  EXPECT_EQ(Real("script_execute_ext", {R(maxId), arr, R(3)}), 0);  // no arguments: max gives 0
  // An offset equal to the length is allowed and passes nothing, as above. One further is an
  // error.
  EXPECT_EQ(ErrorOf("script_execute_ext", {R(maxId), arr, R(4)}), "array base offset 4 is out of range 0..3");
  // The last value limits the count: one element from offset 0 passes only the 4.
  EXPECT_EQ(Real("script_execute_ext", {R(maxId), arr, R(0), R(1)}), 4);
  RValue_Release(&arr);
  // A fixed-count row given fewer values sees undefined in the rest, never what lies past them.
  EXPECT_EQ(Real("script_execute", {R(IdOf("is_undefined"))}), 1);
  RValue none = Array({});
  EXPECT_EQ(Real("script_execute_ext", {R(IdOf("is_undefined")), none}), 1);
  RValue_Release(&none);

  EXPECT_EQ(Text("script_get_name", {R(maxId)}), "max");
  EXPECT_EQ(Text("script_get_name", {R(-1)}), "<unknown>");
  RValue method = RValue_Undefined();
  // A method value made from a function id can be named like the id itself.
  ASSERT_TRUE(Method_FromFunctionId(&method, int32_t(maxId)));
  const RValue& named = Call("script_get_name", {method});
  ASSERT_EQ(named.Kind(), uint32_t(VALUE_STRING));
  EXPECT_STREQ(RValue_StringText(&named), "max");
  RValue_Release(&method);
  EXPECT_EQ(Real("script_exists", {R(5)}), 0);
}

TEST_F(ResourceBuiltins, FindByNameFollowsTheTableOrder) {
  // Knows "shared" under two asset kinds at once, to show which one is found.
  auto both = [](const char* n) { return std::strcmp(n, "shared") == 0 ? 4 : -1; };
  Asset_SetTable(ASSET_SPRITE, both, nullptr);
  Asset_SetTable(ASSET_OBJECT, both, nullptr);
  Asset_SetTable(
      ASSET_ROOM, [](const char* n) { return std::strcmp(n, "rm") == 0 ? 1 : -1; },
      [](int32_t i) -> const char* { return i == 1 ? "rm" : nullptr; });
  int32_t kind = 99;
  EXPECT_EQ(Asset_FindByName("shared", &kind), 4);
  // The sprite table was set first, yet the object wins: the search order is fixed and does not
  // follow the order of the Asset_SetTable calls.
  EXPECT_EQ(kind, ASSET_OBJECT);
  EXPECT_EQ(Asset_FindByName("rm", &kind), 1);
  EXPECT_EQ(kind, ASSET_ROOM);
  EXPECT_EQ(Asset_FindByName("none", &kind), -1);
  // A miss overwrites the kind as well, so the earlier room does not linger.
  EXPECT_EQ(kind, -1);
  EXPECT_STREQ(Asset_GetName(1, ASSET_ROOM), "rm");
  EXPECT_EQ(Asset_GetName(2, ASSET_ROOM), nullptr);
  // No table was set for kinds 9 and 40, so they give null like an unknown index.
  EXPECT_EQ(Asset_GetName(0, 9), nullptr);
  EXPECT_EQ(Asset_GetName(0, 40), nullptr);
}

// A script that sums its arguments and notes the argument count it ran with.
int32_t g_seenArgCount = -1;
// The count is read from the global as well as from argc, because the caller has to set
// CurrentArgCount for the run.
RValue* ScrSum(VXObjectBase*, VXObjectBase*, RValue* result, int32_t argc, RValue** args) {
  g_seenArgCount = CurrentArgCount;
  double sum = 0;
  for (int32_t i = 0; i < argc; ++i) sum += args[i]->real;
  *result = RValue_Real(sum);
  return result;
}

// Registers two scripts, index 0 with the name prefix and index 1 without. Both point to the same
// entry, so either id runs ScrSum.
class ResourceScripts : public ResourceBuiltins {
 protected:
  void SetUp() override {
    ResourceBuiltins::SetUp();
    // The tests count on indexes 0 and 1, so the script list must start empty.
    Script_Free();
    Resource_RegisterBuiltins();
    for (int i = 0; i < 2; ++i) {
      const int32_t index = Script_Add(i == 0 ? "ars_Script_scr_sum" : "scr_plain", i);
      Script_Get(index)->compiled = &entry_;
    }
  }
  void TearDown() override {
    // The entry is a member of this fixture and not owned by the scripts, so it is detached before
    // they are freed.
    for (int32_t i = 0; i < Script_Count(); ++i) Script_Get(i)->compiled = nullptr;
    Script_Free();
    ResourceBuiltins::TearDown();
  }
  CompiledEntry entry_{"ars_Script_scr_sum", ScrSum, nullptr};
};

TEST_F(ResourceScripts, ExecuteNameAndExistByScriptId) {
  // A value no call here would set, so that a count left behind by the script would show.
  CurrentArgCount = 9;
  EXPECT_EQ(Real("script_execute", {R(100000), R(1), R(2)}), 3);
  EXPECT_EQ(g_seenArgCount, 2);
  EXPECT_EQ(CurrentArgCount, 9);  // the caller's count comes back
  RValue arr = Array({4, 9, 2});
  // From offset 1 the script gets 9 and 2, so the sum is 11 and the count 2.
  EXPECT_EQ(Real("script_execute_ext", {R(100000), arr, R(1)}), 11);
  EXPECT_EQ(g_seenArgCount, 2);
  // Two elements from offset 0: 4 + 9 = 13.
  EXPECT_EQ(Real("script_execute_ext", {R(100001), arr, R(0), R(2)}), 13);
  RValue_Release(&arr);
  EXPECT_EQ(ErrorOf("script_execute", {R(100002)}), "Trying to execute non-existing script.");
  CurrentArgCount = 0;

  EXPECT_EQ(Text("script_get_name", {R(100000)}), "scr_sum");
  EXPECT_EQ(Text("script_get_name", {R(100001)}), "scr_plain");
  // An id in the script range without a script gives "<undefined>", while -1 gives "<unknown>" in
  // the test of builtin ids.
  EXPECT_EQ(Text("script_get_name", {R(100007)}), "<undefined>");
  struct Case {
    double id;
    double want;
  };
  // Both the bare index and the id with 100000 added are accepted. With two scripts, 2 and 100002
  // are the first ones past the end.
  const Case exists[] = {{0, 1}, {1, 1}, {100000, 1}, {100001, 1}, {2, 0}, {100002, 0}, {-1, 0}};
  for (const Case& c : exists) EXPECT_EQ(Real("script_exists", {R(c.id)}), c.want) << c.id;
}

TEST_F(ResourceScripts, ScriptsAreFoundWithOrWithoutThePrefixNewestFirst) {
  int32_t kind = -1;
  EXPECT_EQ(Asset_FindByName("scr_sum", &kind), 0);
  EXPECT_EQ(kind, ASSET_SCRIPT);
  EXPECT_EQ(Asset_FindByName("ars_Script_scr_sum", &kind), 0);
  EXPECT_EQ(Asset_FindByName("scr_plain", &kind), 1);
  // Index 0 still answers to this name through its prefix, but the search starts at the newest
  // script and finds the new one first.
  const int32_t again = Script_Add("scr_sum", 2);
  EXPECT_EQ(Asset_FindByName("scr_sum", &kind), again);
  // The stored name comes back with its prefix, unlike the result of script_get_name.
  EXPECT_STREQ(Asset_GetName(0, ASSET_SCRIPT), "ars_Script_scr_sum");
  EXPECT_EQ(Asset_GetName(7, ASSET_SCRIPT), nullptr);
}

TEST_F(ResourceScripts, AssetGetIndexAndType) {
  Asset_SetTable(
      ASSET_ROOM, [](const char* n) { return std::strcmp(n, "rm_lake") == 0 ? 2 : -1; }, nullptr);
  Constant_AddReal("c_magic", 42);
  Constant_AddReal("rm_lake", 99);  // an asset of the name comes first
  struct Case {
    const char* name;
    double index, type;
  };
  // Scripts give their index plus 100000 and other assets their plain index. A constant gives its
  // value but has no asset type, so its type is -1.
  const Case cases[] = {
      {"scr_plain", 100001, ASSET_SCRIPT},
      {"ars_Script_scr_sum", 100000, ASSET_SCRIPT},
      {"rm_lake", 2, ASSET_ROOM},
      {"c_magic", 42, -1},
      {"nothing", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real("asset_get_index", {S(c.name)}), c.index) << c.name;
    EXPECT_EQ(Real("asset_get_type", {S(c.name)}), c.type) << c.name;
  }
  Constant_FreeAll();
}

// Joins the writes into one text, so the checks do not depend on how a line is split.
class LogConsole final : public tagIConsole {
 public:
  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override { text_.append(text, length); }
  std::string text_;
};

TEST(TextureLog, LinesFollowTheDebugLevel) {
  LogConsole rec;
  tagIConsole* saved = ReleaseConsole;
  ReleaseConsole = &rec;
  const int32_t level = Texture_DebugLevel;
  Texture_DebugLevel = 0;
  Texture_LogFlushed("grp", 1, 2, 3);
  EXPECT_EQ(rec.text_, "");
  Texture_DebugLevel = 1;
  Texture_LogFlushed("grp", 1, 2, 3);
  Texture_LogUnpacked(nullptr, 4, 5, 6);  // no group: only above level 1
  Texture_LogUnpacked("grp", -1, 5, 6);   // id -1: nothing
  // One line only, so the two calls after the flush added nothing.
  EXPECT_EQ(rec.text_, "Texture flushed - Group: \"grp\", Texture ID: 1, Width: 2, Height 3\n");
  rec.text_.clear();
  Texture_DebugLevel = 2;
  Texture_LogUnpacked(nullptr, 4, 5, 6);
  // Above level 1 a missing group is logged as None, without quotes.
  EXPECT_EQ(rec.text_, "Texture unpacked - Group: None, Texture ID: 4, Width: 5, Height 6\n");
  Texture_DebugLevel = level;
  ReleaseConsole = saved;
}

TEST(TextSetTrimmed, CutsControlSpaceAndHighBytes) {
  char* slot = nullptr;
  // The slot starts as null and each call replaces its text. Only the ends are cut, so the space
  // between the words stays.
  Text_SetTrimmed(&slot, " \t inner text\n");
  EXPECT_STREQ(slot, "inner text");
  // Bytes from 0x80 up are cut at the ends like spaces, which removes both bytes of each accented
  // letter and leaves the x.
  Text_SetTrimmed(&slot, "\xC3\xA9x\xC3\xA9");
  EXPECT_STREQ(slot, "x");
  // Text with nothing left after cutting becomes an empty string, not null.
  Text_SetTrimmed(&slot, " \x80 ");
  EXPECT_STREQ(slot, "");
  // A null text empties the slot, so nothing is left to free when the test ends.
  Text_SetTrimmed(&slot, nullptr);
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
