#include "runner/wad_link.h"

#include "script/builtins_tags.h"

#include <algorithm>

#include "core/gc.h"
#include "core/gc_container.h"
#include "jslib/jslib.h"
#include "runner/command_line.h"
#include "runner/game_load.h"
#include "runner/game_setup.h"
#include "runner/instance_hooks_install.h"
#include "script/code_entry.h"
#include "script/compiled_link.h"
#include "script/constants.h"
#include "script/global_vars.h"
#include "script/language_helpers.h"
#include "script/runtime_flags.h"
#include "script/script_table.h"
#include "world/game_wad.h"
#include "world/instance.h"
#include "world/room_transition.h"
#include "world/runner_log.h"

namespace {

// What the collector treats as reachable besides the remembered sets: the global object, the
// container that pins instances and other long-lived objects, the shared instance prototype, and
// a thrown value no catch has finished with yet (a finally block may throw it again).
int extraRoots(VXObjectBase** out, int max) {
  VXObjectBase* roots[] = {GlobalObject, GC_GlobalContainer(), InstancePrototype(), Exception_PendingRoot()};
  int n = 0;
  for (VXObjectBase* r : roots)
    if (r && n < max) out[n++] = r;
  return n;
}

}  // namespace

void WadLink_CompiledCodeLink() {
  Code_CompiledCode = Program_CompiledBuild;
  CompiledCode_BeginLoad();
}

void WadLink_SetRuntimeFlags() {
  const GameHeaderInfo& h = GameHeader();
  Code_ExecutionOff = !Runner_Options().codeExecution;
  Code_TraceEntries = Runner_Options().trace;
  Code_ChunkRead = TheGameWad().hasCodeChunk;
  Code_BytecodeVersion = h.version;
  Code_ScriptObjectLibrary = h.scriptObjectLibrary();
  Game_Version2 = h.layered();
  if (h.optionFlags & 0x1000) Game_SteamEnabled = true;
  if (Runner_Options().steam) Game_SteamEnabled = true;
}

void WadLink_BeforeChunks() {
  WadLink_SetRuntimeFlags();
  Runner_InstallInstanceHooks();
  Script_Init();
  // Bytecode names its variables through VARI, registered in the header pass: starting the
  // registry afresh here would let run-time names take the ids the code already uses.
  CompiledCode_RegisterNames(GlobalObject != nullptr, !Code_CompiledCode && TheGameWad().variBody != 0);
  // What the data file makes lives as long as the game: the oldest generation.
  GC_SetBirthGeneration(4);
  if (!GlobalObject) {
    int32_t hint = std::max(CompiledCode_GlobalCount(), CompiledCode_InstanceCount());
    // An interpreted game sizes it from the VARI counts (its code has no compiled tables).
    const GameWad& w = TheGameWad();
    if (!Code_CompiledCode && w.variBody != 0 && GameHeader().version >= 15 && uint64_t(w.variBody) + 8 <= w.size())
      hint = std::max({hint, w.I32(w.variBody), w.I32(w.variBody + 4), 1});
    GlobalObject_Create(hint);
  }
  Runner_SetGlobalObject(GlobalObject);
  GC_SetExtraRootsHook(extraRoots);
  if (Code_ScriptObjectLibrary) JS_InitStandardObjects();
}

void WadLink_AfterChunks() {
  CompiledCode_ResolveIds();
  if (Code_ScriptObjectLibrary) JS_InitResourceObject();
  // Objects made from here on are the game's own: they start young again.
  GC_SetBirthGeneration(0);
}

void WadLink_ReadScripts(uint32_t body, uint32_t) {
  const GameWad& w = TheGameWad();
  if (!Script_ReadChunk(w.base(), static_cast<uint32_t>(w.size()), body))
    w.Fail(body, "malformed script list");
}

void WadLink_ReadTags(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  if (!Tags_ReadChunk(w.base(), static_cast<uint32_t>(w.size()), body, length)) w.Fail(body, "malformed tag table");
}
void WadLink_ReadAudioGroups(uint32_t, uint32_t) {}

bool WadLink_PrepareConstants() {
  size_t failed = 0;
  if (Code_Constant_Prepare(&failed)) return true;
  const std::vector<uint32_t>& entries = GameOptions().constantEntries;
  if (failed < entries.size())
    RUN_RELEASE("%s\n", WadError("OPTN", entries[failed], "constant name is not valid").what());
  return false;
}

bool WadLink_PrepareScripts() {
  Script_GlobalInitCodes = TheGameWad().globalScripts;
  return Script_Prepare();
}

void WadLink_Free() {
  Script_Free();
  CodeTable_Free();
  CompiledCode_Unload();
}
