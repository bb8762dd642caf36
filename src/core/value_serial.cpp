// The serial form of values over a buffer, and the buffer's zero-terminated string operations.
#include <cstring>

#include "core/array.h"
#include "core/ibuffer.h"
#include "core/value_compare.h"
#include "core/value_memory.h"
#include "core/value_ops.h"

// A null text goes out as kAbsent, so the reader still finds a string at this place in the buffer.
int IBuffer::WriteString(const char* text) {
  static const char kAbsent[] = "\x04";
  RValue_Release(&m_Scratch);
  RValue_InitCString(&m_Scratch, text ? text : kAbsent);
  const int r = Write(eBuffer_String, &m_Scratch);
  RValue_Release(&m_Scratch);
  return r;
}

// The text is copied because the scratch value that holds it is released before returning. The
// caller owns the copy and hands it to IBuffer_FreeString; null means the read left no string.
char* IBuffer::ReadString() {
  RValue_Release(&m_Scratch);
  Read(eBuffer_String, &m_Scratch);
  char* copy = nullptr;
  if ((m_Scratch.kind & KIND_MASK) == VALUE_STRING) {
    const char* text = RValue_StringText(&m_Scratch);
    const size_t n = std::strlen(text);
    copy = static_cast<char*>(Value_Alloc(n + 1));
    std::memcpy(copy, text, n + 1);
  }
  RValue_Release(&m_Scratch);
  return copy;
}

void IBuffer_FreeString(char* text) {
  Value_Free(text);
}

// ---- serial form --------------------------------------------------------------------------------

