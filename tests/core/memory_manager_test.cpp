/*
 * Exercises an allocator that serves some sizes from pools of fixed elements and the others as
 * tagged heap blocks, along with its failure, threading and fork behaviour, its dedicated pools
 * and ByteArray growth. The bucket switch, message sink, out-of-memory callback and failure
 * countdown are process-wide, so the fixture sets or saves them before each of its tests and puts
 * them back afterwards. Pool pages can outlive a test, so checks on page and element counts start
 * from figures read at run time.
 */
#include "core/memory_manager.h"

#include <cstdio>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/memory_manager_pool.h"

namespace {

// The sink and the callbacks receive no context argument, so whatever they capture has to live in
// globals.
std::string g_messages;
void CaptureMessage(int, const char* text) {
  g_messages += text;
}

std::string g_oomText;
int g_oomFlag = 0;
void RecordOutOfMemory(const char* text, int flag) {
  g_oomText = text;
  g_oomFlag = flag;
}
// Thrown without allocating: while a failure countdown runs, allocation through the replaced
// operator new fails too.
struct OutOfMemoryThrown {
  // A fixed buffer keeps the copy free of allocation; snprintf cuts longer text to 127 characters
  // and a terminator.
  char text[128];
};
void ThrowOutOfMemory(const char* text, int) {
  OutOfMemoryThrown e{};
  snprintf(e.text, sizeof e.text, "%s", text);
  throw e;
}

// Negative offsets reach the header words in front of a block. memcpy keeps the read valid
// whatever the address's alignment or the type stored there.
uint32_t WordAt(const void* p, ptrdiff_t offset) {
  uint32_t w;
  memcpy(&w, static_cast<const uint8_t*>(p) + offset, 4);
  return w;
}

class MemoryManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wasEnabled_ = MemMgr_BucketsEnabled();
    oldCallback_ = MemMgr_GetOutOfMemoryCallback();
    // Capacity up front: the sinks must not allocate while a failure countdown runs.
    g_messages.clear();
    g_messages.reserve(8192);
    g_oomText.clear();
    g_oomText.reserve(1024);
    g_oomFlag = 0;
    MemMgr_SetMessageSink(CaptureMessage);
  }
  void TearDown() override {
    // The countdown is disarmed first; left armed, it could fail allocations made by the remaining
    // steps, by gtest or by the next test.
    MemMgr_SetHeapFailureCountdown(-1);
    MemMgr_SetOutOfMemoryCallback(oldCallback_);
    MemMgr_SetMessageSink(nullptr);
    MemMgr_EnableBuckets(wasEnabled_);
  }
  bool wasEnabled_ = false;
  MemMgr_OutOfMemoryFn oldCallback_ = nullptr;
};

TEST_F(MemoryManagerTest, SizesGoToTheirClassOrTheHeap) {
  MemMgr_EnableBuckets(true);
  struct Case {
    size_t size;
    size_t pool;  // 0: a heap block
  };
  // The sizes sit on both sides of the class limits: 512 is still pooled while 513 goes to the
  // heap. The 16384 class does not take smaller requests, as 16383 becoming a heap block shows.
  const Case cases[] = {{1, 8},     {8, 8},     {9, 16},  {16, 16},  {17, 32},   {33, 64},       {65, 128},
                        {200, 256}, {512, 512}, {513, 0}, {4096, 0}, {16383, 0}, {16384, 16384}, {16385, 0}};
  for (const Case& c : cases) {
    void* p = MM_ALLOC(c.size);
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(MemMgr_PoolElementSize(p), c.pool) << c.size;
    EXPECT_EQ(MemMgr_OwnsBlock(p), c.pool == 0) << c.size;
    // A pool block reports its element size and a heap block the size asked for: 9 gives 16, but
    // 513 gives 513.
    EXPECT_EQ(MemMgr_BlockSize(p), c.pool ? c.pool : c.size) << c.size;
    if (c.pool) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.pool, 0u) << "elements sit on their size";
    }
    for (size_t i = 0; i < c.size; ++i) ASSERT_EQ(static_cast<uint8_t*>(p)[i], 0) << c.size;
    MemMgr_Free(p);
  }
  EXPECT_EQ(MM_ALLOC(0), nullptr);
  EXPECT_TRUE(MemMgr_CheckFreeLists());
}

