// Feeds arbitrary bytes as a data file that is one extension chunk to the extension-package reader:
// an 8-byte chunk header (not read), then the body, every offset counted from the start of the
// bytes (0 names no list, so the body cannot start there). Then touches what the reader kept. A
// malformed chunk must end in WadError, never in a read outside the bytes. Preparation is not run: it would
// load the libraries the bytes name.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ext/extension.h"
#include "world/game_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > (1u << 20)) return 0;
  GameWad_SetData(std::vector<uint8_t>(data, data + size));
  TheGameWad().currentChunk = "EXTN";
  TheGameWad().BeginLoadBudget();
  try {
    Extension_Load(8, uint32_t(size - 8));
  } catch (const WadError&) {
  }
  TheGameWad().EndLoadBudget();
  size_t total = 0;
  for (const auto& p : Extension_Packages())
    for (const CExtensionFile& f : p->files)
      for (const CExtensionFunction& fn : f.functions)
        total += fn.name.size() + size_t(fn.ArgumentType(fn.id & 31));
  (void)Extension_FindFunctionId("f");
  Extension_Reset();
  return total == size_t(-1);
}
