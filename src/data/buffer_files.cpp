// Buffer file saves and loads, and Base64 in both directions.
#include <cstring>
#include <string>

#include "core/base64.h"
#include "core/memory_manager.h"
#include "core/value_ops.h"
#include "data/buffer.h"
#include "data/data_files.h"

bool BufferObject::Save(const char* fileName, int32_t offset, int32_t sz) {
  int32_t start = 0, n = 0;
  UsedRange(offset, sz, &start, &n);
  static const uint8_t kNothing = 0;
  return DataFile_WriteSave(fileName, n > 0 ? data + start : &kNothing, size_t(n));
}

bool BufferObject::Load(const char* fileName, int32_t sourceOffset, int32_t sz, int32_t destOffset) {
  if (!fileName) return false;
  if (strncmp(fileName, "http://", 7) == 0 || strncmp(fileName, "https://", 8) == 0) return false;
  std::string bytes;
  // A file no buffer can hold is refused by its size, before any of it is read.
  if (!DataFile_Read(fileName, &bytes, size_t(kBufferMaxSize))) return false;
  int32_t r =
      Buffer_CopyIn(this, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), sourceOffset,
                    sz, destOffset, kind == eBuffer_Grow || size == 0, kind == eBuffer_Wrap, false);
  // An empty file loads as nothing; a range the buffer refused is a failure, not a success.
  return r >= 0 || bytes.empty();
}

void BufferObject::Base64Encode(RValue* out, int32_t offset, int32_t sz) {
  int32_t start = 0, n = 0;
  UsedRange(offset, sz, &start, &n);
  if (n <= 0) {
    RValue_SetCString(out, "");
    return;
  }
  auto* text = static_cast<char*>(MM_ALLOC_NOCLEAR(size_t(Base64_EncodedSize(n))));
  Base64_Encode(data + start, n, text);
  RValue_SetCString(out, text);
  MM_FREE(text);
}

bool BufferObject::Base64Decode(const char* text, int32_t offset, int32_t sz) {
  if (!text) return false;
  int32_t n = Base64_DecodedSize(text);
  if (n <= 0) return false;
  auto* bytes = static_cast<uint8_t*>(MM_ALLOC(size_t(n)));
  int32_t got = Base64_Decode(text, n, bytes, false);
  if (got > 0)
    Buffer_CopyIn(this, bytes, got, 0, sz, offset, kind == eBuffer_Grow || size == 0, kind == eBuffer_Wrap,
                  false);
  MM_FREE(bytes);
  return got > 0;
}