TEST_F(MemoryManagerTest, BeforeTheSwitchEverythingIsATaggedHeapBlock) {
  MemMgr_EnableBuckets(false);
  for (size_t size : {1u, 16u, 512u, 16384u}) {
    void* p = MM_ALLOC(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemMgr_PoolElementSize(p), 0u);
    EXPECT_TRUE(MemMgr_OwnsBlock(p));
    // These reads cover the 32-byte header: two zero words, the requested size at -24, then two
    // tag words at -20 and -16. For a 512-byte request the word at -24 is 512.
    EXPECT_EQ(WordAt(p, -32), 0u);
    EXPECT_EQ(WordAt(p, -28), 0u);
    EXPECT_EQ(WordAt(p, -24), size);
    EXPECT_EQ(WordAt(p, -20), 0xDEADC0DEu);
    EXPECT_EQ(WordAt(p, -16), 0xBAADB00Bu);
    MemMgr_Free(p);
  }
}

TEST_F(MemoryManagerTest, PoolBlocksGrowIntoALargerClassWithZeroTail) {
  MemMgr_EnableBuckets(true);
  auto* p = static_cast<uint8_t*>(MM_ALLOC(10));
  ASSERT_EQ(MemMgr_PoolElementSize(p), 16u);
  // The whole element is filled, not just the 10 bytes asked for, because growth carries over all
  // 16. Only bytes 16 to 31 of the new element must then read zero.
  memset(p, 0xAB, 16);
  EXPECT_EQ(MM_REALLOC(p, 14), p) << "fits the element: unchanged";
  auto* q = static_cast<uint8_t*>(MM_REALLOC(p, 20));
  ASSERT_NE(q, p);
  EXPECT_EQ(MemMgr_PoolElementSize(q), 32u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], 0xAB) << i;
  for (int i = 16; i < 32; ++i) EXPECT_EQ(q[i], 0) << i;
  MemMgr_Free(q);
}

TEST_F(MemoryManagerTest, NoClearStillZeroesTheSlackOfAnElement) {
  MemMgr_EnableBuckets(true);
  // Dirty a 16-byte element, give it back and take it again without clearing.
  auto* p = static_cast<uint8_t*>(MM_ALLOC(16));
  memset(p, 0xCD, 16);
  MemMgr_Free(p);
  // Bytes 10 to 15 are zeroed even here because a pool block remembers its element size, 16, and
  // not the request of 10. A later growth in place could not tell where the old request ended, so
  // the zeroing has to happen now.
  auto* q = static_cast<uint8_t*>(MemMgr_AllocNoClear(10));
  ASSERT_EQ(q, p) << "the free list is last in, first out";
  for (int i = 10; i < 16; ++i) EXPECT_EQ(q[i], 0) << i;
  q = static_cast<uint8_t*>(MM_REALLOC(q, 16));
  EXPECT_EQ(q, p);
  for (int i = 10; i < 16; ++i) EXPECT_EQ(q[i], 0) << "growth within the element reads zero";
  MemMgr_Free(q);
}

