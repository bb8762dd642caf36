// Method values (object kind 3): a callable object naming a script, a compiled function or a
// built-in, optionally bound to a self, with the static struct of its function. Marking a method
// marks its captured this and bound self and grays its statics. An unreachable method is freed at
// once on the main thread and deleted, never pooled.
#pragma once

#include "core/object.h"

struct CScript;

using MethodHasInstanceFn = bool (*)(VXObjectBase* function, const RValue* value);
using MethodConstructFn = void (*)(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                   RValue* args);

class CScriptRef : public VXObjectBase {
 public:
  CScriptRef(int slotCount, int defaultSlotKind);
  ~CScriptRef() override;

  // Stores an object as the bound self (kind 6, flags 0) through the write barrier; null unbinds.
  void BindSelf(VXObjectBase* self);
  void SetStatics(VXObjectBase* staticsObject);

  CScript* script = nullptr;
  BuiltinFunction nativeFunction = nullptr;
  void* compiledFunction = nullptr;
  RValue capturedThis;
  RValue boundSelf;
  VXObjectBase* statics = nullptr;
  MethodHasInstanceFn hasInstance = nullptr;
  MethodConstructFn construct = nullptr;
  const char* name = nullptr;
};
