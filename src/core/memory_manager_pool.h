// Fixed-size element pools.
//
// CBucket<element size, page size, managed>: managed pools (1) are the memory manager's size
// classes, whose pages come from the manager itself and are entered in its page table; dedicated
// pools (0) take their pages from the global allocation operator and find their own pages on free.
// Their users serialise access: the manager does not lock them.
//
// Page layout: bytes 0-7 the previous page (the chain), bytes 8-15 the owning pool, the rest filled
// with 0x78 ("never handed out"). A free element's first 8 bytes point to the next free element.
#pragma once

#include <cstddef>
#include <cstdint>

class CBucketBase {
 public:
  constexpr CBucketBase(int32_t elementSize, int32_t elementsPerPage, size_t blockSize)
      : elementSize_(elementSize), elementsPerPage_(elementsPerPage), blockSize_(blockSize) {}

  // Forgets every page and element (the pages stay allocated).
  virtual void Reset();
  // Every free element must lie inside one of the pool's pages; stops the program otherwise.
  virtual bool CheckFreeList() const;
  virtual int ElementSize() const { return elementSize_; }
  // Puts an element back; false when it is not one of this pool's.
  virtual bool Free(void* p) = 0;

  // An element (not cleared), adding a page when the free list is empty; null when no page could
  // be had.
  void* Alloc();
  bool HoldsElement(const void* p) const;

  int32_t Size() const { return elementSize_; }  // ElementSize without the virtual call
  int32_t InUse() const { return inUse_; }
  int32_t FreeCount() const { return freeCount_; }
  int32_t PageCount() const { return pageCount_; }
  int32_t ElementsPerPage() const { return elementsPerPage_; }
  size_t BlockSize() const { return blockSize_; }

  // Pop and push without any search; the caller knows the element belongs here.
  void* Pop();
  void Push(void* p);
  // Moves up to n elements (adding a page when the list is empty) onto the front of the chain at
  // *head; *last receives the batch's last element. Returns how many; they count as in use.
  int32_t TakeBatch(int32_t n, void** head, void** last);
  // Gives back a chain of n elements from first to last.
  void PutBatch(void* first, void* last, int32_t n);

 protected:
  ~CBucketBase() = default;
  // Gets a page block of blockSize_ bytes; null on failure.
  virtual uint8_t* NewPageBlock() = 0;
  virtual uint8_t* FirstElement(uint8_t* block) const = 0;
  bool AddPage();

  uint8_t* newestPage_ = nullptr;
  void* freeHead_ = nullptr;
  int32_t inUse_ = 0;
  int32_t freeCount_ = 0;
  int32_t pageCount_ = 0;
  int32_t elementSize_;
  int32_t elementsPerPage_;
  size_t blockSize_;
};

template <int ElemSize, int PageSize, int Managed>
class CBucket final : public CBucketBase {
 public:
  static constexpr int32_t kElementsPerPage = PageSize / ElemSize - 1;
  static constexpr size_t kBlockSize =
      Managed ? size_t(PageSize) + 16 + ElemSize : size_t(PageSize) + (ElemSize > 16 ? ElemSize + 16 : 32);

  constexpr CBucket() : CBucketBase(ElemSize, kElementsPerPage, kBlockSize) {}

  bool Free(void* p) override;

  // One more page for the frame pool / the member-cell pool.
  bool AddPage() { return CBucketBase::AddPage(); }
  bool AddPageLarge() { return CBucketBase::AddPage(); }

 private:
  uint8_t* NewPageBlock() override;
  uint8_t* FirstElement(uint8_t* block) const override;
};

using MemberCellPool = CBucket<16, 1048576, 0>;
using InterpreterFramePool = CBucket<32768, 1048576, 0>;

// The dedicated pools: 16-byte member cells of the object model and 32768-byte interpreter frames.
MemberCellPool& MemMgr_MemberCellPool();
InterpreterFramePool& MemMgr_FramePool();
