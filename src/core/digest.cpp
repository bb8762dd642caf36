#include "core/digest.h"

#include <cstdio>
#include <cstring>

namespace {

inline uint32_t Rol(uint32_t v, int n) {
  return (v << n) | (v >> (32 - n));
}

// The 80-round compression of one 64-byte block read as sixteen big-endian words; the message
// schedule is kept as a 16-word ring.
void Sha1_Compress(uint32_t digest[5], const uint8_t* block) {
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) {
    const uint8_t* p = block + t * 4;
    w[t] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  }
  uint32_t a = digest[0], b = digest[1], c = digest[2], d = digest[3], e = digest[4];
  auto schedule = [&](int t) {
    const uint32_t v = Rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    w[t & 15] = v;
    return v;
  };
  auto round = [&](uint32_t f, uint32_t k, uint32_t wt) {
    const uint32_t temp = Rol(a, 5) + f + e + wt + k;
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = temp;
  };
  for (int t = 0; t < 16; ++t) round((b & c) | (~b & d), 0x5A827999, w[t]);
  for (int t = 16; t < 20; ++t) round((b & c) | (~b & d), 0x5A827999, schedule(t));
  for (int t = 20; t < 40; ++t) round(b ^ c ^ d, 0x6ED9EBA1, schedule(t));
  for (int t = 40; t < 60; ++t) round((b & c) | (b & d) | (c & d), 0x8F1BBCDC, schedule(t));
  for (int t = 60; t < 80; ++t) round(b ^ c ^ d, 0xCA62C1D6, schedule(t));
  digest[0] += a;
  digest[1] += b;
  digest[2] += c;
  digest[3] += d;
  digest[4] += e;
}

void Sha1_ProcessBlock(Sha1Context* ctx) {
  Sha1_Compress(ctx->digest, ctx->block);
  ctx->blockIndex = 0;
}

// Adds n bytes to the bit length; false when it passes 2^64.
bool Sha1_CountBits(Sha1Context* ctx, uint64_t n) {
  const uint64_t total = ((uint64_t(ctx->lengthHigh) << 32) | ctx->lengthLow);
  const uint64_t bits = n * 8;
  if (n > (uint64_t(1) << 61) || total + bits < total) return false;
  ctx->lengthLow = uint32_t(total + bits);
  ctx->lengthHigh = uint32_t((total + bits) >> 32);
  return true;
}

void Sha1_PadMessage(Sha1Context* ctx) {
  ctx->block[ctx->blockIndex++] = 0x80;
  if (ctx->blockIndex > 56) {
    while (ctx->blockIndex < 64) ctx->block[ctx->blockIndex++] = 0;
    Sha1_ProcessBlock(ctx);
  }
  while (ctx->blockIndex < 56) ctx->block[ctx->blockIndex++] = 0;
  const uint32_t hi = ctx->lengthHigh, lo = ctx->lengthLow;
  ctx->block[56] = uint8_t(hi >> 24);
  ctx->block[57] = uint8_t(hi >> 16);
  ctx->block[58] = uint8_t(hi >> 8);
  ctx->block[59] = uint8_t(hi);
  ctx->block[60] = uint8_t(lo >> 24);
  ctx->block[61] = uint8_t(lo >> 16);
  ctx->block[62] = uint8_t(lo >> 8);
  ctx->block[63] = uint8_t(lo);
  Sha1_ProcessBlock(ctx);
}

}  // namespace

void Sha1_Reset(Sha1Context* ctx) {
  ctx->digest[0] = 0x67452301;
  ctx->digest[1] = 0xEFCDAB89;
  ctx->digest[2] = 0x98BADCFE;
  ctx->digest[3] = 0x10325476;
  ctx->digest[4] = 0xC3D2E1F0;
  ctx->lengthLow = 0;
  ctx->lengthHigh = 0;
  ctx->blockIndex = 0;
  ctx->computed = 0;
  ctx->corrupted = 0;
}

