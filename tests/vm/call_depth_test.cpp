// Recursion that never ends meets one depth limit on every path (script calls inside the
// interpreter, built-ins running scripts, and both mixed) and ends in a script error instead of
// a crash or a run that only grows; recursion deep but within the limit keeps working.
#include <string>

#include "vm/vm_fixture.h"

namespace {

// main calls script 0 with argument.0 = 0; each script adds one to its argument on the way down.
const char* const kMain = "push.i 0\nconv.i.v\ncall.i s0 1\nret.v";
const char* const kCallSelf = ".args 1\npush.v argument.0\npush.i 1\nadd.i.v\ncall.i s0 1\nret.v";
const char* const kExecuteSelf =
    ".args 1\npush.v argument.0\npush.i 1\nadd.i.v\npush.d 100000\nconv.d.v\ncall.i script_execute 2\nret.v";
// s0 calls s1 directly, s1 runs s0 through script_execute.
const char* const kCallOther = ".args 1\npush.v argument.0\npush.i 1\nadd.i.v\ncall.i s1 1\nret.v";

class CallDepth : public VmTest {
 protected:
  // Runs main over the scripts in the chosen loop; the error text, or "" and the result in *out.
  std::string Run(const std::vector<Entry>& scripts, bool debugLoop, RValue* out = nullptr) {
    std::vector<Entry> entries{{"main", kMain}};
    entries.insert(entries.end(), scripts.begin(), scripts.end());
    std::vector<std::pair<std::string, int>> table;
    for (size_t k = 0; k < scripts.size(); ++k)
      table.push_back({"s" + std::to_string(k), static_cast<int>(k + 1)});
    EXPECT_TRUE(build(entries, table));
    std::string error;
    RValue v = runIn(debugLoop, 0, &error);
    if (out != nullptr)
      *out = v;
    else
      RValue_Release(&v);
    Runner_Shutdown();
    return error;
  }
};

TEST_F(CallDepth, RecursionThatNeverEndsIsAScriptError) {
  struct Row {
    const char* what;
    std::vector<Entry> scripts;
  };
  const Row rows[] = {
      {"script calls", {{"s0", kCallSelf}}},
      {"script_execute", {{"s0", kExecuteSelf}}},
      {"both in turn", {{"s0", kCallOther}, {"s1", kExecuteSelf}}},
  };
  for (bool debugLoop : {false, true}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.what) + (debugLoop ? " (debug loop)" : " (prepared loop)"));
      const std::string error = Run(r.scripts, debugLoop);
      EXPECT_NE(error.find("Script recursion depth failure in s"), std::string::npos) << error;
    }
  }
}

// down(n) = n <= 0 ? 7 : down(n - 1): the limit counts script levels, so main's call of
// down(kMaxScriptDepth - 1) is the deepest that runs.
TEST_F(CallDepth, TheLimitCountsScriptLevels) {
  const std::string down =
      ".args 1\npush.v argument.0\npush.i 0\nset.i.v le\nbf rec\npush.i 7\nconv.i.v\nret.v\n"
      "rec:\npush.v argument.0\npush.i 1\nsub.i.v\ncall.i s0 1\nret.v";
  for (bool debugLoop : {false, true}) {
    for (int32_t n : {50000, kMaxScriptDepth - 1, kMaxScriptDepth}) {
      SCOPED_TRACE(std::to_string(n) + (debugLoop ? " (debug loop)" : " (prepared loop)"));
      const std::string main = "push.d " + std::to_string(n) + "\nconv.d.v\ncall.i s0 1\nret.v";
      ASSERT_TRUE(build({{"main", main}, {"s0", down}}, {{"s0", 1}}));
      std::string error;
      RValue v = runIn(debugLoop, 0, &error);
      if (n < kMaxScriptDepth) {
        EXPECT_EQ(error, "");
        EXPECT_DOUBLE_EQ(RValue_ToReal(&v), 7);
      } else {
        EXPECT_NE(error.find("Script recursion depth failure in s0"), std::string::npos) << error;
      }
      RValue_Release(&v);
      Runner_Shutdown();
    }
  }
}

