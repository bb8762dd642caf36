/*
 * Moves script values, text and raw blocks in and out of a byte block whose kind decides whether
 * its end refuses, grows or wraps. Typed access at the position first aligns it, then converts
 * between a value and its bytes; block transfers and buffer-to-buffer copies skip alignment. Both
 * share the used mark, and a wrap buffer adds a phase that carries its alignment grid across the
 * end. Growth goes through Resize, which swaps the block, so a pointer into the old data must be
 * fetched again afterwards.
 */
#include "data/buffer.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "core/memory_manager.h"
#include "core/value_ops.h"
#include "data/half.h"

namespace {

int32_t NextPow2(int32_t n) {
  int32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// A value's bytes for a typed write. u16 and u32 come through the unsigned getter for writes and
// pokes, through the int32 one for fills.
struct TypedBytes {
  uint8_t local[8];
  const uint8_t* bytes = local;
  int32_t length = 0;
  bool ok = true;
};

// The argument getters with the common case, a real in range, taken inline.
int32_t ArgInt32(RValue* v) {
  // The open bounds allow for truncation toward zero: 2147483647.9 becomes 2147483647. NaN fails
  // the comparisons and, like a real out of range, takes the general getter, since the cast would
  // be undefined for it.
  if (v->kind == VALUE_REAL && v->real > -2147483649.0 && v->real < 2147483648.0) return int32_t(v->real);
  return RValue_ArgInt32(v, 0);
}

uint32_t ArgUInt32(RValue* v) {
  if (v->kind == VALUE_REAL && v->real > -1.0 && v->real < 4294967296.0) return uint32_t(v->real);
  return RValue_ArgUInt32(v, 0);
}

TypedBytes ToBytes(int32_t type, RValue* value, bool fill) {
  TypedBytes b;
  auto put = [&b](const void* p, int32_t n) {
    memcpy(b.local, p, size_t(n));
    b.length = n;
  };
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8: {
      uint8_t v = uint8_t(ArgInt32(value));
      put(&v, 1);
      break;
    }
    case eBuffer_S16: {
      uint16_t v = uint16_t(ArgInt32(value));
      put(&v, 2);
      break;
    }
    case eBuffer_U16: {
      uint16_t v = uint16_t(fill ? uint32_t(ArgInt32(value)) : ArgUInt32(value));
      put(&v, 2);
      break;
    }
    case eBuffer_S32: {
      int32_t v = ArgInt32(value);
      put(&v, 4);
      break;
    }
    case eBuffer_U32: {
      uint32_t v = fill ? uint32_t(ArgInt32(value)) : ArgUInt32(value);
      put(&v, 4);
      break;
    }
    case eBuffer_F16: {
      uint16_t v = Half_FromFloatValue(float(RValue_ArgReal(value, 0)));
      put(&v, 2);
      break;
    }
    case eBuffer_F32: {
      float v = RValue_ArgFloat(value, 0);
      put(&v, 4);
      break;
    }
    case eBuffer_F64: {
      double v = value->kind == VALUE_REAL ? value->real : RValue_ArgReal(value, 0);
      put(&v, 8);
      break;
    }
    case eBuffer_Bool: {
      uint8_t v = RValue_ArgBool(value, 0) ? 1 : 0;
      put(&v, 1);
      break;
    }
    case eBuffer_U64: {
      int64_t v = RValue_ToInt64(value);
      put(&v, 8);
      break;
    }
    case eBuffer_String:
    case eBuffer_Text: {
      // A string value without text is refused before strlen would need its characters.
      if ((value->kind & KIND_MASK) == VALUE_STRING && (!value->str || !value->str->text)) {
        b.ok = false;
        break;
      }
      const char* t = RValue_ArgString(value, 0);
      b.bytes = reinterpret_cast<const uint8_t*>(t);
      // A string stores its terminating zero and a text does not, so two characters take three
      // bytes or two. The length is compared as size_t, before narrowing could turn a huge one
      // negative.
      size_t n = strlen(t) + (type == eBuffer_String ? 1 : 0);
      if (n > size_t(kBufferMaxSize)) {
        b.ok = false;
        break;
      }
      b.length = int32_t(n);
      break;
    }
    default:
      b.ok = false;
      break;
  }
  return b;
}

void SetFromBytes(int32_t type, const uint8_t* p, RValue* out) {
  RValue_Release(out);
  switch (type) {
    case eBuffer_U8:
      *out = RValue_Int32(p[0]);
      break;
    case eBuffer_S8:
      *out = RValue_Int32(int8_t(p[0]));
      break;
    case eBuffer_Bool:
      *out = RValue_Int32(p[0]);
      break;
    case eBuffer_U16: {
      uint16_t v;
      memcpy(&v, p, 2);
      *out = RValue_Int32(v);
      break;
    }
    case eBuffer_S16: {
      int16_t v;
      memcpy(&v, p, 2);
      *out = RValue_Int32(v);
      break;
    }
    case eBuffer_U32: {
      // Widened to 64 bits because values from 2147483648 up do not fit an int32.
      uint32_t v;
      memcpy(&v, p, 4);
      *out = RValue_Int64(int64_t(v));
      break;
    }
    case eBuffer_S32: {
      int32_t v;
      memcpy(&v, p, 4);
      *out = RValue_Int32(v);
      break;
    }
    case eBuffer_F16: {
      uint16_t v;
      memcpy(&v, p, 2);
      *out = RValue_Real(Half_ToFloatValue(v));
      break;
    }
    case eBuffer_F32: {
      float v;
      memcpy(&v, p, 4);
      *out = RValue_Real(v);
      break;
    }
    case eBuffer_F64: {
      double v;
      memcpy(&v, p, 8);
      *out = RValue_Real(v);
      break;
    }
    case eBuffer_U64: {
      int64_t v;
      memcpy(&v, p, 8);
      *out = RValue_Int64(v);
      break;
    }
    default:
      *out = RValue_Real(0);
      break;
  }
}

// The search stops at limit, so text without a terminator ends with the block. The length excludes
// the terminator, which the caller has to step over.
void SetText(const uint8_t* start, const uint8_t* limit, RValue* out, int32_t* length) {
  const uint8_t* z = static_cast<const uint8_t*>(memchr(start, 0, size_t(limit - start)));
  size_t n = size_t((z ? z : limit) - start);
  RValue_Release(out);
  RValue_InitStringN(out, reinterpret_cast<const char*>(start), n);
  *length = int32_t(n);
}

// C++ gives a remainder the sign of the dividend, so a negative one is moved up by m: -3 mod 10 is
// 7. m must be above zero.
int64_t Mod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

int32_t Buffer_DataTypeSize(int32_t type) {
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
    case eBuffer_Bool:
      return 1;
    case eBuffer_U16:
    case eBuffer_S16:
    case eBuffer_F16:
      return 2;
    case eBuffer_U32:
    case eBuffer_S32:
    case eBuffer_F32:
      return 4;
    case eBuffer_F64:
    case eBuffer_U64:
      return 8;
    // Zero stands for text as well as unknown types, so Read and Peek deal with text before they
    // treat zero as a bad type.
    default:
      return 0;
  }
}

