/*
 * Implements a growable byte buffer with one cursor shared by reads and writes, and the inflation
 * of a zlib section from one such stream into another. Writes pass through Write, which has
 * Reserve make room before it copies; the fixed-size reads pass through ReadClamped, which
 * zero-fills what the data cannot supply. Since Seek may leave the position beyond the capacity,
 * the readers compare the two before touching the data. ZDecompressStream picks the input range
 * and Inflate appends the output with Write.
 */
#include "core/byte_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "core/console.h"
#include "core/memory_manager.h"

namespace {

constexpr const char* kFile = "Files\\Support\\Support_Stream";
// Size of both the input slices given to zlib and the stack buffer it fills, so data of any length
// passes through in bounded pieces.
constexpr int kChunk = 16384;

// For letters the low four bits count from 1, so adding 9 gives the value: 'A' is 0x41, 1 + 9 =
// 10, and 'f' is 0x66, 6 + 9 = 15. The terminating zero yields -1, which is what stops the scan in
// FromHex.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) return (c & 15) + 9;
  return -1;
}

// zlib's allocator. A script error raised by the out-of-memory handling must not unwind through
// zlib's C frames: it is kept and rethrown once zlib is done.
struct InflateState {
  std::exception_ptr error;
};

voidpf ZAlloc(voidpf opaque, uInt items, uInt size) noexcept {
  auto* state = static_cast<InflateState*>(opaque);
  // Multiplied in 64 bits, because the product of two 32-bit counts can exceed 32 bits.
  const uint64_t bytes = uint64_t(items) * size;
  try {
    return MemMgr_Alloc(size_t(bytes), kFile, 0, true);
  } catch (...) {
    // Only the first error is kept; zlib sees a plain null and reports Z_MEM_ERROR.
    if (!state->error) state->error = std::current_exception();
    return Z_NULL;
  }
}

void ZFree(voidpf, voidpf p) noexcept {
  MemMgr_Free(p);
}

// Releases zlib's state on every way out of the loop in Inflate, including an exception from the
// output stream. It is created only after inflateInit has succeeded.
class InflateEndGuard {
 public:
  explicit InflateEndGuard(z_stream* zs) : zs_(zs) {}
  ~InflateEndGuard() { inflateEnd(zs_); }
  InflateEndGuard(const InflateEndGuard&) = delete;
  InflateEndGuard& operator=(const InflateEndGuard&) = delete;

 private:
  z_stream* zs_;
};

// 0 when the compressed stream ended, else a zlib error code (-3 for input that ran out first).
int Inflate(const uint8_t* in, int64_t inSize, ByteStream* out) {
  InflateState state;
  z_stream zs{};
  zs.zalloc = ZAlloc;
  zs.zfree = ZFree;
  zs.opaque = &state;
  if (inflateInit(&zs) != Z_OK) {
    if (state.error) std::rethrow_exception(state.error);
    return Z_MEM_ERROR;
  }
  // Stays in force when the input runs out before the end marker, so truncated data is reported
  // like corrupt data.
  int code = Z_DATA_ERROR;
  bool ended = false;
  {
    InflateEndGuard guard(&zs);
    uint8_t buffer[kChunk];
    for (int64_t offset = 0; !ended && offset < inSize;) {
      // An input of 40000 bytes goes in as slices of 16384, 16384 and 7232.
      const uInt chunk = uInt(std::min<int64_t>(kChunk, inSize - offset));
      zs.next_in = const_cast<Bytef*>(in + offset);
      zs.avail_in = chunk;
      offset += chunk;
      bool failed = false;
      // A completely filled buffer may mean that zlib holds more output for the same input, so it
      // is called again until it leaves room. If nothing was left after all, that extra call
      // returns Z_BUF_ERROR, which is not treated as a failure.
      do {
        zs.next_out = buffer;
        zs.avail_out = kChunk;
        int ret = inflate(&zs, Z_NO_FLUSH);
        // No preset dictionary is ever supplied, so a stream asking for one cannot continue.
        if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
        if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
          code = ret;
          failed = true;
          break;
        }
        const int64_t produced = kChunk - int64_t(zs.avail_out);
        if (produced > 0 && out->Write(buffer, produced) != produced) {
          code = Z_MEM_ERROR;
          failed = true;
          break;
        }
        if (ret == Z_STREAM_END) {
          ended = true;
          break;
        }
      } while (zs.avail_out == 0);
      if (failed) break;
    }
  }
  // Rethrown only after the guard's scope has closed, so zlib's memory is already released when
  // the error leaves.
  if (state.error) std::rethrow_exception(state.error);
  return ended ? 0 : code;
}

}  // namespace

