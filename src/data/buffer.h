// Binary buffers: a block of bytes with a read/write position, a capacity, an alignment and a kind
// that decides what happens at the end of the block.
//
// Layout: storage is what the buffer allocated (capacity + alignment bytes) or was given; data is
// storage rounded up to the alignment (storage itself when given). Invariants: 0 <= used <= size,
// position >= 0, alignment a power of two from 1 to 512, and no operation touches a byte outside
// data[0, size). Multi-byte values are little-endian. Operations report through return codes and
// never raise script errors; the built-ins turn codes into messages.
#pragma once

#include <cstdint>

#include "core/ibuffer.h"
#include "core/rvalue.h"

enum BufferKind : int32_t {
  eBuffer_Fixed = 0,
  eBuffer_Grow = 1,
  eBuffer_Wrap = 2,
  eBuffer_Fast = 3,
  eBuffer_VBuffer = 4,
};

enum BufferSeekBase : int32_t { eSeek_Start = 0, eSeek_Relative = 1, eSeek_End = 2 };

// Largest capacity a buffer may grow to; growth that would pass it is refused.
constexpr int32_t kBufferMaxSize = 0x7FFFFC00;

int32_t Buffer_DataTypeSize(int32_t type);
// The effective alignment of a requested one: the next power of two of (requested mod 512), 1 for 0.
int32_t Buffer_EffectiveAlignment(int32_t requested);

class BufferObject : public IBuffer {
 public:
  // Grow kind, alignment 1, size 0, no storage.
  BufferObject();
  BufferObject(int32_t size, int32_t kind, int32_t alignment);
  // Over given memory (from the memory manager when owns is set).
  BufferObject(void* memory, int32_t size, int32_t kind, int32_t alignment, bool owns);
  ~BufferObject() override;
  BufferObject(const BufferObject&) = delete;
  BufferObject& operator=(const BufferObject&) = delete;

  // 0 on success, -1 bad type or no text, -2 no room.
  int Write(BufferDataType type, RValue* value) override;
  // 0 on success, -1 on failure (value real -3 for a read past the end).
  int Read(BufferDataType type, RValue* value) override;
  virtual int32_t WriteBytes(int32_t type, const void* bytes, int32_t count);
  virtual int32_t Seek(int32_t base, int32_t offset);
  virtual void Peek(int32_t offset, int32_t type, RValue* out);
  virtual void Poke(int32_t offset, int32_t type, RValue* value);
  virtual bool Save(const char* fileName, int32_t offset, int32_t size);
  virtual bool Load(const char* fileName, int32_t sourceOffset, int32_t size, int32_t destOffset);
  virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
  virtual bool Base64Decode(const char* text, int32_t offset, int32_t size);
  virtual void MD5(RValue* out, int32_t offset, int32_t size);
  virtual void SHA1(RValue* out, int32_t offset, int32_t size);
  virtual void CRC32(RValue* out, int32_t offset, int32_t size);
  virtual void Resize(int32_t newSize);
  virtual void Copy(int32_t sourceOffset, int32_t size, BufferObject* dest, int32_t destOffset);
  virtual void Fill(int32_t offset, int32_t size, int32_t type, RValue* value, int32_t stride, bool zeroGaps);
  virtual void GetSurface(int32_t surface);
  virtual void SetSurface(int32_t surface, int32_t offset);
  // A new memory-manager block and its length, or null.
  virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outLength);
  virtual uint8_t* Decompress(int32_t* outLength);

  int32_t WriteBlock(const void* bytes, int32_t elementSize, int32_t count);
  int32_t ReadBlock(void* bytes, int32_t elementSize, int32_t count);

  // The used range (Base64, compression, saves): start and clipped size; false when empty.
  bool UsedRange(int32_t offset, int32_t size, int32_t* start, int32_t* length) const;

  uint8_t* storage = nullptr;
  int32_t storageSize = 0;
  uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t alignment = 1;
  int32_t kind = eBuffer_Grow;
  int32_t position = 0;
  int32_t used = 0;
  int32_t wrapPhase = 0;
  bool ownsStorage = true;
  int32_t pendingCount = 0;
  // Made for an async event: freed when the event ends, or when the last holder lets go after it.
  bool eventOwned = false;
  bool freeOnceUnheld = false;

 protected:
  void AlignPosition();
  void NoteUsed(int64_t end);
  // Grows (grow kind) so that `need` bytes fit, doubling; false when the limit refuses it.
  bool GrowTo(int64_t need);
  void StoreWrapped(int64_t offset, const uint8_t* bytes, int32_t count);
  void LoadWrapped(int64_t offset, uint8_t* bytes, int32_t count) const;
};

// Fixed, grow, wrap and vertex kinds.
class Buffer_Standard : public BufferObject {
 public:
  using BufferObject::BufferObject;
  ~Buffer_Standard() override;
};

// Single bytes only: no alignment, no growth, no wrap.
class Buffer_Fast : public BufferObject {
 public:
  Buffer_Fast(int32_t size) : BufferObject(size, eBuffer_Fast, 1) {}
  ~Buffer_Fast() override;
  int Write(BufferDataType type, RValue* value) override;
  int Read(BufferDataType type, RValue* value) override;
  void Peek(int32_t offset, int32_t type, RValue* out) override;
  void Poke(int32_t offset, int32_t type, RValue* value) override;
};

// Holders that read a referenced buffer's bytes in place on another thread (sound samples): before
// runs just before the old block is freed, after once the buffer has its new block. Between the two
// no holder may read.
struct BufferMoveHooks {
  void (*before)() = nullptr;
  void (*after)(BufferObject* buffer) = nullptr;
};
void Buffer_SetMoveHooks(const BufferMoveHooks& hooks);

// Copies size bytes (negative: all) of source[offset..] into the buffer at destOffset; returns the
// destination offset after the last byte copied, or -1. Never moves the buffer's position.
int32_t Buffer_CopyIn(BufferObject* buffer, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                      int32_t size, int32_t destOffset, bool mayGrow, bool destWraps, bool sourceWraps);
int32_t Buffer_CopyMemory(uint8_t* dest, int32_t destLength, const uint8_t* source, int32_t sourceLength,
                          int32_t sourceOffset, int32_t size, int32_t destOffset, bool destWraps,
                          bool sourceWraps);