int32_t Buffer_EffectiveAlignment(int32_t requested) {
  // Only the low nine bits count: 300 becomes 512, but 512 itself has none of them set and becomes
  // 1.
  int32_t low = requested & 511;
  return low == 0 ? 1 : NextPow2(low);
}

// ---- construction -------------------------------------------------------------------------------

BufferObject::BufferObject() {
  m_Scratch.kind = VALUE_UNDEFINED;
}

BufferObject::BufferObject(int32_t sz, int32_t k, int32_t align) {
  m_Scratch.kind = VALUE_UNDEFINED;
  if (sz < 0) sz = 0;
  alignment = Buffer_EffectiveAlignment(align);
  kind = k;
  storageSize = sz + alignment;
  storage = static_cast<uint8_t*>(MM_ALLOC(size_t(storageSize)));
  if (!storage) {
    // Out of memory (already reported by the memory manager): an empty buffer, never a null block.
    storageSize = 0;
    sz = 0;
    storage = static_cast<uint8_t*>(MM_ALLOC(size_t(alignment)));
  }
  // Rounds up by clearing the low bits, which works only for a power of two: with alignment 16,
  // 0x1003 becomes 0x1010. This skips at most alignment - 1 bytes, covered by the extra ones
  // allocated.
  uintptr_t a = (reinterpret_cast<uintptr_t>(storage) + uintptr_t(alignment - 1)) & ~uintptr_t(alignment - 1);
  data = reinterpret_cast<uint8_t*>(a);
  size = sz;
  ownsStorage = true;
}

