// Incremental SHA-1 (FIPS 180-1) and MD5 (RFC 1321). Plain value types, no allocation: reset or
// init, add bytes any number of times, finish once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Sha1Context {
  uint32_t digest[5];
  uint32_t lengthLow;   // message length in bits, low word
  uint32_t lengthHigh;  // high word
  uint8_t block[64];
  int32_t blockIndex;  // 0..64
  int32_t computed;    // padding added
  int32_t corrupted;   // data after finish, or length overflow
};

struct Md5Context {
  uint32_t count[2];  // bit length, low then high
  uint32_t state[4];
  uint8_t buffer[64];
  uint8_t digest[16];  // written by Md5_Final
};

void Sha1_Reset(Sha1Context* ctx);
void Sha1_Add(Sha1Context* ctx, const void* bytes, size_t length);
// False when the context is corrupted; the digest is ctx->digest[0..4], most significant first.
bool Sha1_Finish(Sha1Context* ctx);

void Md5_Init(Md5Context* ctx);
void Md5_Update(Md5Context* ctx, const void* bytes, size_t length);
void Md5_Final(Md5Context* ctx);
void Md5_Transform(uint32_t state[4], const uint32_t words[16]);

// Text forms used by the digest built-ins: 40 and 32 lower-case hexadecimal digits.
std::string Sha1_HexDigest(const Sha1Context& ctx);
std::string Md5_HexDigest(const Md5Context& ctx);
