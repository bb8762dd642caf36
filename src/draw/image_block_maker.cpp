#include "draw/image_block_maker.h"

#include <zlib.h>

#include <cstring>

#include "draw/particles.h"
#include "draw/text.h"

namespace {

void putU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putBE(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> rawImage(int32_t w, int32_t h, const uint32_t* rgba) {
  std::vector<uint8_t> b = {'R', 'A', 'W', ' '};
  putU32(b, uint32_t(w));
  putU32(b, uint32_t(h));
  putU32(b, 0);  // 32-bit pixels
  const auto* p = reinterpret_cast<const uint8_t*>(rgba);
  b.insert(b.end(), p, p + size_t(w) * size_t(h) * 4);
  return b;
}

void pngChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& data) {
  putBE(out, uint32_t(data.size()));
  size_t start = out.size();
  out.insert(out.end(), tag, tag + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBE(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// An 8-bit RGBA PNG around an already compressed stream of filtered rows.
std::vector<uint8_t> png(int32_t w, int32_t h, const std::vector<uint8_t>& z) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  putBE(ihdr, uint32_t(w));
  putBE(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  pngChunk(out, "IHDR", ihdr);
  pngChunk(out, "IDAT", z);
  pngChunk(out, "IEND", {});
  return out;
}

// The splash: one row of a dusk gradient repeated down the picture. Every row after the first is
// filtered against the one above, so the stream is nearly all zeros. The rows go to the
// compressor one at a time (its output does not hang on how its input is handed over).
std::vector<uint8_t> splashPng(int32_t w, int32_t h) {
  const size_t stride = size_t(w) * 4 + 1;
  std::vector<uint8_t> first(stride, 0), below(stride, 0);
  for (int32_t x = 0; x < w; ++x) {
    const int32_t t = x * 255 / (w - 1);
    uint8_t* p = first.data() + 1 + 4 * size_t(x);
    p[0] = static_cast<uint8_t>(16 + t / 8);
    p[1] = static_cast<uint8_t>(24 + t / 6);
    p[2] = static_cast<uint8_t>(64 + t / 3);
    p[3] = 255;
  }
  below[0] = 2;  // "up": a row equal to the one above is all zeros after its filter byte
  z_stream zs{};
  if (deflateInit(&zs, 1) != Z_OK) return {};
  std::vector<uint8_t> z;
  uint8_t chunk[16384];
  bool ok = true;
  auto feed = [&](const std::vector<uint8_t>& row, int flush) {
    zs.next_in = const_cast<Bytef*>(row.data());
    zs.avail_in = uInt(row.size());
    int rc;
    do {
      zs.next_out = chunk;
      zs.avail_out = sizeof chunk;
      rc = deflate(&zs, flush);
      z.insert(z.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
    } while (rc == Z_OK && (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END)));
    ok = ok && (flush == Z_FINISH ? rc == Z_STREAM_END : rc == Z_OK || rc == Z_BUF_ERROR);
  };
  for (int32_t y = 0; y < h; ++y) feed(y == 0 ? first : below, y == h - 1 ? Z_FINISH : Z_NO_FLUSH);
  deflateEnd(&zs);
  if (!ok) return {};
  return png(w, h, z);
}

// A picture of one colour, its rows unfiltered.
std::vector<uint8_t> plainPng(int32_t w, int32_t h, uint32_t rgba) {
  const size_t stride = size_t(w) * 4 + 1;
  std::vector<uint8_t> rows(stride * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) std::memcpy(rows.data() + size_t(y) * stride + 1 + 4 * size_t(x), &rgba, 4);
  uLongf n = compressBound(uLong(rows.size()));
  std::vector<uint8_t> z(n);
  if (compress2(z.data(), &n, rows.data(), uLong(rows.size()), 9) != Z_OK) return {};
  z.resize(n);
  return png(w, h, z);
}

}  // namespace

std::vector<uint8_t> ImageBlock_Make() {
  std::vector<std::vector<uint8_t>> images;
  std::vector<uint32_t> px(64 * 64, 0x00FFFFFFu);
  images.push_back(rawImage(64, 64, px.data()));
  for (int32_t s = 0; s < kParticleShapeCount; ++s) {
    const uint8_t* a = Particles_ShapeAlpha(s);
    for (int i = 0; i < 64 * 64; ++i) px[size_t(i)] = 0x00FFFFFFu | uint32_t(a[i]) << 24;
    images.push_back(rawImage(64, 64, px.data()));
  }
  std::vector<uint32_t> sheet = Text_DefaultSheetPixels(false);
  images.push_back(rawImage(256, 128, sheet.data()));
  images.push_back(plainPng(64, 64, 0xFFFFFFFFu));
  images.push_back(splashPng(1920, 1080));
  std::vector<uint8_t> block;
  putU32(block, uint32_t(images.size()));
  uint32_t at = 4 + 8 * uint32_t(images.size());
  for (const auto& im : images) {
    putU32(block, uint32_t(im.size()));
    putU32(block, at);
    at += uint32_t(im.size());
  }
  for (const auto& im : images) block.insert(block.end(), im.begin(), im.end());
  return block;
}
