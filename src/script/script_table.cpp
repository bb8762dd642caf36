/*
 * Holds the program's scripts and runs them. Script_ReadChunk or Script_Add fills the table,
 * Script_Prepare then binds each script to its code and runs the start-up code, and Script_Run
 * executes one script. The scripts and names vectors run in parallel and count matches their
 * length. A script's id is its index plus SCRIPT_ID_BASE, and several functions accept either
 * form. Slots can be null, so code that walks the table has to test each one.
 */
#include "script/script_table.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/call_depth.h"
#include "script/code_entry.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/global_vars.h"
#include "script/runtime_flags.h"

ScriptTableData ScriptTable;
// Polled by Script_Prepare: true means keep waiting, and a null pointer skips the wait.
bool (*Script_DebuggerWaitTick)() = nullptr;
// Code indices that Script_Prepare runs in this order, with the global object as both self and
// other.
std::vector<int32_t> Script_GlobalInitCodes;

static char* CopyText(const char* text) {
  size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

CScript::CScript(const char* n) : name(n) {}

// Only the code entry is owned. The name's text belongs to the loaded image or to
// ScriptTable.names.
CScript::~CScript() {
  delete code;
}

bool CScript::Load(const uint8_t* image, uint32_t imageLength, uint32_t recordOffset) {
  // A record is two 4-byte words, the name's offset and the code index. The first test keeps the
  // subtraction from wrapping; with a length of 100, offset 96 leaves 4 bytes and is refused.
  if (recordOffset > imageLength || imageLength - recordOffset < 8) return false;
  uint32_t nameOffset = 0;
  int32_t word = 0;
  std::memcpy(&nameOffset, image + recordOffset, 4);
  std::memcpy(&word, image + recordOffset + 4, 4);
  // The name is later used as a C string, so its terminator has to lie inside the image.
  if (nameOffset >= imageLength || std::memchr(image + nameOffset, 0, imageLength - nameOffset) == nullptr)
    return false;
  // Nothing is changed before this point, so a failed load leaves the script as it was.
  delete code;
  code = nullptr;
  compiled = nullptr;
  statics = nullptr;
  codeIndex = 0;
  // The name is not copied: the image must stay in memory as long as the script uses it.
  name = reinterpret_cast<const char*>(image + nameOffset);
  // Builds without compiled code and without a CODE chunk (source texts) are not supported here.
  codeIndex = word;
  return true;
}

bool CScript::BindCode() {
  if (Code_CompiledCode) {
    // The top bit is masked off for the lookup only: 0x80000005 finds entry 5, while codeIndex
    // keeps its full value.
    compiled = CompiledCode_Entry(codeIndex & 0x7FFFFFFF);
    return true;
  }
  if (!Code_ChunkRead) return false;
  delete code;
  code = new CCode(codeIndex, false);
  return true;
}

void CScript_Delete(CScript* script) {
  delete script;
}

// Function-name resolution looks at scripts first.
static void InstallLookup() {
  FunctionTable_ScriptLookup = Script_FindByName;
}

static void ClearTable() {
  InstallLookup();
  // Scripts added by Script_Add point at text owned by names, so the two vectors are emptied
  // together.
  for (CScript* s : ScriptTable.scripts) delete s;
  for (char* n : ScriptTable.names) delete[] n;
  ScriptTable.scripts.clear();
  ScriptTable.names.clear();
  ScriptTable.count = 0;
}

bool Script_ReadChunk(const uint8_t* image, uint32_t imageLength, uint32_t offset) {
  // The old table goes first, so a failed read leaves an empty table and not the previous scripts.
  ClearTable();
  if (offset > imageLength || imageLength - offset < 4) return false;
  uint32_t n = 0;
  std::memcpy(&n, image + offset, 4);
  // Dividing the space avoids the overflow that 4 * n could give. With 12 bytes left, 4 hold the
  // count and at most 2 offsets fit.
  if (n > (imageLength - offset - 4) / 4) return false;
  ScriptTable.scripts.assign(n, nullptr);
  ScriptTable.names.assign(n, nullptr);
  ScriptTable.count = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t rec = 0;
    std::memcpy(&rec, image + offset + 4 + 4 * i, 4);
    // A zero offset marks an empty slot. It keeps its index, so the scripts after it keep their
    // ids.
    if (rec == 0) continue;
    CScript* s = new CScript("");
    if (!s->Load(image, imageLength, rec)) {
      // This script is not in the table yet, so ClearTable would not free it.
      delete s;
      ClearTable();
      return false;
    }
    ScriptTable.scripts[i] = s;
    ScriptTable.names[i] = CopyText(s->name);
  }
  return true;
}

