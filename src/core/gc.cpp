#include "core/gc.h"

// Interim bodies: the collector proper replaces them.

namespace gc_detail {
int32_t collecting = 0;
void WriteBarrierSlow(VXObjectBase*, VXObjectBase*) {}
}  // namespace gc_detail

namespace {
VXObjectBase* g_roots[1024];
int g_rootCount = 0;
}  // namespace

void GC_PushRoot(VXObjectBase* obj) {
  if (g_rootCount < 1024) g_roots[g_rootCount] = obj;
  ++g_rootCount;
}
void GC_PopRoot() {
  if (g_rootCount > 0) --g_rootCount;
}
VXObjectBase* GC_TopRoot() {
  return g_rootCount > 0 && g_rootCount <= 1024 ? g_roots[g_rootCount - 1] : nullptr;
}
int GC_RootDepth() {
  return g_rootCount;
}
int GC_BirthGeneration() {
  return 0;
}
int GC_Epoch() {
  return 1;
}
