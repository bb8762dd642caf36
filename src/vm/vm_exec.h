// The bytecode interpreter: per-run state, call records on the stack, the entry routine and the
// two loops (prepared dispatch, and the debug loop with stepping and the link's service).
//
// The stack is a downward-growing byte stack of typed entries inside one block; positions that
// must survive growth (call records' links, try handlers) are kept as distances below the block's
// top end.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class VXObjectBase;
class CCode;
class VMBuffer;
struct BytecodeContext;

using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);

struct TryHandlerRecord {
  TryHandlerRecord* previous;
  int32_t stackFromTop;   // the handler's stack position, bytes below the block's top end
  int32_t catchOffset;    // -1: none
  int32_t finallyOffset;  // -1: none
};

struct BytecodeCallRecord {
  uint32_t marker;
  int32_t savedPc;
  int32_t savedArgCount;
  int32_t callerRecordPos;  // bytes below the block's top end; -1 for none
  int32_t savedLocalsGiven;
  int32_t callerArgsPos;  // bytes below the block's top end
  VXObjectBase* savedSelf;
  VXObjectBase* savedOther;
  CCode* savedCode;
  VMBuffer* savedBuffer;
  VMBuffer* savedLineInfo;
  const char* savedSource;
  const char* savedName;
  TryHandlerRecord* tryHandlers;
  VXObjectBase* savedLocals;
  // Bytes the callee's arguments were moved down to keep 16-byte values aligned.
  int32_t argShift;
  int32_t calleeArgCount;
  RValue* savedArgsPtr;  // the caller's arguments when they lie outside the block
};
static_assert(sizeof(BytecodeCallRecord) <= 112, "a call record fits its seven slots");
constexpr int kCallRecordSize = 112;

struct BytecodeContext {
  BytecodeContext* inner = nullptr;
  BytecodeContext* outer = nullptr;
  uint8_t* stackBlock = nullptr;
  int32_t localsGiven = 1;  // 0: the run's own (freed with it), 1: given, kLocalsOnDemand: none yet
  VXObjectBase* locals = nullptr;
  VXObjectBase* self = nullptr;
  VXObjectBase* other = nullptr;
  CCode* code = nullptr;
  RValue* arguments = nullptr;
  int32_t argumentCount = 0;
  const uint8_t* codeBytes = nullptr;
  BytecodeCallRecord* callRecord = nullptr;
  VMBuffer* buffer = nullptr;
  const char* name = nullptr;
  VMBuffer* lineInfo = nullptr;
  const char* source = nullptr;
  int32_t stackSize = 0;
  int32_t pc = 0;
  int32_t cursor = 0;
  int32_t callDepth = 0;
  // Script levels running outside this context (the outer contexts' calls and runs): the one
  // depth limit counts across native hops between contexts.
  int32_t depthBase = 0;
  int32_t codeLength = 0;
  int32_t current = 0;
  VMHandler* handlers = nullptr;
  int32_t* wordIndex = nullptr;
  // Set by a stop of the run (suppressed error): the loop ends at once.
  bool stopped = false;
  // The ret or exit that ended the run at depth 0 (instruction number), -1 when the code ran off
  // its end; endByRet: that ret made its operand the value on top.
  int32_t endInstruction = -1;
  bool endByRet = false;
  // The loop's record of where the running instruction found the stack; growth moves it too.
  uint8_t** trackedSp = nullptr;
  bool blockFromPool = false;
};

// Nested script levels allowed on every path (bytecode calls, built-ins and compiled code running
// scripts); one more ends in a script error.
constexpr int32_t kMaxScriptDepth = 100000;
// Raises the script error of a call past the depth limit (or past the native stack a nested run
// needs); the call does not go ahead.
void VM_DepthRefused(BytecodeContext* ctx, const char* callee);

// The innermost running context, or null.
extern BytecodeContext* VM_CurrentContext;
// Listing of every entry run (nothing sets it by default).
extern bool VM_ListEntries;

