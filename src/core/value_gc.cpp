/*
 * Forwards the write barrier and root stack calls to the collector, and gets the global object
 * through a hook of the runtime error module.
 */
#include "core/value_gc.h"

#include "core/gc.h"
#include "core/runtime_error.h"

void Value_WriteBarrier(VXObjectBase* container, VXObjectBase* object) {
  GC_WriteBarrier(container, object);
}
VXObjectBase* Value_TopRoot() {
  return GC_TopRoot();
}
void Value_PushRoot(VXObjectBase* object) {
  GC_PushRoot(object);
}
void Value_PopRoot() {
  GC_PopRoot();
}
VXObjectBase* Value_GlobalObject() {
  const RuntimeErrorHooks& hooks = RuntimeError_Hooks();
  // Null while no hook is installed.
  return hooks.globalObject ? hooks.globalObject() : nullptr;
}
