// A small growing in-memory buffer for the serial-form tests (little-endian, no alignment).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ibuffer.h"
#include "core/value_ops.h"

// Writes append to the end of bytes while reads advance pos, so one instance can be filled and
// then read back from the start. Values carry no type tag, so reads must ask for the same types in
// the same order as the writes.
class MemoryBuffer : public IBuffer {
 public:
  ~MemoryBuffer() override { RValue_Release(&m_Scratch); }

  int Write(BufferDataType type, RValue* value) override {
    switch (type) {
      case eBuffer_S32: {
        const int32_t v = RValue_ToInt32(value);
        Put(&v, 4);
        return 0;
      }
      case eBuffer_F64: {
        const double v = RValue_ToReal(value);
        Put(&v, 8);
        return 0;
      }
      case eBuffer_U64: {
        const int64_t v = RValue_ToInt64(value);
        Put(&v, 8);
        return 0;
      }
      case eBuffer_String: {
        const char* t = RValue_StringText(value);
        // The terminating zero is stored too, because Read finds the end of a string by it.
        Put(t, std::strlen(t) + 1);
        return 0;
      }
      default:
        return -1;
    }
  }

  // Past the end a read gives 0 (or no string) and a failure code.
  int Read(BufferDataType type, RValue* value) override {
    // The old content is released first, so the caller must pass an initialised cell. For an
    // unsupported type it stays released.
    RValue_Release(value);
    switch (type) {
      case eBuffer_S32: {
        int32_t v = 0;
        const bool ok = Take(&v, 4);
        *value = RValue_Real(v);
        return ok ? 0 : -1;
      }
      case eBuffer_F64: {
        double v = 0;
        const bool ok = Take(&v, 8);
        *value = RValue_Real(v);
        return ok ? 0 : -1;
      }
      case eBuffer_U64: {
        // Returned as an integer, since a double cannot represent every value above 2^53.
        int64_t v = 0;
        const bool ok = Take(&v, 8);
        *value = RValue_Int64(v);
        return ok ? 0 : -1;
      }
      case eBuffer_String: {
        const size_t start = pos;
        while (pos < bytes.size() && bytes[pos] != 0) ++pos;
        // Without a terminator the remaining bytes do not count as a string, and they are used up.
        if (pos >= bytes.size()) {
          pos = bytes.size();
          *value = RValue_Undefined();
          return -1;
        }
        RValue_InitStringN(value, reinterpret_cast<const char*>(bytes.data() + start), pos - start);
        ++pos;
        return 0;
      }
      default:
        return -1;
    }
  }

  void PutS32(int32_t v) { Put(&v, 4); }
  void PutF64(double v) { Put(&v, 8); }
  void PutText(const char* t) { Put(t, std::strlen(t) + 1); }

  std::vector<uint8_t> bytes;
  size_t pos = 0;

 private:
  void Put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  bool Take(void* p, size_t n) {
    // Needs pos to be at most the size, or the unsigned subtraction would wrap. With 5 bytes left,
    // a request for 8 copies nothing and moves pos to the end, so later reads fail too.
    if (bytes.size() - pos < n) {
      pos = bytes.size();
      return false;
    }
    std::memcpy(p, bytes.data() + pos, n);
    pos += n;
    return true;
  }
};
