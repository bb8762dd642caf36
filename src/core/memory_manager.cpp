#include "core/memory_manager.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager_internal.h"
#include "core/memory_manager_pool.h"

#if VX_MM_REPLACE_NEW
// Defined beside the replaced allocation operators: referencing it keeps them in every program
// that links the manager, whatever order the archive members are pulled in.
extern const int vx_mm_operator_new_linked;
#endif

namespace {

constexpr uint32_t kHeapTagA = 0xDEADC0DE;
constexpr uint32_t kHeapTagB = 0xBAADB00B;
constexpr uint32_t kAlignedMarker = 0x1234ABCD;
constexpr size_t kHeaderSize = 32;
constexpr const char* kManagerFile = "MemoryManager";

thread_local char t_threadToken;

// "MemoryManagerMutex": re-entrant (a page refill allocates through the manager while holding it).
// Taking it when free costs one compare-and-swap; waiters sleep on a futex. It is not a NamedMutex:
// the owner is a thread-local address rather than a thread id, so the forking thread can still
// release it in the child (see ArmForkHandlers), which a pthread recursive mutex refuses.
class ManagerMutex {
 public:
  void Lock() {
    const void* me = &t_threadToken;
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    uint32_t expected = 0;
    if (!state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
      LockSlow();
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }

  void Unlock() {
    if (--depth_ != 0) return;
    owner_.store(nullptr, std::memory_order_relaxed);
    if (state_.exchange(0, std::memory_order_release) == 2)
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }

 private:
  void LockSlow() {
    for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      uint32_t expected = 0;
      if (state_.load(std::memory_order_relaxed) == 0 &&
          state_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    }
    // 2 = locked with sleepers: the unlock that sees it wakes one.
    while (state_.exchange(2, std::memory_order_acquire) != 0)
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state_), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
  }

