// Fills of vector shapes: gradient ramps and decoded bitmaps as textures, and the collision
// masks that vector data stores run-length coded (a byte a run: bit 7 the pixel, bits 0-6 plus
// one the length).
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/sprite.h"
#include "draw/vector_sprite.h"
#include "gfx/image_codec.h"

namespace {

// Largest decoded bitmap a fill may make; a claimed size beyond it is a damaged block.
constexpr int64_t kMaxFillPixels = int64_t(1) << 24;

// Alpha and green stay in place: 0xFF112233 becomes 0xFF332211.
uint32_t swapRedBlue(uint32_t c) {
  return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// Low byte first, read bytewise so that p needs no alignment: 1, 2, 3, 4 give 0x04030201.
uint32_t word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Leaves rgba to the caller to release, since the decoders differ in how that is done. On failure
// out is not touched.
bool copyDecoded(const uint8_t* rgba, int32_t w, int32_t h, std::vector<uint32_t>* out) {
  if (!rgba || w <= 0 || h <= 0 || int64_t(w) * h > kMaxFillPixels) return false;
  out->resize(size_t(w) * size_t(h));
  std::memcpy(out->data(), rgba, out->size() * 4);
  return true;
}

// w and h are read even after a failed decode, so the caller must set them beforehand.
bool decodeJpeg(const uint8_t* data, size_t n, std::vector<uint32_t>* px, int32_t* w, int32_t* h) {
  if (!data || n == 0 || n > 0x7FFFFFFF) return false;
  uint8_t* rgba = JPEG_Decode(data, static_cast<int32_t>(n), w, h);
  bool ok = copyDecoded(rgba, *w, *h, px);
  delete[] rgba;
  return ok;
}

// Inflates the alpha block into at most the image's pixel count of bytes.
std::vector<uint8_t> inflateAlpha(const uint8_t* block, size_t n, size_t limit) {
  std::vector<uint8_t> out(limit);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(block);
  z.avail_in = static_cast<uInt>(std::min<size_t>(n, 0xFFFFFFFFu));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(limit);
  int r = inflate(&z, Z_FINISH);
  size_t got = limit - z.avail_out;
  inflateEnd(&z);
  // A block that ends early or holds more than the limit keeps the bytes made so far; other
  // errors, such as corrupt data, give none. A 16-pixel image whose block yields 10 bytes gets 10
  // back.
  if (r != Z_STREAM_END && r != Z_BUF_ERROR && r != Z_OK) got = 0;
  out.resize(got);
  return out;
}

}  // namespace

// Blends the two stops around ratio, which are expected in rising order; before the first or past
// the last stop the end colour holds. For stops at 100 and 200, ratio 150 gives t = 50 * 256 / 100
// = 128, and a channel going from 40 to 200 becomes 20 + 100 = 120.
uint32_t VectorGradient_ColourAt(const VectorFillStyle& g, int32_t ratio) {
  const auto& stops = g.stops;
  if (stops.empty()) return 0;
  ratio = std::clamp(ratio, 0, 255);
  if (ratio < stops[0].ratio) return stops[0].colour;
  size_t p = 0;
  while (p < stops.size() && stops[p].ratio < ratio) ++p;
  // Past this point q.ratio < ratio <= s.ratio. A ratio equal to s.ratio gives t = 256, which is
  // exactly the colour of s.
  if (p == stops.size()) return stops.back().colour;
  if (p == 0) return stops[0].colour;
  const VectorGradientStop& q = stops[p - 1];
  const VectorGradientStop& s = stops[p];
  // Stored ratios outside 0..255 (a damaged block) must not overflow the blend.
  uint32_t t = 0;
  const int64_t span = int64_t(s.ratio) - q.ratio;
  if (span != 0) t = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(int64_t(ratio) - q.ratio) * 256u / uint64_t(span), 256));
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t qb = (q.colour >> shift) & 0xFF, pb = (s.colour >> shift) & 0xFF;
    uint32_t b = (qb * (256 - t)) / 256 + (t * pb) / 256;
    out |= (b & 0xFF) << shift;
  }
  return out;
}