namespace {

// Arrays nested deeper than this in a serial form are cut (hostile or corrupted input).
constexpr int kMaxSerialDepth = 1000;

// The arrays being written on the current path, to cut a self-containing array.
struct SerialPath {
  // Each node sits in the stack frame of one Serialize call and links to the enclosing array's
  // node, so nothing is allocated. Only ancestors count as repeats: in [b, b] both copies of b are
  // written in full, while an array a that holds itself gets length 0 for the inner a.
  const RefDynamicArrayOfRValue* array;
  const SerialPath* up;
  bool Contains(const RefDynamicArrayOfRValue* a) const {
    for (const SerialPath* p = this; p; p = p->up)
      if (p->array == a) return true;
    return false;
  }
};

int WriteNumber(IBuffer* buffer, BufferDataType type, double d) {
  RValue_Release(&buffer->m_Scratch);
  // A double holds each 32-bit integer exactly, so S32 fields pass through a real unharmed.
  buffer->m_Scratch = RValue_Real(d);
  return buffer->Write(type, &buffer->m_Scratch);
}

int WriteU64(IBuffer* buffer, int64_t bits) {
  RValue_Release(&buffer->m_Scratch);
  // Kept as an integer, because a real would round large values: 9007199254740993 would become
  // 9007199254740992.
  buffer->m_Scratch = RValue_Int64(bits);
  return buffer->Write(eBuffer_U64, &buffer->m_Scratch);
}

// The number a typed read left in the scratch value, whatever numeric kind the buffer used.
bool ReadScratch(IBuffer* buffer, BufferDataType type, double* real, int64_t* bits) {
  RValue_Release(&buffer->m_Scratch);
  // Preset to zero, so a read that leaves the scratch value alone yields 0.
  buffer->m_Scratch = RValue_Real(0);
  const int r = buffer->Read(type, &buffer->m_Scratch);
  const RValue& s = buffer->m_Scratch;
  double d = 0;
  int64_t i = 0;
  switch (s.kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      d = s.real;
      // Casting an out-of-range double to int64 is undefined, so the range is tested first. The
      // upper bound is strict because 2^63 itself doesn't fit; NaN fails both tests and gives 0.
      i = (d >= -9223372036854775808.0 && d < 9223372036854775808.0) ? int64_t(d) : 0;
      break;
    case VALUE_INT32:
      d = s.i32;
      i = s.i32;
      break;
    case VALUE_INT64:
    case VALUE_PTR:
      d = double(s.i64);
      i = s.i64;
      break;
    default:
      break;
  }
  RValue_Release(&buffer->m_Scratch);
  if (real) *real = d;
  if (bits) *bits = i;
  return r == 0;
}

void Serialize(const RValue* value, IBuffer* buffer, const SerialPath* path) {
  // The kind goes first, since Deserialize picks the payload to read from it. A kind without a
  // case below is written as this tag alone.
  WriteNumber(buffer, eBuffer_S32, double(int32_t(value->kind)));
  switch (value->kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      WriteNumber(buffer, eBuffer_F64, value->real);
      break;
    case VALUE_STRING:
      buffer->WriteString(value->str ? value->str->text : nullptr);
      break;
    case VALUE_ARRAY: {
      const RefDynamicArrayOfRValue* array = value->arr;
      // A self-containing array would never end: its repeat is written as an empty array.
      if (array == nullptr || (path && path->Contains(array))) {
        WriteNumber(buffer, eBuffer_S32, 0);
        break;
      }
      WriteNumber(buffer, eBuffer_S32, array->length);
      const SerialPath here{array, path};
      for (int32_t i = 0; i < array->length; ++i) Serialize(&array->elements[i], buffer, &here);
      break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
      WriteU64(buffer, value->i64);
      break;
    case VALUE_INT32:
      WriteNumber(buffer, eBuffer_S32, value->i32);
      break;
    default:
      break;
  }
}

// False when the buffer ran dry; the value is then complete but cut.
bool Deserialize(RValue* value, IBuffer* buffer, int depth) {
  // Old contents are overwritten without a release, so value must not own anything on entry.
  // Clearing it first leaves a valid undefined value if even the kind cannot be read.
  value->i64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
  double d = 0;
  int64_t bits = 0;
  if (!ReadScratch(buffer, eBuffer_S32, nullptr, &bits)) return false;
  // The casts undo the signed form used for writing: a kind of 0xFFFFFFFF is stored as -1 and
  // comes back with the same bits.
  const uint32_t kind = uint32_t(int32_t(bits));
  value->kind = kind;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (!ReadScratch(buffer, eBuffer_F64, &d, nullptr)) return false;
      value->real = d;
      return true;
    case VALUE_STRING: {
      char* text = buffer->ReadString();
      RValue_InitCString(value, text);
      IBuffer_FreeString(text);
      return text != nullptr;
    }
    case VALUE_ARRAY: {
      // The array is attached before its length is read, so each early return below leaves value
      // holding a valid array.
      RValue_InitArray(value, RValue_ArrayCreate());
      if (!ReadScratch(buffer, eBuffer_S32, nullptr, &bits)) return false;
      const int32_t length = int32_t(bits);
      if (length <= 0) return true;
      // False makes each enclosing array stop after storing this element, so the whole read ends
      // here.
      if (depth >= kMaxSerialDepth) return false;
      RefDynamicArrayOfRValue* array = value->arr;
      // Storage follows the elements actually read, so a corrupted length cannot claim memory
      // that the buffer does not back.
      int32_t capacity = 0;
      for (int32_t i = 0; i < length; ++i) {
        RValue element;
        const bool ok = Deserialize(&element, buffer, depth + 1);
        if (i >= capacity) {
          // Starts at 16 and doubles, but goes straight to length once doubling would pass it. For
          // length 100 the steps are 16, 32, 64, 100. Testing against length / 2 also keeps
          // capacity * 2 from overflowing.
          const int32_t grown = capacity < 8 ? 16 : (capacity > length / 2 ? length : capacity * 2);
          array->elements = static_cast<RValue*>(Value_Realloc(
              array->elements, sizeof(RValue) * size_t(capacity), sizeof(RValue) * size_t(grown)));
          capacity = grown;
          if (capacity > length) capacity = length;
        }
        // Stored even when its read failed, so the array owns whatever part was built. The length
        // grows with each store and never covers a slot that isn't filled.
        array->elements[i] = element;
        array->length = i + 1;
        if (!ok) return false;
      }
      return true;
    }
    case VALUE_PTR:
    case VALUE_INT64:
      if (!ReadScratch(buffer, eBuffer_U64, nullptr, &bits)) return false;
      value->i64 = bits;
      return true;
    case VALUE_INT32:
      if (!ReadScratch(buffer, eBuffer_S32, nullptr, &bits)) return false;
      value->i32 = int32_t(bits);
      return true;
    default:
      return true;
  }
}

}  // namespace

void RValue_Serialize(const RValue* value, IBuffer* buffer) {
  Serialize(value, buffer, nullptr);
}

// The cut-short result is not passed on: the caller gets whatever was read before the buffer
// ended.
void RValue_Deserialize(RValue* value, IBuffer* buffer) {
  Deserialize(value, buffer, 0);
}
