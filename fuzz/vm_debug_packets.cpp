// Debugger packets through the link's dispatch on a connection with no socket behind it: every
// count, string and window is checked against the bytes received, and a malformed packet only
// closes its connection.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/runtime_error.h"
#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "io/net_socket.h"
#include "runner/runner_state.h"
#include "script/variable_names.h"
#include "vm/debug_examine.h"
#include "vm/debug_link.h"
#include "vm/vm_install.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool installed = false;
  if (!installed) {
    Vm_Install();
    std::atexit([] { VarName_Reset(); });  // the names the install registered are the registry's to free
    // A few containers for the windows and writes to find.
    DSList_New();
    DSMap_New();
    DSGrid_New(3, 2);
    Buffer_Create(2000, 1, 1);
    installed = true;
  }
  ErrorsSuppressed = true;
  if (size < 1 || size > (1u << 16)) return 0;
  std::vector<uint8_t> packet;
  if ((data[0] & 0x80) != 0) {
    // The bytes as the whole packet: the header checks see them.
    packet.assign(data + 1, data + size);
  } else {
    const uint32_t words[4] = {kDebugMagic, 44, static_cast<uint32_t>(16 + size - 1), data[0] % 23u};
    packet.resize(16);
    std::memcpy(packet.data(), words, 16);
    packet.insert(packet.end(), data + 1, data + size);
  }
  // Commands that would pause, restart or step the game are left to the tests.
  if (packet.size() >= 16) {
    uint32_t command;
    std::memcpy(&command, packet.data() + 12, 4);
    if (command == DBG_PAUSE || command == DBG_STEP || command == DBG_RESTART || command == DBG_QUIT) return 0;
  }
  vxSocket connection(0);
  ProcessDebugPacket(&connection, packet.data(), packet.size());
  ClearBreakpointTable();
  DebugRefs_Clear();
  DebugPaused = false;
  Run_Paused = false;
  return 0;
}
