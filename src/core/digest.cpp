/*
 * Wraps libcrypto's EVP digests as two small state machines that share Start, which makes the
 * libcrypto context on first use and reuses it on later resets. SHA-1 data runs through reset, add
 * and finish, with failures collected in a flag that the finish reports. MD5 has no such flag: a
 * null state marks a refused start, and the later calls then do nothing. The hex functions format
 * the stored digest and do not finish the context themselves.
 */
#include "core/digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

namespace {

// Fetched once: an implicit fetch at every init would cost more than a short message.
const EVP_MD* Sha1Md() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return md;
}
const EVP_MD* Md5Md() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md;
}

// Starts a digest in *state (made on first use); false when libcrypto refuses.
bool Start(evp_md_ctx_st** state, const EVP_MD* md) {
  if (!*state) *state = EVP_MD_CTX_new();
  return *state && md && EVP_DigestInit_ex(*state, md, nullptr) == 1;
}

// SHA-1 counts the message in 64 bits of bits.
constexpr uint64_t kMaxSha1Bytes = (uint64_t(1) << 61) - 1;

}  // namespace

Sha1Context::~Sha1Context() {
  EVP_MD_CTX_free(state);
}

Md5Context::~Md5Context() {
  EVP_MD_CTX_free(state);
}

void Sha1_Reset(Sha1Context* ctx) {
  static const uint32_t kInitial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::memcpy(ctx->digest, kInitial, sizeof kInitial);
  ctx->length = 0;
  ctx->computed = 0;
  // A refused start is remembered here, so later adds are ignored and the finish answers false
  // until another reset succeeds.
  ctx->corrupted = Start(&ctx->state, Sha1Md()) ? 0 : 1;
}

void Sha1_Add(Sha1Context* ctx, const void* bytes, size_t length) {
  if (length == 0) return;
  // The limit is tested by subtraction because ctx->length + length could wrap; ctx->length stays
  // within the limit, so the subtraction cannot.
  if (ctx->computed || ctx->corrupted || !ctx->state || length > kMaxSha1Bytes - ctx->length) {
    ctx->corrupted = 1;
    return;
  }
  ctx->length += length;
  if (EVP_DigestUpdate(ctx->state, bytes, length) != 1) ctx->corrupted = 1;
}

bool Sha1_Finish(Sha1Context* ctx) {
  if (ctx->corrupted || !ctx->state) return false;
  // A repeated finish skips libcrypto and answers true with the digest already stored.
  if (!ctx->computed) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx->state, out, &n) != 1 || n != 20) {
      ctx->corrupted = 1;
      return false;
    }
    // Packs big-endian: bytes 67 45 23 01 become 0x67452301, so %08x later prints them in digest
    // order.
    for (int i = 0; i < 5; ++i)
      ctx->digest[i] = (uint32_t(out[4 * i]) << 24) | (uint32_t(out[4 * i + 1]) << 16) |
                       (uint32_t(out[4 * i + 2]) << 8) | uint32_t(out[4 * i + 3]);
    ctx->length = 0;
    ctx->computed = 1;
  }
  return true;
}

void Md5_Init(Md5Context* ctx) {
  std::memset(ctx->digest, 0, sizeof ctx->digest);
  if (!Start(&ctx->state, Md5Md())) {
    EVP_MD_CTX_free(ctx->state);
    ctx->state = nullptr;
  }
}

void Md5_Update(Md5Context* ctx, const void* bytes, size_t length) {
  if (length == 0 || !ctx->state) return;
  EVP_DigestUpdate(ctx->state, bytes, length);
}

// A context libcrypto refused leaves the digest all zero.
void Md5_Final(Md5Context* ctx) {
  if (!ctx->state) return;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx->state, out, &n) == 1 && n == 16) std::memcpy(ctx->digest, out, 16);
}

std::string Sha1_HexDigest(const Sha1Context& ctx) {
  char buf[41];
  // Size 9 covers eight digits and a terminator, which the next word overwrites.
  for (int i = 0; i < 5; ++i) std::snprintf(buf + i * 8, 9, "%08x", ctx.digest[i]);
  return std::string(buf, 40);
}

std::string Md5_HexDigest(const Md5Context& ctx) {
  char buf[33];
  for (int i = 0; i < 16; ++i) std::snprintf(buf + i * 2, 3, "%02x", ctx.digest[i]);
  return std::string(buf, 32);
}
