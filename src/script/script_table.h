// Scripts: named, callable pieces of game code kept in ScriptTable by script index. A script's
// function id is its index plus 100000. The code index's top bit marks a constructor.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rvalue.h"

class VXObjectBase;
class CCode;
class ByteStream;
struct CompiledEntry;

constexpr int32_t SCRIPT_ID_BASE = 100000;

struct CScript {
 public:
  explicit CScript(const char* name);
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // Points at a record of the SCPT chunk: {u32 name offset, i32 code index}. False when the record
  // or its name lies outside the image.
  bool Load(const uint8_t* image, uint32_t imageLength, uint32_t recordOffset);
  bool BindCode();
  CCode* GetCode() const { return code; }
  bool IsConstructor() const { return codeIndex < 0; }

  ByteStream* stream = nullptr;
  CCode* code = nullptr;
  CompiledEntry* compiled = nullptr;
  VXObjectBase* statics = nullptr;
  int32_t codeIndex = 0;
  const char* name = nullptr;
  int32_t reserved = 0;
};

struct ScriptTableData {
  int32_t count = 0;
  std::vector<CScript*> scripts;
  std::vector<char*> names;
};

extern ScriptTableData ScriptTable;
// The GLOB chunk's code indexes, in chunk order (filled by the chunk reader).
extern std::vector<int32_t> Script_GlobalInitCodes;

// Reads the SCPT body at offset inside the image (every offset absolute). False for a malformed
// chunk (the table is left empty).
bool Script_ReadChunk(const uint8_t* image, uint32_t imageLength, uint32_t offset);
// Adds a script at the end of the table (builders of data files and tests).
int32_t Script_Add(const char* name, int32_t codeIndex);
CScript* Script_Get(int32_t index);
bool Script_IsValid(int32_t indexOrId);
int32_t Script_FindByName(const char* name);
int32_t Script_FindByPrefixedName(const char* name);
CScript* Script_FindByFunction(const void* compiledFunction);
CScript* Script_FindByCode(int32_t codeIndex);
CScript* Script_FindCScript(const char* name);
const char* Script_NameOf(int32_t index);
const char* Script_DisplayName(int32_t indexOrId);
int32_t Script_Count();
bool Script_Run(int32_t indexOrId, VXObjectBase* self, VXObjectBase* other, int32_t argc, RValue* result,
                RValue* args);
// Game start: binds every script, waits for the debugger when asked, runs the GLOB entries.
bool Script_Prepare();
// Installed by the debugger link: true while the game should wait for it; each call polls once.
extern bool (*Script_DebuggerWaitTick)();
void Script_Init();
void Script_Free();
void Script_Shutdown();
void CScript_Delete(CScript* script);