TEST_F(MemoryManagerTest, HeapBlocksNeverShrinkAndGrowZeroFilled) {
  MemMgr_EnableBuckets(true);
  auto* p = static_cast<uint8_t*>(MM_ALLOC(1000));
  memset(p, 0x5A, 1000);
  // Asking for less changes neither the pointer nor the recorded size. The next growth therefore
  // preserves 1000 bytes rather than 500, and its zero fill starts at 1000.
  EXPECT_EQ(MM_REALLOC(p, 500), p);
  EXPECT_EQ(MemMgr_BlockSize(p), 1000u);
  auto* q = static_cast<uint8_t*>(MM_REALLOC(p, 3000));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(q[i], 0x5A) << i;
  for (int i = 1000; i < 3000; ++i) ASSERT_EQ(q[i], 0) << i;
  MemMgr_Free(q);

  // A null block allocates cleared; ReallocInto stores the result back.
  uint8_t* v = nullptr;
  ASSERT_NE(MM_REALLOC_INTO(&v, 40), nullptr);
  ASSERT_NE(v, nullptr);
  v[39] = 7;
  uint8_t* before = v;
  // This growth crosses from a 64-byte pool element to a heap block, so the data must move and v
  // must be updated to the new address.
  MM_REALLOC_INTO(&v, 4000);
  EXPECT_NE(v, before);
  EXPECT_EQ(v[39], 7);
  EXPECT_EQ(v[3999], 0);
  MemMgr_Free(v);
}

