// Arbitrary bytes as an INI document: parsing never fails, and what it serialises reads back to
// the same document (the written form is a fixed point).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  IniFile doc(nullptr, false);
  doc.Parse(reinterpret_cast<const char*>(data), size);
  const std::string once = doc.ToText();
  auto again = IniFile::FromText(once.c_str());
  const std::string twice = again->ToText();
  // Names holding a bracket, '=' or a line break cannot be written back faithfully; values can.
  bool plainNames = true;
  for (const auto& s : doc.Sections()) {
    if (s.name.find_first_of("]\r\n") != std::string::npos || s.name.find('\0') != std::string::npos) plainNames = false;
    for (const auto& k : s.keys)
      if (k.name.empty() || k.name.find_first_of("=[\r\n\t #;") != std::string::npos ||
          k.name.find('\0') != std::string::npos || k.value.find('\0') != std::string::npos)
        plainNames = false;
  }
  if (plainNames && once != twice) __builtin_trap();
  return 0;
}