BufferObject::BufferObject(void* memory, int32_t sz, int32_t k, int32_t align, bool owns) {
  m_Scratch.kind = VALUE_UNDEFINED;
  alignment = Buffer_EffectiveAlignment(align);
  kind = k;
  storage = data = static_cast<uint8_t*>(memory);
  // A null block gets size 0, so the bounds checks refuse access to it.
  size = memory && sz > 0 ? sz : 0;
  storageSize = size + alignment;
  ownsStorage = owns;
}

BufferObject::~BufferObject() {
  // data may be a rounded address inside the block, so storage is the pointer to free.
  if (ownsStorage && storage) MM_FREE(storage);
  storage = data = nullptr;
  size = used = 0;
  RValue_Release(&m_Scratch);
}

Buffer_Standard::~Buffer_Standard() = default;
Buffer_Fast::~Buffer_Fast() = default;

// ---- helpers ------------------------------------------------------------------------------------

void BufferObject::AlignPosition() {
  // A wrap buffer goes on even with alignment 1, because a seek from the start can leave its
  // position past the end, and it must be folded back.
  if (alignment == 1 && kind != eBuffer_Wrap) return;
  // Rounds on the unbroken grid, then shifts back. With size 10, alignment 4 and one pass done,
  // wrapPhase is 2: position 1 gives 6, rounds down to 4 and returns to 2, which is byte 12 of the
  // whole run.
  int64_t p = int64_t(position) + wrapPhase + alignment - 1;
  p = (p & ~int64_t(alignment - 1)) - wrapPhase;
  if (p < 0) p = 0;
  if (kind == eBuffer_Wrap && size > 0 && p >= size) {
    int64_t k = p / size;
    // Each pass moves the grid by size mod alignment. In the same buffer with phase 0, position 9
    // rounds to 12, so phase and position both become 2.
    wrapPhase = int32_t(Mod(int64_t(wrapPhase) + k * (size % alignment), alignment));
    p -= k * size;
  }
  position = int32_t(std::min<int64_t>(p, INT32_MAX));
}

void BufferObject::NoteUsed(int64_t end) {
  int64_t u = std::max<int64_t>(used, end);
  used = int32_t(std::min<int64_t>(u, size));
}

bool BufferObject::GrowTo(int64_t need) {
  if (need <= size) return true;
  if (need > kBufferMaxSize) return false;
  // An empty buffer starts from 1, since doubling zero would never end. From size 3, a need of 10
  // goes to 6, then 12.
  int64_t n = size > 0 ? size : 1;
  while (n < need) n *= 2;
  if (n > kBufferMaxSize) n = kBufferMaxSize;
  Resize(int32_t(n));
  // Resize keeps the old block when allocation fails, so the size is checked again.
  return size >= need;
}

// Copies in pieces that stop at the end of the block: with size 8, four bytes at offset 6 go to 6
// and 7, then 0 and 1. size must be above zero, and for kinds other than wrap the caller must have
// checked the range.
void BufferObject::StoreWrapped(int64_t offset, const uint8_t* bytes, int32_t count) {
  int64_t o = Mod(offset, size);
  while (count > 0) {
    int32_t n = int32_t(std::min<int64_t>(count, size - o));
    memcpy(data + o, bytes, size_t(n));
    bytes += n;
    count -= n;
    o = (o + n) % size;
  }
}

