#include "data/ds_text.h"

#include <cstring>

#include "core/array.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/value_ops.h"

namespace {

// Arrays nest at most this deep in a text; deeper ones (and arrays that hold themselves) are
// written as empty arrays instead of recursing without end.
constexpr int kMaxArrayDepth = 64;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void WriteValueAt(DSStream* s, const RValue* v, int depth) {
  uint32_t k = v->kind & KIND_MASK;
  s->WriteInt32(int32_t(k));
  switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL:
      s->WriteReal(v->real);
      break;
    case VALUE_STRING: {
      const char* t = v->str && v->str->text ? v->str->text : nullptr;
      s->WriteString(t, t ? v->str->length : 0);
      break;
    }
    case VALUE_ARRAY: {
      const RefDynamicArrayOfRValue* a = v->arr;
      if (!a || depth >= kMaxArrayDepth) {
        s->WriteInt32(0);
        break;
      }
      s->WriteInt32(a->length);
      for (int32_t i = 0; i < a->length; ++i) WriteValueAt(s, &a->elements[i], depth + 1);
      break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
      s->WriteInt64(v->i64);
      break;
    case VALUE_UNDEFINED:
      break;
    case VALUE_INT32:
      s->WriteInt32(v->i32);
      break;
    default:
      DebugConsole->WriteFormatted("Attempting to WriteValue for unsupported type %d\n", int(v->kind));
      break;
  }
}

void SetString(RValue* target, const std::vector<char>& text) {
  RValue_Release(target);
  RValue_InitStringN(target, text.data(), text.size());
}

// A new array value of n elements read by fill(i, element).
template <class Fn>
void ReadArray(RValue* target, int32_t n, Fn&& fill) {
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  RValue_ArraySetLength(arr.arr, n);
  GCRootScope root(arr.arr);
  for (int32_t i = 0; i < n; ++i) {
    RValue element;
    element.i64 = 0;
    element.flags = 0;
    element.kind = VALUE_UNDEFINED;
    fill(&element);
    // The element's reference moves into the new array.
    arr.arr->elements[i] = element;
    if ((element.kind & KIND_MASK) == VALUE_ARRAY) GC_WriteBarrier(arr.arr, element.arr);
  }
  RValue_Release(target);
  *target = arr;
}

void ReadValueAt(RValue* target, DSStream* s, int mode, int depth);

void ReadRows(RValue* target, DSStream* s, int32_t rows, int mode, int depth) {
  if (!s->PlausibleCount(rows) || depth >= kMaxArrayDepth) rows = 0;
  ReadArray(target, rows, [&](RValue* row) {
    int32_t len = s->ReadInt32();
    if (!s->PlausibleCount(len)) len = 0;
    ReadArray(row, len, [&](RValue* e) { ReadValueAt(e, s, mode, depth + 2); });
  });
}

void ReadValueAt(RValue* target, DSStream* s, int mode, int depth) {
  RValue_Release(target);
  int32_t kind = s->ReadInt32();
  target->kind = uint32_t(kind);
  std::vector<char> text;
  if (mode == 1) {
    s->ReadReal();
    s->ReadString(&text);
    SetString(target, text);
    return;
  }
  if (mode == 2) {
    switch (kind) {
      case VALUE_REAL:
        target->real = s->ReadReal();
        return;
      case VALUE_STRING:
        s->ReadString(&text);
        SetString(target, text);
        return;
      case VALUE_ARRAY:
        ReadRows(target, s, s->ReadInt32(), 2, depth);
        return;
      default:
        // Keeps the kind with no payload; only kinds that need none are safe to keep.
        if ((uint32_t(kind) & ~KIND_MASK) != 0 || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR ||
            kind == int32_t(VALUE_UNSET) || kind > int32_t(VALUE_ITERATOR)) {
          target->kind = VALUE_UNDEFINED;
        }
        return;
    }
  }
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      target->real = s->ReadReal();
      return;
    case VALUE_STRING:
      s->ReadString(&text);
      SetString(target, text);
      return;
    case VALUE_ARRAY: {
      int32_t n = s->ReadInt32();
      if (mode == 0) {
        if (!s->PlausibleCount(n) || depth >= kMaxArrayDepth) n = 0;
        ReadArray(target, n, [&](RValue* e) { ReadValueAt(e, s, 0, depth + 1); });
      } else if (n == 1) {
        int32_t count = s->ReadInt32();
        if (!s->PlausibleCount(count) || depth >= kMaxArrayDepth) count = 0;
        ReadArray(target, count, [&](RValue* e) { ReadValueAt(e, s, 3, depth + 1); });
      } else {
        ReadRows(target, s, n, 3, depth);
      }
      return;
    }
    case VALUE_PTR:
    case VALUE_INT64:
      target->i64 = s->ReadInt64();
      return;
    case VALUE_UNDEFINED:
      return;
    case VALUE_INT32:
      target->i32 = s->ReadInt32();
      return;
    default:
      DebugConsole->WriteFormatted("Attempting to ReadValue for unsupported type %d\n", int(kind));
      target->kind = VALUE_UNDEFINED;
      return;
  }
}

}  // namespace

