// Random bytecode through the preparer and, when it is accepted, the disassembler: nothing reads
// outside the code, and accepted code has every branch target on an instruction start.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/runtime_error.h"
#include "script/code_entry.h"
#include "vm/vm_disasm.h"
#include "vm/vm_exec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorsSuppressed = true;
  if (size < 4 || size > (1u << 16)) return 0;
  VMBuffer b;
  b.length = static_cast<int32_t>(size & ~size_t(3));
  b.code = new uint8_t[static_cast<size_t>(b.length)];
  b.codeOwned = true;
  std::memcpy(b.code, data, static_cast<size_t>(b.length));
  if (VMBuffer_PrepareHandlers(&b)) BytecodeDisassemble("fuzz", &b, [](const char*) {});
  return 0;
}