// Overwrites the data pointer without releasing it, so a stream that owns storage needs Free
// first. When the allocation yields null, the capacity stays 0 and the stream is simply empty.
void ByteStream::Init(int64_t initialCapacity) {
  external = false;
  position = 0;
  capacity = 0;
  data = nullptr;
  if (initialCapacity > 0) {
    data = static_cast<uint8_t*>(MemMgr_Alloc(size_t(initialCapacity), kFile, __LINE__, true));
    if (data) capacity = initialCapacity;
  }
}

// A write that fits inside the view goes straight into the caller's bytes despite the const
// parameter, so constant memory may only be read through it.
void ByteStream::InitView(const void* bytes, int64_t size) {
  external = true;
  position = 0;
  data = static_cast<uint8_t*>(const_cast<void*>(bytes));
  capacity = data && size > 0 ? size : 0;
}

// A view is merely forgotten. The position is left as it was.
void ByteStream::Free() {
  if (!external) MemMgr_Free(data);
  data = nullptr;
  capacity = 0;
}

// Limited only at the low end: with a capacity of 10, offset -4 from origin 2 gives 6 and -20
// gives 0, while offset 5 gives 15. From there reads return nothing and a write grows the storage
// to reach it.
int32_t ByteStream::Seek(int32_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = position + offset;
      break;
    case 2:
      target = capacity + offset;
      break;
    default:
      return int32_t(position);
  }
  position = std::max<int64_t>(target, 0);
  return int32_t(position);
}

// With 2 bytes left and n = 4, copies 2, zeroes 2 and advances by 2. For little-endian integers
// the missing bytes are the high ones. n must not be negative, as clamp needs ordered bounds.
void ByteStream::ReadClamped(void* destination, int64_t n) {
  const int64_t have = std::clamp<int64_t>(capacity - position, 0, n);
  if (have > 0) memcpy(destination, data + position, size_t(have));
  if (have < n) memset(static_cast<uint8_t*>(destination) + have, 0, size_t(n - have));
  position += have;
}

// Unlike the typed reads, a short read leaves the rest of the destination untouched; the returned
// count tells how much is valid.
int32_t ByteStream::Read(void* destination, int64_t n) {
  if (!destination || n <= 0 || position >= capacity) return 0;
  const int64_t count = std::min({n, capacity - position, int64_t(INT32_MAX)});
  memcpy(destination, data + position, size_t(count));
  position += count;
  return int32_t(count);
}

int32_t ByteStream::ReadInt32() {
  if (position >= capacity) return 0;
  int32_t v;
  ReadClamped(&v, sizeof v);
  return v;
}

int64_t ByteStream::ReadInt64() {
  if (position >= capacity) return 0;
  int64_t v;
  ReadClamped(&v, sizeof v);
  return v;
}

double ByteStream::ReadReal() {
  if (position >= capacity) return 0.0;
  double v;
  ReadClamped(&v, sizeof v);
  return v;
}

char* ByteStream::ReadString() {
  int32_t count = 0;
  if (position < capacity) ReadClamped(&count, sizeof count);
  if (count <= 0) return nullptr;
  // Sized by what the stream holds, not by the count it claims: a corrupt count cannot ask for
  // gigabytes. The text reads the same either way.
  const int64_t have = std::clamp<int64_t>(capacity - position, 0, count);
  // The extra byte is never written here: the terminator is the zero of the cleared allocation. A
  // count of 100 with 5 bytes left gives a text of 5 bytes and puts the position at the capacity.
  auto* text = static_cast<char*>(MemMgr_Alloc(size_t(have) + 1, kFile, __LINE__, true));
  if (!text) return nullptr;
  if (have > 0) memcpy(text, data + position, size_t(have));
  position += have;
  return text;
}

// Makes room for n bytes from the position, not from the capacity. With capacity 16 and position
// 14, n = 4 needs 18 and grows to 32, while n = 100 needs 114 and grows to exactly that. On
// failure the fields keep their values.
bool ByteStream::Reserve(int64_t n) {
  const int64_t needed = position + n;
  if (needed <= capacity) return true;
  const int64_t grown = std::max(capacity * 2, needed);
  uint8_t* storage;
  if (external) {
    // Never resize someone else's storage: take an own copy.
    storage = static_cast<uint8_t*>(MemMgr_Alloc(size_t(grown), kFile, __LINE__, true));
    if (!storage) return false;
    if (capacity > 0) memcpy(storage, data, size_t(capacity));
    external = false;
  } else {
    storage = static_cast<uint8_t*>(MemMgr_Realloc(data, size_t(grown), kFile, __LINE__));
    if (!storage) return false;
  }
  data = storage;
  capacity = grown;
  return true;
}

