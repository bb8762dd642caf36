/*
 * Carves page blocks into equal elements and hands them out from a last-in, first-out free list
 * threaded through the elements themselves. Alloc adds a page when the list is empty, Pop and Push
 * move one element, and TakeBatch and PutBatch move whole chains, adjusting inUse_ and freeCount_
 * together. Code that touches a link lifts its AddressSanitizer poison first.
 */
#include "core/memory_manager_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/memory_manager_internal.h"

namespace {
constexpr uint8_t kNeverHandedOut = 0x78;

// Leaves the link unpoisoned, so a caller that keeps the element free must poison it again.
inline void* ReadNext(void* element) {
  VX_MM_UNPOISON(element, sizeof(void*));
  void* next;
  memcpy(&next, element, sizeof next);
  return next;
}
}  // namespace

void CBucketBase::Reset() {
  newestPage_ = nullptr;
  freeHead_ = nullptr;
  inUse_ = 0;
  freeCount_ = 0;
  pageCount_ = 0;
}

bool CBucketBase::HoldsElement(const void* p) const {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  for (uint8_t* page = newestPage_; page;) {
    if (q > page && q < page + blockSize_) return true;
    uint8_t* prev;
    memcpy(&prev, page, sizeof prev);
    page = prev;
  }
  return false;
}

bool CBucketBase::CheckFreeList() const {
  int32_t n = 0;
  for (void* e = freeHead_; e; ++n) {
    // The count test also ends the walk round a looped list, which would never reach null.
    if (!HoldsElement(e) || n > freeCount_) {
      fprintf(stderr, "MemoryManager: free list of the %d-byte pool is corrupt at %p\n", elementSize_, e);
      abort();
    }
    void* next = ReadNext(e);
    VX_MM_POISON(e, sizeof(void*));
    e = next;
  }
  return n == freeCount_;
}

void* CBucketBase::Pop() {
  void* e = freeHead_;
  if (!e) return nullptr;
  freeHead_ = ReadNext(e);
  VX_MM_UNPOISON(e, size_t(elementSize_));
  ++inUse_;
  --freeCount_;
  return e;
}

void CBucketBase::Push(void* p) {
  VX_MM_UNPOISON(p, sizeof(void*));
  memcpy(p, &freeHead_, sizeof freeHead_);
  VX_MM_POISON(p, size_t(elementSize_));
  freeHead_ = p;
  --inUse_;
  ++freeCount_;
}

// With a free list A, B, C, n = 2 and *head at X, the chain becomes A, B, X, the pool keeps C and
// 2 is returned. A list shorter than n gives what it has; a page is added only when it is empty.
int32_t CBucketBase::TakeBatch(int32_t n, void** head, void** lastOut) {
  if (!freeHead_ && !AddPage()) return 0;
  void* first = freeHead_;
  void* last = first;
  int32_t taken = 1;
  void* next = ReadNext(last);
  while (taken < n && next) {
    VX_MM_POISON(last, sizeof(void*));
    last = next;
    next = ReadNext(last);
    ++taken;
  }
  freeHead_ = next;
  memcpy(last, head, sizeof(void*));  // the chain continues with what *head led
  VX_MM_POISON(last, sizeof(void*));
  *head = first;
  *lastOut = last;
  inUse_ += taken;
  freeCount_ -= taken;
  return taken;
}

void CBucketBase::PutBatch(void* first, void* last, int32_t n) {
  VX_MM_UNPOISON(last, sizeof(void*));
  memcpy(last, &freeHead_, sizeof freeHead_);
  VX_MM_POISON(last, sizeof(void*));
  freeHead_ = first;
  inUse_ -= n;
  freeCount_ += n;
}

void* CBucketBase::Alloc() {
  if (!freeHead_ && !AddPage()) return nullptr;
  return Pop();
}

bool CBucketBase::AddPage() {
  uint8_t* block = NewPageBlock();
  if (!block) return false;
  memcpy(block, &newestPage_, sizeof newestPage_);
  CBucketBase* self = this;
  memcpy(block + 8, &self, sizeof self);
  memset(block + 16, kNeverHandedOut, blockSize_ - 16);
  VX_MM_POISON(block + 16, blockSize_ - 16);
  newestPage_ = block;
  ++pageCount_;
  // First to last, so the last element of the page is handed out first.
  uint8_t* e = FirstElement(block);
  for (int32_t i = 0; i < elementsPerPage_; ++i, e += elementSize_) {
    VX_MM_UNPOISON(e, sizeof(void*));
    memcpy(e, &freeHead_, sizeof freeHead_);
    VX_MM_POISON(e, sizeof(void*));
    freeHead_ = e;
  }
  freeCount_ += elementsPerPage_;
  return true;
}

template <int E, int P, int M>
bool CBucket<E, P, M>::Free(void* p) {
  if (!p) return false;
  // Managed pools skip the page walk, so their caller must already have found the right pool;
  // dedicated pools search their own chain.
  if (!M && !HoldsElement(p)) return false;
  Push(p);
  return true;
}

template <int E, int P, int M>
uint8_t* CBucket<E, P, M>::NewPageBlock() {
  if constexpr (M) {
    uint8_t* block = mm_detail::AllocPageBlock(kBlockSize);
    // A page missing from the table could not be traced to this pool by address, so the block goes
    // back before any element is carved from it.
    if (block && !mm_detail::EnterPage(block, kBlockSize, this)) {
      mm_detail::FreePageBlock(block);
      return nullptr;
    }
    return block;
  } else {
    return static_cast<uint8_t*>(::operator new(kBlockSize, std::nothrow));
  }
}

template <int E, int P, int M>
uint8_t* CBucket<E, P, M>::FirstElement(uint8_t* block) const {
  const uintptr_t b = reinterpret_cast<uintptr_t>(block);
  uintptr_t first;
  if constexpr (M) {
    // The result is a multiple of E above b + 16, past the header: for E = 64 and b = 4112, 4192
    // rounds down to 4160. It is at most b + 16 + E, so all P / E - 1 elements fit in the block.
    first = (b + 16 + E) / E * E;  // rounded down
  } else {
    first = (b + 32 + E - 1) / E * E;  // rounded up, past the page header
  }
  return reinterpret_cast<uint8_t*>(first);
}

// The template bodies live here, so each combination used elsewhere needs its own instantiation in
// this list.
template class CBucket<8, 131072, 1>;
template class CBucket<16, 262144, 1>;
template class CBucket<32, 262144, 1>;
template class CBucket<64, 524288, 1>;
template class CBucket<128, 524288, 1>;
template class CBucket<256, 1048576, 1>;
template class CBucket<512, 2097152, 1>;
template class CBucket<16384, 262144, 1>;
template class CBucket<16, 1048576, 0>;
template class CBucket<32768, 1048576, 0>;

namespace {
constinit MemberCellPool g_memberCells;
constinit InterpreterFramePool g_frames;
}  // namespace

MemberCellPool& MemMgr_MemberCellPool() {
  return g_memberCells;
}
InterpreterFramePool& MemMgr_FramePool() {
  return g_frames;
}
