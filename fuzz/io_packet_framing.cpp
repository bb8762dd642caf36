// A byte stream cut at fuzzer-chosen points through the packet reader, and the same bytes as a
// reliable-UDP datagram: nothing reads out of range, and every byte that is delivered came in.
#include <cstddef>
#include <cstdint>

#include "core/runtime_error.h"
#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "io/async_list.h"
#include "io/net_rely.h"
#include "io/net_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorsSuppressed = true;
  if (size < 1 || size > (1u << 16)) return 0;
  Async_SetDispatch(nullptr);
  const size_t step = 1 + data[0] % 37;
  {
    vxSocket s(0);
    for (size_t at = 1; at < size; at += step) {
      const size_t n = at + step <= size ? step : size - at;
      s.DeliverStream(data + at, n, nullptr);
    }
  }
  size_t payload = 0;
  const uint8_t* p = Rely_Receive(1, data, size, "127.0.0.1", 1, &payload);
  if (p && (p < data || p + payload > data + size)) __builtin_trap();
  Rely_Reset();
  AsyncList_DeleteAll();
  DS_FreeAll();
  Buffer_FreeAll();
  return 0;
}
