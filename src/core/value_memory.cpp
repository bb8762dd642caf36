#include "core/value_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

void* Value_Alloc(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* Value_Realloc(void* block, size_t oldSize, size_t newSize) {
  void* p = std::realloc(block, newSize ? newSize : 1);
  if (p == nullptr) throw std::bad_alloc();
  if (newSize > oldSize) std::memset(static_cast<char*>(p) + oldSize, 0, newSize - oldSize);
  return p;
}

void Value_Free(void* block) {
  std::free(block);
}