void BufferObject::LoadWrapped(int64_t offset, uint8_t* bytes, int32_t count) const {
  int64_t o = Mod(offset, size);
  while (count > 0) {
    int32_t n = int32_t(std::min<int64_t>(count, size - o));
    memcpy(bytes, data + o, size_t(n));
    bytes += n;
    count -= n;
    o = (o + n) % size;
  }
}

// ---- typed access -------------------------------------------------------------------------------

int BufferObject::Write(BufferDataType type, RValue* value) {
  AlignPosition();
  // Comes before the type check, so a bad type on a full buffer reports -2. An empty wrap buffer
  // also stops here, which keeps the byte loop below away from a block with no bytes.
  if (position >= size && kind != eBuffer_Grow) return -2;
  if (type < 1 || type > 13) return -1;
  TypedBytes b = ToBytes(type, value, false);
  if (!b.ok) return -1;
  int64_t end = int64_t(position) + b.length;
  if (end > size) {
    if (kind == eBuffer_Grow) {
      if (!GrowTo(end)) return -2;
    } else if (kind != eBuffer_Wrap) {
      return -2;
    }
  }
  if (kind == eBuffer_Wrap) {
    // Byte by byte through the end; each pass over the end shifts the alignment grid.
    int64_t p = position;
    for (int32_t i = 0; i < b.length; ++i) {
      data[p] = b.bytes[i];
      if (++p >= size) {
        p = 0;
        wrapPhase = (size + wrapPhase) % alignment;
      }
    }
    position = int32_t(p);
    NoteUsed(end > size ? size : position);
  } else {
    if (b.length) memcpy(data + position, b.bytes, size_t(b.length));
    position = int32_t(end);
    NoteUsed(position);
  }
  return 0;
}

int BufferObject::Read(BufferDataType type, RValue* out) {
  RValue_Release(out);
  *out = RValue_Real(0);
  AlignPosition();
  if (position >= size) {
    *out = RValue_Real(-3);
    return -1;
  }
  // Text ends at the end of the block, even in a wrap buffer. The position also steps over the
  // terminator: two characters read at 0 leave it at 3.
  if (type == eBuffer_String || type == eBuffer_Text) {
    int32_t n = 0;
    SetText(data + position, data + size, out, &n);
    position = int32_t(std::min<int64_t>(int64_t(position) + n + 1, INT32_MAX));
    return 0;
  }
  int32_t len = Buffer_DataTypeSize(type);
  if (len == 0) return -1;
  uint8_t bytes[8];
  if (int64_t(position) + len > size) {
    // Other kinds do not return part of a value: four bytes at position 8 of 10 fail and the
    // position stays.
    if (kind != eBuffer_Wrap) {
      *out = RValue_Real(-3);
      return -1;
    }
    int64_t p = position;
    for (int32_t i = 0; i < len; ++i) {
      bytes[i] = data[p];
      if (++p >= size) {
        p = 0;
        wrapPhase = (size + wrapPhase) % alignment;
      }
    }
    position = int32_t(p);
  } else {
    memcpy(bytes, data + position, size_t(len));
    position += len;
    // Ending exactly at the end counts as a pass, as in the loop above, so the phase moves here
    // too.
    if (kind == eBuffer_Wrap && position >= size) {
      position = 0;
      wrapPhase = (size + wrapPhase) % alignment;
    }
  }
  SetFromBytes(type, bytes, out);
  return 0;
}

void BufferObject::Peek(int32_t offset, int32_t type, RValue* out) {
  // An offset out of range returns before out is touched, so the caller's value stays as it was.
  if (offset < 0 || size <= 0) return;
  int32_t len = Buffer_DataTypeSize(type);
  if (kind == eBuffer_Wrap)
    offset %= size;
  else if (offset > size - len)
    return;
  if (type == eBuffer_String || type == eBuffer_Text) {
    int32_t n = 0;
    SetText(data + offset, data + size, out, &n);
    return;
  }
  if (len == 0) {
    RValue_Release(out);
    *out = RValue_Real(0);
    return;
  }
  uint8_t bytes[8];
  LoadWrapped(offset, bytes, len);
  SetFromBytes(type, bytes, out);
}

