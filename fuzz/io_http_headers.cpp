// Arbitrary bytes as a reply's raw header block: every header found lies inside the text, its
// name holds no line break and no header is made from nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, std::string>> headers;
  Http_ParseHeaderText(text, &headers);
  size_t bytes = 0;
  for (const auto& h : headers) {
    if (h.first.find_first_of("\r\n") != std::string::npos || h.second.find_first_of("\r\n") != std::string::npos)
      __builtin_trap();
    bytes += h.first.size() + h.second.size() + 2;
  }
  if (bytes > size) __builtin_trap();
  return 0;
}
