// Kind names, the text builder, the text form of values and the scratch text area.
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/array.h"
#include "core/object_library_hooks.h"
#include "core/value_error.h"
#include "core/value_memory.h"
#include "core/value_object_bridge.h"
#include "core/value_ops.h"

// ---- kind names ---------------------------------------------------------------------------------

const char* RValue_KindName(const RValue* value) {
  switch (value->kind & KIND_MASK) {
    case VALUE_REAL:
      return "number";
    case VALUE_STRING:
      return "string";
    case VALUE_ARRAY:
      return "array";
    case VALUE_PTR:
      return "ptr";
    case VALUE_VEC3:
      return "vec3";
    case VALUE_UNDEFINED:
      return "undefined";
    case VALUE_OBJECT:
      return value->obj && JS_IsMethodObject(value->obj) ? "method" : "struct";
    case VALUE_INT32:
      return "int32";
    case VALUE_VEC4:
      return "vec4";
    case VALUE_VEC44:
      return "vec44";
    case VALUE_INT64:
      return "int64";
    case VALUE_ACCESSOR:
      return "accessor";
    case VALUE_NULL:
      return "null";
    case VALUE_BOOL:
      return "bool";
    case VALUE_ITERATOR:
      return "iterator";
    default:
      return "unknown";
  }
}

// ---- text builder -------------------------------------------------------------------------------

void TextBuilder_Reserve(TextBuilder* b, size_t extra) {
  const size_t needed = size_t(b->length) + extra + 1;
  if (needed <= size_t(b->capacity)) return;
  if (needed > size_t(INT32_MAX)) throw std::bad_alloc();  // beyond what a 32-bit length holds
  size_t capacity = size_t(b->capacity) * 2;
  if (capacity < needed + 1) capacity = needed + 1;
  if (capacity > size_t(INT32_MAX)) capacity = size_t(INT32_MAX);
  b->text = static_cast<char*>(Value_Realloc(b->text, size_t(b->capacity), capacity));
  b->capacity = int32_t(capacity);
}

void TextBuilder_Append(TextBuilder* b, const char* text, size_t length) {
  // Lengths are 32-bit: a text that would pass the limit is cut there.
  const size_t room = size_t(INT32_MAX) - 2 - size_t(b->length);
  if (length > room) length = room;
  if (length == 0) {
    if (b->text == nullptr) TextBuilder_Reserve(b, 0), b->text[0] = '\0';
    return;
  }
  // The text may be the builder's own; find it again if the block moves.
  const bool own = b->text && text >= b->text && text < b->text + b->capacity;
  const ptrdiff_t offset = own ? text - b->text : 0;
  TextBuilder_Reserve(b, length);
  if (own) text = b->text + offset;
  std::memcpy(b->text + b->length, text, length);
  b->length += int32_t(length);
  b->text[b->length] = '\0';
}

void TextBuilder_AppendText(TextBuilder* b, const char* text) {
  if (text) TextBuilder_Append(b, text, std::strlen(text));
}

void TextBuilder_Appendf(TextBuilder* b, const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(small, sizeof(small), format, args);
  va_end(args);
  if (n < 0) return;
  if (size_t(n) < sizeof(small)) {
    TextBuilder_Append(b, small, size_t(n));
    return;
  }
  if (size_t(n) > size_t(INT32_MAX) - 2 - size_t(b->length)) return;
  TextBuilder_Reserve(b, size_t(n));
  va_start(args, format);
  std::vsnprintf(b->text + b->length, size_t(n) + 1, format, args);
  va_end(args);
  b->length += n;
}

const char* TextBuilder_Text(const TextBuilder* b) {
  return b->text ? b->text : "";
}

void TextBuilder_Free(TextBuilder* b) {
  Value_Free(b->text);
  b->text = nullptr;
  b->capacity = 0;
  b->length = 0;
}

// ---- text form ----------------------------------------------------------------------------------

namespace {

// Nesting depth of arrays and structs being written, and the recursion guard: every container
// entered gets a fresh stamp at or above the threshold of the current outermost write and gets its
// old stamp back on the way out, so "stamp >= threshold" means "on the path being written".
int g_TextDepth = 0;
uint32_t g_VisitCounter = 0;
uint32_t g_VisitThreshold = 1;

uint32_t NextVisit() {
  if (++g_VisitCounter == 0) ++g_VisitCounter;
  return g_VisitCounter;
}

// Enters a container: raises the depth and stamps it; the destructor undoes both, also when a
// script error unwinds through a toString call.
class Visit {
 public:
  explicit Visit(uint32_t* stamp) : stamp_(stamp), old_(*stamp) {
    if (g_TextDepth == 0) g_VisitThreshold = NextVisit();
    ++g_TextDepth;
    *stamp_ = NextVisit();
  }
  ~Visit() {
    *stamp_ = old_;
    --g_TextDepth;
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  static bool OnPath(uint32_t stamp) { return g_TextDepth > 0 && stamp >= g_VisitThreshold; }

 private:
  uint32_t* stamp_;
  uint32_t old_;
};

void AppendReal(TextBuilder* b, double d) {
  if (d != d) {
    TextBuilder_Append(b, "NaN", 3);
    return;
  }
  char buf[400];
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && double(int64_t(d)) == d) {
    const auto r = std::to_chars(buf, buf + sizeof(buf), int64_t(d));
    TextBuilder_Append(b, buf, size_t(r.ptr - buf));
    return;
  }
  // Fixed notation with two decimals, independent of the process locale.
  const auto r = std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::fixed, 2);
  TextBuilder_Append(b, buf, size_t(r.ptr - buf));
}

