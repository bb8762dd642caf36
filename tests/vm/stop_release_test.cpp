// What lies on the interpreter's stack when a run stops (an exit, a ret over other entries, an
// error that throws or ends the run quietly, one or two calls deep, inside a with-statement) is
// released: the text passed in has only the test's own reference left afterwards.
#include <stdexcept>

#include "script/fake_world.h"
#include "vm/vm_fixture.h"

namespace {

// One code entry of a row. The order in Row::code matters: the first entry is the one the test
// runs, and the second, where there is one, is the script "down", which the test binds to entry
// index 1.
struct Code {
  const char* name;
  std::string source;
};
// The name is more than a label: a row that is not quiet is expected to throw exactly when its
// name contains "error". A row whose error is caught inside the script must therefore avoid that
// word, as "a caught exception over a value and a string" does.
struct Row {
  const char* name;
  std::vector<Code> code;
  bool quiet;  // errors end the run without throwing, as during a watch
};

// Called with the text as its argument, it puts the text on the stack twice, once as a value and
// once converted to a string entry, and then divides 1 by 0. The error strikes with both entries
// still there; the pops and the ret after the division are not reached.
const char* const kDown =
    ".args 1\npush.v argument.0\npush.v argument.0\nconv.v.s\npush.i 1\npush.i "
    "0\ndiv.i.i\npopz.i\npopz.s\nret.v";

// Opens a try whose handler is the label catch, so code that starts with this has to define that
// label; kUntryAndCatch does. The closing popz.v drops the hook call's own result, leaving the
// stack as it was before.
const char* const kTry = "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
// The two ways out of a try opened by kTry. Running through without an error closes the try and
// returns 1; the catch path drops the value it finds on the stack, finishes the catch and returns
// 0.
const char* const kUntryAndCatch =
    "call.i @@try_unhook@@ 0\npopz.v\npush.e 1\nconv.i.v\nret.v\n"
    "catch:\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npush.e 0\nconv.i.v\nret.v";
// Hands the text on to "down" and drops what comes back. The caller leaves nothing of its own on
// the stack, so a reference still held after the run points to the called script's entries.
const char* const kCallDown = "push.v argument.0\ncall.i down 1\npopz.v\nexit";

// Each source leaves entries behind at a different kind of stop. In the first row exit finds three
// entries, two values and a string; in the second, ret takes the top value as the result and the
// one below it has to be released. Errors that occur in both a throwing and a quiet form have one
// row for each, since the two leave the interpreter by different routes.
const Row kRows[] = {
    {"exit over a value, a string and a value",
     {{"main", "push.v argument.0\npush.v argument.0\nconv.v.s\npush.v argument.0\nexit"}},
     false},
    {"ret over a value", {{"main", "push.v argument.0\npush.v argument.0\nret.v"}}, false},
    {"an error that throws",
     {{"main", "push.v argument.0\npush.v argument.0\nconv.v.s\npush.i 1\npush.i 0\ndiv.i.i\npopz.i\nexit"}},
     false},
    {"an error that ends the run",
     {{"main", "push.v argument.0\npush.v argument.0\nconv.v.s\npush.i 1\npush.i 0\ndiv.i.i\npopz.i\nexit"}},
     true},
    {"an error a call deep, throwing",
     {{"main", "push.v argument.0\npush.v argument.0\ncall.i down 1\npopz.v\nexit"}, {"down", kDown}},
     false},
    {"an error a call deep, quiet",
     {{"main", "push.v argument.0\npush.v argument.0\ncall.i down 1\npopz.v\nexit"}, {"down", kDown}},
     true},
    {"a caught exception over a value and a string",
     {{"main",
       "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
       "push.v argument.0\npush.v argument.0\nconv.v.s\npush.i 1\npush.i 0\ndiv.i.i\npopz.i\npopz.s\npopz.v\n"
       "push.e 1\nconv.i.v\nret.v\n"
       "catch:\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npush.e 0\nconv.i.v\nret.v"}},
     false},
    {"an error of a conversion to a debug string that throws",
     {{"main", "push.v argument.0\npush.v argument.0\nconv.v.s\nconv.s.ds\nexit"}},
     false},
    {"an error of a conversion to a debug string that ends the run",
     {{"main", "push.v argument.0\npush.v argument.0\nconv.v.s\nconv.s.ds\nexit"}},
     true},
    {"a thrown value caught over a value and a string",
     {{"main",
       "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
       "push.v argument.0\npush.v argument.0\nconv.v.s\npush.e 7\nconv.i.v\ncall.i @@throw@@ 1\npopz.v\n"
       "popz.s\npopz.v\npush.e 1\nconv.i.v\nret.v\n"
       "catch:\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npush.e 0\nconv.i.v\nret.v"}},
     false},
    {"a thrown value caught a call up",
     {{"main",
       "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
       "push.v argument.0\npush.v argument.0\ncall.i down 1\npopz.v\npopz.v\npush.e 1\nconv.i.v\nret.v\n"
       "catch:\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npush.e 0\nconv.i.v\nret.v"},
      {"down",
       ".args 1\npush.v argument.0\npush.v argument.0\nconv.v.s\npush.e 7\nconv.i.v\ncall.i @@throw@@ 1\n"
       "popz.v\npopz.s\nret.v"}},
     false},
    {"an error inside a with-statement over three instances",
     {{"main",
       "push.v argument.0\npush.i 0\npushenv end\nbody:\npush.v argument.0\npush.i 1\npush.i 0\ndiv.i.i\n"
       "popz.i\npopz.v\nend:\npopenv body\nexit"}},
     false},
    // neg and not of a text that does not convert: the handler's own operand goes on every way out.
    {"neg of a text held in a value, caught",
     {{"main", std::string(kTry) + "push.v argument.0\nneg.v\npopz.v\n" + kUntryAndCatch}},
     false},
    {"neg of a text entry, caught",
     {{"main", std::string(kTry) + "push.v argument.0\nconv.v.s\nneg.s\npopz.v\n" + kUntryAndCatch}},
     false},
    {"not of a text held in a value, caught",
     {{"main", std::string(kTry) + "push.v argument.0\nnot.v\npopz.v\n" + kUntryAndCatch}},
     false},
    {"not of a text entry, caught",
     {{"main", std::string(kTry) + "push.v argument.0\nconv.v.s\nnot.s\npopz.v\n" + kUntryAndCatch}},
     false},
    {"neg of a text, an error that throws", {{"main", "push.v argument.0\nneg.v\npopz.v\nexit"}}, false},
    {"neg of a text, an error that ends the run", {{"main", "push.v argument.0\nneg.v\npopz.v\nexit"}}, true},
    {"not of a text entry, an error that ends the run",
     {{"main", "push.v argument.0\nconv.v.s\nnot.s\npopz.v\nexit"}},
     true},
    // A return from a called script takes the call's whole stack with it.
    {"ret a call deep over a value and a string",
     {{"main", kCallDown},
      {"down", ".args 1\npush.v argument.0\npush.v argument.0\nconv.v.s\npush.v argument.0\nret.v"}},
     false},
    {"exit a call deep over a value and a string",
     {{"main", kCallDown}, {"down", ".args 1\npush.v argument.0\npush.v argument.0\nconv.v.s\nexit"}},
     false},
    {"a call running off its end over a string",
     {{"main", kCallDown}, {"down", ".args 1\npush.v argument.0\nconv.v.s\npush.i 0\npopz.i"}},
     false},
    {"ret from a with-statement's body a call deep, over a string",
     {{"main", kCallDown},
      {"down",
       ".args 1\npush.v argument.0\nconv.v.s\npush.i 0\npushenv end\nbody:\npush.v argument.0\nret.v\n"
       "end:\npopenv body\npopz.s\npush.i 0\nconv.i.v\nret.v"}},
     false},
};

// Runs each row in both interpreter loops, because each loop has to release the stack itself for
// the row to pass. Everything a row changes globally is put back before its checks, so the rows do
// not depend on their order.
TEST_F(VmTest, EntriesLeftWhenARunStopsAreReleased) {
  for (bool debugLoop : {false, true})
    for (const Row& r : kRows) {
      SCOPED_TRACE(std::string(r.name) + (debugLoop ? " (debug loop)" : " (prepared loop)"));
      std::vector<Entry> entries;
      for (const Code& c : r.code) entries.push_back({c.name, c.source});
      ASSERT_TRUE(build(entries, {{"down", 1}}));
      FakeWorld world;
      // Three instances for the row whose with-statement targets 0; three is also the count from
      // which the targets are kept in a list of their own instead of in the frame, so that list is
      // on the stack when the error comes.
      for (int k = 1; k <= 3; ++k) world.Add(100000 + k, 0);
      RValue keep;
      RValue_InitCString(&keep, "a text the code holds on to");
      RValue arg;
      // keep and arg now hold the same text. Once arg and the result are released, keep should be
      // the sole holder, and anything above 1 is a reference the run left behind.
      RValueOp_CopyInit(&arg, &keep);
      RValue result = RValue_Undefined();
      RValue* savedArgs = CurrentArgs;
      const int32_t savedCount = CurrentArgCount;
      // The arguments are set by hand rather than through the fixture's run, which restores them
      // and releases its copies only after a normal return. A row that throws would skip both
      // steps there.
      CurrentArgs = &arg;
      CurrentArgCount = 1;
      ErrorsSuppressed = r.quiet;
      if (debugLoop) VM_Debug.serverExists = [] { return true; };
      bool threw = false;
      try {
        CodeEntry_Run(GlobalObject, GlobalObject, entry(0), &result, false);
      } catch (const VXARSException&) {
        threw = true;
      }
      // Reached after a normal return and after a caught exception alike. A debug hook, suppressed
      // errors or a pending error left set here would carry over into the next row.
      VM_Debug.serverExists = nullptr;
      ErrorsSuppressed = false;
      ErrorPending = false;
      CurrentArgs = savedArgs;
      CurrentArgCount = savedCount;
      // For example, "an error a call deep, quiet" contains the word but is quiet, so no exception
      // is expected; "an error a call deep, throwing" must raise one.
      EXPECT_EQ(threw, !r.quiet && std::string(r.name).find("error") != std::string::npos);
      // The result may hold the text too, as in "ret over a value", which returns argument.0, so
      // it has to go before the holders are counted.
      RValue_Release(&result);
      RValue_Release(&arg);
      EXPECT_EQ(RValue_StringHolders(keep.str), 1);
      RValue_Release(&keep);
      Runner_Shutdown();
    }
}

}  // namespace

