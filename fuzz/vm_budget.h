// What the VM fuzzers run code under: the debug loop's tick ends every running frame after a
// budget of instructions (endless loops end), and memory past a cap fails as running out does,
// thrown to the fuzzer's entry (code may ask for any size: an array element at index 2e9).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "vm/vm_exec.h"

namespace fuzz_vm {

struct OutOfMemory {};

// Debug-loop ticks of the current input (one every 20,000 instructions); reset per input.
inline int g_ticks = 0;

inline void Tick() {
  if (++g_ticks < 8 || VM_CurrentContext == nullptr) return;
  const bool saved = ErrorsSuppressed;
  ErrorsSuppressed = true;
  for (BytecodeContext* c = VM_CurrentContext; c != nullptr; c = c->outer) VM_Error(c, "budget");
  ErrorsSuppressed = saved;
}

// Once, after the VM is installed: the debug loop always ticks, and the heap is capped at 64 MiB.
inline void InstallBudget() {
  VM_Debug.serverExists = [] { return true; };
  VM_Debug.gamePaused = [] { return false; };
  VM_Debug.lastTick = []() -> int64_t { return 0; };
  VM_Debug.tick = Tick;
  MemMgr_SetHeapFailureCountdown(0, size_t(64) << 20);
  MemMgr_SetOutOfMemoryCallback([](const char*, int) { throw OutOfMemory{}; });
}

}  // namespace fuzz_vm
