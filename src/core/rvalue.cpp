// Counted strings and the storage rules of values.
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "core/array.h"
#include "core/object_library_hooks.h"
#include "core/value_gc.h"
#include "core/value_memory.h"
#include "core/value_ops.h"
#include "core/value_property.h"

const BuiltinFunctionEntry* CurrentBuiltin = nullptr;

OwnedObject::~OwnedObject() = default;

constinit thread_local bool RValue_StringOwnerThread = false;

namespace {

const char kEmpty[] = "";

// Static initialisation runs on the main thread, which becomes the one owning thread. Strings made
// before this runs start merged, which is only slower.
struct ClaimOwnerThread {
  ClaimOwnerThread() { RValue_StringOwnerThread = true; }
} g_claimOwnerThread;

// Records other threads queued for the owning thread to merge. Never destroyed: workers may still
// queue while the process exits.
struct MergeQueue {
  std::mutex lock;
  std::vector<CountedString*> records;
  std::vector<CountedString*> taking;  // the owning thread's spare, so that merging keeps capacity
  std::atomic<bool> any{false};
};
MergeQueue& Queue() {
  static MergeQueue* const queue = new MergeQueue;
  return *queue;
}

CountedString* NewRecord() {
  auto* record = static_cast<CountedString*>(Value_Alloc(sizeof(CountedString)));
  record->text = nullptr;
  if (RValue_StringOwnerThread) {
    record->ownerCount = 1;
    record->shared = 0;
  } else {
    record->ownerCount = 0;
    record->shared = kStringOne | kStringMerged;
  }
  record->length = 0;
  record->wellFormed = 0;
  return record;
}

}  // namespace

// ---- counts across threads ----------------------------------------------------------------------

bool RValue_StringOwnerDropped(CountedString* record) {
  std::atomic_ref<int32_t> shared(record->shared);
  // Nothing counted elsewhere and nothing queued: no thread holds a reference that could change
  // the word, so the record goes without a locked operation. Acquire pairs with the release of
  // other threads' last drops.
  if (shared.load(std::memory_order_acquire) == 0) return true;
  const int32_t before = shared.fetch_or(kStringMerged, std::memory_order_acq_rel);
  // A queued record is freed by the merge of the queue, which still refers to it.
  return (before >> 2) == 0 && (before & kStringQueued) == 0;
}

bool RValue_StringSharedDown(CountedString* record) {
  std::atomic_ref<int32_t> shared(record->shared);
  int32_t before = shared.load(std::memory_order_relaxed);
  if ((before & kStringMerged) != 0) {
    // Once merged the word only counts (and loses its queued flag): no flag to decide here.
    before = shared.fetch_sub(kStringOne, std::memory_order_acq_rel);
    return before - kStringOne == kStringMerged;
  }
  int32_t after;
  do {
    after = before - kStringOne;
    // Below 0 before the merge: the owning thread counted this reference and must merge to see it.
    if ((after & kStringMerged) == 0 && (after >> 2) < 0) after |= kStringQueued;
  } while (!shared.compare_exchange_weak(before, after, std::memory_order_acq_rel, std::memory_order_relaxed));
  if ((after & kStringQueued) != 0 && (before & kStringQueued) == 0) {
    MergeQueue& q = Queue();
    std::lock_guard<std::mutex> hold(q.lock);
    q.records.push_back(record);
    q.any.store(true, std::memory_order_release);
    return false;
  }
  return (after & (kStringMerged | kStringQueued)) == kStringMerged && (after >> 2) == 0;
}

void RValue_StringMergeQueued() {
  if (!RValue_StringOwnerThread) return;
  MergeQueue& q = Queue();
  if (!q.any.load(std::memory_order_acquire)) return;
  {
    std::lock_guard<std::mutex> hold(q.lock);
    std::swap(q.records, q.taking);
    q.any.store(false, std::memory_order_relaxed);
  }
  for (CountedString* record : q.taking) {
    const int32_t mine = record->ownerCount;
    record->ownerCount = 0;
    std::atomic_ref<int32_t> shared(record->shared);
    int32_t before = shared.load(std::memory_order_relaxed);
    int32_t after;
    do {
      after = ((before + mine * kStringOne) | kStringMerged) & ~kStringQueued;
    } while (!shared.compare_exchange_weak(before, after, std::memory_order_acq_rel, std::memory_order_relaxed));
    if ((after >> 2) == 0) RValue_StringFree(record);
  }
  q.taking.clear();
}

int32_t RValue_StringHolders(CountedString* record) {
  const int32_t word = RValue_StringSharedWord(record, std::memory_order_acquire);
  const int32_t mine = (word & kStringMerged) == 0 ? record->ownerCount : 0;
  return mine + (word >> 2);
}

// ---- counted strings ----------------------------------------------------------------------------

