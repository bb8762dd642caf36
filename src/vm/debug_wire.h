// Little-endian reads over a debugger request and writes into a reply. Every read is checked
// against the bytes received: a read past the end sets bad and answers 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct WireReader {
  const uint8_t* data;
  size_t length;
  size_t at;
  bool bad = false;

  // True when n more bytes are there (at never passes length).
  bool Has(size_t n) {
    if (bad || at > length || n > length - at) {
      bad = true;
      return false;
    }
    return true;
  }
  size_t Left() const { return at <= length ? length - at : 0; }
  uint32_t U32() {
    if (!Has(4)) return 0;
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    at += 4;
    return v;
  }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() {
    const uint64_t lo = U32();
    const uint64_t hi = U32();
    return lo | (hi << 32);
  }
  double F64() {
    const uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  // A request string: a count that includes the zero byte the sender supplies, then the bytes.
  std::string Text() {
    const uint32_t n = U32();
    if (!Has(n)) return {};
    std::string s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    while (!s.empty() && s.back() == 0) s.pop_back();
    return s;
  }
};

inline void Wire_Put32(std::vector<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  out->insert(out->end(), b, b + 4);
}
inline void Wire_Put64(std::vector<uint8_t>* out, uint64_t v) {
  Wire_Put32(out, static_cast<uint32_t>(v));
  Wire_Put32(out, static_cast<uint32_t>(v >> 32));
}
inline void Wire_PutF32(std::vector<uint8_t>* out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Wire_Put32(out, v);
}
inline void Wire_PutF64(std::vector<uint8_t>* out, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  Wire_Put64(out, v);
}
inline void Wire_Patch32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*out)[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}
// A reply string: u32 (bytes + 1), the bytes, a zero byte; a missing text is "<null>".
inline void Wire_PutString(std::vector<uint8_t>* out, const char* text) {
  if (text == nullptr) text = "<null>";
  const size_t n = std::strlen(text);
  Wire_Put32(out, static_cast<uint32_t>(n + 1));
  out->insert(out->end(), text, text + n);
  out->push_back(0);
}
inline uint64_t Wire_Address(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }
