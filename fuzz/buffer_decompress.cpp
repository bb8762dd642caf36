// Inflates arbitrary bytes as a buffer's zlib stream, walks them with typed reads, and drives
// fills, copies and Base64 decoding with ranges taken from them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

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
  // Ranges from the bytes: fills, copies between kinds and Base64 text into a grow buffer.
  int32_t a = int32_t(data[0]) - 64, c = int32_t(data[1]) * 3 - 100;
  RValue n = RValue_Real(data[size - 1]);
  w.Fill(a, c, 1 + data[1] % 13, &n, data[0] % 5, data[1] & 1);
  Buffer_Standard g(0, eBuffer_Grow, 1);
  w.Copy(a, c, &g, int32_t(data[0]) % 17);
  Buffer_Standard f(int32_t(data[1]) % 9, eBuffer_Fixed, 1);
  g.Copy(c, a, &f, a);
  std::string text(reinterpret_cast<const char*>(data), size);
  g.Base64Decode(text.c_str(), a, c);
  RValue_Release(&v);
  return 0;
}