  std::atomic<uint32_t> state_{0};
  std::atomic<const void*> owner_{nullptr};
  uint32_t depth_ = 0;
};

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

constinit ManagerMutex g_mutex;

// A fork while another thread holds the lock would leave the child's lock held for good: the lock
// is taken around every fork, as the C heap does with its own.
constinit std::atomic<bool> g_forkHandlersArmed{false};
void ArmForkHandlers() {
  bool expected = false;
  if (!g_forkHandlersArmed.compare_exchange_strong(expected, true)) return;
  pthread_atfork([] { g_mutex.Lock(); }, [] { g_mutex.Unlock(); }, [] { g_mutex.Unlock(); });
}

class LockGuard {
 public:
  LockGuard() {
    if (!g_forkHandlersArmed.load(std::memory_order_relaxed)) ArmForkHandlers();
    g_mutex.Lock();
  }
  ~LockGuard() { g_mutex.Unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
};

constinit CBucket<8, 131072, 1> g_class8;
constinit CBucket<16, 262144, 1> g_class16;
constinit CBucket<32, 262144, 1> g_class32;
constinit CBucket<64, 524288, 1> g_class64;
constinit CBucket<128, 524288, 1> g_class128;
constinit CBucket<256, 1048576, 1> g_class256;
constinit CBucket<512, 2097152, 1> g_class512;
constinit CBucket<16384, 262144, 1> g_class16384;
constinit CBucketBase* const g_classes[MemMgr_PoolClassCount] = {
    &g_class8, &g_class16, &g_class32, &g_class64, &g_class128, &g_class256, &g_class512, &g_class16384};

constinit std::atomic<bool> g_bucketsEnabled{false};
constinit std::atomic<int64_t> g_heapTotal{0};
constinit std::atomic<int64_t> g_heapFailCountdown{-1};
constinit std::atomic<size_t> g_heapFailMinSize{0};
constinit std::atomic<MemMgr_OutOfMemoryFn> g_outOfMemory{nullptr};
constinit std::atomic<MemMgr_MessageFn> g_messageSink{nullptr};

void Message(int level, const char* text) {
  if (MemMgr_MessageFn sink = g_messageSink.load(std::memory_order_acquire)) {
    sink(level, text);
    return;
  }
  tagIConsole* console = level == 0 ? DebugConsole : ReleaseConsole;
  if (console) {
    console->WriteFormatted(text);
  } else {
    fputs(text, stderr);
  }
}

inline int ClassIndex(size_t size) {
  if (size <= 8) return 0;
  if (size <= 512) return int(std::bit_width(size - 1)) - 3;
  if (size == 16384) return 7;
  return -1;
}

CBucketBase* FindPool(const void* p) {
  mm_detail::PageRange r;
  return mm_detail::FindPage(reinterpret_cast<uintptr_t>(p), &r) ? r.pool : nullptr;
}

inline uint32_t Word(const uint8_t* p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}

// The requested size of a heap block whose data starts at p; false when p carries no heap tags.
inline bool HeapBlockSize(const uint8_t* p, size_t* size) {
  if (Word(p - 20) != kHeapTagA || Word(p - 16) != kHeapTagB) return false;
  uint64_t s;
  memcpy(&s, p - 8, 8);
  *size = size_t(s);
  return true;
}

// The data start of an aligned block handed out at p, or null.
inline uint8_t* AlignedDataStart(uint8_t* p) {
  if (Word(p - 8) != kAlignedMarker) return nullptr;
  const uint32_t d = Word(p - 4);
  if (!(d & 0x80000000u)) return nullptr;
  uint8_t* data = p - (d & 0x7FFFFFFFu);
  size_t size;
  return HeapBlockSize(data, &size) ? data : nullptr;
}

uint8_t* HeapAlloc(size_t size, bool clear) {
  if (size > SIZE_MAX - kHeaderSize || size > size_t(INT64_MAX)) return nullptr;
  int64_t countdown = g_heapFailCountdown.load(std::memory_order_relaxed);
  if (size < g_heapFailMinSize.load(std::memory_order_relaxed)) countdown = -1;
  while (countdown >= 0) {
    if (countdown == 0) return nullptr;
    if (g_heapFailCountdown.compare_exchange_weak(countdown, countdown - 1)) break;
  }
  uint8_t* b = static_cast<uint8_t*>(clear ? calloc(1, size + kHeaderSize) : malloc(size + kHeaderSize));
  if (!b) return nullptr;
  memset(b, 0, kHeaderSize);
  const int32_t size32 = size > size_t(INT32_MAX) ? INT32_MAX : int32_t(size);
  memcpy(b + 8, &size32, 4);
  memcpy(b + 12, &kHeapTagA, 4);
  memcpy(b + 16, &kHeapTagB, 4);
  const uint64_t size64 = size;
  memcpy(b + 24, &size64, 8);
  g_heapTotal.fetch_add(int64_t(size), std::memory_order_relaxed);
  return b + kHeaderSize;
}

void HeapFree(uint8_t* data, size_t size) {
  g_heapTotal.fetch_sub(int64_t(size), std::memory_order_relaxed);
  free(data - kHeaderSize);
}

void* OutOfMemory(size_t size) {
  // A report sink may allocate (through the replaced operator new, say) and fail again: the
  // nested failure only returns null instead of reporting its way down the stack.
  static thread_local bool reporting = false;
  if (reporting) return nullptr;
  reporting = true;
  struct Done {
    ~Done() { reporting = false; }
  } done;
  MemMgr_ReportTotal();
  if (MemMgr_OutOfMemoryFn fn = g_outOfMemory.load(std::memory_order_acquire)) {
    char text[1024];
    snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n",
             static_cast<unsigned long long>(size));
    fn(text, 1);
  }
  return nullptr;
}

}  // namespace

namespace mm_detail {

uint8_t* AllocPageBlock(size_t size) {
  return HeapAlloc(size, false);
}

void FreePageBlock(uint8_t* block) {
  size_t size;
  if (HeapBlockSize(block, &size)) HeapFree(block, size);
}

}  // namespace mm_detail

namespace {

// Per-thread caches of free elements, one chain per size class, so that the common allocation and
// free take no lock at all. A cache refills from its pool, and gives back to it, in batches under
// the lock. Elements in a cache count as in use for their pool; the statistics subtract them.
constexpr int32_t kCacheLimit[MemMgr_PoolClassCount] = {256, 256, 256, 256, 256, 128, 64, 4};
constexpr size_t kClassSize[MemMgr_PoolClassCount] = {8, 16, 32, 64, 128, 256, 512, 16384};

struct ThreadCache {
  void* head[MemMgr_PoolClassCount];
  void* tail[MemMgr_PoolClassCount];
  int32_t count[MemMgr_PoolClassCount];  // written by the owner, read by the statistics
  uintptr_t lastStart;                   // the page of the last free, and its class
  uintptr_t lastEnd;
  int32_t lastClass;
  ThreadCache* next;  // the registry of live caches, under the lock
  ThreadCache* prev;
  uint8_t state;  // kUnregistered, kLive or kEnded
};
constexpr uint8_t kUnregistered = 0;
constexpr uint8_t kLive = 1;
constexpr uint8_t kEnded = 2;

constinit thread_local ThreadCache t_cache{};
constinit ThreadCache* g_caches = nullptr;

inline int32_t CountOf(const ThreadCache& c, int cls) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(c.count[cls])).load(std::memory_order_relaxed);
}
inline void SetCount(ThreadCache& c, int cls, int32_t n) {
  std::atomic_ref<int32_t>(c.count[cls]).store(n, std::memory_order_relaxed);
}

