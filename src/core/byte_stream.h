// ByteStream: a growable in-memory byte stream with little-endian typed access.
//
// Serial form: 32- and 64-bit integers and doubles little-endian (doubles as their 8 IEEE bytes);
// a string is a signed 32-bit byte count followed by the bytes, no terminator. The whole capacity
// counts as data for reads. Storage comes from the memory manager and grows to the larger of
// twice the capacity and what a write needs; it never shrinks, and grown bytes are zero.
//
// The position never goes below 0. Reads never go past the capacity: a read that runs out takes
// what remains (missing bytes as zero) and leaves the position at the capacity.
#pragma once

#include <cstdint>

class ByteStream {
 public:
  bool external = false;  // the storage is someone else's: never freed or resized in place
  int64_t capacity = 0;
  int64_t position = 0;
  uint8_t* data = nullptr;

  // Owned, zero-filled storage of initialCapacity bytes (none for 0), position 0.
  void Init(int64_t initialCapacity);
  // Views size bytes that stay the caller's; a write that outgrows them copies them first.
  void InitView(const void* bytes, int64_t size);
  void Free();

  int32_t Tell() const { return int32_t(position); }
  int32_t Size() const { return int32_t(capacity); }
  // origin 0 from the start, 1 from the position, 2 from the capacity; others leave it. Returns
  // the new position.
  int32_t Seek(int32_t offset, int origin);

  int32_t Read(void* destination, int64_t n);
  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadReal();
  // A new zero-terminated text from the memory manager (the caller frees it), null for a count of
  // 0 or below.
  char* ReadString();

  // Returns n, or 0 when nothing was written (n <= 0, null source, failed growth).
  int32_t Write(const void* source, int64_t n);
  bool WriteInt32(int32_t value);
  bool WriteInt64(int64_t value);
  bool WriteReal(double value);
  bool WriteString(const char* text);

  // The bytes before the position as upper-case hexadecimal text (memory manager, the caller frees
  // it); null when the position is below 1.
  char* ToHex() const;
  // Replaces the contents with the bytes of the leading hexadecimal pairs; position 0. An empty
  // text does nothing. False when the storage could not be had (the stream is unchanged).
  bool FromHex(const char* text);

 private:
  bool Reserve(int64_t n);
  void ReadClamped(void* destination, int64_t n);
};

// Inflates the zlib section at the source's position (a 32-bit length, then that many bytes; a
// length of 0 means the whole source from its start) into a new stream at position 0, allocated
// with new; null on corrupt, truncated or dictionary-needing data.
ByteStream* ZDecompressStream(ByteStream* source);
// Frees a stream from ZDecompressStream (storage and record).
void ZDecompressStream_Free(ByteStream* stream);
