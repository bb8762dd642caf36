#include "script/builtins_resource.h"

#include <cstring>

#include "builtins_call_fixture.h"
#include "core/array.h"
#include "core/memory_manager.h"
#include "script/builtins_math.h"
#include "script/method_values.h"
#include "script/runtime_flags.h"

namespace {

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
  int32_t IdOf(const char* name) {
    int32_t id = -1;
    FunctionId_Resolve(name, &id);
    return id;
  }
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
  EXPECT_EQ(Real("script_execute", {R(maxId), R(1), R(7), R(3)}), 7);
  EXPECT_EQ(ErrorOf("script_execute", {R(99999999)}), "Trying to execute non-existing script.");

  RValue arr = Array({4, 9, 2});
  EXPECT_EQ(Real("script_execute_ext", {R(maxId), arr}), 9);
  EXPECT_EQ(Real("script_execute_ext", {R(maxId), arr, R(1)}), 9);
  EXPECT_EQ(Real("script_execute_ext", {R(IdOf("min")), arr, R(1)}), 2);
  EXPECT_EQ(Real("script_execute_ext", {R(maxId), arr, R(3)}), 0);  // no arguments: max gives 0
  EXPECT_EQ(ErrorOf("script_execute_ext", {R(maxId), arr, R(4)}), "array base offset 4 is out of range 0..3");
  EXPECT_EQ(Real("script_execute_ext", {R(maxId), arr, R(0), R(1)}), 4);
  RValue_Release(&arr);

  EXPECT_EQ(Text("script_get_name", {R(maxId)}), "max");
  EXPECT_EQ(Text("script_get_name", {R(-1)}), "<unknown>");
  RValue method = RValue_Undefined();
  ASSERT_TRUE(Method_FromFunctionId(&method, int32_t(maxId)));
  const RValue& named = Call("script_get_name", {method});
  ASSERT_EQ(named.Kind(), uint32_t(VALUE_STRING));
  EXPECT_STREQ(RValue_StringText(&named), "max");
  RValue_Release(&method);
  EXPECT_EQ(Real("script_exists", {R(5)}), 0);
}

TEST_F(ResourceBuiltins, FindByNameFollowsTheTableOrder) {
  auto both = [](const char* n) { return std::strcmp(n, "shared") == 0 ? 4 : -1; };
  Asset_SetTable(ASSET_SPRITE, both, nullptr);
  Asset_SetTable(ASSET_OBJECT, both, nullptr);
  Asset_SetTable(
      ASSET_ROOM, [](const char* n) { return std::strcmp(n, "rm") == 0 ? 1 : -1; },
      [](int32_t i) -> const char* { return i == 1 ? "rm" : nullptr; });
  int32_t kind = 99;
  EXPECT_EQ(Asset_FindByName("shared", &kind), 4);
  EXPECT_EQ(kind, ASSET_OBJECT);
  EXPECT_EQ(Asset_FindByName("rm", &kind), 1);
  EXPECT_EQ(kind, ASSET_ROOM);
  EXPECT_EQ(Asset_FindByName("none", &kind), -1);
  EXPECT_EQ(kind, -1);
  EXPECT_STREQ(Asset_GetName(1, ASSET_ROOM), "rm");
  EXPECT_EQ(Asset_GetName(2, ASSET_ROOM), nullptr);
  EXPECT_EQ(Asset_GetName(0, 9), nullptr);
  EXPECT_EQ(Asset_GetName(0, 40), nullptr);
}

TEST(TextSetTrimmed, CutsControlSpaceAndHighBytes) {
  char* slot = nullptr;
  Text_SetTrimmed(&slot, " \t inner text\n");
  EXPECT_STREQ(slot, "inner text");
  Text_SetTrimmed(&slot, "\xC3\xA9x\xC3\xA9");
  EXPECT_STREQ(slot, "x");
  Text_SetTrimmed(&slot, " \x80 ");
  EXPECT_STREQ(slot, "");
  Text_SetTrimmed(&slot, nullptr);
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