void Sha1_Add(Sha1Context* ctx, const void* bytes, size_t length) {
  if (length == 0) return;
  if (ctx->computed || ctx->corrupted) {
    ctx->corrupted = 1;
    return;
  }
  if (!Sha1_CountBits(ctx, length)) {
    ctx->corrupted = 1;
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  if (ctx->blockIndex > 0) {
    size_t take = 64 - size_t(ctx->blockIndex);
    if (take > length) take = length;
    std::memcpy(ctx->block + ctx->blockIndex, p, take);
    ctx->blockIndex += int32_t(take);
    p += take;
    length -= take;
    if (ctx->blockIndex == 64) Sha1_ProcessBlock(ctx);
  }
  // Whole blocks straight from the input.
  for (; length >= 64; p += 64, length -= 64) Sha1_Compress(ctx->digest, p);
  if (length > 0) {
    std::memcpy(ctx->block, p, length);
    ctx->blockIndex = int32_t(length);
  }
}

bool Sha1_Finish(Sha1Context* ctx) {
  if (ctx->corrupted) return false;
  if (!ctx->computed) {
    Sha1_PadMessage(ctx);
    std::memset(ctx->block, 0, sizeof ctx->block);
    ctx->lengthLow = 0;
    ctx->lengthHigh = 0;
    ctx->computed = 1;
  }
  return true;
}

// ---- MD5 ----

namespace {

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
  return (x & y) | (~x & z);
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
  return (x & z) | (y & ~z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
  return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) {
  return y ^ (x | ~z);
}

constexpr uint32_t kMd5T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void DecodeLe(uint32_t out[16], const uint8_t* in) {
  for (int i = 0; i < 16; ++i)
    out[i] = uint32_t(in[i * 4]) | (uint32_t(in[i * 4 + 1]) << 8) | (uint32_t(in[i * 4 + 2]) << 16) |
             (uint32_t(in[i * 4 + 3]) << 24);
}

}  // namespace

void Md5_Transform(uint32_t state[4], const uint32_t x[16]) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
#define VX_MD5_STEP(f, w, x_, y, z, k, t, s) w = x_ + Rol(w + f(x_, y, z) + x[k] + t, s)
  for (int i = 0; i < 16; i += 4) {
    VX_MD5_STEP(F, a, b, c, d, i, kMd5T[i], 7);
    VX_MD5_STEP(F, d, a, b, c, i + 1, kMd5T[i + 1], 12);
    VX_MD5_STEP(F, c, d, a, b, i + 2, kMd5T[i + 2], 17);
    VX_MD5_STEP(F, b, c, d, a, i + 3, kMd5T[i + 3], 22);
  }
  for (int i = 16; i < 32; i += 4) {
    VX_MD5_STEP(G, a, b, c, d, (5 * i + 1) & 15, kMd5T[i], 5);
    VX_MD5_STEP(G, d, a, b, c, (5 * i + 6) & 15, kMd5T[i + 1], 9);
    VX_MD5_STEP(G, c, d, a, b, (5 * i + 11) & 15, kMd5T[i + 2], 14);
    VX_MD5_STEP(G, b, c, d, a, (5 * i + 16) & 15, kMd5T[i + 3], 20);
  }
  for (int i = 32; i < 48; i += 4) {
    VX_MD5_STEP(H, a, b, c, d, (3 * i + 5) & 15, kMd5T[i], 4);
    VX_MD5_STEP(H, d, a, b, c, (3 * i + 8) & 15, kMd5T[i + 1], 11);
    VX_MD5_STEP(H, c, d, a, b, (3 * i + 11) & 15, kMd5T[i + 2], 16);
    VX_MD5_STEP(H, b, c, d, a, (3 * i + 14) & 15, kMd5T[i + 3], 23);
  }
  for (int i = 48; i < 64; i += 4) {
    VX_MD5_STEP(I, a, b, c, d, (7 * i) & 15, kMd5T[i], 6);
    VX_MD5_STEP(I, d, a, b, c, (7 * i + 7) & 15, kMd5T[i + 1], 10);
    VX_MD5_STEP(I, c, d, a, b, (7 * i + 14) & 15, kMd5T[i + 2], 15);
    VX_MD5_STEP(I, b, c, d, a, (7 * i + 21) & 15, kMd5T[i + 3], 21);
  }
#undef VX_MD5_STEP
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5_Init(Md5Context* ctx) {
  ctx->count[0] = ctx->count[1] = 0;
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xEFCDAB89;
  ctx->state[2] = 0x98BADCFE;
  ctx->state[3] = 0x10325476;
  std::memset(ctx->digest, 0, sizeof ctx->digest);
}

void Md5_Update(Md5Context* ctx, const void* bytes, size_t length) {
  const uint8_t* input = static_cast<const uint8_t*>(bytes);
  size_t index = (ctx->count[0] >> 3) & 0x3F;
  const uint32_t addLow = uint32_t(uint64_t(length) << 3);
  if ((ctx->count[0] += addLow) < addLow) ctx->count[1]++;
  ctx->count[1] += uint32_t(uint64_t(length) >> 29);

  const size_t partLen = 64 - index;
  size_t i = 0;
  if (length >= partLen) {
    uint32_t x[16];
    std::memcpy(ctx->buffer + index, input, partLen);
    DecodeLe(x, ctx->buffer);
    Md5_Transform(ctx->state, x);
    for (i = partLen; i + 63 < length; i += 64) {
      DecodeLe(x, input + i);
      Md5_Transform(ctx->state, x);
    }
    index = 0;
  }
  if (length > i) std::memcpy(ctx->buffer + index, input + i, length - i);
}

void Md5_Final(Md5Context* ctx) {
  static const uint8_t kPadding[64] = {0x80};
  uint8_t bits[8];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) bits[i * 4 + j] = uint8_t(ctx->count[i] >> (8 * j));
  const size_t index = (ctx->count[0] >> 3) & 0x3F;
  const size_t padLen = index < 56 ? 56 - index : 120 - index;
  Md5_Update(ctx, kPadding, padLen);
  Md5_Update(ctx, bits, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) ctx->digest[i * 4 + j] = uint8_t(ctx->state[i] >> (8 * j));
}

std::string Sha1_HexDigest(const Sha1Context& ctx) {
  char buf[41];
  for (int i = 0; i < 5; ++i) std::snprintf(buf + i * 8, 9, "%08x", ctx.digest[i]);
  return std::string(buf, 40);
}

std::string Md5_HexDigest(const Md5Context& ctx) {
  char buf[33];
  for (int i = 0; i < 16; ++i) std::snprintf(buf + i * 2, 3, "%02x", ctx.digest[i]);
  return std::string(buf, 32);
}