CountedString* RValue_StringAlloc(int32_t length) {
  if (length < 0) length = 0;
  CountedString* record = NewRecord();
  record->text = static_cast<char*>(Value_Alloc(size_t(length) + 1));
  record->text[length] = '\0';
  record->length = length;
  return record;
}

CountedString* RValue_StringCopyN(const char* text, size_t length) {
  if (text == nullptr) return NewRecord();
  if (length > size_t(INT32_MAX)) length = size_t(INT32_MAX);
  CountedString* record = RValue_StringAlloc(int32_t(length));
  std::memcpy(record->text, text, length);
  return record;
}

CountedString* RValue_StringCopy(const char* text) {
  if (text == nullptr) return NewRecord();
  return RValue_StringCopyN(text, std::strlen(text));
}

void RValue_StringAddRef(CountedString* record) {
  if (record == nullptr) return;
  RValue_StringCountUp(record);
}

CountedString* RValue_StringRelease(CountedString* record) {
  if (record == nullptr) return nullptr;
  if (RValue_StringCountDown(record)) RValue_StringFree(record);
  return nullptr;
}

void RValue_StringFree(CountedString* record) {
  Value_Free(record->text);
  record->text = nullptr;
  record->length = 0;
  Value_Free(record);
}

const char* RValue_StringText(const RValue* value) {
  if ((value->kind & KIND_MASK) != VALUE_STRING || value->str == nullptr || value->str->text == nullptr) {
    return kEmpty;
  }
  return value->str->text;
}

// ---- string values ------------------------------------------------------------------------------

void RValue_InitCString(RValue* value, const char* text) {
  value->str = RValue_StringCopy(text ? text : kEmpty);
  value->flags = 0;
  value->kind = VALUE_STRING;
}

void RValue_InitStringN(RValue* value, const char* text, size_t length) {
  value->str = text ? RValue_StringCopyN(text, length) : RValue_StringCopy(kEmpty);
  value->flags = 0;
  value->kind = VALUE_STRING;
}

void RValue_SetCString(RValue* value, const char* text) {
  // Copy first: the text may be the value's own.
  RValue made;
  RValue_InitCString(&made, text);
  RValue_Release(value);
  *value = made;
}

void RValue_SetCountedString(RValue* value, CountedString* record) {
  // Take the reference first: the record may be the one the value holds.
  RValue_StringAddRef(record);
  RValue_Release(value);
  value->str = record;
  value->flags = 0;
  value->kind = VALUE_STRING;
}

// ---- storage rules ------------------------------------------------------------------------------

void RValue_ReleaseSlow(RValue* value) {
  switch (value->kind & KIND_MASK) {
    case VALUE_STRING:
      value->str = RValue_StringRelease(value->str);
      break;
    case VALUE_ARRAY:
      RValue_ArrayDecRef(value->arr);
      if (value->arr) RValue_ArrayStampOwner(value->arr);
      break;
    case VALUE_PTR:
      if ((value->flags & RVF_OWNED_POINTER) && value->ptr) delete static_cast<OwnedObject*>(value->ptr);
      break;
    default:
      break;
  }
}

void RValue_CopyInitSlow(RValue* dest, const RValue* src) {
  dest->flags = src->flags;
  dest->kind = src->kind;
  switch (src->kind & KIND_MASK) {
    case VALUE_STRING:
      dest->str = src->str;
      RValue_StringAddRef(src->str);
      break;
    case VALUE_ARRAY:
      dest->arr = src->arr;
      if (src->arr) {
        RValue_ArrayIncRef(src->arr);
        RValue_ArrayStampOwner(src->arr);
        Value_WriteBarrier(Value_TopRoot(), Array_AsObject(src->arr));
      }
      break;
    case VALUE_OBJECT:
      dest->obj = src->obj;
      Value_WriteBarrier(Value_TopRoot(), src->obj);
      break;
    default:
      dest->i64 = src->i64;
      break;
  }
}

bool RValue_IsNativeAccessor(const RValue* value) {
  return value->kind == VALUE_OBJECT && value->obj != nullptr && NativeProperty_Is(value->obj);
}

void RValue_Assign(RValue* dest, const RValue* src, VXObjectBase* self, int32_t index) {
  if (RValue_IsNativeAccessor(dest)) {
    NativeProperty_Set(dest->obj, src, self, index);
    return;
  }
  if (dest == src) return;
  // Copy before releasing: the source may live inside what the destination holds.
  RValue copy;
  RValueOp_CopyInit(&copy, src);
  RValue_Release(dest);
  *dest = copy;
}

void RValue_ReadThrough(RValue* dest, const RValue* src, VXObjectBase* self, int32_t index) {
  if (RValue_IsNativeAccessor(src)) {
    NativeProperty_Get(src->obj, dest, self, index);
    return;
  }
  if (dest == src) return;
  RValue copy;
  RValueOp_CopyInit(&copy, src);
  RValue_Release(dest);
  *dest = copy;
}

void RValue_Shutdown() {
  RValue_StringMergeQueued();
}
