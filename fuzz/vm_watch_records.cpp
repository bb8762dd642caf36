// Watch records as the debugger sends them (id, source text, code, fixups, strings): malformed
// ones are refused before anything runs, and accepted ones are patched inside their code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/variable_names.h"
#include "vm/debug_watch.h"
#include "vm/vm_install.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool installed = false;
  if (!installed) {
    Vm_Install();
    installed = true;
    std::atexit([] { VarName_Reset(); });  // names the watches resolved are the registry's to free
  }
  ErrorsSuppressed = true;
  if (size > (1u << 16)) return 0;
  size_t at = 0;
  for (int k = 0; k < 8 && at < size; ++k) {
    uint32_t id = 0;
    RValue value = RValue_Unset();
    const size_t before = at;
    if (!EvaluateWatchRecord(data, size, &at, true, &id, &value)) break;
    RValue_Release(&value);
    if (at <= before || at > size) __builtin_trap();
  }
  return 0;
}
