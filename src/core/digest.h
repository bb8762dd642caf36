// Incremental SHA-1 (FIPS 180-1) and MD5 (RFC 1321), computed by OpenSSL's libcrypto: reset or
// init, add bytes any number of times, finish once. A context owns its libcrypto state from the
// first reset or init until it is destroyed (it cannot be copied); the digest is kept in the
// context after the finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct evp_md_ctx_st;

struct Sha1Context {
  Sha1Context() = default;
  ~Sha1Context();
  Sha1Context(const Sha1Context&) = delete;
  Sha1Context& operator=(const Sha1Context&) = delete;

  uint32_t digest[5] = {};
  uint64_t length = 0;     // bytes added
  int32_t computed = 0;    // finished
  int32_t corrupted = 0;   // data after finish, length overflow or a libcrypto failure
  evp_md_ctx_st* state = nullptr;
};

struct Md5Context {
  Md5Context() = default;
  ~Md5Context();
  Md5Context(const Md5Context&) = delete;
  Md5Context& operator=(const Md5Context&) = delete;

  uint8_t digest[16] = {};  // written by Md5_Final
  evp_md_ctx_st* state = nullptr;
};

void Sha1_Reset(Sha1Context* ctx);
void Sha1_Add(Sha1Context* ctx, const void* bytes, size_t length);
// False when the context is corrupted; the digest is ctx->digest[0..4], most significant first.
bool Sha1_Finish(Sha1Context* ctx);

void Md5_Init(Md5Context* ctx);
void Md5_Update(Md5Context* ctx, const void* bytes, size_t length);
void Md5_Final(Md5Context* ctx);

// Text forms used by the digest built-ins: 40 and 32 lower-case hexadecimal digits.
std::string Sha1_HexDigest(const Sha1Context& ctx);
std::string Md5_HexDigest(const Md5Context& ctx);
