// Code whose instructions take entries of another kind than the code put on the stack is refused
// when its buffer is prepared, and then stops at once in both loops, instead of reading integers
// as string pointers or freeing with-statement slots as values.
#include "vm/vm_exec.h"
#include "vm/vm_fixture.h"

namespace {

struct Refused {
  const char* code;
  const char* why;
};

const Refused kRefused[] = {
    {"push.i 1\npush.i 2\nadd.s.s\nconv.s.v\nret.v", "another kind"},  // two integers read as string pointers
    {"push.d 1\npush.d 2\npopenv break\nexit", "popenv without a with-statement frame"},  // a forged frame
    {"push.i -1\npushenv end\nbody:\npopz.v\nend:\npopenv body\nexit", "frame is taken by another"},
    {"push.i -1\npushenv end\nbody:\ncall.i abs 1\npopz.v\nend:\npopenv body\nexit", "frame is taken by another"},
    {"push.b true\nbt skip\npush.i 1\nskip:\npush.e 0\nconv.i.v\nret.v", "paths meet with different stacks"},
    {"push.b true\nbt back\nb over\nback:\npopz.i\nexit\nover:\npush.i 1\nb back", "paths meet with different stacks"},
    {"popz.v\nexit", "more entries than were pushed"},
    {"push.i 1\nadd.i.i\nconv.i.v\nret.v", "more entries than were pushed"},
    {"call.i abs 1\nret.v", "more entries than were pushed"},
    {"push.s \"a\"\nbt done\ndone:\nexit", "another kind"},
    {"push.i 1\nret.v", "another kind"},
    {"push.i 1\ndup.v 0\nexit", "another kind"},
    {"push.s \"a\"\npush.i -9\npush.v stack.x\nret.v", "another kind"},  // the instance value is a string
    {"push.d 2\npush.i 1\npop.e.i 1\nexit", "splits an entry"},              // 4 bytes over an 8-byte entry
    {"push.i -1\nconv.i.v\npushi 4000\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\nexit", "outside the code"},
};

TEST_F(VmTest, CodeTakingEntriesItDidNotPushIsRefusedWhenPrepared) {
  for (bool debugLoop : {false, true}) {
    if (debugLoop) VM_Debug.serverExists = [] { return true; };
    for (const Refused& r : kRefused) {
      ASSERT_TRUE(build({{"code", r.code}})) << r.code;
      int32_t at = -1;
      const char* why = VMBuffer_RefusalReason(entry(0)->bytecode, &at);
      ASSERT_NE(why, nullptr) << r.code;
      EXPECT_NE(std::string(why).find(r.why), std::string::npos) << r.code << "\n why: " << why;
      EXPECT_GE(at, 0) << r.code;
      std::string error;
      RValue v = runText(r.code, &error);
      EXPECT_NE(error.find("Malformed bytecode"), std::string::npos)
          << r.code << (debugLoop ? " (debug loop)" : "") << "\n got: " << error;
      RValue_Release(&v);
      Runner_Shutdown();
    }
    VM_Debug.serverExists = nullptr;
  }
}

TEST_F(VmTest, WellTypedShapesAreAccepted) {
  struct Row {
    const char* code;
    double result;
  };
  const Row rows[] = {
      // The top entry sinks below an 8-byte one, then both are dropped in their new order.
      {"push.d 1\npush.i 2\npop.e.i 2\npopz.d\nconv.i.v\nret.v", 2},
      // A rotation among values, a duplicate, a delete's result.
      {"push.e 1\nconv.i.v\npush.e 2\nconv.i.v\ndup.v 0x8801\npopz.v\ndup.v 0\nadd.v.v\nret.v", 4},
      // A with-statement over nothing around a try whose handler sees the thrown value.
      {"push.i -4\npushenv end\nbody:\nend:\npopenv body\n"
       "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
       "push.e 5\nconv.i.v\ncall.i @@throw@@ 1\npopz.v\npush.e 0\nconv.i.v\nret.v\n"
       "catch:\ncall.i @@finish_catch@@ 0\npopz.v\nret.v",
       5},
      // An instance value under a -9 scope taken from the stack, and code left dead after a return.
      {"push.e 3\nconv.i.v\npop.v.v global.g\npush.i -5\npush.v stack.g\nret.v\npopz.v\nexit", 3},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(build({{"code", r.code}})) << r.code;
    const char* why = VMBuffer_RefusalReason(entry(0)->bytecode, nullptr);
    EXPECT_EQ(why, nullptr) << r.code << "\n why: " << why;
    RValue v = runText(r.code);
    EXPECT_DOUBLE_EQ(RValue_ToReal(&v), r.result) << r.code;
    RValue_Release(&v);
    Runner_Shutdown();
  }
}

TEST_F(VmTest, ScopesAndHandlersTheCodeComputesAreCheckedWhenTheyRun) {
  // The preparer cannot know a computed -9: the value below it was never checked to be one.
  const char* const rows[] = {
      "push.d 5\nconv.d.v\npush.e -9\nconv.i.v\nconv.v.i\npush.v stack.x\nret.v",
      "push.d 5\nconv.d.v\npush.e -9\nconv.i.v\nconv.v.i\npushenv end\nend:\npopenv end\nexit",
      // A computed catch offset naming an instruction prepared for another stack.
      "push.i -1\nconv.i.v\npush.i 0\nconv.i.v\nconv.v.i\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\nexit",
  };
  for (const char* code : rows) {
    ASSERT_TRUE(build({{"code", code}})) << code;
    EXPECT_EQ(VMBuffer_RefusalReason(entry(0)->bytecode, nullptr), nullptr) << code;
    std::string error;
    RValue v = runText(code, &error);
    EXPECT_NE(error.find("Malformed bytecode"), std::string::npos) << code << "\n got: " << error;
    RValue_Release(&v);
    Runner_Shutdown();
  }
}

}  // namespace
