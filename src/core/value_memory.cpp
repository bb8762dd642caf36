#include "core/value_memory.h"

#include <cstring>

#include "core/memory_manager.h"

void* Value_Alloc(size_t size) {
  return MM_ALLOC_NOCLEAR(size);
}

void* Value_Realloc(void* block, size_t oldSize, size_t newSize) {
  void* p = MM_REALLOC(block, newSize);
  // The manager zeroes past the block's old size; a block that once held more may keep stale bytes.
  if (p && newSize > oldSize) std::memset(static_cast<char*>(p) + oldSize, 0, newSize - oldSize);
  return p;
}

void Value_Free(void* block) {
  MM_FREE(block);
}