void BufferObject::Poke(int32_t offset, int32_t type, RValue* value) {
  if (offset < 0 || type < 1 || type > 13 || size <= 0) return;
  // The range check needs the length, which for text is known only after conversion. A value that
  // does not fit whole is dropped, except in a wrap buffer, where it continues at the start.
  TypedBytes b = ToBytes(type, value, false);
  if (!b.ok) return;
  if (kind == eBuffer_Wrap) {
    offset %= size;
  } else if (b.length == 1) {
    if (offset >= size) return;
  } else if (int64_t(offset) > int64_t(size) - b.length) {
    return;
  }
  NoteUsed(int64_t(offset) + b.length);
  StoreWrapped(offset, b.bytes, b.length);
}

int32_t BufferObject::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case eSeek_Start:
      // Puts the alignment grid back at byte 0. The position is not held to size, so the next
      // write to a grow buffer can extend it from beyond its end.
      wrapPhase = 0;
      position = std::max(0, offset);
      break;
    case eSeek_Relative: {
      int64_t p = int64_t(position) + offset;
      if (kind == eBuffer_Wrap) {
        if (size <= 0) {
          position = 0;
          break;
        }
        // Each pass over the end in either direction shifts the grid by the size.
        int64_t k = p < 0 ? -((-p + size - 1) / size) : p / size;
        // k is the quotient rounded down, which plain division does not give for negatives. With
        // size 10, position 2 and offset -5, p is -3, k is -1 and the position becomes 7.
        wrapPhase = int32_t(Mod(int64_t(wrapPhase) + k * (size % alignment), alignment));
        position = int32_t(p - k * size);
      } else {
        position = int32_t(std::clamp<int64_t>(p, 0, INT32_MAX));
      }
      break;
    }
    case eSeek_End:
      wrapPhase = 0;
      position = size - std::min(size, std::max(0, offset));
      break;
    default:
      break;
  }
  return position;
}

int32_t BufferObject::WriteBytes(int32_t type, const void* bytes, int32_t n) {
  if (type != eBuffer_U8) return -4;
  if (n < 0) return -2;
  // Unlike Write, this neither aligns nor goes round the end, so a wrap buffer refuses bytes that
  // do not fit.
  int64_t end = int64_t(position) + n;
  if (end > size) {
    if (kind != eBuffer_Grow || end > kBufferMaxSize) return -2;
    // Doubles the size, or goes straight to end if that is larger. The allocation can fail, which
    // the check after it turns into -2.
    Resize(int32_t(
        std::max<int64_t>(int64_t(size) * 2 > kBufferMaxSize ? kBufferMaxSize : int64_t(size) * 2, end)));
    if (end > size) return -2;
  }
  if (n) memcpy(data + position, bytes, size_t(n));
  position = int32_t(end);
  NoteUsed(end);
  return 0;
}

namespace {

BufferMoveHooks g_moveHooks;

}  // namespace

void Buffer_SetMoveHooks(const BufferMoveHooks& hooks) {
  g_moveHooks = hooks;
}

// Moves to a new block even when shrinking, and keeps the first min(size, n) bytes. The fields
// change only after the new block is filled.
void BufferObject::Resize(int32_t n) {
  if (n < 0) n = 0;
  uint8_t* s = static_cast<uint8_t*>(MM_ALLOC(size_t(n) + size_t(alignment)));
  if (!s) return;  // out of memory: the buffer keeps its old block
  uintptr_t a = (reinterpret_cast<uintptr_t>(s) + uintptr_t(alignment - 1)) & ~uintptr_t(alignment - 1);
  uint8_t* d = reinterpret_cast<uint8_t*>(a);
  int32_t keep = std::min(size, n);
  if (keep > 0) memcpy(d, data, size_t(keep));
  // A referenced buffer may be read in place elsewhere: its readers re-point before they run again.
  const bool held = pendingCount > 0 && g_moveHooks.before && g_moveHooks.after;
  if (held) g_moveHooks.before();
  if (ownsStorage && storage) MM_FREE(storage);
  storage = s;
  storageSize = n + alignment;
  data = d;
  size = n;
  // The new block is ours whatever the old one was.
  ownsStorage = true;
  // A position cut off by shrinking goes to 0, not to the new end: 10 in a buffer shrunk to 8
  // becomes 0.
  if (position >= n) {
    position = 0;
    wrapPhase = 0;
  }
  // The position counts as used: used 2 and position 5, grown from 8 to 16, give used 5.
  used = std::min(std::max(used, position), n);
  if (held) g_moveHooks.after(this);
}

