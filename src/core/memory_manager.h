// The engine allocator behind every engine allocation and the global allocation operators.
//
// Until MemMgr_EnableBuckets() is called every request is a C-heap block; afterwards sizes 1..512
// go to the smallest of the size classes 8, 16, 32, 64, 128, 256, 512 and exactly 16384 bytes to
// the 16384 class. Pool elements carry no header. Heap blocks carry a 32-byte header:
//   0-7   zero
//   8-11  requested size, signed 32 bits (saturated at INT32_MAX)
//   12-15 0xDEADC0DE
//   16-19 0xBAADB00B
//   20-23 zero
//   24-31 requested size, 64 bits (the one the manager trusts)
//   32-   the caller's bytes
// Aligned blocks are heap blocks whose handed-out pointer, when it is not the data start, has the
// marker 0x1234ABCD and (distance | 0x80000000) in the 8 bytes before it.
//
// A resize never shrinks or moves a block in place, and the bytes past the old size are always zero
// after a growth. The pools' shared state is guarded by the re-entrant "MemoryManagerMutex"; each
// thread keeps a small cache of free elements per class so that the common allocation and free
// take no lock.
#pragma once

#include <cstddef>
#include <cstdint>

void* MemMgr_Alloc(size_t size, const char* file, int line, bool clear = true);
void* MemMgr_AllocNoClear(size_t size);
void* MemMgr_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear = true);
void MemMgr_Free(void* p);
void MemMgr_FreeWrapper(void* p);
void* MemMgr_Realloc(void* p, size_t size, const char* file, int line);
// The resize companion of MemMgr_AllocNoClear (growth is still zero-filled).
void* MemMgr_ReallocWrapper(void* p, size_t size);

// Resizes *var's block and stores the result back; returns it (null when the resize failed, in
// which case *var is left as it was).
void* MemMgr_ReallocInto(void** var, size_t size, const char* file, int line);
template <class T>
T* MemMgr_ReallocInto(T** var, size_t size, const char* file, int line) {
  void* p = *var;
  void* r = MemMgr_ReallocInto(&p, size, file, line);
  *var = static_cast<T*>(p);
  return static_cast<T*>(r);
}

// What the global allocation operators do: cleared blocks, freed through MemMgr_Free.
void* MemMgr_NewArray(size_t size);
void MemMgr_DeleteUnsized(void* p);
void MemMgr_DeleteArray(void* p);

// True for a heap block of the manager or an aligned block leading to one; pool elements and null
// are not recognised.
bool MemMgr_OwnsBlock(const void* p);
// Usable size of a manager block: the element size of its pool, the requested size of a heap
// block; 0 for null or a block the manager does not know.
size_t MemMgr_BlockSize(const void* p);
// Element size of the size class holding p, 0 when p is no size-class element.
size_t MemMgr_PoolElementSize(const void* p);

// Prints "Total memory used = ..." on the release console.
void MemMgr_ReportTotal();
// Bytes requested and still held in heap blocks.
int64_t MemMgr_HeapTotal();

// The buckets-enabled switch. Blocks made before or after a change are freed correctly either way.
void MemMgr_EnableBuckets(bool on = true);
bool MemMgr_BucketsEnabled();

// Called when memory runs out, with the "Memory allocation failed" text and the flag 1. It may
// throw; the manager holds no lock while it runs. The allocation gives null when it returns.
using MemMgr_OutOfMemoryFn = void (*)(const char* text, int flag);
void MemMgr_SetOutOfMemoryCallback(MemMgr_OutOfMemoryFn fn);
MemMgr_OutOfMemoryFn MemMgr_GetOutOfMemoryCallback();

// Redirects the manager's own messages (level 0 debug, 1 release), which otherwise go to
// DebugConsole and ReleaseConsole. Null restores the consoles. Messages are written outside the
// manager's lock.
using MemMgr_MessageFn = void (*)(int level, const char* text);
void MemMgr_SetMessageSink(MemMgr_MessageFn fn);

// Allocation labels and the event log: kept as hooks, they record nothing.
void MemMgr_TagBegin(const char* label);
void MemMgr_TagEnd();
void MemMgr_MainLoopStart();
void MemMgr_LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct MemMgr_PoolStats {
  int32_t elementSize;
  int32_t inUse;
  int32_t freeCount;
  int32_t pages;
};
constexpr int MemMgr_PoolClassCount = 8;  // 8, 16, 32, 64, 128, 256, 512, 16384
// Elements kept in the threads' caches count as free.
bool MemMgr_GetPoolStats(int classIndex, MemMgr_PoolStats* out);
// Hands the calling thread's cached elements back to their pools (a thread's cache also goes back
// when the thread ends).
void MemMgr_FlushThreadCache();
int MemMgr_PageTableCount();
// Walks every size class's free list; false (after a message) when an element lies outside the
// pool's pages.
bool MemMgr_CheckFreeLists();

// A growable byte array in the C heap (not the manager), grown by half.
struct ByteArray {
  uint8_t* data;
  int32_t capacity;
  int32_t length;
};
// Makes room for n more bytes; false when the C heap refused (the array is unchanged).
bool ByteArray_Reserve(ByteArray* array, int32_t n);

#define MM_ALLOC(size) MemMgr_Alloc((size), __FILE__, __LINE__, true)
#define MM_ALLOC_NOCLEAR(size) MemMgr_Alloc((size), __FILE__, __LINE__, false)
#define MM_REALLOC(p, size) MemMgr_Realloc((p), (size), __FILE__, __LINE__)
#define MM_REALLOC_INTO(pvar, size) MemMgr_ReallocInto((pvar), (size), __FILE__, __LINE__)
#define MM_FREE(p) MemMgr_Free(p)

// Test hook: after n more C-heap requests of at least minSize bytes succeed, the following ones fail
// (n = -1: never).
void MemMgr_SetHeapFailureCountdown(int64_t n, size_t minSize = 0);
