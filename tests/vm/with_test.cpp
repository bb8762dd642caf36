#include "script/fake_world.h"
#include "script/variable_access.h"
#include "script/variable_names.h"
#include "vm/vm_fixture.h"

namespace {

// global.log = log * 10 + the instance's tag (variable id 100050) for each instance the with-statement visits.
const char* kWithLog =
    "push.i 0\nconv.i.v\npop.v.v global.log\n"
    "push.i %d\n"
    "pushenv end\n"
    "body:\n"
    "push.v global.log\npush.i 10\nmul.i.v\npush.v self.100050\nadd.v.v\npop.v.v global.log\n"
    "end:\n"
    "popenv body\n"
    "push.v global.log\nret.v";

std::string WithCode(int target) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, kWithLog, target);
  return buf;
}

class VmWith : public VmTest {
 protected:
  double RunWith(int target, int instances) {
    EXPECT_TRUE(build({{"with", WithCode(target)}}));
    FakeWorld world;
    const int32_t tag = 100050;  // written as a raw id in the code
    for (int k = 1; k <= instances; ++k) {
      FakeInstance* inst = world.Add(100000 + k, 0);
      RValue v = RValue_Real(k);
      Var_Set(inst, tag, ARRAY_INDEX_NONE, &v);
    }
    RValue r = run(0);
    return RValue_ToReal(&r);
  }
};

TEST_F(VmWith, ThreeInstancesFromTheLastBackwards) { EXPECT_DOUBLE_EQ(RunWith(0, 3), 321); }

TEST_F(VmWith, TwoInstancesFirstCountedFirst) { EXPECT_DOUBLE_EQ(RunWith(0, 2), 12); }

TEST_F(VmWith, NoInstancesAndNooneSkipTheBody) {
  EXPECT_DOUBLE_EQ(RunWith(0, 0), 0);
  Runner_Shutdown();
  EXPECT_DOUBLE_EQ(RunWith(-4, 3), 0);
}

TEST_F(VmWith, BreakOutRestoresSelf) {
  // The body leaves at once through the break-out form; self is the global object again.
  ASSERT_TRUE(build({{"with",
                      "push.i 0\npushenv end\nbody:\npopenv break\nb after\nend:\npopenv body\nafter:\n"
                      "push.v self.100051\nret.v"}}));
  FakeWorld world;
  world.Add(100001, 0);
  world.Add(100002, 0);
  world.Add(100003, 0);
  const int32_t marker = 100051;
  RValue v = RValue_Real(42);
  Var_Set(GlobalObject, marker, ARRAY_INDEX_NONE, &v);
  RValue r = run(0);
  EXPECT_DOUBLE_EQ(RValue_ToReal(&r), 42);
}

}  // namespace
