// CRC-32 and the string hash of the name tables.
//
// The CRC is the reflected one (polynomial 0xEDB88320, register starting at 0xFFFFFFFF) but the
// result is the register itself, without the final inversion: the complement of zlib's crc32 of
// the same bytes ("123456789" gives 0x340BC6D9).
#pragma once

#include <cstdint>

// Builds the CRC table once; the CRC functions also build it on first use.
void Crc32_InitTable();
// 0xFFFFFFFF for a null pointer or a length of 0 or below.
uint32_t Crc32_Bytes(const void* bytes, int32_t length);
// Over the text up to its terminator; 0xFFFFFFFF for null.
uint32_t Crc32_Text(const char* text);

// MurmurHash3 x86 32-bit.
uint32_t Hash_Murmur3(const void* bytes, uint32_t length, uint32_t seed);
// Hash_Murmur3 of the text without its terminator, seed 0; null hashes as the empty text.
uint32_t HashCString(const char* text);