// Declared outside the unnamed namespace on purpose: inside it, the same line would declare a
// different variable, local to this file, and not the interpreter's hook.
extern void (*VM_PumpMessages)();

namespace {

// The loop lets the message pump run every few thousand branches; a pump that stops the run (as
// an instruction budget would) ends it there, and what the stack holds is released.
TEST_F(VmTest, APumpThatStopsTheRunEndsItAndReleasesTheStack) {
  // Neither loop ends by itself, so the only way out is the pump. In the first, n starts at 0 and
  // grows by 1, so n > -1 holds at every bt; the second branches unconditionally. Both keep a
  // string entry below the loop, and the popz.s that would drop it is never reached.
  const char* const kLoops[] = {
      // compare and branch as one run
      ".locals 1\npush.v argument.0\nconv.v.s\npush.i 0\nconv.i.v\npop.v.v local.n\n"
      "top:\npush.v local.n\npush.i 1\nadd.i.v\npop.v.v local.n\n"
      "push.v local.n\npush.i -1\nset.i.v gt\nbt top\npopz.s\nexit",
      // a plain branch
      ".locals 1\npush.v argument.0\nconv.v.s\ntop:\npush.v argument.0\npopz.v\nb top\npopz.s\nexit",
  };
  void (*const savedPump)() = VM_PumpMessages;
  for (const char* code : kLoops) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(build({{"main", code}}));
    // Static so that the lambda can use it without a capture; a lambda with captures would not
    // convert to the plain function pointer VM_PumpMessages. It is set back to 0 for each loop.
    static int pumps;
    pumps = 0;
    // A loop that runs on past the stop fails the test instead of holding it.
    VM_PumpMessages = [] {
      // Calls 1 and 2 return at once, call 3 stops the run, and an eleventh call would mean that
      // the stop was ignored.
      if (++pumps > 10) throw std::runtime_error("the run went on past its stop");
      if (pumps < 3) return;
      // Suppressed just for this call, so that VM_Error marks the context as stopped and returns
      // to the pump instead of throwing through it.
      ErrorsSuppressed = true;
      VM_Error(VM_CurrentContext, "stopped");
      ErrorsSuppressed = false;
    };
    RValue keep;
    RValue_InitCString(&keep, "a text the loop holds");
    RValue arg;
    RValueOp_CopyInit(&arg, &keep);
    RValue v = RValue_Undefined();
    try {
      // run releases the arguments it is given, so arg is not released again here; doing so would
      // take away the reference that keep owns.
      v = run(0, {arg});
    } catch (const std::runtime_error& e) {
      ADD_FAILURE() << e.what();
    }
    VM_PumpMessages = savedPump;
    ErrorPending = false;
    // Exactly 3: the loop pumped until the stop and did not reach another pump after it.
    EXPECT_EQ(pumps, 3);
    RValue_Release(&v);
    EXPECT_EQ(RValue_StringHolders(keep.str), 1);
    RValue_Release(&keep);
    Runner_Shutdown();
  }
  VM_PumpMessages = savedPump;
}

}  // namespace