inline void* NextOf(void* element) {
  VX_MM_UNPOISON(element, sizeof(void*));
  void* next;
  memcpy(&next, element, sizeof next);
  VX_MM_POISON(element, sizeof(void*));
  return next;
}

// Gives a class's whole chain back to its pool. Caller holds the lock.
void GiveBack(ThreadCache& c, int cls) {
  const int32_t n = CountOf(c, cls);
  if (n <= 0) return;
  g_classes[cls]->PutBatch(c.head[cls], c.tail[cls], n);
  c.head[cls] = nullptr;
  c.tail[cls] = nullptr;
  SetCount(c, cls, 0);
}

void GiveBackAll(ThreadCache& c) {
  for (int cls = 0; cls < MemMgr_PoolClassCount; ++cls) GiveBack(c, cls);
}

// Its destructor hands the thread's cache back when the thread ends.
struct CacheOwner {
  ~CacheOwner() {
    ThreadCache& c = t_cache;
    if (c.state != kLive) return;
    LockGuard lock;
    GiveBackAll(c);
    if (c.prev) {
      c.prev->next = c.next;
    } else {
      g_caches = c.next;
    }
    if (c.next) c.next->prev = c.prev;
    c.state = kEnded;
  }
  volatile bool touched = false;
};
thread_local CacheOwner t_cacheOwner;

bool Register(ThreadCache& c) {
  if (c.state != kUnregistered) return false;
  t_cacheOwner.touched = true;  // arms the destructor for this thread
  LockGuard lock;
  c.prev = nullptr;
  c.next = g_caches;
  if (g_caches) g_caches->prev = &c;
  g_caches = &c;
  c.state = kLive;
  return true;
}

inline void* PopCached(ThreadCache& c, int cls) {
  void* p = c.head[cls];
  c.head[cls] = NextOf(p);
  if (!c.head[cls]) c.tail[cls] = nullptr;
  SetCount(c, cls, CountOf(c, cls) - 1);
  VX_MM_UNPOISON(p, kClassSize[cls]);
  return p;
}

void* Refill(ThreadCache& c, int cls) {
  {
    LockGuard lock;
    // Only an empty chain is refilled, so the batch's last element becomes the tail.
    const int32_t n = g_classes[cls]->TakeBatch(kCacheLimit[cls] / 2, &c.head[cls], &c.tail[cls]);
    if (n == 0) return nullptr;
    SetCount(c, cls, CountOf(c, cls) + n);
  }
  return PopCached(c, cls);
}

inline void* PoolAlloc(int cls) {
  ThreadCache& c = t_cache;
  if (c.state == kLive) {
    if (c.head[cls]) return PopCached(c, cls);
    return Refill(c, cls);
  }
  if (Register(c)) return Refill(c, cls);
  LockGuard lock;  // the thread is ending: straight from the pool
  return g_classes[cls]->Alloc();
}

// False when p is no size-class element.
inline bool PoolFree(void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  ThreadCache& c = t_cache;
  int cls;
  if (c.lastStart < a && a <= c.lastEnd) {
    cls = c.lastClass;
  } else {
    mm_detail::PageRange r;
    if (!mm_detail::FindPage(a, &r)) return false;
    cls = ClassIndex(size_t(r.pool->Size()));
    c.lastStart = r.start;
    c.lastEnd = r.end;
    c.lastClass = cls;
  }
  if (c.state == kLive || Register(c)) {
    VX_MM_UNPOISON(p, sizeof(void*));
    memcpy(p, &c.head[cls], sizeof(void*));
    VX_MM_POISON(p, kClassSize[cls]);
    if (!c.head[cls]) c.tail[cls] = p;
    c.head[cls] = p;
    const int32_t n = CountOf(c, cls) + 1;
    SetCount(c, cls, n);
    if (n > kCacheLimit[cls]) {
      LockGuard lock;
      GiveBack(c, cls);
    }
    return true;
  }
  LockGuard lock;
  g_classes[cls]->Push(p);
  return true;
}

}  // namespace

