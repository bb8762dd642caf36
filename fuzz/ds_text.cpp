// Feeds arbitrary text to every container's text reader (plain and legacy), then writes the
// container back and reads that again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "data/ds_grid.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_stack_queue.h"

namespace {

template <class T>
void RoundTrip(const char* text, bool legacy) {
  T c;
  if (!c.ReadText(text, legacy)) return;
  char* out = c.WriteText();
  T again;
  again.ReadText(out, false);
  MemMgr_Free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorsSuppressed = true;
  if (size < 1 || size > (1u << 16)) return 0;
  bool legacy = data[0] & 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  RoundTrip<CDS_List>(text.c_str(), legacy);
  RoundTrip<CDS_Grid2D>(text.c_str(), legacy);
  RoundTrip<CDS_Stack>(text.c_str(), legacy);
  RoundTrip<CDS_Queue>(text.c_str(), legacy);
  RoundTrip<CDS_Priority>(text.c_str(), legacy);
  {
    CDS_HashMap m;
    if (m.ReadText(text.c_str())) {
      char* out = m.WriteText();
      CDS_HashMap again;
      again.ReadText(out);
      MemMgr_Free(out);
    }
  }
  DS_FreeAll();
  // With every container gone, the arrays their texts held are the collector's to free, as
  // between a game's frames; without it they pile up until the memory limit.
  GC_CollectAll();
  return 0;
}