#include "script/function_table.h"

namespace {

// A run stopped while a built-in runs (a nested run's budget stops every running context) still
// takes the built-in's result: a text it returns is released with the rest of the stack.
TEST_F(VmTest, AResultOfABuiltInThatStopsTheRunIsReleased) {
  int32_t id = -1;
  BuiltinFunction saved = nullptr;
  for (bool debugLoop : {false, true}) {
    SCOPED_TRACE(debugLoop ? "debug loop" : "prepared loop");
    ASSERT_TRUE(build({{"main", "push.v argument.0\ncall.i string_copy 1\npopz.v\nexit"}}));
    ASSERT_TRUE(FunctionId_Resolve("string_copy", &id));
    // The original routine is fetched first so that it can be put back after the run; the
    // replacement would otherwise stay in the table for later code that calls string_copy.
    FunctionTable_Get(id, nullptr, &saved, nullptr);
    FunctionTable_Replace("string_copy", [](RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
      RValue_Release(&result);
      // This extra reference to the text is the one under test: the run stops before popz.v can
      // drop it, so the interpreter has to release it with the stack.
      RValueOp_CopyInit(&result, &args[0]);
      ErrorsSuppressed = true;
      // Follows the outer links from the innermost context until null, stopping each one. Errors
      // are suppressed around the loop because a throw from the first VM_Error would leave the
      // outer contexts unmarked.
      for (BytecodeContext* c = VM_CurrentContext; c != nullptr; c = c->outer) VM_Error(c, "stopped");
      ErrorsSuppressed = false;
    });
    RValue keep;
    RValue_InitCString(&keep, "a text the built-in hands back");
    RValue arg;
    RValueOp_CopyInit(&arg, &keep);
    if (debugLoop) VM_Debug.serverExists = [] { return true; };
    RValue v = run(0, {arg});
    VM_Debug.serverExists = nullptr;
    FunctionTable_Replace("string_copy", saved);
    ErrorPending = false;
    RValue_Release(&v);
    EXPECT_EQ(RValue_StringHolders(keep.str), 1);
    RValue_Release(&keep);
    Runner_Shutdown();
  }
}

}  // namespace
