// Storage rules, conversions, argument getters and the text form of script values.
//
// Every cell that keeps a value owns one reference of it: copy a value into a fresh cell with
// RValueOp_CopyInit, replace it with RValue_Assign, let it go with RValue_Release (the cell is then
// undefined). Strings are reference counted (plainly on the main thread, atomically elsewhere);
// arrays and objects are reclaimed by the collector and only pass the write barrier on copy.
//
// Conversions and getters raise script errors through the runtime error reporter; when errors are
// suppressed the reporter returns and the stated fallback is returned.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/rvalue.h"

// An index argument meaning "no array index".
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;

// Objects held by owned pointer values (flags 8) derive from this; the release of the value deletes
// them through the virtual destructor.
class OwnedObject {
 public:
  virtual ~OwnedObject();
};

// ---- counted strings ----------------------------------------------------------------------------

// A new record with a text buffer of length + 1 bytes (not cleared apart from the terminator).
CountedString* RValue_StringAlloc(int32_t length);
// A new record holding a copy of text (null text: null text, length 0).
CountedString* RValue_StringCopy(const char* text);
// A new record holding a copy of the first length bytes of text.
CountedString* RValue_StringCopyN(const char* text, size_t length);
void RValue_StringAddRef(CountedString* record);

// Values holding one record may be copied and let go on several threads (the collector's worker,
// asynchronous workers, the debugger's thread) without a lock; the owning thread's count is plain.
constexpr int32_t kStringMerged = 1;
constexpr int32_t kStringQueued = 2;
constexpr int32_t kStringOne = 4;
// True on the thread that owns the records it makes (the process's main thread).
extern constinit thread_local bool RValue_StringOwnerThread;

inline int32_t RValue_StringSharedWord(CountedString* record, std::memory_order order) {
  return std::atomic_ref<int32_t>(record->shared).load(order);
}
// True when the calling thread counts record in ownerCount.
inline bool RValue_StringCountsHere(CountedString* record) {
  return RValue_StringOwnerThread && (RValue_StringSharedWord(record, std::memory_order_relaxed) & kStringMerged) == 0;
}
// The owning thread's count reached 0: true when the record is to be freed.
bool RValue_StringOwnerDropped(CountedString* record);
// A reference counted in shared is dropped: true when the record is to be freed.
bool RValue_StringSharedDown(CountedString* record);

inline void RValue_StringCountUp(CountedString* record) {
  if (RValue_StringCountsHere(record)) {
    ++record->ownerCount;
  } else {
    std::atomic_ref<int32_t>(record->shared).fetch_add(kStringOne, std::memory_order_relaxed);
  }
}
// True for the last holder, who frees the record.
inline bool RValue_StringCountDown(CountedString* record) {
  if (RValue_StringCountsHere(record)) {
    if (--record->ownerCount != 0) return false;
    return RValue_StringOwnerDropped(record);
  }
  return RValue_StringSharedDown(record);
}
// Merges the records other threads queued (owning thread only; the frame calls it). A record is
// queued when another thread drops a reference the owning thread counted, which can leave both
// counts' sum at 0 with ownerCount above 0.
void RValue_StringMergeQueued();
// Holders of record on every thread, for tests and diagnostics. On the owning thread, or when no
// other thread may change the counts.
int32_t RValue_StringHolders(CountedString* record);
// Frees a record nobody holds any more.
void RValue_StringFree(CountedString* record);
// Drops one reference; frees the record at 0. Always returns null.
CountedString* RValue_StringRelease(CountedString* record);
// The text of a string value, never null ("" for a null record or text).
const char* RValue_StringText(const RValue* value);

// ---- constructors (no release of what the cell held) --------------------------------------------

inline RValue RValue_Real(double d) {
  RValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}
inline RValue RValue_Bool(bool b) {
  RValue v;
  v.real = b ? 1.0 : 0.0;
  v.flags = 0;
  v.kind = VALUE_BOOL;
  return v;
}
inline RValue RValue_Int32(int32_t i) {
  RValue v;
  v.i64 = 0;
  v.i32 = i;
  v.flags = 0;
  v.kind = VALUE_INT32;
  return v;
}
inline RValue RValue_Int64(int64_t i) {
  RValue v;
  v.i64 = i;
  v.flags = 0;
  v.kind = VALUE_INT64;
  return v;
}
inline RValue RValue_Pointer(void* p) {
  RValue v;
  v.ptr = p;
  v.flags = 0;
  v.kind = VALUE_PTR;
  return v;
}
inline RValue RValue_OfKind(uint32_t kind) {
  RValue v;
  v.i64 = 0;
  v.flags = 0;
  v.kind = kind;
  return v;
}
inline RValue RValue_Undefined() {
  return RValue_OfKind(VALUE_UNDEFINED);
}
inline RValue RValue_Null() {
  return RValue_OfKind(VALUE_NULL);
}
inline RValue RValue_Unset() {
  return RValue_OfKind(VALUE_UNSET);
}
// An object value (kind 6) for obj; no write barrier (the caller stores it).
inline RValue RValue_Object(VXObjectBase* obj) {
  RValue v;
  v.obj = obj;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}

// Storage that holds nothing becomes a new string copied from text (empty for null).
void RValue_InitCString(RValue* value, const char* text);
// The same from the first length bytes of text.
void RValue_InitStringN(RValue* value, const char* text, size_t length);
// Releases the value, then as RValue_InitCString.
void RValue_SetCString(RValue* value, const char* text);
// Releases the value and makes it a string sharing the record (one more reference).
void RValue_SetCountedString(RValue* value, CountedString* record);

