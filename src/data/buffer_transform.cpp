// Buffer digests, compression and surface copies.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/checksum.h"
#include "core/console.h"
#include "core/digest.h"
#include "core/memory_manager.h"
#include "core/value_ops.h"
#include "data/buffer.h"
#include "data/buffer_surface.h"

namespace {

// Filled by Buffer_SetSurfaceHooks. Each hook is tested before it is called, so while one that a
// surface copy needs is unset, the copy does nothing.
BufferSurfaceHooks g_surfaceHooks;

// The capacity range of the digests: a wrap buffer reads on from offset 0 as often as needed.
template <class Fn>
void ForCapacityRange(const BufferObject& b, int32_t offset, int32_t size, Fn&& feed) {
  // A size of 0 would make the modulo below divide by zero and the clamp further down end at index
  // -1.
  if (b.size <= 0) return;
  if (b.kind == eBuffer_Wrap) {
    // Any offset folds into 0..size-1, negative ones counting back from the end: with size 10,
    // offset -3 gives 7. A negative size asks for one full capacity.
    int64_t o = offset % b.size;
    if (o < 0) o += b.size;
    int64_t left = size < 0 ? b.size : size;
    // One piece per pass up to the end of the buffer, then on from 0. Size 10, offset 7 and 25
    // bytes wanted feed pieces of 3, 10, 10 and 2.
    while (left > 0) {
      int64_t n = std::min<int64_t>(left, b.size - o);
      feed(b.data + o, int32_t(n));
      left -= n;
      o = 0;
    }
    return;
  }
  // Without wrapping, the start is clamped and the length cut: in 10 bytes, offset 50 with size 4
  // reads just byte 9, and offset 4 with size -1 reads bytes 4 to 9.
  int32_t start = std::min(std::max(offset, 0), b.size - 1);
  int32_t n = size < 0 ? b.size : size;
  n = std::min(n, b.size - start);
  if (n > 0) feed(b.data + start, n);
}

}  // namespace

void Buffer_SetSurfaceHooks(const BufferSurfaceHooks& hooks) {
  g_surfaceHooks = hooks;
}
const BufferSurfaceHooks& Buffer_SurfaceHooks() {
  return g_surfaceHooks;
}
bool Buffer_SurfaceExists(int32_t surface) {
  return g_surfaceHooks.exists && g_surfaceHooks.exists(surface);
}

void BufferObject::MD5(RValue* out, int32_t offset, int32_t sz) {
  // An empty buffer leaves out as the caller set it.
  if (size == 0) return;
  Md5Context ctx;
  Md5_Init(&ctx);
  ForCapacityRange(*this, offset, sz, [&](const uint8_t* p, int32_t n) { Md5_Update(&ctx, p, size_t(n)); });
  Md5_Final(&ctx);
  char text[33];
  // Each call writes two digits and a terminator that the next call overwrites; the last
  // terminator lands in text[32].
  for (int i = 0; i < 16; ++i) snprintf(text + 2 * i, 3, "%02x", ctx.digest[i]);
  RValue_SetCString(out, text);
}

void BufferObject::SHA1(RValue* out, int32_t offset, int32_t sz) {
  Sha1Context ctx;
  Sha1_Reset(&ctx);
  // For an empty buffer nothing is fed, and the text is the digest of zero bytes.
  ForCapacityRange(*this, offset, sz, [&](const uint8_t* p, int32_t n) { Sha1_Add(&ctx, p, size_t(n)); });
  Sha1_Finish(&ctx);
  char text[41];
  for (int i = 0; i < 5; ++i) snprintf(text + 8 * i, 9, "%08x", ctx.digest[i]);
  RValue_SetCString(out, text);
}

void BufferObject::CRC32(RValue* out, int32_t offset, int32_t sz) {
  // The engine's CRC register without the final inversion, continued across pieces.
  uint32_t crc = 0xFFFFFFFFu;
  // zlib's crc32 inverts its register on entry and on exit. Inverting around the call cancels
  // both, so the raw register carries over from piece to piece; the first piece passes 0, zlib's
  // own start value.
  ForCapacityRange(*this, offset, sz, [&](const uint8_t* p, int32_t n) {
    crc = ~uint32_t(crc32(~crc & 0xFFFFFFFFu, p, uInt(n)));
  });
  RValue_Release(out);
  *out = RValue_Real(double(crc));
}