int32_t ByteStream::Write(const void* source, int64_t n) {
  if (!source || n <= 0 || n > INT32_MAX || !Reserve(n)) return 0;
  memcpy(data + position, source, size_t(n));
  position += n;
  return int32_t(n);
}

bool ByteStream::WriteInt32(int32_t value) {
  return Write(&value, sizeof value) == sizeof value;
}
bool ByteStream::WriteInt64(int64_t value) {
  return Write(&value, sizeof value) == sizeof value;
}
bool ByteStream::WriteReal(double value) {
  return Write(&value, sizeof value) == sizeof value;
}

// Null is stored like an empty text, as a count of 0, which ReadString gives back as null. If the
// growth for the text fails after the count was written, the count remains in the stream.
bool ByteStream::WriteString(const char* text) {
  const size_t length = text ? strlen(text) : 0;
  if (length > size_t(INT32_MAX) - sizeof(int32_t)) return false;
  if (!WriteInt32(int32_t(length))) return false;
  return length == 0 || Write(text, int64_t(length)) == int32_t(length);
}

char* ByteStream::ToHex() const {
  if (position < 1) return nullptr;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Seek can put the position beyond the capacity, where there are no bytes to print.
  const int64_t n = std::min(position, capacity);
  auto* text = static_cast<char*>(MemMgr_Alloc(size_t(n) * 2 + 1, kFile, __LINE__, true));
  if (!text) return nullptr;
  for (int64_t i = 0; i < n; ++i) {
    text[2 * i] = kDigits[data[i] >> 4];
    text[2 * i + 1] = kDigits[data[i] & 15];
  }
  text[2 * n] = '\0';
  return text;
}

bool ByteStream::FromHex(const char* text) {
  if (!text || !*text) return true;
  // The second digit is looked at only if the first is valid, so the scan cannot run past the
  // terminator. "1FA0G" gives two pairs, 0x1F and 0xA0; a lone last digit is dropped.
  int64_t pairs = 0;
  while (HexValue(text[2 * pairs]) >= 0 && HexValue(text[2 * pairs + 1]) >= 0) ++pairs;
  // With no valid pair an owned block is kept at capacity 0, for later growth or Free, while a
  // view is dropped for null. Both count as success.
  uint8_t* storage = data;
  if (external) {
    storage = pairs > 0 ? static_cast<uint8_t*>(MemMgr_Alloc(size_t(pairs), kFile, __LINE__, true)) : nullptr;
    if (pairs > 0 && !storage) return false;
    external = false;
  } else if (pairs > 0) {
    storage = static_cast<uint8_t*>(MemMgr_Realloc(data, size_t(pairs), kFile, __LINE__));
    if (!storage) return false;
  }
  data = storage;
  capacity = pairs;
  position = 0;
  for (int64_t i = 0; i < pairs; ++i)
    data[i] = uint8_t(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
  return true;
}

ByteStream* ZDecompressStream(ByteStream* source) {
  if (!source) return nullptr;
  int32_t length = 0;
  if (source->position < source->capacity) length = source->ReadInt32();
  const uint8_t* in;
  int64_t inSize;
  // A negative length gives an input size of 0, which Inflate reports as an error. The position
  // moves past the section before inflation, so it stays there even when that fails.
  if (length != 0) {
    // Never past the source's end, whatever the length claims.
    inSize = std::clamp<int64_t>(source->capacity - source->position, 0, std::max(length, 0));
    in = source->data + source->position;
    source->position += inSize;
  } else {
    in = source->data;
    inSize = source->capacity;
    source->position = source->capacity;
  }
  if (DebugConsole) DebugConsole->WriteFormatted("ZDecompressStream %d\n", length);
  // The deleter frees the storage as well as the record, which covers both the null return and an
  // exception out of Inflate.
  std::unique_ptr<ByteStream, void (*)(ByteStream*)> out(new ByteStream(), ZDecompressStream_Free);
  out->Init(0);
  if (Inflate(in, inSize, out.get()) != 0) return nullptr;
  if (DebugConsole) DebugConsole->WriteFormatted("Done ZDecompressStream\n");
  // Inflate leaves the position behind the last byte written; readers expect to begin at the
  // first.
  out->position = 0;
  return out.release();
}

void ZDecompressStream_Free(ByteStream* stream) {
  if (!stream) return;
  stream->Free();
  delete stream;
}