// Kind 0 is a ramp in one row and kind 1 a disc around texel (31, 31); other kinds give no texels
// and size 0 x 0.
std::vector<uint32_t> VectorGradient_Texels(const VectorFillStyle& g, int32_t* width, int32_t* height) {
  std::vector<uint32_t> texels;
  *width = *height = 0;
  if (g.kind == 0) {
    *width = 256, *height = 1;
    texels.resize(256);
    for (int32_t i = 0; i < 256; ++i) texels[size_t(i)] = VectorGradient_ColourAt(g, i);
  } else if (g.kind == 1) {
    *width = *height = 64;
    texels.resize(64 * 64);
    for (int32_t d = -31; d <= 32; ++d)
      for (int32_t e = -31; e <= 32; ++e) {
        // Distance 31 from the centre is ratio 255. The corner at d = e = 32 comes to about 372,
        // which VectorGradient_ColourAt clamps to the last colour.
        float r = std::sqrt(static_cast<float>(e * e + d * d)) / 31.0f * 255.0f;
        texels[size_t(d + 31) * 64 + size_t(e + 31)] = VectorGradient_ColourAt(g, static_cast<int32_t>(r));
      }
  }
  return texels;
}

// Without texels or a texture hook, textureId keeps the value it had; a negative id from the hook
// is stored as -1.
void VectorFill_MakeGradientTexture(CSprite&, VectorFillStyle& g) {
  int32_t w, h;
  std::vector<uint32_t> texels = VectorGradient_Texels(g, &w, &h);
  if (texels.empty() || !Sprite_TextureFromPixels) return;
  int32_t id = Sprite_TextureFromPixels(w, h, texels.data());
  g.textureId = id >= 0 ? id : -1;
}

// Turns one stored bitmap into 32-bit pixels, with kind choosing the format. The size parameters
// matter only to the raw kinds 5 to 9, as the compressed ones bring their own. The output size is
// set only on success and is 0 x 0 otherwise.
bool VectorFill_DecodePixels(int32_t kind, int32_t width, int32_t height, const uint8_t* data, size_t dataLength,
                             const uint8_t* alpha, size_t alphaLength, const uint8_t* palette, size_t paletteLength,
                             const uint8_t* tables, size_t tableLength, std::vector<uint32_t>* px, int32_t* ow,
                             int32_t* oh) {
  px->clear();
  *ow = *oh = 0;
  int32_t w = 0, h = 0;
  switch (kind) {
    case 0:
      if (tables && tableLength > 0) {
        // The tables are kept apart from the image data, so they are put in front of it to give
        // the decoder one stream. Without tables the data is decoded alone, as for kind 1.
        std::vector<uint8_t> joined(tables, tables + tableLength);
        if (data) joined.insert(joined.end(), data, data + dataLength);
        if (!decodeJpeg(joined.data(), joined.size(), px, &w, &h)) return false;
        break;
      }
      [[fallthrough]];
    case 1:
      if (!decodeJpeg(data, dataLength, px, &w, &h)) return false;
      break;
    case 2: {
      if (!decodeJpeg(data, dataLength, px, &w, &h)) return false;
      if (alpha && alphaLength > 0) {
        std::vector<uint8_t> a = inflateAlpha(alpha, alphaLength, px->size());
        // One alpha byte a pixel replaces the top byte. If the block was short, the pixels after
        // its end keep the alpha from the JPEG decode.
        for (size_t i = 0; i < a.size(); ++i) (*px)[i] = ((*px)[i] & 0x00FFFFFFu) | uint32_t(a[i]) << 24;
      }
      break;
    }
    case 3: {
      if (!data || dataLength == 0 || dataLength > 0x7FFFFFFF) return false;
      const uint8_t* rgba = PNG_Decode(data, static_cast<int32_t>(dataLength), &w, &h, false);
      bool ok = copyDecoded(rgba, w, h, px);
      // Called only after the pixels are copied, and on failure too; this buffer is not deleted
      // here, unlike the GIF one.
      PNG_FreeDecoder();
      if (!ok) return false;
      break;
    }
    case 4: {
      if (!data || dataLength == 0 || dataLength > 0x7FFFFFFF) return false;
      uint8_t* rgba = GIF_DecodeFirstFrame(data, static_cast<int32_t>(dataLength), &w, &h);
      bool ok = copyDecoded(rgba, w, h, px);
      delete[] rgba;
      if (!ok) return false;
      break;
    }
    case 5:
    case 8: {
      if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxFillPixels) return false;
      // Rows of indices are padded to a multiple of 4 bytes: width 5 takes 8 bytes a row, of which
      // 3 are skipped.
      const size_t stride = (size_t(width) + 3) & ~size_t(3);
      if (!data || dataLength < stride * size_t(height)) return false;
      w = width, h = height;
      px->assign(size_t(w) * size_t(h), 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          size_t i = data[size_t(y) * stride + size_t(x)];
          // An index past the palette stays clear.
          if (palette && i * 4 + 4 <= paletteLength) (*px)[size_t(y) * size_t(w) + size_t(x)] = swapRedBlue(word(palette + i * 4));
        }
      break;
    }
    case 6:
    case 7:
    case 9: {
      if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxFillPixels) return false;
      const size_t n = size_t(width) * size_t(height);
      // Raw pixels of 4 bytes without row padding. Dividing the length avoids a product that could
      // overflow.
      if (!data || dataLength / 4 < n) return false;
      w = width, h = height;
      px->resize(n);
      for (size_t i = 0; i < n; ++i) (*px)[i] = swapRedBlue(word(data + i * 4));
      break;
    }
    default:
      return false;
  }
  *ow = w, *oh = h;
  return !px->empty();
}

