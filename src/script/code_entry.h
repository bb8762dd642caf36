// Code entries: the runtime's handle on one piece of game code by code index. In this program a
// code entry names a compiled function of the compiled table; a bytecode entry names a VMBuffer
// that the interpreter runs. Every entry with a code index that is not negative is in
// CodeEntryList; CodeTable holds the slots that rooms and object events keep.
#pragma once

#include <cstdint>

#include "core/profile_regions.h"
#include "core/runtime_error.h"
#include "core/rvalue.h"
#include "script/compiled_link.h"
#include "script/runtime_flags.h"

class VXObjectBase;
struct CompiledEntry;

class VMBuffer {
 public:
  virtual ~VMBuffer();
  int32_t length = 0;
  int32_t localsCount = 0;
  int32_t argumentWord = 0;
  uint8_t* code = nullptr;
  bool codeOwned = false;  // false when the code lies inside the data-file image
  void* work1 = nullptr;
  void* work2 = nullptr;
};

class CCode {
 public:
  CCode(int32_t codeIndex, bool flag);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* next = nullptr;
  // Whoever changes kind or compiled of a live entry calls Code_CallTargetsChanged(): dispatch
  // keeps the compiled function it resolved from them.
  int32_t kind = 1;
  uint8_t ready = 0;
  const char* source = "";
  uint8_t state[72] = {};  // the last 16 bytes hold the stored constant of kind 3
  VMBuffer* bytecode = nullptr;
  VMBuffer* lineTable = nullptr;
  const char* sourceCopy = "";
  const char* name = nullptr;
  int32_t codeIndex = 0;
  CompiledEntry* compiled = nullptr;
  uint8_t unlisted = 0;
  uint32_t parentOffset = 0;
  uint32_t locals = 0;
  uint32_t arguments = 0;
  uint32_t argumentFlags = 0;
  VXObjectBase* statics = nullptr;

  RValue* StoredValue() { return reinterpret_cast<RValue*>(state + sizeof state - sizeof(RValue)); }
};

// Where the CODE entry of a code index lies in the data-file image (filled by the chunk reader for
// data files with bytecode): false when the index has no entry.
struct CodeEntrySource {
  const uint8_t* image;
  uint32_t imageLength;
  uint32_t entryOffset;
};
extern bool (*CodeEntry_Source)(int32_t codeIndex, CodeEntrySource* out);
extern int32_t Code_EntryCount;  // entries of the CODE chunk

extern CCode* CodeEntryList;
extern int32_t CodeEntryCount;

// Runs the interpreter over a bytecode entry; installed by the interpreter.
using BytecodeRunner = bool (*)(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result,
                                int32_t argc, RValue* args, bool interpreterFlag);
extern BytecodeRunner CodeEntry_BytecodeRunner;

int32_t CodeTable_Add(int32_t codeIndex, bool flag);
CCode* CodeTable_Get(int32_t slot);
int32_t CodeTable_Count();
void CodeTable_Free();

bool CodeEntry_Run(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result,
                   bool interpreterFlag);
// The code entry CodeEntry_Run is running (innermost), or null; the crash report names it.
extern CCode* Code_RunningEntry;
bool CodeEntry_RunReporting(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result);

namespace code_entry_detail {
// Puts the outer entry back on every way out, a thrown script error included.
struct RunningEntryScope {
  CCode* previous;
  explicit RunningEntryScope(CCode* code) : previous(Code_RunningEntry) { Code_RunningEntry = code; }
  ~RunningEntryScope() { Code_RunningEntry = previous; }
  RunningEntryScope(const RunningEntryScope&) = delete;
  RunningEntryScope& operator=(const RunningEntryScope&) = delete;
};
}  // namespace code_entry_detail

// The compiled function of a compiled entry, or null.
inline CompiledFunction CodeEntry_CompiledFunction(const CCode* code) {
  return code != nullptr && (code->kind == 1 || code->kind == 2) && code->compiled != nullptr
             ? code->compiled->function
             : nullptr;
}

// CodeEntry_Run for a caller that runs entries in bulk (event dispatch): a compiled function with
// no trace, profiler or execution switch to honour is called here; anything else goes to
// CodeEntry_Run, so both give the same.
inline bool CodeEntry_RunInline(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result) {
  CompiledFunction fn = CodeEntry_CompiledFunction(code);
  if (fn != nullptr && !Code_CallSwitchesOn()) [[likely]] {
    code_entry_detail::RunningEntryScope running(code);
    ErrorPending = false;
    fn(self, other, result, 0, nullptr);
    return true;
  }
  return CodeEntry_Run(self, other, code, result, false);
}
bool CodeEntry_RunReleasing(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result,
                            bool interpreterFlag);

// The argument values and count of the script call in progress.
extern RValue* CurrentArgs;
extern int32_t CurrentArgCount;
// Argument k of the call in progress, or null past the call's arguments (never beyond its storage).
RValue* Code_ArgumentAt(int32_t k);
