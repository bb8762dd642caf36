// Rules the prepared loop must keep exactly as the debug loop keeps them, and what either does
// with odd input: a store of an unset value in library mode, a breakpoint armed over code the
// prepared loop already runs, a scope read from the stack at the top of the integer range.
#include <climits>
#include <cstring>
#include <string>

#include "vm/vm_fixture.h"
#include "vm/vm_format.h"

extern void (*VM_PumpMessages)();

namespace {

std::string Outcome(const RValue& v, const std::string& error) {
  if (!error.empty()) return "error " + error.substr(0, error.find('\n'));
  if (v.Kind() == VALUE_STRING) return std::string("string ") + RValue_StringText(&v);
  return "kind " + std::to_string(v.Kind()) + " " + std::to_string(RValue_ToReal(&v));
}

class LoopRules : public VmTest {
 protected:
  // Runs entry 0 in the chosen loop; the outcome text.
  std::string RunIn(bool debugLoop) {
    std::string error;
    RValue v = runIn(debugLoop, 0, &error);
    std::string out = Outcome(v, error);
    RValue_Release(&v);
    return out;
  }
};

// In library mode an unset value stored into a local is a ReferenceError in both loops, whether
// the local is the code's own slot or one it gets on demand.
TEST_F(LoopRules, AnUnsetValueStoredIntoALocalIsRefusedInLibraryMode) {
  const char* const codes[] = {
      ".locals 2\npush.v local.y\npop.v.v local.x\npush.i 1\nconv.i.v\nret.v",
      "push.v local.y\npop.v.v local.x\npush.i 1\nconv.i.v\nret.v",
      ".locals 2\npush.i 5\nconv.i.v\npop.v.v local.x\npush.v local.y\npop.v.v local.x\npush.v local.x\nret.v",
  };
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    std::string out[2];
    for (int debugLoop = 0; debugLoop < 2; ++debugLoop) {
      ASSERT_TRUE(build({{"code", code}}, {}, true));
      out[debugLoop] = RunIn(debugLoop != 0);
      Runner_Shutdown();
    }
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[0].rfind("error", 0), 0u) << out[0];
  }
}

// A breakpoint armed while the prepared loop runs (here from the message pump, partway through a
// loop) stops at the instruction it stands on, which then runs with its own word: a call keeps
// its arguments, an addition its operands.
TEST_F(LoopRules, ABreakpointArmedWhileThePreparedLoopRunsBreaksAndRunsTheInstruction) {
  const std::string loop =
      ".locals 1\npush.i 0\nconv.i.v\npop.v.v local.n\n"
      "top:\npush.v local.n\npush.i 1\nadd.i.v\npop.v.v local.n\n"
      "push.v local.n\npush.i 5000\nset.i.v lt\nbt top\n";
  struct Row {
    const char* what;
    std::string code;
    bool (*target)(uint32_t word);
    const char* want;
  };
  const Row rows[] = {
      {"a script call", loop + "push.i 3\nconv.i.v\npush.i 10\nconv.i.v\ncall.i s0 2\nret.v",
       [](uint32_t w) { return VM_HandlerIndex(w) == 25; }, "kind 0 7.000000"},
      {"an addition of texts", loop + "push.s \"ab\"\nconv.s.v\npush.s \"cd\"\nconv.s.v\nadd.v.v\nret.v",
       [](uint32_t w) { return VM_HandlerIndex(w) == 12 && VM_Type1(w) == VMT_VAR; }, "string abcd"},
  };
  static uint8_t* armAt;
  static uint32_t ownWord;
  static int breaks;
  const VMDebugHooks savedHooks = VM_Debug;
  void (*const savedPump)() = VM_PumpMessages;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(
        build({{"code", r.code}, {"s0", ".args 2\npush.v argument.0\npush.v argument.1\nsub.v.v\nret.v"}},
              {{"s0", 1}}));
    VMBuffer* b = entry(0)->bytecode;
    armAt = nullptr;
    for (int32_t at = 0; at < b->length && armAt == nullptr;) {
      uint32_t w;
      std::memcpy(&w, b->code + at, 4);
      if (r.target(w)) armAt = b->code + at;
      at += VM_InstructionSize(w);
    }
    ASSERT_NE(armAt, nullptr);
    std::memcpy(&ownWord, armAt, 4);
    breaks = 0;
    VM_PumpMessages = [] {
      std::memcpy(armAt, &kBreakpointWord, 4);
      VM_PumpMessages = nullptr;
    };
    // The break puts the code's own word back, as the debugger's link does.
    VM_Debug.onBreak = [](BytecodeContext*, uint32_t, bool) {
      ++breaks;
      std::memcpy(armAt, &ownWord, 4);
    };
    VM_Debug.afterBreak = nullptr;
    const std::string out = RunIn(false);
    VM_Debug = savedHooks;
    VM_PumpMessages = savedPump;
    EXPECT_EQ(out, r.want);
    EXPECT_EQ(breaks, 1);
    Runner_Shutdown();
  }
}

// A scope taken from the stack as an instance's (100000 above it) at the top of the int32 range
// names no instance: an error, not an overflow.
TEST_F(LoopRules, AnInstanceScopeAtTheTopOfTheRangeNamesNoInstance) {
  const std::string code = "push.d " + std::to_string(INT32_MAX) + "\nconv.d.i\npush.v stack.x\nret.v";
  for (bool debugLoop : {false, true}) {
    SCOPED_TRACE(debugLoop ? "debug loop" : "prepared loop");
    ASSERT_TRUE(build({{"code", code}}));
    VMBuffer* b = entry(0)->bytecode;
    // The push of the variable: its reference gains the instance flag.
    bool patched = false;
    for (int32_t at = 0; at + 8 <= b->length;) {
      uint32_t w;
      std::memcpy(&w, b->code + at, 4);
      if (VM_HandlerIndex(w) == 0 && VM_Type1(w) == VMT_VAR) {
        uint32_t ref;
        std::memcpy(&ref, b->code + at + 4, 4);
        ref |= VREF_SCOPE_INSTANCE;
        std::memcpy(b->code + at + 4, &ref, 4);
        patched = true;
        break;
      }
      at += VM_InstructionSize(w);
    }
    ASSERT_TRUE(patched);
    const std::string out = RunIn(debugLoop);
    EXPECT_EQ(out.rfind("error", 0), 0u) << out;
    Runner_Shutdown();
  }
}

}  // namespace
