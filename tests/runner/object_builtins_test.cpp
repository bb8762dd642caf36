#include "world/object_builtins.h"

#include "collision_fixture.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_rows.h"
#include "world/instance_query.h"

namespace {

class ObjectBuiltins : public CollisionRoomTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    std::vector<wadbuild::ObjectDesc> o(3);
    o[0].name = "base";
    o[0].events = {{EV_CREATE, 0, 0}};
    o[1].name = "mid";
    o[1].parent = 0;
    o[2].name = "leaf";
    o[2].parent = 1;
    Build(o);
    Object_ProvideBuiltins();
  }
  void TearDown() override {
    Builtin_ClearProvided();
    CollisionRoomTest::TearDown();
  }
  RValue Call(const char* name, std::vector<RValue> args) {
    BuiltinFunction f = Builtin_Provided(name);
    EXPECT_NE(f, nullptr) << name;
    RValue r = RValue_Undefined();
    f(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return r;
  }
  double Real(const char* name, std::vector<RValue> args) { return Call(name, std::move(args)).real; }
  std::string ErrorOf(const char* name, std::vector<RValue> args) {
    try {
      Call(name, std::move(args));
    } catch (const VXARSException& e) {
      return e.message;
    }
    return "";
  }
  static RValue R(double d) { return RValue_Real(d); }
};

TEST_F(ObjectBuiltins, GettersAndAncestry) {
  EXPECT_EQ(Real("object_exists", {R(2)}), 1.0);
  EXPECT_EQ(Real("object_exists", {R(9)}), 0.0);
  EXPECT_EQ(Real("object_get_parent", {R(2)}), 1.0);
  EXPECT_EQ(Real("object_get_parent", {R(9)}), -1.0);
  EXPECT_EQ(Real("object_get_sprite", {R(9)}), -1.0);
  EXPECT_EQ(Real("object_get_solid", {R(9)}), 0.0);
  EXPECT_EQ(Real("object_is_ancestor", {R(2), R(0)}), 1.0);
  EXPECT_EQ(Real("object_is_ancestor", {R(0), R(2)}), 0.0);
  EXPECT_EQ(Real("object_is_ancestor", {R(1), R(1)}), 0.0);
  Call("object_set_solid", {R(0), RValue_Bool(true)});
  EXPECT_EQ(Real("object_get_solid", {R(0)}), 1.0);
}

TEST_F(ObjectBuiltins, ParentsCyclesAndInheritedHandlers) {
  EXPECT_TRUE(ObjectTable_Get(2)->HasEvent(EV_CREATE, 0));  // inherited from base
  EXPECT_EQ(ErrorOf("object_set_parent", {R(0), R(2)}), "Creating a cycle in the parent relation.");
  EXPECT_EQ(Real("object_get_parent", {R(0)}), -1.0);
  EXPECT_TRUE(ObjectTable_Get(2)->HasEvent(EV_CREATE, 0));
  EXPECT_EQ(ErrorOf("object_set_parent", {R(1), R(9)}), "Setting a non-existing parent.");
  Call("object_set_parent", {R(1), R(-1)});
  EXPECT_EQ(Real("object_get_parent", {R(1)}), -1.0);
  EXPECT_FALSE(ObjectTable_Get(1)->HasEvent(EV_CREATE, 0));
  EXPECT_FALSE(ObjectTable_Get(2)->HasEvent(EV_CREATE, 0));  // the grandchild follows
  Add(2, 0, 0);
  EXPECT_EQ(InstanceCount(0), 0);  // no longer counted among base's instances
}

TEST_F(ObjectBuiltins, AddDeleteAndDeprecatedRows) {
  const double a = Real("object_add", {});
  const double b = Real("object_add", {});
  EXPECT_EQ(b, a + 1);
  RValue name = Call("object_get_name", {R(b)});
  EXPECT_EQ(name.Kind(), uint32_t(VALUE_STRING));
  RValue_Release(&name);
  EXPECT_EQ(ErrorOf("object_delete", {R(99)}), "Trying to delete non-existing object.");
  // Deleting an object with a live instance and a child leaves neither pointing at it.
  CInstance* i = Add(1, 0, 0);
  EXPECT_EQ(Real("object_delete", {R(1)}), 1.0);
  EXPECT_EQ(i->objectType, nullptr);
  EXPECT_EQ(i->objectIndex, 1);
  EXPECT_EQ(ObjectTable_Get(2)->parent, nullptr);
  EXPECT_FALSE(ObjectTable_Get(2)->HasEvent(EV_CREATE, 0));
  Call("object_event_add", {R(0), R(0), R(0), R(0)});
  EXPECT_TRUE(logHas("D:object_event_add :: deprecated function\n"));
}

}  // namespace