// ---- storage rules ------------------------------------------------------------------------------

void RValue_ReleaseSlow(RValue* value);
void RValue_CopyInitSlow(RValue* dest, const RValue* src);

// Release by kind; afterwards the cell is undefined (payload 0, flags 0, kind 5).
inline void RValue_Release(RValue* value) {
  const uint32_t k = value->kind & KIND_MASK;
  if (k == VALUE_STRING) {
    if (value->str != nullptr && RValue_StringCountDown(value->str)) RValue_StringFree(value->str);
  } else if (k == VALUE_ARRAY || (k == VALUE_PTR && (value->flags & RVF_OWNED_POINTER))) {
    RValue_ReleaseSlow(value);
  }
  value->i64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}

// Copy into storage that holds nothing. The owned-pointer flag is not copied: only one cell may
// destroy the pointed object.
inline void RValueOp_CopyInit(RValue* dest, const RValue* src) {
  switch (src->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_UNDEFINED:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_ITERATOR:
      dest->i64 = src->i64;
      dest->flags = src->flags;
      dest->kind = src->kind;
      return;
    case VALUE_PTR:
      dest->i64 = src->i64;
      dest->flags = src->flags & ~uint32_t(RVF_OWNED_POINTER);
      dest->kind = src->kind;
      return;
    case VALUE_INT32:
      dest->i64 = 0;
      dest->i32 = src->i32;
      dest->flags = src->flags;
      dest->kind = src->kind;
      return;
    case VALUE_STRING:
      dest->str = src->str;
      if (src->str != nullptr) RValue_StringCountUp(src->str);
      dest->flags = src->flags;
      dest->kind = src->kind;
      return;
    case VALUE_ARRAY:
    case VALUE_OBJECT:
      RValue_CopyInitSlow(dest, src);
      return;
    default:
      dest->i64 = 0;
      dest->flags = src->flags;
      dest->kind = src->kind;
      return;
  }
}

// True when the kind word is exactly 6 and the object is a native "Property" accessor object.
bool RValue_IsNativeAccessor(const RValue* value);

// Store source into destination: a native accessor in the destination gets its setter called
// (index passed along, ARRAY_INDEX_NONE for none); the same cell changes nothing; otherwise release
// and copy.
void RValue_Assign(RValue* dest, const RValue* src, VXObjectBase* self = nullptr,
                   int32_t index = ARRAY_INDEX_NONE);
// Read source into destination: a native accessor source calls its getter with destination as the
// result; otherwise release destination and copy.
void RValue_ReadThrough(RValue* dest, const RValue* src, VXObjectBase* self = nullptr,
                        int32_t index = ARRAY_INDEX_NONE);

// ---- conversions --------------------------------------------------------------------------------

bool RValue_ToBool(const RValue* value);
double RValue_ToReal(const RValue* value);
int32_t RValue_ToInt32(const RValue* value);
int64_t RValue_ToInt64(const RValue* value);
void* RValue_ToPointer(const RValue* value);

// Text to number in the "C" locale: leading blanks and a sign accepted, trailing characters
// ignored, false only when no character formed a number. Integers saturate on overflow.
bool RValue_TextToReal(const char* text, double* out);
bool RValue_TextToInt32(const char* text, int32_t* out);
bool RValue_TextToInt64(const char* text, int64_t* out);
bool RValue_TextToPointer(const char* text, int64_t* out);  // hexadecimal
// Text to bool: a leading number is true above 0.5; else "true"/"false" ignoring case. Any other
// text gives false, sets *failed and, with report, raises the bool conversion message.
bool RValue_ParseBool(const char* text, bool report, bool* failed);

// ---- argument getters (0-based index; messages name CurrentBuiltin and the 1-based number) -----

bool RValue_ArgBool(const RValue* args, int index);
float RValue_ArgFloat(const RValue* args, int index);
double RValue_ArgReal(const RValue* args, int index);
int32_t RValue_ArgInt32(const RValue* args, int index);
uint32_t RValue_ArgUInt32(const RValue* args, int index);
int64_t RValue_ArgInt64(const RValue* args, int index);
int64_t RValue_ArgNumberOrPointer(const RValue* args, int index);
// Never null; texts made for non-strings live in the scratch area until RValue_ScratchReset.
const char* RValue_ArgString(const RValue* args, int index);

// ---- names and text form ------------------------------------------------------------------------

const char* RValue_KindName(const RValue* value);

// A growing zero-terminated text. Growth: the larger of twice the capacity and the needed size + 1.
struct TextBuilder {
  char* text = nullptr;  // always zero-terminated once anything was appended
  int32_t capacity = 0;
  int32_t length = 0;
};
void TextBuilder_Reserve(TextBuilder* builder, size_t extra);
void TextBuilder_Append(TextBuilder* builder, const char* text, size_t length);
void TextBuilder_AppendText(TextBuilder* builder, const char* text);
void TextBuilder_Appendf(TextBuilder* builder, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text so far, never null.
const char* TextBuilder_Text(const TextBuilder* builder);
void TextBuilder_Free(TextBuilder* builder);

// Appends the text form of value: integral reals without decimals, others with two, strings
// quoted inside containers, arrays as "[ a,b ]", structs through their "toString" member.
void RValue_ToText(TextBuilder* builder, const RValue* value);

// Scratch text area for texts handed out by RValue_ArgString; valid until the next reset.
char* RValue_ScratchAlloc(size_t size);
const char* RValue_ScratchCopy(const char* text, size_t length);
void RValue_ScratchReset();

// Shutdown hook of the value module: merges what other threads queued.
void RValue_Shutdown();