void DSStream::WriteRaw(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  bytes.insert(bytes.end(), b, b + n);
  position = int64_t(bytes.size());
}

void DSStream::ReadRaw(void* p, size_t n) {
  memset(p, 0, n);
  if (position < 0 || position >= int64_t(bytes.size())) return;
  size_t avail = bytes.size() - size_t(position);
  if (avail >= n) memcpy(p, bytes.data() + position, n);
  position += int64_t(n);
}

void DSStream::WriteString(const char* text, int32_t length) {
  if (!text || length < 0) length = 0;
  WriteInt32(length);
  if (length) WriteRaw(text, size_t(length));
}

int32_t DSStream::ReadInt32() {
  int32_t v;
  ReadRaw(&v, 4);
  return v;
}

int64_t DSStream::ReadInt64() {
  int64_t v;
  ReadRaw(&v, 8);
  return v;
}

double DSStream::ReadReal() {
  double v;
  ReadRaw(&v, 8);
  return v;
}

void DSStream::ReadString(std::vector<char>* out) {
  int32_t n = ReadInt32();
  if (n <= 0) return;
  int64_t avail = Remaining();
  if (avail < 0) avail = 0;
  int64_t take = n < avail ? n : avail;
  if (take > 0) out->insert(out->end(), bytes.begin() + position, bytes.begin() + position + take);
  position += n;
}

char* DSStream::ToHex() const {
  static const char digits[] = "0123456789ABCDEF";
  size_t n = size_t(position) <= bytes.size() ? size_t(position) : bytes.size();
  if (n == 0) return nullptr;
  char* text = static_cast<char*>(MM_ALLOC_NOCLEAR(n * 2 + 1));
  for (size_t i = 0; i < n; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 15];
  }
  text[n * 2] = 0;
  return text;
}

void DSStream::FromHex(const char* text) {
  bytes.clear();
  position = 0;
  if (!text) return;
  for (const char* p = text; p[0] && p[1]; p += 2) {
    int hi = HexDigit(p[0]), lo = HexDigit(p[1]);
    if (hi < 0 || lo < 0) break;
    bytes.push_back(uint8_t(hi << 4 | lo));
  }
}

void DS_WriteValue(DSStream* stream, const RValue* value) {
  WriteValueAt(stream, value, 0);
}

void DS_ReadValue(RValue* target, DSStream* stream, int mode) {
  ReadValueAt(target, stream, mode, 0);
}

int DS_ReadModeFor(int32_t version, bool legacy) {
  if (legacy) return 1;
  switch (version % 100) {
    case 1:
      return 2;
    case 2:
      return 3;
    default:
      return 0;
  }
}