void AppendQuoted(TextBuilder* b, const char* text) {
  TextBuilder_Append(b, "\"", 1);
  TextBuilder_AppendText(b, text);
  TextBuilder_Append(b, "\"", 1);
}

void AppendArray(TextBuilder* b, const RValue* value) {
  RefDynamicArrayOfRValue* array = value->arr;
  if (array == nullptr || Visit::OnPath(array->arrayVisitStamp)) {
    AppendQuoted(b, "Warning: recursive array found");
    return;
  }
  Visit visit(&array->arrayVisitStamp);
  TextBuilder_Append(b, "[ ", 2);
  RValue source = *value;  // borrowed: the read below does not keep it
  for (int32_t i = 0; i < array->length; ++i) {
    if (i > 0) TextBuilder_Append(b, ",", 1);
    RValue element = RValue_Undefined();
    RValue_ArrayIndex(&element, &source, nullptr, i, false, false);
    RValue_ToText(b, &element);
    RValue_Release(&element);
  }
  TextBuilder_Append(b, " ]", 2);
}

void AppendObject(TextBuilder* b, const RValue* value) {
  VXObjectBase* object = value->obj;
  if (object == nullptr) {
    TextBuilder_Append(b, "null", 4);
    return;
  }
  uint32_t* stamp = Value_ObjectVisitStamp(object);
  if (Visit::OnPath(*stamp)) {
    AppendQuoted(b, "Warning: recursive struct found");
    return;
  }
  Visit visit(stamp);
  RValue member = RValue_Unset();
  Value_ReadMember(object, "toString", &member);
  struct Cleanup {
    RValue* member;
    RValue result = RValue_Unset();
    ~Cleanup() {
      RValue_Release(member);
      RValue_Release(&result);
    }
  } cleanup{&member};
  if (!JS_IsCallable(&member)) return;
  JS_CallMethodValue(object, &cleanup.result, &member, 0, nullptr);
  if ((cleanup.result.kind & KIND_MASK) == VALUE_STRING)
    TextBuilder_AppendText(b, RValue_StringText(&cleanup.result));
}

}  // namespace

void RValue_ToText(TextBuilder* b, const RValue* value) {
  switch (value->kind & KIND_MASK) {
    case VALUE_REAL:
      AppendReal(b, value->real);
      break;
    case VALUE_STRING:
      if (value->str == nullptr || value->str->text == nullptr) break;
      if (g_TextDepth > 0) {
        AppendQuoted(b, value->str->text);
      } else {
        TextBuilder_Append(b, value->str->text, size_t(value->str->length));
      }
      break;
    case VALUE_ARRAY:
      AppendArray(b, value);
      break;
    case VALUE_PTR:
      TextBuilder_Appendf(b, "%016llX", static_cast<unsigned long long>(value->i64));
      break;
    case VALUE_UNDEFINED:
      TextBuilder_Append(b, "undefined", 9);
      break;
    case VALUE_OBJECT:
      AppendObject(b, value);
      break;
    case VALUE_INT32:
      TextBuilder_Appendf(b, "%d", value->i32);
      break;
    case VALUE_INT64:
      TextBuilder_Appendf(b, "%lld", static_cast<long long>(value->i64));
      break;
    case VALUE_BOOL:
      TextBuilder_Append(b, value->real == 0.0 ? "0" : "1", 1);
      break;
    case VALUE_UNSET:
      Value_Error("STRING argument is unset");
      break;
    default:
      break;
  }
  // An empty append still leaves a terminated text.
  if (b->text == nullptr) TextBuilder_Append(b, "", 0);
}

// ---- scratch text area --------------------------------------------------------------------------

namespace {

// A chain of blocks: texts never move, so every text handed out stays valid until the reset.
struct ScratchBlock {
  ScratchBlock* next;
  size_t size;
  size_t used;
  char data[1];
};

constexpr size_t kScratchBlockSize = 16384;
ScratchBlock* g_Scratch = nullptr;

ScratchBlock* NewBlock(size_t size, ScratchBlock* next) {
  auto* block = static_cast<ScratchBlock*>(Value_Alloc(sizeof(ScratchBlock) + size));
  block->next = next;
  block->size = size;
  block->used = 0;
  return block;
}

}  // namespace

char* RValue_ScratchAlloc(size_t size) {
  if (g_Scratch == nullptr || g_Scratch->size - g_Scratch->used < size) {
    g_Scratch = NewBlock(size > kScratchBlockSize ? size : kScratchBlockSize, g_Scratch);
  }
  char* p = g_Scratch->data + g_Scratch->used;
  g_Scratch->used += size;
  return p;
}

const char* RValue_ScratchCopy(const char* text, size_t length) {
  char* p = RValue_ScratchAlloc(length + 1);
  if (length) std::memcpy(p, text, length);
  p[length] = '\0';
  return p;
}

void RValue_ScratchReset() {
  // Keep one block for the next frame; free the rest.
  while (g_Scratch && g_Scratch->next) {
    ScratchBlock* next = g_Scratch->next;
    Value_Free(g_Scratch);
    g_Scratch = next;
  }
  if (g_Scratch) g_Scratch->used = 0;
}