int32_t Script_Add(const char* name, int32_t codeIndex) {
  InstallLookup();
  // The script and the names vector share this one copy, so the caller's text need not outlive the
  // call.
  char* copy = CopyText(name);
  CScript* s = new CScript(copy);
  s->codeIndex = codeIndex;
  ScriptTable.scripts.push_back(s);
  ScriptTable.names.push_back(copy);
  return ScriptTable.count++;
}

CScript* Script_Get(int32_t index) {
  if (index < 0 || index >= ScriptTable.count) return nullptr;
  return ScriptTable.scripts[index];
}

bool Script_IsValid(int32_t indexOrId) {
  // An id is reduced to its index: 100004 and 4 both ask about script 4.
  if (indexOrId >= SCRIPT_ID_BASE) indexOrId -= SCRIPT_ID_BASE;
  return Script_Get(indexOrId) != nullptr;
}

int32_t Script_FindByName(const char* name) {
  if (name == nullptr) return -1;
  // The search runs from the end, so of two scripts with the same name the later one wins.
  for (int32_t i = ScriptTable.count - 1; i >= 0; --i)
    if (ScriptTable.names[i] != nullptr && std::strcmp(ScriptTable.names[i], name) == 0) return i;
  return -1;
}

int32_t Script_FindByPrefixedName(const char* name) {
  if (name == nullptr) return -1;
  // Room for the 11-character prefix, up to 1023 characters of the name and the terminator. A
  // longer name is cut in this buffer, but the comparison with the plain name still uses all of
  // it.
  char prefixed[1024 + 12];
  std::snprintf(prefixed, sizeof prefixed, "ars_Script_%.1023s", name);
  for (int32_t i = ScriptTable.count - 1; i >= 0; --i) {
    const char* n = ScriptTable.names[i];
    if (n != nullptr && (std::strcmp(n, prefixed) == 0 || std::strcmp(n, name) == 0))
      return i + SCRIPT_ID_BASE;
  }
  return -1;
}

CScript* Script_FindByFunction(const void* compiledFunction) {
  for (CScript* s : ScriptTable.scripts)
    if (s != nullptr && s->compiled != nullptr &&
        reinterpret_cast<const void*>(s->compiled->function) == compiledFunction)
      return s;
  return nullptr;
}

CScript* Script_FindByCode(int32_t codeIndex) {
  for (CScript* s : ScriptTable.scripts)
    if (s != nullptr && s->code != nullptr && s->code->codeIndex == codeIndex) return s;
  return nullptr;
}

CScript* Script_FindCScript(const char* name) {
  CScript* named = Script_Get(Script_FindByName(name));
  if (named == nullptr || named->code == nullptr) return nullptr;
  // Looks for the entry with parent offset 0 that shares the named script's bytecode, so a
  // function nested in a script leads to the script containing it. An unknown name or one without
  // a code entry gave null above.
  for (int32_t i = ScriptTable.count - 1; i >= 0; --i) {
    CScript* s = ScriptTable.scripts[i];
    if (s != nullptr && s->code != nullptr && s->code->parentOffset == 0 && s->code->bytecode != nullptr &&
        named->code->bytecode != nullptr && s->code->bytecode->code == named->code->bytecode->code)
      return s;
  }
  return nullptr;
}

const char* Script_NameOf(int32_t index) {
  if (index < 0 || index >= ScriptTable.count || ScriptTable.names[index] == nullptr) return "<undefined>";
  return ScriptTable.names[index];
}

const char* Script_DisplayName(int32_t indexOrId) {
  if (indexOrId >= SCRIPT_ID_BASE) indexOrId -= SCRIPT_ID_BASE;
  const char* n = Script_NameOf(indexOrId);
  // The prefix is 11 characters long, so "ars_Script_jump" is shown as "jump".
  if (std::strncmp(n, "ars_Script_", 11) == 0) return n + 11;
  return n;
}

int32_t Script_Count() {
  return ScriptTable.count;
}