// Returns bytes, not elements, and does not align. At the end wrap goes round, grow extends to
// exactly the needed size without doubling, and the others cut the block short.
int32_t BufferObject::WriteBlock(const void* bytes, int32_t elementSize, int32_t count) {
  int64_t n = int64_t(elementSize) * count;
  if (n <= 0) {
    NoteUsed(position);
    return 0;
  }
  if (n > kBufferMaxSize) return 0;
  const uint8_t* src = static_cast<const uint8_t*>(bytes);
  int64_t p = std::max(0, position);
  if (kind == eBuffer_Wrap) {
    if (size <= 0) return 0;
    StoreWrapped(p, src, int32_t(n));
    // Kept unreduced for NoteUsed: size 10, position 8 and 4 bytes give 12, so the whole block
    // counts as used and the position becomes 2.
    int64_t endRaw = Mod(p, size) + n;
    position = int32_t(endRaw % size);
    NoteUsed(endRaw);
    return int32_t(n);
  }
  if (kind == eBuffer_Grow && p + n > size) {
    if (p + n > kBufferMaxSize) return 0;
    Resize(int32_t(p + n));
  }
  if (p >= size) return 0;
  if (n > size - p) n = size - p;
  memcpy(data + p, src, size_t(n));
  position = int32_t(p + n);
  NoteUsed(position);
  return int32_t(n);
}

int32_t BufferObject::ReadBlock(void* bytes, int32_t elementSize, int32_t count) {
  int64_t n = int64_t(elementSize) * count;
  if (n <= 0) return 0;
  uint8_t* dst = static_cast<uint8_t*>(bytes);
  if (kind == eBuffer_Wrap) {
    if (size <= 0) return 0;
    // A wrap read may ask for more than the buffer holds and gets its bytes repeated, so this
    // limit keeps the count within int32. Other kinds are clipped to size.
    if (n > kBufferMaxSize) return 0;
    LoadWrapped(position, dst, int32_t(n));
    position = int32_t((Mod(position, size) + n) % size);
    return int32_t(n);
  }
  int64_t p = std::max(0, position);
  if (p >= size) return 0;
  if (n > size - p) n = size - p;
  memcpy(dst, data + p, size_t(n));
  position = int32_t(p + n);
  return int32_t(n);
}

bool BufferObject::UsedRange(int32_t offset, int32_t sz, int32_t* start, int32_t* length) const {
  // An offset past the used part falls back to its last byte: used 10, offset 50 and a negative
  // size give start 9 and length 1. With nothing used, the start becomes 0 and the result false.
  int32_t s = std::min(std::max(offset, 0), used - 1);
  if (s < 0) s = 0;
  int32_t n = sz < 0 ? used : sz;
  if (int64_t(s) + n > used) n = used - s;
  if (n < 0) n = 0;
  *start = s;
  *length = n;
  return n > 0;
}

// ---- copies -------------------------------------------------------------------------------------

