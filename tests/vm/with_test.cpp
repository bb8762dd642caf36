#include "script/fake_world.h"
#include "script/variable_access.h"
#include "script/variable_names.h"
#include "vm/vm_fixture.h"

namespace {

// global.log = log * 10 + the instance's tag (variable id 100050) for each instance the with-statement
// visits.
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

TEST_F(VmWith, ThreeInstancesFromTheLastBackwards) {
  EXPECT_DOUBLE_EQ(RunWith(0, 3), 321);
}

TEST_F(VmWith, TwoInstancesFirstCountedFirst) {
  EXPECT_DOUBLE_EQ(RunWith(0, 2), 12);
}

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

// A break out of the body drops the with-statement's frame whole, whatever its size: a value
// pushed before the with-statement is the one left on top after it, for one or two targets (kept
// in the frame) and for three or more (a list of its own), in both loops.
TEST_F(VmWith, BreakOutLeavesTheStackAsItWasForEveryCount) {
  ASSERT_TRUE(build({{"with",
                      "push.i 7\nconv.i.v\npush.i 0\npushenv end\nbody:\npopenv break\nb after\nend:\n"
                      "popenv body\nafter:\nret.v"}}));
  for (bool debugLoop : {false, true}) {
    for (int count : {1, 2, 3, 5}) {
      SCOPED_TRACE(std::to_string(count) + (debugLoop ? " (debug loop)" : " (prepared loop)"));
      FakeWorld world;
      for (int k = 1; k <= count; ++k) world.Add(100000 + k, 0);
      std::string error;
      RValue r = runIn(debugLoop, 0, &error);
      EXPECT_EQ(error, "");
      EXPECT_DOUBLE_EQ(RValue_ToReal(&r), 7);
      RValue_Release(&r);
    }
  }
}

// A throw that leaves a with-statement's body puts self back as leaving the body any other way
// does: the catch block runs as the code that holds the try, in both loops, whether the throw
// came from the body, from a script it called, or from a with-statement inside another. A try
// inside the body keeps the body's instance.
TEST_F(VmWith, AThrowOutOfTheBodyPutsSelfBack) {
  const std::string tryStart =
      "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
  const std::string catchReadsMarker =
      "call.i @@try_unhook@@ 0\npopz.v\npush.s \"not caught\"\nconv.s.v\nret.v\n"
      "catch:\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npush.v self.100051\nret.v";
  const std::string throwTag = "push.v self.100050\ncall.i @@throw@@ 1\npopz.v\n";
  struct Row {
    const char* what;
    std::string code;
    int target;
    int instances;
    double want;
  };
  const Row rows[] = {
      {"one instance",
       tryStart + "push.i %d\npushenv end\nbody:\n" + throwTag + "end:\npopenv body\n" + catchReadsMarker, 0,
       1, 42},
      {"a list of instances",
       tryStart + "push.i %d\npushenv end\nbody:\n" + throwTag + "end:\npopenv body\n" + catchReadsMarker, 0,
       3, 42},
      {"a script the body calls",
       tryStart + "push.i %d\npushenv end\nbody:\ncall.i boom 0\npopz.v\nend:\npopenv body\n" +
           catchReadsMarker,
       0, 3, 42},
      {"a with-statement inside another",
       tryStart + "push.i %d\npushenv end\nbody:\npush.i -1\npushenv end2\nbody2:\n" + throwTag +
           "end2:\npopenv body2\nend:\npopenv body\n" + catchReadsMarker,
       0, 3, 42},
      {"a try inside the body",
       "push.i 0\nconv.i.v\npop.v.v global.log\npush.i %d\npushenv end\nbody:\n" + tryStart + throwTag +
           "call.i @@try_unhook@@ 0\npopz.v\nb end\n"
           "catch:\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npush.v self.100050\npop.v.v global.log\n"
           "end:\npopenv body\npush.v global.log\nret.v",
       0, 1, 1},
  };
  for (bool debugLoop : {false, true}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.what) + (debugLoop ? " (debug loop)" : " (prepared loop)"));
      char code[2048];
      std::snprintf(code, sizeof code, r.code.c_str(), r.target);
      ASSERT_TRUE(build({{"with", code}, {"boom", throwTag + "push.i 0\nconv.i.v\nret.v"}}, {{"boom", 1}}));
      FakeWorld world;
      for (int k = 1; k <= r.instances; ++k) {
        FakeInstance* inst = world.Add(100000 + k, 0);
        RValue v = RValue_Real(k);
        Var_Set(inst, 100050, ARRAY_INDEX_NONE, &v);
      }
      RValue marker = RValue_Real(42);
      Var_Set(GlobalObject, 100051, ARRAY_INDEX_NONE, &marker);
      std::string error;
      RValue result = runIn(debugLoop, 0, &error);
      EXPECT_EQ(error, "");
      EXPECT_EQ(result.Kind(), VALUE_REAL);
      EXPECT_DOUBLE_EQ(RValue_ToReal(&result), r.want);
      RValue_Release(&result);
      Runner_Shutdown();
    }
  }
}

}  // namespace