// True means that the script exists, not that anything ran: a script without a bound function, or
// one stopped by the depth check, also returns true.
bool Script_Run(int32_t indexOrId, VXObjectBase* self, VXObjectBase* other, int32_t argc, RValue* result,
                RValue* args) {
  if (indexOrId >= SCRIPT_ID_BASE) indexOrId -= SCRIPT_ID_BASE;
  CScript* s = Script_Get(indexOrId);
  if (s == nullptr) return false;
  // Scripts run from native code (built-ins such as script_execute, compiled code) nest native
  // frames that no count bounds: stop while the stack still holds the error and its unwinding.
  if (ScriptDepth_NativeStackLow()) [[unlikely]] {
    Runtime_FatalError(VX_SCRIPT_DEPTH_ERROR, s->name != nullptr ? s->name : "<unknown>");
    // Bytecode scripts use up their arguments, so this early exit releases them just as the normal
    // path does at the end. Those of compiled scripts are left alone.
    if (s->code != nullptr)
      for (int32_t i = 0; i < argc; ++i) RValue_Release(&args[i]);
    return true;
  }
  if (s->code != nullptr &&
      (s->code->compiled != nullptr || (s->code->bytecode != nullptr && s->code->bytecode->length == 0)))
    return true;
  if (argc < 0) argc = 0;
  RValue* savedArgs = CurrentArgs;
  int32_t savedCount = CurrentArgCount;
  CurrentArgs = args;
  CurrentArgCount = argc;
  // Scripts can call scripts, so the outer call's arguments must come back when this one ends.
  // Doing it in a destructor covers an exception thrown by the script as well.
  struct Restore {
    RValue* a;
    int32_t c;
    ~Restore() {
      CurrentArgs = a;
      CurrentArgCount = c;
    }
  } restore{savedArgs, savedCount};
  if (s->code == nullptr) {
    if (s->compiled != nullptr && s->compiled->function != nullptr) {
      // Compiled functions take an array of pointers, so the contiguous arguments are passed by
      // address without copying.
      RValue* small[16];
      std::vector<RValue*> large;
      RValue** ptrs = small;
      if (argc > 16) {
        large.resize(static_cast<size_t>(argc));
        ptrs = large.data();
      }
      for (int32_t i = 0; i < argc; ++i) ptrs[i] = &args[i];
      s->compiled->function(self, other, result, argc, ptrs);
    }
  } else {
    CodeEntry_RunReleasing(self, other, s->code, result, self != nullptr);
    for (int32_t i = 0; i < argc; ++i) RValue_Release(&args[i]);
  }
  return true;
}

bool Script_Prepare() {
  for (int32_t i = 0; i < ScriptTable.count; ++i) {
    CScript* s = ScriptTable.scripts[i];
    if (s == nullptr) continue;
    // All scripts are bound before any start-up code runs, since that code may call any of them.
    if (!s->BindCode()) {
      Runtime_FatalError("COMPILATION ERROR in Script: %s\n%s", s->name, "");
      return false;
    }
  }
  if (Script_DebuggerWaitTick != nullptr && Script_DebuggerWaitTick()) {
    ReleaseConsole->WriteFormatted("Waiting for debugger to connect...\n");
    // The loop body is empty because the tick function does the work; the wait ends when it
    // returns false.
    while (Script_DebuggerWaitTick()) {
    }
  }
  for (int32_t index : Script_GlobalInitCodes) {
    // This entry exists only for its one run, and its result is discarded.
    CCode code(index, false);
    RValue result = RValue_Undefined();
    CodeEntry_RunReporting(GlobalObject, GlobalObject, &code, &result);
    RValue_Release(&result);
  }
  if (Code_ScriptObjectLibrary) {
    for (int32_t i = 0; i < ScriptTable.count; ++i) {
      CScript* s = ScriptTable.scripts[i];
      // Scripts bound to compiled entries have no code entry; only bytecode scripts run here.
      if (s == nullptr || s->code == nullptr || s->code->parentOffset != 0) continue;
      // Only entries with parent offset 0 get here, so functions nested in a script are not run on
      // their own.
      RValue result = RValue_Undefined();
      Script_Run(i, GlobalObject, GlobalObject, 0, &result, nullptr);
      RValue_Release(&result);
    }
  }
  return true;
}

void Script_Init() {
  if (!ScriptTable.scripts.empty())
    ReleaseConsole->WriteFormatted("Script_Init called with Script_Main_number %d\n", ScriptTable.count);
  ClearTable();
}

void Script_Free() {
  ReleaseConsole->WriteFormatted("Script_Free called\n");
  ClearTable();
}

void Script_Shutdown() {
  Script_Free();
}