void* MemMgr_Alloc(size_t size, const char* /*file*/, int /*line*/, bool clear) {
  if (size == 0) return nullptr;
  if (g_bucketsEnabled.load(std::memory_order_relaxed)) {
    const int cls = ClassIndex(size);
    if (cls >= 0) {
      void* p = PoolAlloc(cls);
      if (!p) return OutOfMemory(size);
      // Without clear the slack past the request is still zeroed: a later growth within the element
      // must read zeros.
      const size_t element = kClassSize[cls];
      if (clear) {
        memset(p, 0, element);
      } else {
        memset(static_cast<uint8_t*>(p) + size, 0, element - size);
      }
      return p;
    }
  }
  void* p = HeapAlloc(size, clear);
  return p ? p : OutOfMemory(size);
}

void* MemMgr_AllocNoClear(size_t size) {
  return MemMgr_Alloc(size, "Files\\Code\\Code_Main", 1657, false);
}

void* MemMgr_AllocAligned(size_t size, size_t alignment, const char* /*file*/, int /*line*/, bool clear) {
  if (size == 0) return nullptr;
  if (alignment == 0) alignment = 1;
  if ((alignment & (alignment - 1)) != 0 || alignment > 0x40000000u || size > SIZE_MAX - alignment)
    return nullptr;
  const size_t total = size + alignment - 1;
  uint8_t* data = HeapAlloc(total, false);
  if (!data) return OutOfMemory(total);
  const uintptr_t d = reinterpret_cast<uintptr_t>(data);
  uint8_t* out = reinterpret_cast<uint8_t*>((d + alignment - 1) & ~uintptr_t(alignment - 1));
  if (out != data) {
    // The padding is cleared so that stale bytes can never look like a heap header to the free path.
    memset(data, 0, size_t(out - data) - 8);
    const uint32_t distance = uint32_t(out - data) | 0x80000000u;
    LockGuard lock;
    memcpy(out - 8, &kAlignedMarker, 4);
    memcpy(out - 4, &distance, 4);
  }
  if (clear) memset(out, 0, size);
  return out;
}

void MemMgr_Free(void* ptr) {
  if (!ptr) return;
  uint8_t* p = static_cast<uint8_t*>(ptr);
  if (PoolFree(p)) return;
  size_t size;
  if (HeapBlockSize(p, &size)) {
    HeapFree(p, size);
    return;
  }
  if (uint8_t* data = AlignedDataStart(p)) {
    HeapBlockSize(data, &size);
    HeapFree(data, size);
    return;
  }
  free(p);  // not ours: the C heap's
}

void MemMgr_FreeWrapper(void* p) {
  MemMgr_Free(p);
}

void* MemMgr_Realloc(void* ptr, size_t size, const char* file, int line) {
  if (!ptr) return MemMgr_Alloc(size, file, line, true);
  uint8_t* p = static_cast<uint8_t*>(ptr);
  // No lock: the page table is read without one, and a heap header never changes.
  size_t old = 0;
  if (CBucketBase* pool = FindPool(p)) {
    old = size_t(pool->Size());
  } else if (!HeapBlockSize(p, &old)) {
    Message(0, "Why are we reallocing a block that we didn't alloc?!\n");
    abort();
  }
  if (old >= size) return p;
  void* grown = MemMgr_Alloc(size, file, line, true);
  if (!grown) return nullptr;
  memcpy(grown, p, old);
  MemMgr_Free(p);
  return grown;
}

void* MemMgr_ReallocWrapper(void* p, size_t size) {
  return MemMgr_Realloc(p, size, "Files\\Code\\Code_Main", 1662);
}

void* MemMgr_ReallocInto(void** var, size_t size, const char* file, int line) {
  void* r = MemMgr_Realloc(*var, size, file, line);
  if (r) *var = r;
  return r;
}

void* MemMgr_NewArray(size_t size) {
#if VX_MM_REPLACE_NEW
  // A real relocation, which a plain read of the constant would not leave behind.
  __asm__ volatile("" : : "r"(&vx_mm_operator_new_linked));
#endif
  return MemMgr_Alloc(size, kManagerFile, 1581, true);
}

void MemMgr_DeleteUnsized(void* p) {
  MemMgr_Free(p);
}
void MemMgr_DeleteArray(void* p) {
  MemMgr_Free(p);
}

bool MemMgr_OwnsBlock(const void* ptr) {
  if (!ptr) return false;
  uint8_t* p = static_cast<uint8_t*>(const_cast<void*>(ptr));
  LockGuard lock;
  // Pool elements first: their neighbours' bytes are not a header.
  if (FindPool(p)) return false;
  size_t size;
  return HeapBlockSize(p, &size) || AlignedDataStart(p) != nullptr;
}

