// The TXTR chunk: texture pages added to the texture table, then every TPAG record's page
// number rewritten to the texture id its page received.
//
// Body: uint32 count, then count offsets of page entries: a flag word (bit 0: the page may be
// shrunk by the global texture scale), in format-2 files a mip-level count, then the offset of
// the page bytes ("RAW " or PNG).
#include <vector>

#include "gfx/device_texture.h"
#include "gfx/texture_table.h"
#include "world/game_header.h"
#include "world/game_wad.h"
#include "world/runner_log.h"

void TexturePages_Set(std::vector<int32_t> pages);

void TXTR_LoadPages(uint32_t body, uint32_t length) {
  GameWad& w = TheGameWad();
  if (!w.tpagSeen) w.Fail(body, "TXTR without a preceding TPAG chunk");
  uint32_t n = w.U32(body);
  if (uint64_t(n) * 4 + 4 > length) w.Fail(body, "texture list longer than its chunk");
  bool threeField = GameHeader().majorVersion >= 2;
  uint64_t chunkEnd = uint64_t(body) + length;
  std::vector<int32_t> ids(n, -1);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t entry = w.U32(body + 4 + 4ull * i);
    w.need(entry, threeField ? 12 : 8);
    uint32_t flags = w.U32(entry);
    uint32_t mips = threeField ? w.U32(entry + 4) : 0;
    uint32_t data = w.U32(entry + (threeField ? 8 : 4));
    if (!data) continue;
    w.need(data, 1);
    // The page's bytes run at most to the end of the chunk (or of the file).
    uint64_t end = (data < chunkEnd) ? chunkEnd : w.size();
    auto size = static_cast<int32_t>(end - data > 0x7FFFFFFF ? 0x7FFFFFFF : end - data);
    int32_t id = TextureTable_AddPage(w.base() + data, size, (flags & 1) != 0);
    if (id >= 0 && mips) {
      DeviceTexture* t = TextureTable_GetDeviceTexture(id);
      if (t) t->state |= kTexMipMarked, t->mipLimit = static_cast<int32_t>(mips);
    }
    ids[i] = id;
  }
  w.textureIds = ids;
  uint32_t records = w.U32(w.tpagBody);
  for (uint32_t i = 0; i < records; ++i) {
    uint32_t rec = w.U32(w.tpagBody + 4 + 4ull * i);
    if (!rec) continue;
    w.need(rec, 22);
    auto idx = static_cast<int16_t>(w.U16(rec + 20));
    if (idx < 0 || static_cast<uint32_t>(idx) >= n) {
      RUN_DEBUG("what!!!!\n");
      continue;
    }
    int32_t id = ids[size_t(idx)];
    w.bytes[rec + 20] = static_cast<uint8_t>(id);
    w.bytes[rec + 21] = static_cast<uint8_t>(id >> 8);
  }
  TexturePages_Set(std::move(ids));
}
