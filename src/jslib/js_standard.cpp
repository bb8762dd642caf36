#include "jslib/js_standard.h"

#include <string>

#include "core/gc.h"
#include "core/method.h"
#include "core/value_ops.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "script/global_vars.h"
#include "script/method_values.h"

namespace {

// A plain prototype object with its class text, recorded in its root.
VXObjectBase* NewPrototype(VXObjectBase** root, const char* classText, VXObjectBase* proto) {
  RValue v;
  Struct_NewValue(&v);
  VXObjectBase* p = v.obj;
  JS_InitPlainObject(p);
  p->SetPrototype(proto);
  p->className = classText;
  JS_SetRoot(root, p);
  return p;
}

}  // namespace



void JS_InitDate() {
  NewPrototype(&JS_Roots.datePrototype, kClassDate, JS_Roots.objectPrototype);
}


