// Inflates arbitrary bytes as a buffer's zlib stream, and walks them with typed reads of every
// kind of buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorsSuppressed = true;
  if (size < 2 || size > (1u << 16)) return 0;
  Buffer_Standard b(int32_t(size), eBuffer_Fixed, 1);
  memcpy(b.data, data, size);
  b.used = int32_t(size);
  int32_t length = 0;
  if (uint8_t* out = b.Decompress(&length)) MemMgr_Free(out);
  // Typed reads driven by the bytes themselves, over a wrap and a grow buffer.
  Buffer_Standard w(int32_t(size) - 1, eBuffer_Wrap, 1 << (data[0] % 10));
  memcpy(w.data, data + 1, size - 1);
  RValue v;
  v.i64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  for (size_t i = 0; i < size && i < 256; ++i) {
    int32_t type = 1 + data[i] % 13;
    w.Read(BufferDataType(type), &v);
    w.Peek(int32_t(data[i]) * 7, type, &v);
    if (data[i] & 0x80) w.Seek(eSeek_Relative, int8_t(data[i]));
  }
  RValue_Release(&v);
  return 0;
}
