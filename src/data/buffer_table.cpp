/*
 * Maps integer indexes to buffer objects through one growing array. A new buffer first reserves an
 * entry under the mutex and is stored in it afterwards; until then the entry reads as no buffer.
 * Freeing clears the entry and lowers the search hint, so low indexes are reused first. Holds
 * counted in pendingCount put off the event-owned and let-go frees, while Buffer_Free and
 * Buffer_FreeAll delete at once.
 */
#include "data/buffer_table.h"

#include <atomic>

#include "core/memory_manager.h"
#include "core/named_mutex.h"
#include "core/runtime_error.h"
#include "data/ds_core.h"

namespace {

BufferObject** g_table = nullptr;
int32_t g_capacity = 0;
// Marks an entry between its reservation and the store of its buffer.
char g_reservedMarker;
// The address of a private char can equal no real buffer, and it is never dereferenced.
BufferObject* const kReserved = reinterpret_cast<BufferObject*>(&g_reservedMarker);
// Every entry below this one is taken: a reservation starts its search here, so N live buffers
// cost N, not N^2. A free lowers it without the table lock, hence atomic.
std::atomic<int32_t> g_lowestFree{0};

// A failed exchange reloads seen, so the loop retries until the hint is stored or is already at or
// below index. It never raises the hint.
void lowerHint(int32_t index) {
  int32_t seen = g_lowestFree.load(std::memory_order_relaxed);
  while (index < seen && !g_lowestFree.compare_exchange_weak(seen, index, std::memory_order_relaxed)) {
  }
}

}  // namespace

int32_t Buffer_ReserveIndex() {
  NamedMutexLock lock(*NamedMutex_Get("Buffer_Alloc"));
  int32_t start = g_lowestFree.load(std::memory_order_relaxed);
  // A start equal to the capacity is valid: the loop is skipped and the table grows.
  if (start < 0 || start > g_capacity) start = 0;
  for (int32_t i = start; i < g_capacity; ++i) {
    if (!g_table[i]) {
      g_table[i] = kReserved;
      // A free below meanwhile lowered the hint: it stays lowered.
      g_lowestFree.compare_exchange_strong(start, i + 1, std::memory_order_relaxed);
      return i;
    }
  }
  int32_t first = g_capacity;
  // Starts at 32 and doubles: when entries 0 to 31 are taken, the capacity becomes 64 and index 32
  // is returned.
  int32_t cap = g_capacity == 0 ? 32 : g_capacity * 2;
  DS_Realloc(&g_table, size_t(cap) * sizeof(BufferObject*));
  for (int32_t i = first; i < cap; ++i) g_table[i] = nullptr;
  g_capacity = cap;
  g_table[first] = kReserved;
  g_lowestFree.compare_exchange_strong(start, first + 1, std::memory_order_relaxed);
  return first;
}

// Storing null gives a reserved entry back.
void Buffer_StoreAt(int32_t index, BufferObject* buffer) {
  if (index < 0 || index >= g_capacity) return;
  g_table[index] = buffer;
  if (!buffer) lowerHint(index);
}

int32_t Buffer_Adopt(BufferObject* buffer) {
  int32_t index = Buffer_ReserveIndex();
  g_table[index] = buffer;
  return index;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  if (kind < eBuffer_Fixed || kind > eBuffer_VBuffer) {
    Runtime_FatalError(
        "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
        "buffer_vbuffer");
    return -1;
  }
  BufferObject* b = kind == eBuffer_Fast ? static_cast<BufferObject*>(new Buffer_Fast(size))
                                         : new Buffer_Standard(size, kind, alignment);
  return Buffer_Adopt(b);
}

// With owns set, the caller must not use or free data afterwards. A fast buffer copies the bytes
// and frees the block here, while a standard buffer is built on the block itself.
int32_t Buffer_CreateFromData(void* data, int32_t size, bool owns, int32_t kind, int32_t alignment) {
  BufferObject* b;
  if (kind == eBuffer_Fast) {
    b = new Buffer_Fast(size);
    b->WriteBytes(eBuffer_U8, data, size);
    if (owns) MM_FREE(data);
  } else {
    b = new Buffer_Standard(data, size, kind, alignment, owns);
  }
  // Counts the given bytes as written content.
  b->used = b->size;
  return Buffer_Adopt(b);
}

BufferObject* Buffer_Get(int32_t index) {
  if (index < 0 || index >= g_capacity) return nullptr;
  BufferObject* b = g_table[index];
  return b == kReserved ? nullptr : b;
}

// Does not look at pendingCount, so callers check for holders first. A reserved entry is cleared
// without a delete.
void Buffer_Free(int32_t index) {
  if (index < 0 || index >= g_capacity) return;
  BufferObject* b = g_table[index];
  g_table[index] = nullptr;
  lowerHint(index);
  if (b && b != kReserved) delete b;
}

void Buffer_MarkEventOwned(int32_t index) {
  if (BufferObject* b = Buffer_Get(index)) b->eventOwned = true;
}

namespace {

// Frees the buffer now, or marks it to go when its last holder lets go.
void freeOnceUnheld(int32_t index, BufferObject* b) {
  if (b->pendingCount > 0)
    b->freeOnceUnheld = true;
  else
    Buffer_Free(index);
}

}  // namespace

// Does nothing unless Buffer_MarkEventOwned was called for the buffer, so the script's own buffers
// survive.
void Buffer_ReleaseEventOwned(int32_t index) {
  BufferObject* b = Buffer_Get(index);
  if (b && b->eventOwned) freeOnceUnheld(index, b);
}

void Buffer_NoteUnheld(int32_t index) {
  BufferObject* b = Buffer_Get(index);
  if (b && b->freeOnceUnheld && b->pendingCount <= 0) Buffer_Free(index);
}

void Buffer_Hold(int32_t index) {
  if (BufferObject* b = Buffer_Get(index)) ++b->pendingCount;
}

// Only lowers the count, never below 0. A buffer marked to go is deleted by a later
// Buffer_NoteUnheld.
void Buffer_LetGo(int32_t index) {
  BufferObject* b = Buffer_Get(index);
  if (b && b->pendingCount > 0) --b->pendingCount;
}

// The caller's own hold is dropped first, or it would put off the free itself.
void Buffer_LetGoAndFree(int32_t index) {
  Buffer_LetGo(index);
  if (BufferObject* b = Buffer_Get(index)) freeOnceUnheld(index, b);
}

void Buffer_FreeAll() {
  for (int32_t i = 0; i < g_capacity; ++i) Buffer_Free(i);
}

// Counts reserved entries as well as stored buffers.
int32_t Buffer_CountLive() {
  int32_t n = 0;
  for (int32_t i = 0; i < g_capacity; ++i)
    if (g_table[i]) ++n;
  return n;
}

int32_t Buffer_TableCapacity() {
  return g_capacity;
}

int32_t Buffer_AppendBytes(int32_t index, const void* data, int32_t size) {
  BufferObject* b = Buffer_Get(index);
  if (!b) {
    Runtime_FatalError("Illegal Buffer Index %d", index);
    return -1;
  }
  return b->WriteBytes(eBuffer_U8, data, size);
}

int32_t Buffer_WriteValue(int32_t index, int32_t type, RValue* value) {
  BufferObject* b = Buffer_Get(index);
  if (!b) {
    Runtime_FatalError("Illegal Buffer Index %d", index);
    return -1;
  }
  return b->Write(BufferDataType(type), value);
}
