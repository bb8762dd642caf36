#include <string>

#include "core/property_map.h"
#include "jslib/js_enum.h"
#include "jslib_fixture.h"
#include "script/builtins_resource.h"

namespace {

const char* SpriteName(int32_t i) {
  return i == 3 ? "spr_fish" : i == 1 ? "shared" : nullptr;  // 0 and 2 are gaps
}
const char* ObjectName(int32_t i) {
  return i == 0 ? "shared" : nullptr;
}
const char* RoomName(int32_t i) {
  return i == 2 ? "shared" : i == 0 ? "rm_title" : nullptr;
}
int32_t Four() {
  return 4;
}
int32_t Three() {
  return 3;
}
int32_t NotFound(const char*) {
  return -1;
}

struct Resource : JSLibTest {
  void SetUp() override {
    JSLibTest::SetUp();
    Asset_SetTable(ASSET_SPRITE, NotFound, SpriteName);
    Asset_SetCount(ASSET_SPRITE, Four);
    Asset_SetTable(ASSET_OBJECT, NotFound, ObjectName);
    Asset_SetCount(ASSET_OBJECT, Three);
    Asset_SetTable(ASSET_ROOM, NotFound, RoomName);
    Asset_SetCount(ASSET_ROOM, Three);
  }
  void TearDown() override {
    Asset_ClearTables();
    JSLibTest::TearDown();
  }
};

TEST_F(Resource, NamesMapToIndicesWithLaterKindsWinning) {
  JS_InitResourceObject();
  RValue r;
  JS_Get(GlobalObject, &r, "resource");
  ASSERT_EQ(r.Kind(), uint32_t(VALUE_OBJECT));
  RValue v;
  JS_GetOwn(r.obj, &v, "spr_fish");
  EXPECT_EQ(v.real, 3);
  EXPECT_EQ(v.flags, uint32_t(RVF_ENUMERABLE));
  JS_GetOwn(r.obj, &v, "shared");
  EXPECT_EQ(v.real, 2);  // the room's index
  int names = 0;
  PropertyIterator it;
  it.Init(r.obj);
  RValue name;
  while (it.NextKey(&name)) {
    ++names;
    RValue_Release(&name);
  }
  // Five names go in, but "shared" is given by all three kinds (sprite 1, object 0, room 2) and
  // counts as one key.
  EXPECT_EQ(names, 3);  // spr_fish, shared, rm_title
}

}  // namespace
