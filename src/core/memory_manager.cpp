// Interim body: every request is a tagged C-heap block.
#include "core/memory_manager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kTagA = 0xDEADC0DE;
constexpr uint32_t kTagB = 0xBAADB00B;
int64_t g_total = 0;
bool g_buckets = false;
MemMgr_OutOfMemoryFn g_oom = nullptr;
MemMgr_MessageFn g_sink = nullptr;

size_t HeapSize(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  uint32_t a, c;
  memcpy(&a, b - 20, 4);
  memcpy(&c, b - 16, 4);
  if (a != kTagA || c != kTagB) return 0;
  uint64_t s;
  memcpy(&s, b - 8, 8);
  return s;
}
}  // namespace

void* MemMgr_Alloc(size_t size, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  uint8_t* b = static_cast<uint8_t*>(clear ? calloc(1, size + 32) : malloc(size + 32));
  if (!b) return nullptr;
  memset(b, 0, 32);
  int32_t s32 = size > 0x7fffffff ? 0x7fffffff : int32_t(size);
  memcpy(b + 8, &s32, 4);
  memcpy(b + 12, &kTagA, 4);
  memcpy(b + 16, &kTagB, 4);
  uint64_t s = size;
  memcpy(b + 24, &s, 8);
  g_total += int64_t(size);
  return b + 32;
}
void* MemMgr_AllocNoClear(size_t size) {
  return MemMgr_Alloc(size, "Files\\Code\\Code_Main", 1657, false);
}
void* MemMgr_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear) {
  return MemMgr_Alloc(size, file, line, clear);
}
void MemMgr_Free(void* p) {
  if (!p) return;
  size_t s = HeapSize(p);
  g_total -= int64_t(s);
  free(static_cast<uint8_t*>(p) - 32);
}
void MemMgr_FreeWrapper(void* p) {
  MemMgr_Free(p);
}
void* MemMgr_Realloc(void* p, size_t size, const char* file, int line) {
  if (!p) return MemMgr_Alloc(size, file, line, true);
  size_t old = HeapSize(p);
  if (old >= size) return p;
  void* n = MemMgr_Alloc(size, file, line, true);
  if (!n) return nullptr;
  memcpy(n, p, old);
  MemMgr_Free(p);
  return n;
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
  return MemMgr_Alloc(size, "MemoryManager", 1581, true);
}
void MemMgr_DeleteUnsized(void* p) {
  MemMgr_Free(p);
}
void MemMgr_DeleteArray(void* p) {
  MemMgr_Free(p);
}
bool MemMgr_OwnsBlock(const void* p) {
  return p && HeapSize(p) != 0;
}
size_t MemMgr_BlockSize(const void* p) {
  return p ? HeapSize(p) : 0;
}
size_t MemMgr_PoolElementSize(const void*) {
  return 0;
}
void MemMgr_ReportTotal() {
  char text[128];
  snprintf(text, sizeof text, "Total memory used = %ld(0x%08lx) bytes\n", long(g_total), long(g_total));
  if (g_sink)
    g_sink(1, text);
  else
    fputs(text, stderr);
}
int64_t MemMgr_HeapTotal() {
  return g_total;
}
void MemMgr_EnableBuckets(bool on) {
  g_buckets = on;
}
bool MemMgr_BucketsEnabled() {
  return g_buckets;
}
void MemMgr_SetOutOfMemoryCallback(MemMgr_OutOfMemoryFn fn) {
  g_oom = fn;
}
MemMgr_OutOfMemoryFn MemMgr_GetOutOfMemoryCallback() {
  return g_oom;
}
void MemMgr_SetMessageSink(MemMgr_MessageFn fn) {
  g_sink = fn;
}
void MemMgr_TagBegin(const char*) {}
void MemMgr_TagEnd() {}
void MemMgr_MainLoopStart() {}
void MemMgr_LogEvent(const char*, ...) {}
bool MemMgr_GetPoolStats(int, MemMgr_PoolStats*) {
  return false;
}
int MemMgr_PageTableCount() {
  return 0;
}
bool MemMgr_CheckFreeLists() {
  return true;
}
bool ByteArray_Reserve(ByteArray* a, int32_t n) {
  int64_t cap = a->capacity ? a->capacity * 3 / 2 : int64_t(n) * 3 / 2;
  if (cap < int64_t(a->length) + n) cap = (int64_t(a->length) + n) * 3 / 2;
  uint8_t* d = static_cast<uint8_t*>(calloc(1, size_t(cap)));
  if (!d) return false;
  if (a->data) memcpy(d, a->data, size_t(a->capacity));
  free(a->data);
  a->data = d;
  a->capacity = int32_t(cap);
  return true;
}
