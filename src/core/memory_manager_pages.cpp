/*
 * Keeps the address ranges of pool pages in one array sorted by start, so that an address can be
 * turned into its pool. EnterPage, run by one writer at a time, makes the sequence odd, changes
 * the table and makes it even again. FindPage searches without a lock and starts over when the
 * sequence was odd or moved during its search.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/memory_manager_internal.h"

namespace mm_detail {

constinit std::atomic<PageTable*> g_pageTable{nullptr};
constinit std::atomic<uint32_t> g_pageSequence{0};

namespace {

// Outgrown tables stay readable for readers that still hold them (and stay reachable for the
// leak checker). Growth by half from 16 needs far fewer than 64 steps to fill the address space.
constinit PageTable* g_retired[64] = {};
constinit int g_retiredCount = 0;

// Relaxed order is enough because the sequence counter supplies the ordering; the atomic access
// keeps a read that races with a shifting writer well defined.
inline uintptr_t Load(const uintptr_t& field) {
  return std::atomic_ref<uintptr_t>(const_cast<uintptr_t&>(field)).load(std::memory_order_relaxed);
}

inline void Store(uintptr_t& field, uintptr_t value) {
  std::atomic_ref<uintptr_t>(field).store(value, std::memory_order_relaxed);
}

PageTable* NewTable(int32_t capacity) {
  auto* t = static_cast<PageTable*>(calloc(1, sizeof(PageTable) + sizeof(StoredRange) * size_t(capacity)));
  if (t) t->capacity = capacity;
  return t;
}

}  // namespace

bool EnterPage(uint8_t* block, size_t size, CBucketBase* pool) {
  PageTable* table = g_pageTable.load(std::memory_order_relaxed);
  const int32_t count = table ? table->count : 0;
  PageTable* target = table;
  // Growth comes one entry early: a table of 16 is replaced by one of 24 when count is 15. Both
  // failure returns come before the sequence changes, so the old table stays in use.
  if (!table || count + 1 >= table->capacity) {
    if (table && g_retiredCount == int(sizeof g_retired / sizeof g_retired[0])) return false;
    target = NewTable(table ? table->capacity + table->capacity / 2 : 16);
    if (!target) return false;
    if (table) memcpy(target->ranges, table->ranges, sizeof(StoredRange) * size_t(count));
    target->count = count;
  }
  const uint32_t seq = g_pageSequence.load(std::memory_order_relaxed);
  g_pageSequence.store(seq + 1, std::memory_order_relaxed);
  // Keeps the odd value ahead of the changes below, so a reader that sees one of them also fails
  // its final sequence check.
  std::atomic_thread_fence(std::memory_order_release);
  if (target != table) {
    g_pageTable.store(target, std::memory_order_release);
    if (table) g_retired[g_retiredCount++] = table;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  int32_t at = count;
  StoredRange* r = target->ranges;
  while (at > 0 && r[at - 1].start > start) {
    Store(r[at].start, r[at - 1].start);
    Store(r[at].end, r[at - 1].end);
    Store(r[at].pool, r[at - 1].pool);
    --at;
  }
  Store(r[at].start, start);
  Store(r[at].end, start + size - 1);
  Store(r[at].pool, reinterpret_cast<uintptr_t>(pool));
  std::atomic_ref<int32_t>(target->count).store(count + 1, std::memory_order_relaxed);
  g_pageSequence.store(seq + 2, std::memory_order_release);
  return true;
}

bool FindPage(uintptr_t a, PageRange* out) {
  for (;;) {
    const uint32_t seq = g_pageSequence.load(std::memory_order_acquire);
    if (seq & 1) continue;  // a writer is mid-change
    const PageTable* t = g_pageTable.load(std::memory_order_acquire);
    if (!t) return false;
    int32_t count = std::atomic_ref<int32_t>(const_cast<int32_t&>(t->count)).load(std::memory_order_relaxed);
    if (count > t->capacity) count = t->capacity;
    int32_t lo = 0;
    int32_t hi = count;
    // Counts the ranges that start below a, which leaves the one before lo as the only candidate:
    // with starts 100, 200 and 300, a = 250 ends at lo = 2 and tests index 1.
    while (lo < hi) {
      const int32_t mid = (lo + hi) >> 1;
      if (Load(t->ranges[mid].start) < a) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    bool found = false;
    PageRange r{};
    if (lo > 0) {
      const StoredRange& c = t->ranges[lo - 1];
      r.start = Load(c.start);
      r.end = Load(c.end);
      r.pool = reinterpret_cast<CBucketBase*>(Load(c.pool));
      found = r.start < a && a <= r.end;
    }
    // The range loads must finish before the sequence is read again; a changed value means they
    // may mix two states.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (g_pageSequence.load(std::memory_order_relaxed) != seq) continue;
    if (found) *out = r;
    return found;
  }
}

int PageCount() {
  const PageTable* t = g_pageTable.load(std::memory_order_acquire);
  return t ? std::atomic_ref<int32_t>(const_cast<int32_t&>(t->count)).load(std::memory_order_relaxed) : 0;
}

}  // namespace mm_detail
