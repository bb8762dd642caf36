// The text form of the containers: the upper-case hexadecimal text of a little-endian stream that
// starts with a tag and version word (hundreds: kind, units: version 1..3) and holds the
// container's fields and values, each value in one value form (an int32 kind, then its payload).
//
// Reads at or past the end of the decoded bytes give 0. Counts read from a text are checked
// against the bytes left (every value takes at least four), so a damaged text is refused instead
// of allocating what it claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/rvalue.h"

class DSStream {
 public:
  void WriteInt32(int32_t v) { WriteRaw(&v, 4); }
  void WriteInt64(int64_t v) { WriteRaw(&v, 8); }
  void WriteReal(double v) { WriteRaw(&v, 8); }
  void WriteString(const char* text, int32_t length);
  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadReal();
  // Appends the string's bytes read from the stream to *out (none for length <= 0).
  void ReadString(std::vector<char>* out);
  int64_t Remaining() const { return int64_t(bytes.size()) - position; }
  // A count read from the stream is plausible when the rest could hold that many values.
  bool PlausibleCount(int64_t count) const { return count >= 0 && count <= Remaining() / 4; }
  // A container's own count: a truncated text still reads a few thousand zero values, as short
  // texts always have, but a count far beyond the text is damage.
  bool PlausibleTopCount(int64_t count) const {
    return count >= 0 && count <= Remaining() / 4 + kTruncationSlack;
  }
  static constexpr int64_t kTruncationSlack = 4096;

  // Upper-case hexadecimal of every byte; null for an empty stream (a memory-manager block).
  char* ToHex() const;
  // Pairs of hexadecimal digits of either case up to the first pair that is not two digits.
  void FromHex(const char* text);

  std::vector<uint8_t> bytes;
  int64_t position = 0;

 private:
  void WriteRaw(const void* p, size_t n);
  void ReadRaw(void* p, size_t n);
};

// Read modes: 0 version-3 texts, 3 version 2, 2 version 1, 1 legacy (every value a string).
void DS_WriteValue(DSStream* stream, const RValue* value);
void DS_ReadValue(RValue* target, DSStream* stream, int mode);
// The mode for a version (units digit 1..3) and the legacy flag.
int DS_ReadModeFor(int32_t version, bool legacy);