// A native entry at the bottom of a direct chain: down(n) ends in script_execute(leaf), whose
// run of leaf is an entry of its own and is refused one level sooner than a direct call would
// be, so main's call of down(kMaxScriptDepth - 3) is the deepest that runs.
TEST_F(CallDepth, ANativeEntryAtTheBottomOfADirectChainCountsOneLevel) {
  const std::string down =
      ".args 1\npush.v argument.0\npush.i 0\nset.i.v le\nbf rec\npush.d 100001\nconv.d.v\n"
      "call.i script_execute 1\nret.v\n"
      "rec:\npush.v argument.0\npush.i 1\nsub.i.v\ncall.i s0 1\nret.v";
  const std::string leaf = "push.i 7\nconv.i.v\nret.v";
  for (bool debugLoop : {false, true}) {
    for (int32_t n : {kMaxScriptDepth - 3, kMaxScriptDepth - 2}) {
      SCOPED_TRACE(std::to_string(n) + (debugLoop ? " (debug loop)" : " (prepared loop)"));
      const std::string main = "push.d " + std::to_string(n) + "\nconv.d.v\ncall.i s0 1\nret.v";
      ASSERT_TRUE(build({{"main", main}, {"s0", down}, {"s1", leaf}}, {{"s0", 1}, {"s1", 2}}));
      std::string error;
      RValue v = runIn(debugLoop, 0, &error);
      if (n < kMaxScriptDepth - 2) {
        EXPECT_EQ(error, "");
        EXPECT_DOUBLE_EQ(RValue_ToReal(&v), 7);
      } else {
        EXPECT_NE(error.find("Script recursion depth failure"), std::string::npos) << error;
      }
      RValue_Release(&v);
      Runner_Shutdown();
    }
  }
}

// The depth error is a script error like any other: a try around the first call catches it, and
// the code goes on.
TEST_F(CallDepth, ATryCatchesTheDepthError) {
  const std::string main =
      "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
      "push.i 0\nconv.i.v\ncall.i s0 1\npopz.v\ncall.i @@try_unhook@@ 0\npopz.v\n"
      "push.s \"not caught\"\nconv.s.v\nret.v\n"
      "catch:\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npush.s \"caught\"\nconv.s.v\nret.v";
  for (const char* script : {kCallSelf, kExecuteSelf}) {
    for (bool debugLoop : {false, true}) {
      SCOPED_TRACE(std::string(script) + (debugLoop ? " (debug loop)" : " (prepared loop)"));
      ASSERT_TRUE(build({{"main", main}, {"s0", script}}, {{"s0", 1}}));
      std::string error;
      RValue v = runIn(debugLoop, 0, &error);
      EXPECT_EQ(error, "");
      EXPECT_EQ(v.Kind() == VALUE_STRING ? std::string(RValue_StringText(&v)) : "", "caught");
      RValue_Release(&v);
      Runner_Shutdown();
    }
  }
}

// A called script that returns from inside its try leaves no try record behind (the sanitizer
// build's leak check sees one), in both loops, and its caller goes on.
TEST_F(CallDepth, AReturnFromInsideATryInACalledScript) {
  const std::string main = "push.i 0\nconv.i.v\ncall.i s0 1\nret.v";
  const std::string s0 =
      ".args 1\npush.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
      "push.i 7\nconv.i.v\nret.v\n"
      "catch:\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npush.i 0\nconv.i.v\nret.v";
  for (bool debugLoop : {false, true}) {
    SCOPED_TRACE(debugLoop ? "debug loop" : "prepared loop");
    ASSERT_TRUE(build({{"main", main}, {"s0", s0}}, {{"s0", 1}}));
    std::string error;
    for (int k = 0; k < 3; ++k) {
      RValue v = runIn(debugLoop, 0, &error);
      EXPECT_EQ(error, "");
      EXPECT_DOUBLE_EQ(RValue_ToReal(&v), 7);
      RValue_Release(&v);
    }
    Runner_Shutdown();
  }
}

}  // namespace
