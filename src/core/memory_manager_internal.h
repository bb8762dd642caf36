// Between the memory manager and its pools; not for other modules.
#pragma once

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
// Enters [block, block + size - 1] in the page table; false when the table could not grow.
bool EnterPage(uint8_t* block, size_t size, CBucketBase* pool);
}  // namespace mm_detail
