// The records through which the compiled game code names variables, called functions and its own
// code entries. Every record is resolved by name once per data-file load; at run time the
// compiled code only reads the ids.
//
// Compiled functions keep a ScriptTraceFrame on the trace list for the length of the call
// (ScriptTraceScope does it, exceptions included); the error report and the debugger read it.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class VXObjectBase;

// (self, other, result, argument count, argument pointers) -> result.
using CompiledFunction = RValue* (*)(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc,
                                     RValue** args);

struct VariableRef {
  const char* name;
  int32_t id;  // user names: 100000 + k; built-in names: -1 until resolved
};

struct FunctionRef {
  const char* name;
  int32_t id;
};

struct CompiledEntry {
  const char* name;
  CompiledFunction function;
  FunctionRef* idRecord;
};

struct ScriptTraceFrame {
  ScriptTraceFrame* previous;
  const char* functionName;
  int32_t line;
};

struct CompiledLink {
  const uint8_t* dataImage;
  int32_t imageLength;
  int32_t globalVariableCount;
  int32_t instanceVariableCount;
  int32_t entryCount;
  VariableRef** variables;  // null-terminated: user names first, in id order, then built-in names
  FunctionRef** functions;  // null-terminated
  CompiledEntry* table;     // entryCount entries, in code-index order
  ScriptTraceFrame** traceHead;
};

// The compiled code's tables, registered by the program (or a test) before the data file loads.
struct CompiledTables {
  int32_t globalVariableCount;
  int32_t instanceVariableCount;
  int32_t entryCount;
  VariableRef** variables;
  FunctionRef** functions;
  CompiledEntry* table;
};

void CompiledCode_SetTables(const CompiledTables* tables);
// Fills the link record from the registered tables; returns false as the link routine does.
bool CompiledCode_Link(CompiledLink* link);

extern ScriptTraceFrame* ScriptTrace_Head;
// The link record of the loaded program; null before CompiledCode_BeginLoad.
extern CompiledLink* Code_Link;
// Number of code entries (the compiled table's length).
extern int32_t Code_Count;

struct ScriptTraceScope {
  ScriptTraceFrame frame;
  explicit ScriptTraceScope(const char* name) : frame{ScriptTrace_Head, name, 0} {
    ScriptTrace_Head = &frame;
  }
  ~ScriptTraceScope() { ScriptTrace_Head = frame.previous; }
  ScriptTraceScope(const ScriptTraceScope&) = delete;
  ScriptTraceScope& operator=(const ScriptTraceScope&) = delete;
  void Line(int32_t line) { frame.line = line; }
};

// Loading steps (driven by the data-file loader):
// step 1, before the data file is read;
void CompiledCode_BeginLoad();
// steps 2-6, before the chunks are processed; globalObjectExists keeps the previous global count;
// keepNames leaves the name registry as the header pass filled it (an interpreted game's VARI names);
void CompiledCode_RegisterNames(bool globalObjectExists, bool keepNames = false);
// steps 7-9, after every chunk has been processed.
void CompiledCode_ResolveIds();
// The global and instance variable counts chosen by CompiledCode_RegisterNames.
int32_t CompiledCode_GlobalCount();
int32_t CompiledCode_InstanceCount();
// The compiled entry at a code index (top bit masked off), or null.
CompiledEntry* CompiledCode_Entry(int32_t codeIndex);
// Frees the link record (shutdown, tests).
void CompiledCode_Unload();
