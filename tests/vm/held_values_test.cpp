// What a call, a catch or a stopped run hands back: a caught value is held by nothing once the
// catch is done, a compiled script called from bytecode leaves its arguments with the caller, and
// what an instruction made before the run stopped is released with the rest of the stack.
#include <cstring>
#include <string>

#include "core/gc.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/language_helpers.h"
#include "vm/vm_fixture.h"

namespace {

const char* const kTry = "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
const char* const kCatch =
    "call.i @@try_unhook@@ 0\npopz.v\npush.s \"not caught\"\nconv.s.v\nret.v\n"
    "catch:\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npush.s \"caught\"\nconv.s.v\nret.v";
// down(v): throws v.
const char* const kThrowArg = ".args 1\npush.v argument.0\ncall.i @@throw@@ 1\npopz.v\npush.i 0\nconv.i.v\nret.v";

struct ThrowRow {
  const char* name;
  const char* body;  // throws argument 0 of main inside the try
};
const ThrowRow kThrows[] = {
    {"thrown by the catching code", "push.v argument.0\ncall.i @@throw@@ 1\npopz.v\n"},
    {"thrown a bytecode call deep", "push.v argument.0\ncall.i down 1\npopz.v\n"},
    {"thrown through script_execute",
     "push.v argument.0\npush.d 100000\nconv.d.v\ncall.i script_execute 2\npopz.v\n"},
};

// A caught text has no holder but the one who made it once the catch finished, whichever way it
// was thrown and in either loop.
TEST_F(VmTest, ACaughtTextIsHeldByNothingOnceTheCatchFinished) {
  for (bool debugLoop : {false, true})
    for (const ThrowRow& r : kThrows) {
      SCOPED_TRACE(std::string(r.name) + (debugLoop ? " (debug loop)" : " (prepared loop)"));
      ASSERT_TRUE(build({{"main", std::string(kTry) + r.body + kCatch}, {"down", kThrowArg}}, {{"down", 1}}));
      RValue keep;
      RValue_InitCString(&keep, "a thrown text");
      RValue arg;
      RValueOp_CopyInit(&arg, &keep);
      if (debugLoop) VM_Debug.serverExists = [] { return true; };
      RValue v = run(0, {arg});
      VM_Debug.serverExists = nullptr;
      EXPECT_EQ(RValue_StringText(&v), std::string("caught"));
      RValue_Release(&v);
      EXPECT_EQ(RValue_StringHolders(keep.str), 1);
      RValue_Release(&keep);
      Runner_Shutdown();
    }
}

// A caught array that the code drops is the collector's to free; the next throw must not let go
// of it again (a use of freed memory the sanitizer build reports).
TEST_F(VmTest, ACaughtArrayDroppedByTheCatchIsFreedOnceAndNeverTouchedAgain) {
  for (bool debugLoop : {false, true})
    for (const ThrowRow& r : kThrows) {
      SCOPED_TRACE(std::string(r.name) + (debugLoop ? " (debug loop)" : " (prepared loop)"));
      const std::string body = std::string(r.body);
      const std::string withArray =
          "call.i @@NewARSArray@@ 0\n" + body.substr(body.find('\n') + 1);  // the array instead of argument 0
      ASSERT_TRUE(build({{"main", std::string(kTry) + withArray + kCatch},
                         {"down", kThrowArg},
                         {"again", std::string(kTry) + "push.i 7\nconv.i.v\ncall.i @@throw@@ 1\npopz.v\n" + kCatch}},
                        {{"down", 1}}));
      if (debugLoop) VM_Debug.serverExists = [] { return true; };
      RValue v = run(0);
      EXPECT_EQ(RValue_StringText(&v), std::string("caught"));
      RValue_Release(&v);
      GC_CollectAll();
      RValue w = run(2);
      EXPECT_EQ(RValue_StringText(&w), std::string("caught"));
      RValue_Release(&w);
      VM_Debug.serverExists = nullptr;
      Runner_Shutdown();
    }
}

// A compiled script called from bytecode: arguments given three times leave only the caller's
// holders, whether the script's entry is compiled (it runs) or its code entry holds a compiled
// function (it is not run, as Script_Run does not run one).
int g_compiledCalls = 0;
std::string g_compiledSaw;
RValue* CompiledDown(VXObjectBase*, VXObjectBase*, RValue* result, int32_t argc, RValue** args) {
  ++g_compiledCalls;
  if (argc > 0) g_compiledSaw = RValue_StringText(args[0]);
  return result;
}

TEST_F(VmTest, ACompiledScriptCalledFromBytecodeKeepsNoArgument) {
  CompiledEntry compiled{"down", CompiledDown, nullptr};
  for (bool debugLoop : {false, true})
    for (bool entryCompiled : {true, false}) {
      SCOPED_TRACE(std::string(entryCompiled ? "compiled script" : "code entry holding a compiled function") +
                   (debugLoop ? " (debug loop)" : " (prepared loop)"));
      const std::string call = "push.v argument.0\ncall.i down 1\npopz.v\n";
      ASSERT_TRUE(build({{"main", call + call + call + "push.i 1\nconv.i.v\nret.v"}, {"down", kThrowArg}},
                        {{"down", 1}}));
      CScript* script = Script_Get(0);
      ASSERT_NE(script, nullptr);
      CCode* savedCode = script->code;
      VMBuffer* savedBuffer = savedCode->bytecode;
      if (entryCompiled) {
        script->code = nullptr;
        script->compiled = &compiled;
      } else {
        savedCode->bytecode = nullptr;
        savedCode->compiled = &compiled;
      }
      g_compiledCalls = 0;
      g_compiledSaw.clear();
      RValue keep;
      RValue_InitCString(&keep, "an argument");
      RValue arg;
      RValueOp_CopyInit(&arg, &keep);
      if (debugLoop) VM_Debug.serverExists = [] { return true; };
      RValue v = run(0, {arg});
      VM_Debug.serverExists = nullptr;
      script->code = savedCode;
      script->compiled = nullptr;
      savedCode->bytecode = savedBuffer;
      savedCode->compiled = nullptr;
      EXPECT_EQ(g_compiledCalls, entryCompiled ? 3 : 0);
      if (entryCompiled) {
        EXPECT_EQ(g_compiledSaw, "an argument");
      }
      RValue_Release(&v);
      EXPECT_EQ(RValue_StringHolders(keep.str), 1);
      RValue_Release(&keep);
      Runner_Shutdown();
    }
}

// An instruction that raises an error over an operand it took: the operand goes whether the
// error throws or ends the run quietly, and what the instruction left on the stack when it stopped
// the run goes with the rest of the stack (in either loop). The text passed in keeps only the
// test's own holder.
struct StopRow {
  const char* name;
  const char* code;
};
const StopRow kStops[] = {
    {"an element read of a text", "push.v argument.0\npush.i 0\npushaf\npopz.v\n"},
    {"an element cell of a text", "push.v argument.0\npush.i 0\npushac\npopz.v\n"},
    {"a text repeated past the size a text may have",
     "push.i 2147483000\npush.v argument.0\nmul.v.i\npopz.v\n"},
    // A call of a value that is no function: the function, self and argument values go.
    {"a call of a text", "push.v argument.0\npush.i -1\nconv.i.v\npush.v argument.0\ncall.v 1\npopz.v\n"},
    // The swap form of dup with no entries to move (once a null pointer given to memcpy).
    {"a swap of no entries", "push.i 1\npush.v argument.0\ndup.v 0x8800\npopz.v\npopz.i\n"},
};

TEST_F(VmTest, AnOperandOfAnInstructionThatStopsTheRunIsReleased) {
  for (bool debugLoop : {false, true})
    for (bool quiet : {true, false})
      for (const StopRow& r : kStops) {
        SCOPED_TRACE(std::string(r.name) + (quiet ? ", quiet" : ", throwing") +
                     (debugLoop ? " (debug loop)" : " (prepared loop)"));
        ASSERT_TRUE(build({{"main", std::string("push.v argument.0\n") + r.code + "popz.v\npush.i 1\nconv.i.v\nret.v"}}));
        RValue keep;
        RValue_InitCString(&keep, "a text");
        RValue arg;
        RValueOp_CopyInit(&arg, &keep);
        ErrorsSuppressed = quiet;
        if (debugLoop) VM_Debug.serverExists = [] { return true; };
        RValue v = RValue_Undefined();
        RValue* savedArgs = CurrentArgs;
        const int32_t savedCount = CurrentArgCount;
        CurrentArgs = &arg;
        CurrentArgCount = 1;
        try {
          CodeEntry_Run(GlobalObject, GlobalObject, entry(0), &v, false);
        } catch (const VXARSException&) {
        }
        CurrentArgs = savedArgs;
        CurrentArgCount = savedCount;
        VM_Debug.serverExists = nullptr;
        ErrorsSuppressed = false;
        ErrorPending = false;
        RValue_Release(&v);
        RValue_Release(&arg);
        EXPECT_EQ(RValue_StringHolders(keep.str), 1);
        RValue_Release(&keep);
        Runner_Shutdown();
      }
}

// A native function called as a value that throws: the arguments it was lent go with the throw,
// whether they fit the call's own small array or take one of their own, in either loop.
TEST_F(VmTest, ArgumentsLentToAThrowingFunctionValueAreReleased) {
  for (bool debugLoop : {false, true})
    for (int texts : {2, 20}) {
      SCOPED_TRACE(std::to_string(texts) + " texts" + (debugLoop ? " (debug loop)" : " (prepared loop)"));
      // throw(7, text, text, ...) through a function value, with the global object as self.
      std::string code;
      for (int k = 0; k < texts; ++k) code += "push.v argument.1\n";
      code += "push.i 7\nconv.i.v\npush.v argument.2\npush.v argument.0\ncall.v " + std::to_string(texts + 1) +
              "\npopz.v\npush.i 1\nconv.i.v\nret.v";
      ASSERT_TRUE(build({{"main", code}}));
      int32_t throwId = -1;
      ASSERT_TRUE(FunctionId_Resolve("@@throw@@", &throwId));
      RValue keep;
      RValue_InitCString(&keep, "a lent text");
      RValue arg;
      RValueOp_CopyInit(&arg, &keep);
      if (debugLoop) VM_Debug.serverExists = [] { return true; };
      RValue args[3] = {RValue_Real(throwId), arg, RValue_Object(GlobalObject)};
      RValue* savedArgs = CurrentArgs;
      const int32_t savedCount = CurrentArgCount;
      CurrentArgs = args;
      CurrentArgCount = 3;
      RValue v = RValue_Undefined();
      bool thrown = false;
      try {
        CodeEntry_Run(GlobalObject, GlobalObject, entry(0), &v, false);
      } catch (const VXARSException&) {
        thrown = true;
      }
      CurrentArgs = savedArgs;
      CurrentArgCount = savedCount;
      VM_Debug.serverExists = nullptr;
      RValue_Release(&v);
      RValue_Release(&args[1]);
      EXPECT_TRUE(thrown);
      EXPECT_EQ(RValue_StringHolders(keep.str), 1);
      RValue_Release(&keep);
      Runner_Shutdown();
    }
}

}  // namespace