void VectorFill_DecodeBitmap(CSprite&, VectorItem& b, int32_t kind, int32_t width, int32_t height, const uint8_t* data,
                             size_t dataLength, const uint8_t* alpha, size_t alphaLength, const uint8_t* palette,
                             size_t paletteLength, const uint8_t* tables, size_t tableLength) {
  std::vector<uint32_t> px;
  int32_t w, h;
  if (!VectorFill_DecodePixels(kind, width, height, data, dataLength, alpha, alphaLength, palette, paletteLength,
                               tables, tableLength, &px, &w, &h))
    return;
  // The size is recorded even when no texture can be made, so it doesn't show that textureId is
  // valid.
  b.textureWidth = w, b.textureHeight = h;
  if (!Sprite_TextureFromPixels) return;
  int32_t id = Sprite_TextureFromPixels(w, h, px.data());
  b.textureId = id >= 0 ? id : -1;
}

// Unpacks each mask to a byte a pixel, 1 for set. Empty input leaves the old masks in place, but a
// sprite that isn't precise or has no area loses them and gets no new ones.
void Sprite_SetMasksFromRLE(CSprite& s, const std::vector<const uint8_t*>& masks, const std::vector<size_t>& sizes) {
  if (masks.empty() || sizes.empty()) return;
  s.FreeMasks();
  const size_t count = std::min(masks.size(), sizes.size());
  if (!s.precise || count == 0 || s.width <= 0 || s.height <= 0) return;
  const size_t pixels = size_t(s.width) * size_t(s.height);
  s.masks.assign(count, {});
  for (size_t m = 0; m < count; ++m) {
    std::vector<uint8_t>& out = s.masks[m];
    out.assign(pixels, 0);
    size_t at = 0;
    for (size_t i = 0; i < sizes[m] && at < pixels; ++i) {
      uint8_t run = masks[m][i];
      // 0x83 sets 4 pixels and 0x05 skips 6. The last run is cut at the end of the mask, and if
      // the data ends early the remaining pixels stay 0.
      size_t len = std::min<size_t>((run & 0x7F) + 1u, pixels - at);
      if (run & 0x80) std::memset(out.data() + at, 1, len);
      at += len;
    }
  }
  s.masksUnpacked = true;
}