size_t MemMgr_BlockSize(const void* ptr) {
  if (!ptr) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(ptr);
  LockGuard lock;
  if (CBucketBase* pool = FindPool(p)) return size_t(pool->ElementSize());
  size_t size;
  return HeapBlockSize(p, &size) ? size : 0;
}

size_t MemMgr_PoolElementSize(const void* p) {
  if (!p) return 0;
  LockGuard lock;
  CBucketBase* pool = FindPool(p);
  return pool ? size_t(pool->ElementSize()) : 0;
}

void MemMgr_ReportTotal() {
  int64_t total;
  {
    LockGuard lock;
    total = g_heapTotal.load(std::memory_order_relaxed);
  }
  // Printed outside the lock: the console takes locks of its own and allocates.
  char text[96];
  snprintf(text, sizeof text, "Total memory used = %ld(0x%08lx) bytes\n", long(total),
           static_cast<unsigned long>(total));
  Message(1, text);
}

int64_t MemMgr_HeapTotal() {
  return g_heapTotal.load(std::memory_order_relaxed);
}

void MemMgr_EnableBuckets(bool on) {
  g_bucketsEnabled.store(on, std::memory_order_relaxed);
}
bool MemMgr_BucketsEnabled() {
  return g_bucketsEnabled.load(std::memory_order_relaxed);
}

void MemMgr_SetOutOfMemoryCallback(MemMgr_OutOfMemoryFn fn) {
  g_outOfMemory.store(fn, std::memory_order_release);
}
MemMgr_OutOfMemoryFn MemMgr_GetOutOfMemoryCallback() {
  return g_outOfMemory.load(std::memory_order_acquire);
}
void MemMgr_SetMessageSink(MemMgr_MessageFn fn) {
  g_messageSink.store(fn, std::memory_order_release);
}
void MemMgr_SetHeapFailureCountdown(int64_t n, size_t minSize) {
  g_heapFailMinSize.store(minSize);
  g_heapFailCountdown.store(n < 0 ? -1 : n);
}

void MemMgr_TagBegin(const char*) {}
void MemMgr_TagEnd() {}
void MemMgr_MainLoopStart() {}
// The event log is never opened in this system.
void MemMgr_LogEvent(const char*, ...) {}

bool MemMgr_GetPoolStats(int classIndex, MemMgr_PoolStats* out) {
  if (classIndex < 0 || classIndex >= MemMgr_PoolClassCount || !out) return false;
  LockGuard lock;
  const CBucketBase* pool = g_classes[classIndex];
  int32_t cached = 0;
  for (const ThreadCache* c = g_caches; c; c = c->next) cached += CountOf(*c, classIndex);
  *out = MemMgr_PoolStats{pool->ElementSize(), pool->InUse() - cached, pool->FreeCount() + cached,
                          pool->PageCount()};
  return true;
}

int MemMgr_PageTableCount() {
  return mm_detail::PageCount();
}

void MemMgr_FlushThreadCache() {
  ThreadCache& c = t_cache;
  if (c.state != kLive) return;
  LockGuard lock;
  GiveBackAll(c);
}

bool MemMgr_CheckFreeLists() {
  LockGuard lock;
  bool ok = true;
  for (const CBucketBase* pool : g_classes) ok = pool->CheckFreeList() && ok;
  // The calling thread's own cache: every element on the page of its class, the counts right.
  ThreadCache& c = t_cache;
  if (c.state != kLive) return ok;
  for (int cls = 0; cls < MemMgr_PoolClassCount; ++cls) {
    int32_t n = 0;
    for (void* e = c.head[cls]; e && n <= CountOf(c, cls); e = NextOf(e), ++n) {
      if (FindPool(e) != g_classes[cls]) {
        Message(0, "MemoryManager: a thread cache holds an element of another pool\n");
        return false;
      }
    }
    if (n != CountOf(c, cls)) ok = false;
  }
  return ok;
}

bool ByteArray_Reserve(ByteArray* array, int32_t n) {
  if (!array || n < 0) return false;
  int64_t capacity = array->capacity ? int64_t(array->capacity) * 3 / 2 : int64_t(n) * 3 / 2;
  const int64_t needed = int64_t(array->length) + n;
  if (capacity < needed) capacity = needed * 3 / 2;
  if (capacity > INT32_MAX) capacity = needed <= INT32_MAX ? INT32_MAX : 0;
  if (capacity <= 0) return capacity == 0 && needed == 0;
  auto* data = static_cast<uint8_t*>(calloc(1, size_t(capacity)));
  if (!data) return false;
  if (array->data) memcpy(data, array->data, size_t(array->capacity));
  free(array->data);
  array->data = data;
  array->capacity = int32_t(capacity);
  return true;
}
