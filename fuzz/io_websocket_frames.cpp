// Arbitrary bytes as a WebSocket stream of a connected socket, fed in fuzzer-sized pieces: the
// frame reader never reads past what arrived and never loops without consuming.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/runtime_error.h"
#include "io/net_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorsSuppressed = true;
  if (size < 1 || size > (1u << 16)) return 0;
  vxSocket s(6);
  s.state = kSockConnected;
  const size_t step = 1 + data[0] % 64;
  std::vector<uint8_t> out;
  size_t total = 0;
  for (size_t at = 1; at < size; at += step) {
    const size_t n = at + step <= size ? step : size - at;
    const uint8_t* cursor = data + at;
    while (s.ParseWebSocketFrame(&cursor, data + at + n, &out)) {
      total += out.size();
      if (total > size) __builtin_trap();
      cursor = data + at + n;
    }
    if (s.state == kSockClosed) break;
  }
  return 0;
}