namespace {

// The shared copy rules; dest/destSize describe the destination, buffer (when given) may grow.
int32_t CopyRanges(BufferObject* buffer, uint8_t* dest, int32_t destSize, const uint8_t* src, int32_t L,
                   int32_t o, int32_t s, int32_t d, bool mayGrow, bool destWraps, bool srcWraps) {
  if (!src || L < 1) return -1;
  if (s < 0) s = L;
  bool sw = false;
  if (srcWraps) {
    o = int32_t(Mod(o, L));
    sw = int64_t(o) + s > L;
  } else {
    // Without wrapping, an offset past the source is pulled to its last byte instead of failing:
    // length 10 and offset 12 copy byte 9 alone.
    o = std::min(std::max(o, 0), L - 1);
    if (s > L - o) s = L - o;
  }
  int64_t dd = std::max(d, 0);
  bool dw = false;
  if (buffer && mayGrow && buffer->kind == eBuffer_Grow) {
    if (int64_t(buffer->size) < s + dd) {
      if (s + dd > kBufferMaxSize) return -1;
      buffer->Resize(int32_t(s + dd));
    }
    // Read again because Resize replaces the block; src must not point into this buffer when it
    // may grow. A size still too small means the allocation failed.
    dest = buffer->data;
    destSize = buffer->size;
    if (s + dd > destSize) return -1;
  } else {
    int32_t h = destSize;
    if (h < 1) return -1;
    if (destWraps) {
      // A negative offset counts back from the end here; for other destinations it was raised to 0
      // above.
      dd = Mod(d, h);
      dw = dd + s > h;
    } else {
      if (dd >= h) return -1;
      if (s > h - dd) s = int32_t(h - dd);
    }
  }
  auto note = [buffer](int64_t end) {
    if (buffer) buffer->used = int32_t(std::min<int64_t>(std::max<int64_t>(buffer->used, end), buffer->size));
  };
  if (!sw && !dw) {
    // A buffer copied into itself can have overlapping ranges, which memcpy does not allow.
    if (s > 0) memmove(dest + dd, src + o, size_t(s));
    note(dd + s);
    return int32_t(dd + s);
  }
  while (s > 0) {
    // Each piece ends at the nearest of three limits: bytes left, end of destination, end of
    // source. Three bytes from offset 3 of a wrapping source of 4 go as 1 and then 2.
    int64_t n = std::min<int64_t>({int64_t(s), destSize - dd, int64_t(L) - o});
    memmove(dest + dd, src + o, size_t(n));
    dd += n;
    o += int32_t(n);
    note(dd);
    dd %= destSize;
    o %= L;
    s -= int32_t(n);
  }
  return int32_t(dd);
}

}  // namespace

int32_t Buffer_CopyIn(BufferObject* buffer, const uint8_t* source, int32_t L, int32_t o, int32_t s, int32_t d,
                      bool mayGrow, bool destWraps, bool sourceWraps) {
  if (!buffer) return -1;
  return CopyRanges(buffer, buffer->data, buffer->size, source, L, o, s, d, mayGrow, destWraps, sourceWraps);
}

int32_t Buffer_CopyMemory(uint8_t* dest, int32_t destLength, const uint8_t* source, int32_t L, int32_t o,
                          int32_t s, int32_t d, bool destWraps, bool sourceWraps) {
  if (!dest) return -1;
  return CopyRanges(nullptr, dest, destLength, source, L, o, s, d, false, destWraps, sourceWraps);
}

void BufferObject::Copy(int32_t sourceOffset, int32_t sz, BufferObject* dest, int32_t destOffset) {
  if (!dest || !data) return;
  if (dest == this) {
    // A copy inside one buffer must not be invalidated by a resize of the source.
    Buffer_CopyIn(dest, data, size, sourceOffset, sz, destOffset, false, kind == eBuffer_Wrap,
                  kind == eBuffer_Wrap);
    return;
  }
  Buffer_CopyIn(dest, data, size, sourceOffset, sz, destOffset, dest->kind == eBuffer_Grow,
                dest->kind == eBuffer_Wrap, kind == eBuffer_Wrap);
}

// ---- fill ---------------------------------------------------------------------------------------