// Runs a code entry with bytecode to its end; the value left on top goes into result.
void RunBytecodeEntry(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue* result,
                      VXObjectBase* locals, int32_t argc, RValue* args, VXObjectBase* argumentsObject);
void RunBytecodeLoop(BytecodeContext* ctx, RValue* result);
void RunBytecodeLoopDebug(BytecodeContext* ctx, RValue* result, bool freeLocals);

// Builds the handler array and the word index once; false when the code is malformed (it then
// gets a handler array that stops at once). Checks branch targets, operands and ids.
bool VMBuffer_PrepareHandlers(VMBuffer* buffer);
// The prepared word index (instruction number of each word).
int32_t* VMBuffer_WordIndex(VMBuffer* buffer);
// Why the preparer refused the code and where (null when it was accepted).
const char* VMBuffer_RefusalReason(VMBuffer* buffer, int32_t* offset);
// Stack room for a call setup; returns the stack pointer moved with the block.
uint8_t* GrowBytecodeStack(uint8_t* sp, BytecodeContext* ctx);
// A locals object with a slot for each of the code's locals (ids 100000 + slot).
VXObjectBase* NewLocalsObject(int32_t slotCount);
bool VM_IsLocalsObject(const VXObjectBase* object);
// localsGiven of a call whose locals object is made when it first stores a local.
constexpr int32_t kLocalsOnDemand = 2;
// The context's locals object, made now when the call has it on demand (null when it has none).
VXObjectBase* VM_EnsureLocals(BytecodeContext* ctx);
// The interpreter's runtime error: throws, or ends the run when errors are suppressed.
void VM_Error(BytecodeContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Whether any running interpreter frame has a try handler.
bool ExceptionHandlerExists();

// Debugger link's view of the interpreter (the link fills these; all inactive by default).
struct VMDebugHooks {
  bool (*serverExists)() = nullptr;
  bool (*gamePaused)() = nullptr;
  void (*tick)() = nullptr;
  int64_t (*lastTick)() = nullptr;
  // Runs at a break instruction: condition check, pause loop; true when the game should break.
  void (*onBreak)(BytecodeContext* ctx, uint32_t wordAddressOffset, bool fromPopz) = nullptr;
  // After the instruction a break stood on has run (breakpoints are armed again).
  void (*afterBreak)() = nullptr;
  // The code's own word where a breakpoint's break word stands; false when none stands at.
  bool (*ownWord)(const uint8_t* at, uint32_t* word) = nullptr;
};
extern VMDebugHooks VM_Debug;
extern int32_t VM_StepMode;  // -1 none, 0 into, 1 over, 2 out
extern int32_t VM_StepLine;
extern const char* VM_StepSource;
extern int32_t VM_StepDepth;
// Instructions debugger-run code may still execute (watches and conditions): the debug loop stops
// the run when it is used up, in every context while it is on.
extern bool VM_BudgetOn;
extern int64_t VM_BudgetLeft;
constexpr int64_t kWatchInstructionBudget = 1000000;
// The sum over the current context and its outer ones of (call depth + 1).
int32_t VM_StackDepth();

// Profiler regions around built-in and script calls (the profiler fills these).
struct VMProfilerHooks {
  bool* active = nullptr;
  void (*enter)(int kind, int32_t id) = nullptr;
  void (*leave)() = nullptr;
};
extern VMProfilerHooks VM_Profiler;

// Strings of the debugger's watch code (type 7 operands), set while watch code runs.
extern const char* const* VM_DebugStrings;
extern int32_t VM_DebugStringCount;
// The data file's string table for type 6 operands: text and length of entry n, false when none.
extern bool (*VM_DataString)(int32_t index, const char** text, int32_t* length);

// The running code's static struct (created on first use).
VXObjectBase* VM_CodeStatics(CCode* code);

// Resets the frame pool and the process-wide interpreter state (tests, shutdown).
void VM_Reset();
