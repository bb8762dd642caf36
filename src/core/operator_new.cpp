// The global allocation operators, routed through the memory manager: memory from them is always
// zero-filled. Built only when the project replaces them (never with the sanitizers, which bring
// their own allocator).
#if VX_MM_REPLACE_NEW

#include <cstddef>
#include <new>

#include "core/memory_manager.h"

// Referenced by the manager so that this member is always linked with it.
extern const int vx_mm_operator_new_linked = 1;

namespace {

constexpr const char* kFile = "MemoryManager";

// A request of 0 bytes still needs a unique pointer; a failure must throw, never give null.
void* Allocate(std::size_t size, int line) {
  void* p = MemMgr_Alloc(size ? size : 1, kFile, line, true);
  if (!p) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t align, int line) {
  void* p = MemMgr_AllocAligned(size ? size : 1, static_cast<std::size_t>(align), kFile, line, true);
  if (!p) throw std::bad_alloc();
  return p;
}

void* AllocateNoThrow(std::size_t size, int line) noexcept {
  try {
    return MemMgr_Alloc(size ? size : 1, kFile, line, true);
  } catch (...) {
    return nullptr;
  }
}

void* AllocateAlignedNoThrow(std::size_t size, std::align_val_t align, int line) noexcept {
  try {
    return MemMgr_AllocAligned(size ? size : 1, static_cast<std::size_t>(align), kFile, line, true);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size, 1575);
}
void* operator new[](std::size_t size) {
  return Allocate(size, 1581);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, 1575);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, 1581);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align, 1575);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align, 1581);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(size, align, 1575);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(size, align, 1581);
}

void operator delete(void* p) noexcept {
  MemMgr_Free(p);
}
void operator delete[](void* p) noexcept {
  MemMgr_Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  MemMgr_Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  MemMgr_Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  MemMgr_Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  MemMgr_Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  MemMgr_Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  MemMgr_Free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  MemMgr_Free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  MemMgr_Free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  MemMgr_Free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  MemMgr_Free(p);
}

#endif  // VX_MM_REPLACE_NEW