void BufferObject::Fill(int32_t offset, int32_t sz, int32_t type, RValue* value, int32_t stride,
                        bool zeroGaps) {
  if (size == 0 || type < 1 || type > 13) return;
  TypedBytes b = ToBytes(type, value, true);
  if (!b.ok || b.length == 0) return;
  int32_t len = b.length;
  int64_t count = sz < 0 ? size : sz;
  int64_t start;
  if (kind == eBuffer_Wrap) {
    start = Mod(offset, size);
  } else {
    if (offset < 0 || offset >= size) return;
    start = offset;
    count = std::min<int64_t>(count, size - offset);
  }
  // A stride shorter than the value stores only its first bytes, so neighbours do not overlap: a
  // four-byte value with stride 2 keeps 2.
  if (stride > 0) len = std::min(len, stride);
  const int64_t end = start + count;
  auto roundUp = [this](int64_t x) { return (x + alignment - 1) / alignment * alignment; };
  auto place = [&](int64_t at, const uint8_t* bytes, int32_t n) {
    if (kind == eBuffer_Wrap)
      StoreWrapped(at, bytes, n);
    else
      memcpy(data + at, bytes, size_t(n));
    NoteUsed(at + n);
  };
  // A gap counts as used even when it is not zeroed.
  auto gap = [&](int64_t from, int64_t to) {
    if (to <= from) return;
    if (zeroGaps) {
      if (kind == eBuffer_Wrap) {
        for (int64_t i = from; i < to;) {
          int64_t o = Mod(i, size);
          int64_t n = std::min<int64_t>(to - i, size - o);
          memset(data + o, 0, size_t(n));
          i += n;
        }
      } else {
        memset(data + from, 0, size_t(to - from));
      }
    }
    NoteUsed(to);
  };
  // With a stride the first value sits at start as given; without one, values sit at multiples of
  // the alignment.
  int64_t next = (stride > 0 || start % alignment == 0) ? start : roundUp(start);
  int64_t cur = start;
  if (kind == eBuffer_Wrap && next < end) {
    // A fill that goes round a wrap buffer many times repeats one cycle (buffer size and
    // placement step both come round) that writes the same bytes each time: cycles past the first
    // change nothing, so the walk skips them and costs the buffer's size, not the fill's.
    gap(cur, next);
    cur = next;
    const int64_t step = stride > 0 ? stride : roundUp(len);
    // The least common multiple of size and step: 6 and 4 give 12.
    const int64_t cycle = size / std::gcd<int64_t>(size, step) * step;
    // Leaves at least one whole cycle to walk: with cycle 12 and 100 bytes to go, cur moves on by
    // 84 and 16 remain.
    if (end - cur > 2 * cycle) cur = next = cur + ((end - cur) / cycle - 1) * cycle;
  }
  // Alternates values and gaps. A one-byte value with alignment 4 and no stride, filling 10 bytes
  // from 0, lands at 0, 4 and 8, with gaps at 1 to 3, 5 to 7 and 9.
  while (cur < end) {
    if (cur < next) {
      int64_t to = std::min(next, end);
      gap(cur, to);
      cur = to;
      continue;
    }
    if (cur + len <= end) {
      int64_t valueStart = cur;
      place(cur, b.bytes, len);
      cur += len;
      next = stride > 0 ? valueStart + stride : roundUp(cur);
    } else {
      // A value that no longer fits is not written in part; the rest of the range becomes a gap.
      gap(cur, end);
      cur = end;
    }
  }
}

// ---- the fast kind ------------------------------------------------------------------------------

int Buffer_Fast::Write(BufferDataType type, RValue* value) {
  if (type != eBuffer_U8) return -4;
  if (position >= size) return -2;
  data[position] = uint8_t(RValue_ArgInt32(value, 0));
  if (used < position + 1) used = position + 1;
  ++position;
  return 0;
}

int Buffer_Fast::Read(BufferDataType type, RValue* out) {
  RValue_Release(out);
  *out = RValue_Real(0);
  if (type != eBuffer_U8) return -4;
  // Past the end out stays 0 with code -2, where the general Read gives -3 with code -1.
  if (position >= size) return -2;
  *out = RValue_Real(data[position++]);
  return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
  // Unlike the general Peek, this replaces out with 0 when the offset is out of range.
  RValue_Release(out);
  *out = RValue_Real(type == eBuffer_U8 && offset >= 0 && offset < size ? data[offset] : 0);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, RValue* value) {
  if (type != eBuffer_U8 || offset < 0 || offset >= size) return;
  data[offset] = uint8_t(RValue_ArgInt32(value, 0));
  if (used < offset + 1) used = offset + 1;
}