namespace vm {
extern VMHandler OpcodeHandlerTable[32];
}
using vm::OpcodeHandlerTable;

namespace {

// An instruction that makes its result (a copy of its operand, which it lets go) and then stops
// the run with a quiet error, as an operator whose error still leaves a text does: the result it
// made goes with the stack, in either loop.
uint8_t* MakesItsResultThenStops(uint32_t, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  RValue operand, made;
  std::memcpy(static_cast<void*>(&operand), sp, sizeof operand);
  RValueOp_CopyInit(&made, &operand);
  RValue_Release(&operand);
  std::memcpy(sp, &made, sizeof made);
  const bool saved = ErrorsSuppressed;
  ErrorsSuppressed = true;
  VM_Error(ctx, "stopped");
  ErrorsSuppressed = saved;
  return sp;
}

TEST_F(VmTest, AResultMadeByTheInstructionThatStoppedTheRunIsReleased) {
  constexpr int kNeg = 0x11;
  const VMHandler saved = OpcodeHandlerTable[kNeg];
  for (bool debugLoop : {false, true}) {
    SCOPED_TRACE(debugLoop ? "debug loop" : "prepared loop");
    OpcodeHandlerTable[kNeg] = MakesItsResultThenStops;
    ASSERT_TRUE(build({{"main", "push.v argument.0\npush.v argument.0\nneg.v\npopz.v\npopz.v\npush.i 1\nconv.i.v\nret.v"}}));
    RValue keep;
    RValue_InitCString(&keep, "made again");
    RValue arg;
    RValueOp_CopyInit(&arg, &keep);
    if (debugLoop) VM_Debug.serverExists = [] { return true; };
    RValue v = run(0, {arg});
    VM_Debug.serverExists = nullptr;
    OpcodeHandlerTable[kNeg] = saved;
    ErrorPending = false;
    RValue_Release(&v);
    EXPECT_EQ(RValue_StringHolders(keep.str), 1);
    RValue_Release(&keep);
    Runner_Shutdown();
  }
  OpcodeHandlerTable[kNeg] = saved;
}

}  // namespace
