// Under the address sanitizer, the physics library's small-block pool is replaced by one heap
// block per object, so a fixture, body, contact or joint read after the library freed it is
// reported instead of reading whatever the pool put in its place. The library calls its
// allocator through the dynamic symbol table, so these definitions take its place.
#include <box2d/b2_block_allocator.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)

void* b2BlockAllocator::Allocate(int32 size) {
  return size == 0 ? nullptr : std::malloc(static_cast<size_t>(size));
}

void b2BlockAllocator::Free(void* p, int32 size) {
  if (size != 0) std::free(p);
}

#endif