// The caller owns the returned MM_ALLOC block. Null comes with a length of 0.
uint8_t* BufferObject::Compress(int32_t offset, int32_t sz, int32_t* outLength) {
  *outLength = 0;
  int32_t start, n;
  if (!UsedRange(offset, sz, &start, &n)) return nullptr;
  // Room for data that does not shrink: 1000 bytes give 1022, raised to compressBound if that is
  // larger, so compress cannot run out of output space.
  uLongf cap = uLongf(n) + uLongf(n) / 100 + 12;
  cap = std::max<uLongf>(cap, compressBound(uLong(n)));
  auto* block = static_cast<uint8_t*>(MM_ALLOC(cap));
  uLongf len = cap;
  if (compress(block, &len, data + start, uLong(n)) != Z_OK || len == 0) {
    MM_FREE(block);
    return nullptr;
  }
  *outLength = int32_t(len);
  return block;
}

uint8_t* BufferObject::Decompress(int32_t* outLength) {
  *outLength = 0;
  if (!data || used <= 0) return nullptr;
  z_stream zs{};
  zs.next_in = data;
  zs.avail_in = uInt(used);
  int rc = inflateInit(&zs);
  if (rc != Z_OK) {
    DebugConsole->WriteFormatted("inflateInit failed with error:%d\n", rc);
    return nullptr;
  }
  // Output starts at one step and grows by one step: 100 used bytes give steps of 8192, 10000 give
  // 20000, up to kBufferMaxSize.
  int64_t step = std::max<int64_t>(8192, int64_t(used) * 2);
  int64_t cap = std::min<int64_t>(step, kBufferMaxSize);
  auto* out = static_cast<uint8_t*>(MM_ALLOC(size_t(cap)));
  bool ended = false;
  for (;;) {
    // Set anew on each pass, because MM_REALLOC may have moved the block.
    zs.next_out = out + zs.total_out;
    zs.avail_out = uInt(cap - int64_t(zs.total_out));
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      ended = true;
      break;
    }
    if (rc != Z_OK) {
      // A stream that stops early (truncated data) reports a buffer error: that is damage too.
      DebugConsole->WriteFormatted("inflate failed with error:%d %s\n", rc, zs.msg ? zs.msg : "");
      break;
    }
    // Full output is tested before spent input: inflate may have taken all the input and still
    // hold bytes that need more room.
    if (zs.avail_out == 0) {
      if (cap >= kBufferMaxSize) {
        DebugConsole->WriteFormatted("inflate failed with error:%d %s\n", Z_MEM_ERROR, "output too large");
        break;
      }
      int64_t grown = std::min<int64_t>(cap + step, kBufferMaxSize);
      out = static_cast<uint8_t*>(MM_REALLOC(out, size_t(grown)));
      cap = grown;
    } else if (zs.avail_in == 0) {
      DebugConsole->WriteFormatted("inflate failed with error:%d %s\n", Z_DATA_ERROR,
                                   "unexpected end of stream");
      break;
    }
  }
  uLong total = zs.total_out;
  inflateEnd(&zs);
  // Partial output is dropped; only a stream that reached its end marker is returned.
  if (!ended) {
    MM_FREE(out);
    return nullptr;
  }
  *outLength = int32_t(total);
  return out;
}

void BufferObject::GetSurface(int32_t surface) {
  const BufferSurfaceHooks& h = g_surfaceHooks;
  if (!Buffer_SurfaceExists(surface) || !h.width || !h.height || !h.readPixels) return;
  int32_t w = h.width(surface), hh = h.height(surface);
  if (w <= 0 || hh <= 0) return;
  uint8_t* pixels = h.readPixels(surface, 0, 0, w, hh);
  if (!pixels) return;
  // Rows of 4 bytes per pixel are appended one by one through WriteBytes; the 64-bit offset keeps
  // large surfaces from overflowing.
  for (int32_t y = 0; y < hh; ++y) WriteBytes(eBuffer_U8, pixels + int64_t(y) * w * 4, w * 4);
  if (h.freePixels) h.freePixels(pixels);
}

void BufferObject::SetSurface(int32_t surface, int32_t offset) {
  const BufferSurfaceHooks& h = g_surfaceHooks;
  if (!Buffer_SurfaceExists(surface) || !h.width || !h.height || !h.writePixels) return;
  int32_t w = h.width(surface), hh = h.height(surface);
  if (w <= 0 || hh <= 0 || offset < 0) return;
  // The whole image must fit behind offset, or nothing is copied: 64 by 64 pixels need 16384
  // bytes. The sum is 64-bit so that large sizes cannot wrap.
  if (int64_t(size) < int64_t(w) * hh * 4 + offset) return;
  h.writePixels(data + offset, surface, 0, 0, w, hh);
}