TEST_F(MemoryManagerTest, AlignedBlocks) {
  for (size_t align : {1u, 16u, 64u, 4096u}) {
    auto* p = static_cast<uint8_t*>(MemMgr_AllocAligned(100, align, __FILE__, __LINE__, true));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
    EXPECT_TRUE(MemMgr_OwnsBlock(p));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
    // If the aligned address is also the start of the underlying data, the normal header tags lie
    // right before it. Otherwise a marker at -8 and a distance at -4 lead back to that start; the
    // distance has its top bit set as a flag and the byte count in the lower 31 bits.
    const bool atDataStart = WordAt(p, -20) == 0xDEADC0DEu && WordAt(p, -16) == 0xBAADB00Bu;
    if (!atDataStart) {
      EXPECT_EQ(WordAt(p, -8), 0x1234ABCDu);
      const uint32_t distance = WordAt(p, -4);
      ASSERT_NE(distance & 0x80000000u, 0u);
      const uint8_t* data = p - (distance & 0x7FFFFFFFu);
      // The extra align - 1 bytes cover the worst shift: for alignment 64 the block has 163 bytes,
      // so moving up by 63 still leaves 100.
      EXPECT_EQ(WordAt(data, -24), 100 + align - 1) << "the underlying block's size";
    }
    MemMgr_Free(p);
  }
  EXPECT_EQ(MemMgr_AllocAligned(0, 16, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(MemMgr_AllocAligned(8, 24, __FILE__, __LINE__, true), nullptr) << "not a power of two";
}

TEST_F(MemoryManagerTest, OwnsBlockKnowsHeapAndAlignedBlocksOnly) {
  MemMgr_EnableBuckets(true);
  void* heap = MM_ALLOC(2000);
  void* aligned = MemMgr_AllocAligned(64, 256, __FILE__, __LINE__, false);
  void* element = MM_ALLOC(16);
  EXPECT_TRUE(MemMgr_OwnsBlock(heap));
  EXPECT_TRUE(MemMgr_OwnsBlock(aligned));
  // False does not mean the block is foreign to the manager: pool elements are recognised through
  // MemMgr_PoolElementSize instead.
  EXPECT_FALSE(MemMgr_OwnsBlock(element));
  EXPECT_FALSE(MemMgr_OwnsBlock(nullptr));
  MemMgr_Free(heap);
  MemMgr_Free(aligned);
  MemMgr_Free(element);
  MemMgr_Free(nullptr);
}

TEST_F(MemoryManagerTest, BlocksMadeBeforeTheSwitchAreFreedAfterIt) {
  MemMgr_EnableBuckets(false);
  void* early = MM_ALLOC(16);
  MemMgr_EnableBuckets(true);
  void* late = MM_ALLOC(16);
  EXPECT_TRUE(MemMgr_OwnsBlock(early));
  EXPECT_EQ(MemMgr_PoolElementSize(late), 16u);
  // A block is freed according to where it came from, not the current switch setting. With buckets
  // off again, early must still go to the heap and late to its pool.
  MemMgr_EnableBuckets(false);
  MemMgr_Free(early);
  MemMgr_Free(late);  // still found through the page table
  EXPECT_TRUE(MemMgr_CheckFreeLists());
}

TEST_F(MemoryManagerTest, DrainingAClassAddsOnePageOfFreshElements) {
  MemMgr_EnableBuckets(true);
  std::vector<void*> held;
  held.reserve(20000);  // a heap block: the vector itself takes no 16-byte element
  MemMgr_PoolStats s{};
  ASSERT_TRUE(MemMgr_GetPoolStats(1, &s));
  ASSERT_EQ(s.elementSize, 16);
  if (s.pages == 0) {
    held.push_back(MM_ALLOC(16));
    ASSERT_TRUE(MemMgr_GetPoolStats(1, &s));
    EXPECT_EQ(s.pages, 1);
    EXPECT_EQ(s.freeCount, 16382) << "16383 elements on a page";
  }
  const int pages = s.pages;
  const int tables = MemMgr_PageTableCount();
  // Takes exactly as many elements as were free, which empties the class without adding a page.
  // The allocation after it is then the one that has to refill.
  for (int i = s.freeCount; i > 0; --i) held.push_back(MM_ALLOC(16));
  ASSERT_TRUE(MemMgr_GetPoolStats(1, &s));
  EXPECT_EQ(s.pages, pages);
  EXPECT_EQ(s.freeCount, 0);
  // Taken without clearing so that the fill pattern of a new page stays visible; MM_ALLOC would
  // have zeroed it.
  auto* fresh = static_cast<uint8_t*>(MemMgr_AllocNoClear(16));
  ASSERT_TRUE(MemMgr_GetPoolStats(1, &s));
  EXPECT_EQ(s.pages, pages + 1);
  EXPECT_EQ(s.freeCount, 16382);
  EXPECT_EQ(MemMgr_PageTableCount(), tables + 1);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(fresh[i], 0x78) << "never handed out";
  held.push_back(fresh);
  // Read while everything in held is still allocated, so freeing must lower the figure by exactly
  // held.size().
  const int inUse = s.inUse;
  for (void* p : held) MemMgr_Free(p);
  ASSERT_TRUE(MemMgr_GetPoolStats(1, &s));
  EXPECT_EQ(s.inUse, inUse - int(held.size()));
  EXPECT_TRUE(MemMgr_CheckFreeLists());
}

TEST_F(MemoryManagerTest, OutOfMemoryReportsTheTotalAndCallsTheCallback) {
  MemMgr_SetOutOfMemoryCallback(RecordOutOfMemory);
  MemMgr_SetHeapFailureCountdown(0, 1000);
  EXPECT_EQ(MM_ALLOC(1000), nullptr);
  // Disarmed before the checks, since building their strings may allocate and would fail too.
  MemMgr_SetHeapFailureCountdown(-1);
  EXPECT_EQ(g_oomText, "Memory allocation failed: Attempting to allocate 1000 bytes\n");
  EXPECT_EQ(g_oomFlag, 1);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(g_messages.rfind("Total memory used = ", 0), 0u) << g_messages;

  // A size the heap can never take fails the same way without wrapping around.
  g_oomText.clear();
  // Adding the 32-byte header to this size would wrap around to 23, a request the heap could
  // easily meet. The aligned call below has the same trap: SIZE_MAX - 2 plus 63 wraps to 60.
  EXPECT_EQ(MM_ALLOC(SIZE_MAX - 8), nullptr);
  EXPECT_NE(g_oomText.find(std::to_string(SIZE_MAX - 8)), std::string::npos) << g_oomText;
  EXPECT_EQ(MemMgr_AllocAligned(SIZE_MAX - 2, 64, __FILE__, __LINE__, true), nullptr);

  // Without a callback the caller just receives null.
  MemMgr_SetOutOfMemoryCallback(nullptr);
  MemMgr_SetHeapFailureCountdown(0, 1000);
  EXPECT_EQ(MM_ALLOC(1000), nullptr);
}

TEST_F(MemoryManagerTest, AFailedPageRefillIsAnOutOfMemory) {
  MemMgr_EnableBuckets(true);
  MemMgr_SetOutOfMemoryCallback(RecordOutOfMemory);
  std::vector<void*> held;
  held.reserve(64);
  MemMgr_PoolStats s{};
  ASSERT_TRUE(MemMgr_GetPoolStats(7, &s));
  ASSERT_EQ(s.elementSize, 16384);
  // The class is drained first because a remaining free element would satisfy the request without
  // asking the heap, and the countdown would never be felt.
  for (int i = s.freeCount; i > 0; --i) held.push_back(MM_ALLOC(16384));
  MemMgr_SetHeapFailureCountdown(0, 1000);
  EXPECT_EQ(MM_ALLOC(16384), nullptr);
  MemMgr_SetHeapFailureCountdown(-1);
  // The message names the size the caller asked for, not the size of the page that could not be
  // obtained.
  EXPECT_EQ(g_oomText, "Memory allocation failed: Attempting to allocate 16384 bytes\n");
  void* p = MM_ALLOC(16384);
  EXPECT_EQ(MemMgr_PoolElementSize(p), 16384u) << "the next refill works";
  held.push_back(p);
  for (void* q : held) MemMgr_Free(q);
}

TEST_F(MemoryManagerTest, AThrowingCallbackLeavesTheManagerUnlocked) {
  MemMgr_EnableBuckets(true);
  MemMgr_SetOutOfMemoryCallback(ThrowOutOfMemory);
  MemMgr_SetHeapFailureCountdown(0, 1000);
  // 5000 bytes fit no pool class, so the request goes to the heap, where the countdown makes it
  // fail and the callback throws out of the allocator.
  EXPECT_THROW(MM_ALLOC(5000), OutOfMemoryThrown);
  MemMgr_SetHeapFailureCountdown(-1);
  std::atomic<bool> done{false};
  // Another thread is used because a lock that permits re-entry would let this thread through even
  // while still held. If the throw had left it locked, the join could hang.
  std::thread other([&] {
    MemMgr_Free(MM_ALLOC(32));
    done = true;
  });
  other.join();
  EXPECT_TRUE(done);
}

TEST_F(MemoryManagerTest, ConcurrentAllocationKeepsThePoolsConsistent) {
  MemMgr_EnableBuckets(true);
  MemMgr_PoolStats before[MemMgr_PoolClassCount];
  for (int c = 0; c < MemMgr_PoolClassCount; ++c) MemMgr_GetPoolStats(c, &before[c]);
  auto work = [](unsigned seed) {
    std::vector<uint8_t*> live;
    live.reserve(4096);
    for (int i = 0; i < 20000; ++i) {
      // Fixed seeds make each thread's sequence of requests repeatable, though not how the threads
      // interleave. The decisions below use shifted bits because the low bits of such a generator
      // repeat quickly.
      seed = seed * 1103515245u + 12345u;
      // About two rounds in three allocate until 4000 blocks are live. That limit stays below the
      // reserved 4096, so the vector never reallocates during the run.
      if (live.size() < 4000 && (seed >> 16) % 3 != 0) {
        // Sizes run from 1 to 700, mixing pool classes with heap blocks above 512. Writing the
        // first and last byte touches both ends of each block.
        const size_t size = 1 + (seed >> 8) % 700;
        auto* p = static_cast<uint8_t*>(MM_ALLOC(size));
        p[0] = uint8_t(size);
        p[size - 1] = uint8_t(size);
        live.push_back(p);
      } else if (!live.empty()) {
        uint8_t* p = live.back();
        live.pop_back();
        MemMgr_Free(p);
      }
    }
    for (uint8_t* p : live) MemMgr_Free(p);
  };
  {
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(work, 17u + t);
    for (auto& t : threads) t.join();
  }
  // The threads are joined and have freed all their blocks, so inUse must return to its baseline
  // in each class. Page counts are not compared, since they may have grown.
  for (int c = 0; c < MemMgr_PoolClassCount; ++c) {
    MemMgr_PoolStats after{};
    MemMgr_GetPoolStats(c, &after);
    EXPECT_EQ(after.inUse, before[c].inUse) << "class " << after.elementSize;
  }
  EXPECT_TRUE(MemMgr_CheckFreeLists());
}

TEST_F(MemoryManagerTest, DedicatedPools) {
  MemberCellPool& cells = MemMgr_MemberCellPool();
  const int pages = cells.PageCount();
  void* c = cells.Alloc();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
  EXPECT_EQ(MemberCellPool::kElementsPerPage, 65535);
  EXPECT_EQ(MemberCellPool::kBlockSize, 1048608u);
  EXPECT_TRUE(cells.Free(c));
  int foreign = 0;
  EXPECT_FALSE(cells.Free(&foreign)) << "not one of the pool's pages";
  const int freeBefore = cells.FreeCount();
  ASSERT_TRUE(cells.AddPageLarge());
  // If the pool had no page at the start, Alloc above created the first one, so 2 are expected
  // now; from 3 pages the result would be 4.
  EXPECT_EQ(cells.PageCount(), std::max(pages, 1) + 1);
  EXPECT_EQ(cells.FreeCount(), freeBefore + 65535);
  EXPECT_TRUE(cells.CheckFreeList());

  InterpreterFramePool& frames = MemMgr_FramePool();
  EXPECT_EQ(InterpreterFramePool::kElementsPerPage, 31);
  EXPECT_EQ(InterpreterFramePool::kBlockSize, 1081360u);
  std::vector<void*> held;
  // Forty frames are more than the 31 on a page, so a second page is needed. Filling all 32768
  // bytes of each would damage a neighbour if elements overlapped.
  for (int i = 0; i < 40; ++i) {
    void* f = frames.Alloc();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 32768, 0u);
    memset(f, 1, 32768);
    held.push_back(f);
  }
  EXPECT_GE(frames.PageCount(), 2);
  for (void* f : held) EXPECT_TRUE(frames.Free(f));
  EXPECT_TRUE(frames.CheckFreeList());
}

TEST_F(MemoryManagerTest, ReportTotalPrintsTheHeapTotalTwice) {
  MemMgr_ReportTotal();
  unsigned long decimal = 0;
  // Starts out different from decimal so that a value left unparsed cannot pass the equality
  // check.
  unsigned long hex = 1;
  ASSERT_EQ(sscanf(g_messages.c_str(), "Total memory used = %lu(0x%lx) bytes\n", &decimal, &hex), 2)
      << g_messages;
  EXPECT_EQ(decimal, hex);
  EXPECT_EQ(g_messages.back(), '\n');
}

// The heap total counts every thread's blocks, so it is checked in a child process where this
// thread is the only one.
void CheckHeapTotal() {
  MemMgr_EnableBuckets(true);
  MemMgr_Free(MM_ALLOC(64));  // a class's first page is itself a heap block and counts
  const int64_t base = MemMgr_HeapTotal();
  bool ok = true;
  // Results collect in ok instead of gtest assertions because the child reports to its parent only
  // through the exit code.
  auto expect = [&](int64_t delta) { ok = ok && MemMgr_HeapTotal() == base + delta; };
  void* element = MM_ALLOC(64);
  expect(0);
  void* heap = MM_ALLOC(1000);
  expect(1000);
  void* same = MM_REALLOC(heap, 500);
  ok = ok && same == heap;
  expect(1000);
  void* grown = MM_REALLOC(heap, 3000);
  expect(3000);
  void* aligned = MemMgr_AllocAligned(100, 64, __FILE__, __LINE__, true);
  // The aligned block counts with its padding: 100 + 64 - 1 = 163 bytes.
  expect(3000 + 163);
  MemMgr_Free(aligned);
  expect(3000);
  MemMgr_Free(grown);
  MemMgr_Free(element);
  expect(0);
  MemMgr_EnableBuckets(false);
  void* early = MM_ALLOC(16);
  // With buckets off even a 16-byte request is a heap block, so it now counts towards the total.
  expect(16);
  MemMgr_Free(early);
  expect(0);
  // _exit ends the child at once, without running exit handlers or static destructors inherited
  // from the test program.
  _exit(ok ? 0 : 1);
}

TEST_F(MemoryManagerTest, HeapTotalFollowsHeapBlocksOnly) {
  EXPECT_EXIT(CheckHeapTotal(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MemoryManagerTest, AForkedChildCanAllocateWhileAnotherThreadIsBusy) {
  MemMgr_EnableBuckets(true);
  std::atomic<bool> stop{false};
  // 16384-byte blocks refill their small thread cache often, so the lock is taken all the time.
  std::thread busy([&] {
    while (!stop) {
      void* held[8];
      for (void*& p : held) p = MM_ALLOC(16384);
      for (void* p : held) MemMgr_Free(p);
    }
  });
  // Failures are counted and checked after the join, because leaving the test early would destroy
  // a joinable std::thread and terminate the program.
  int failures = 0;
  for (int i = 0; i < 30; ++i) {
    // Only the forking thread exists in the child. A lock held by busy at this moment would have
    // no owner left there to release it, so the allocator must make it usable across the fork.
    const pid_t child = fork();
    if (child == 0) {
      alarm(5);  // a child stuck on the lock dies instead of hanging the test
      for (int k = 0; k < 20; ++k) MemMgr_Free(MM_ALLOC(16384));
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by its alarm did not exit normally, so WIFEXITED is false and it counts as a
    // failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  stop = true;
  busy.join();
  EXPECT_EQ(failures, 0);
}

TEST_F(MemoryManagerTest, ReallocOfAForeignBlockStops) {
  static int foreign[16];
  // The death test matches its pattern against the child's stderr, so the message has to go there
  // and not into g_messages.
  MemMgr_SetMessageSink([](int, const char* text) { fputs(text, stderr); });
  // Element 8 lies 32 bytes into the array, so looking for a header in front of the pointer still
  // reads memory inside the array.
  EXPECT_DEATH(MM_REALLOC(&foreign[8], 100), "Why are we reallocing a block that we didn't alloc");
}

TEST(ByteArrayTest, ReserveGrowsByHalf) {
  struct Case {
    int32_t capacity, length, n, expected;
  };
  // Capacity first grows by half, rounding down; if that is below length + n, the result is half
  // again of length + n. So 15 becomes 22, enough for 16, while 4 becomes 6, too small for 14, and
  // 14 gives 21. The last case grows to 150 even though 15 bytes already fit in 100.
  const Case cases[] = {{0, 0, 10, 15}, {15, 15, 1, 22}, {4, 4, 10, 21}, {100, 10, 5, 150}};
  for (const Case& c : cases) {
    ByteArray a{nullptr, 0, 0};
    if (c.capacity) {
      // The buffer comes from the C heap and is released with free below, so whatever Reserve
      // leaves in data must also be valid for free.
      a.data = static_cast<uint8_t*>(calloc(1, size_t(c.capacity)));
      a.capacity = c.capacity;
      memset(a.data, 0x11, size_t(c.capacity));
    }
    a.length = c.length;
    ASSERT_TRUE(ByteArray_Reserve(&a, c.n));
    EXPECT_EQ(a.capacity, c.expected);
    // The old capacity is compared in full, beyond length: in the last case 100 bytes must survive
    // although only 10 are in use.
    for (int i = 0; i < c.capacity; ++i) ASSERT_EQ(a.data[i], 0x11);
    free(a.data);
  }
}

}  // namespace
