// Between the memory manager, its page table and its pools; not for other modules.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class CBucketBase;

#if defined(__SANITIZE_ADDRESS__)
#define VX_MM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_MM_ASAN 1
#endif
#endif

#ifdef VX_MM_ASAN
#include <sanitizer/asan_interface.h>
#define VX_MM_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VX_MM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define VX_MM_POISON(p, n) ((void)(p), (void)(n))
#define VX_MM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace mm_detail {

// A heap block for a size-class page (the caller holds the manager's lock); null on failure.
uint8_t* AllocPageBlock(size_t size);
void FreePageBlock(uint8_t* block);

// The page table: the address ranges of the size-class pages, sorted by start; p lies in a page
// when start < p <= end. Written only under the manager's lock, read without it: a sequence
// counter tells a reader to retry, and a table is never freed (a grown one keeps the old around),
// so a reader never touches freed memory. Pages are never returned, so a range once seen stays
// true for good.
struct PageRange {
  uintptr_t start;
  uintptr_t end;
  CBucketBase* pool;
};
struct StoredRange {
  uintptr_t start;
  uintptr_t end;
  uintptr_t pool;
};
struct PageTable {
  int32_t capacity;
  int32_t count;  // read through atomic_ref
  StoredRange ranges[1];
};
extern constinit std::atomic<PageTable*> g_pageTable;
extern constinit std::atomic<uint32_t> g_pageSequence;

// Enters [block, block + size - 1]; false when the table could not grow. Caller holds the lock.
bool EnterPage(uint8_t* block, size_t size, CBucketBase* pool);
// The range holding a, or false.
bool FindPage(uintptr_t a, PageRange* out);
int PageCount();

}  // namespace mm_detail
