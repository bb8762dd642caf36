// Random bytecode that the preparer accepts, run by the interpreter. Byte 0 picks the frame: bits
// 0-2 the locals count, bit 3 whether errors throw (caught by the code's try handlers or here) or
// end the run quietly. The rest is the code. The only built-ins are the language helpers, so
// nothing reaches files, windows or the network; a budget of instructions ends endless loops.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "core/object.h"
#include "script/code_entry.h"
#include "script/global_vars.h"
#include "script/language_helpers.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"
#include "vm/vm_exec.h"
#include "vm/vm_install.h"
#include "vm_budget.h"

namespace {

void Setup() {
  static const bool ready = [] {
    VarName_Init(64, 64);
    ScriptRuntime_InstallHooks();
    GlobalObject_Create(64);
    RegisterLanguageHelpers();
    Vm_Install();
    fuzz_vm::InstallBudget();
    std::atexit([] {
      VM_Reset();  // the frame pool's pages
      VarName_Reset();  // the names' texts are the registry's to free
    });
    return true;
  }();
  (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 5 || size > (1u << 14)) return 0;
  CCode code(-1, false);
  code.name = "fuzz";
  VMBuffer* b = new VMBuffer;
  code.bytecode = b;
  b->localsCount = data[0] & 7;
  b->length = static_cast<int32_t>((size - 1) & ~size_t(3));
  b->code = new uint8_t[static_cast<size_t>(b->length)];
  b->codeOwned = true;
  std::memcpy(b->code, data + 1, static_cast<size_t>(b->length));
  if (!VMBuffer_PrepareHandlers(b)) return 0;
  ErrorsSuppressed = (data[0] & 8) == 0;
  ErrorPending = false;
  fuzz_vm::g_ticks = 0;
  RValue result = RValue_Undefined();
  try {
    RunBytecodeEntry(&code, GlobalObject, GlobalObject, &result, nullptr, 0, nullptr, nullptr);
  } catch (const VXARSException&) {
  } catch (const fuzz_vm::OutOfMemory&) {
  }
  RValue_Release(&result);
  // Each input starts from an empty global object: what one run stored must not pile up.
  VXObjectBase* old = GlobalObject;
  GlobalObject_Destroy();
  VXObjectBase::FreeNow(old, false);
  GlobalObject_Create(64);
  ErrorsSuppressed = true;
  return 0;
}
