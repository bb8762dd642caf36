// Arbitrary bytes as a whole data file run the way an interpreted game runs its code: loaded
// through every chunk reader, the scripts prepared, then every code entry of the file run once
// with errors suppressed, under a budget of instructions. Built-ins that reach files, windows,
// sound or the network stand in as doing nothing: only the language and value families run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "runner/game_load.h"
#include "runner/runner_state.h"
#include "runner/startup.h"
#include "runner/wad_link.h"
#include "script/code_entry.h"
#include "script/function_table.h"
#include "script/global_vars.h"
#include "script/runtime_flags.h"
#include "script/script_table.h"
#include "script/variable_names.h"
#include "vm/vm_exec.h"
#include "vm/vm_install.h"
#include "world/game_wad.h"
#include "world/runner_log.h"
#include "vm_budget.h"

namespace {

void Nothing(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  RValue_Release(&result);
  result = RValue_Undefined();
}

// The families that only compute on values.
bool safeBuiltin(const char* name) {
  static const char* const kPrefixes[] = {"@@",          "string",   "real",
                                          "abs",         "sign",     "round",
                                          "floor",       "ceil",     "frac",
                                          "sqr",         "power",    "exp",
                                          "ln",          "log",      "sin",
                                          "cos",         "tan",      "arc",
                                          "dsin",        "dcos",     "dtan",
                                          "min",         "max",      "mean",
                                          "median",      "clamp",    "lerp",
                                          "dot_",        "point_",   "lengthdir",
                                          "angle_",      "is_",      "typeof",
                                          "array_",      "ds_list",  "ds_map",
                                          "ds_grid",     "ds_stack", "ds_queue",
                                          "ds_priority", "chr",      "ord",
                                          "ansi_char",   "int64",    "bool",
                                          "ptr",         "method",   "variable_struct",
                                          "instanceof",  "struct_",  "script_execute",
                                          "json_",       "base64",   "md5_string",
                                          "sha1_string"};
  // Some of those families also read or write files (ds_map_secure_save, ...).
  for (const char* word : {"save", "load", "file", "secure"})
    if (std::strstr(name, word)) return false;
  for (const char* p : kPrefixes)
    if (std::strncmp(name, p, std::strlen(p)) == 0) return true;
  return false;
}

void stubUnsafeBuiltins() {
  for (int32_t id = 0; id < FunctionTable_Count; ++id) {
    const BuiltinFunctionEntry* row = nullptr;
    BuiltinFunction fn = nullptr;
    int32_t argc = 0;
    FunctionTable_Get(id, &row, &fn, &argc);
    if (row && fn != Nothing && !safeBuiltin(row->name)) FunctionTable_Replace(row->name, Nothing);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string log;
  static const bool installed = [] {
    App_InstallAreas();
    RunnerLog_Capture(&log);
    Vm_Install();
    fuzz_vm::InstallBudget();
    return true;
  }();
  (void)installed;
  if (size > (1u << 20)) return 0;
  ErrorsSuppressed = true;
  Program_CompiledBuild = false;
  log.clear();
  std::vector<CCode*> entries;
  try {
    GameWad_SetData(std::vector<uint8_t>(data, data + size));
    WadLink_CompiledCodeLink();
    GameWad_ReadHeader();
    if (LoadGameData() && Script_Prepare()) {
      stubUnsafeBuiltins();
      for (int32_t k = 0; k < Code_EntryCount && k < 64; ++k) entries.push_back(new CCode(k, false));
      for (CCode* c : entries) {
        fuzz_vm::g_ticks = 0;
        ErrorPending = false;
        RValue result = RValue_Undefined();
        try {
          CodeEntry_Run(GlobalObject, GlobalObject, c, &result, false);
        } catch (const VXARSException&) {
        } catch (const fuzz_vm::OutOfMemory&) {
        }
        RValue_Release(&result);
      }
    }
  } catch (const WadError&) {
  } catch (const VXARSException&) {
  } catch (const RunnerExit&) {
  }
  for (CCode* c : entries) delete c;
  Runner_Shutdown();
  VM_Reset();
  VarName_Reset();
  // What the load and the run made for scripts (the library's objects among them) is garbage now.
  GC_CollectAll();
  return 0;
}
