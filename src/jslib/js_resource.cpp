#include "jslib/jslib.h"

#include "core/gc.h"
#include "core/value_ops.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "script/builtins_resource.h"
#include "script/global_vars.h"

void JS_InitResourceObject() {
  if (GlobalObject == nullptr) return;
  RValue rv;
  JS_NewPlainObject(&rv);
  VXObjectBase* resource = rv.obj;
  GCRootScope root(resource);
  // A later kind wins a shared name, and within a kind the higher index.
  const int32_t kinds[] = {ASSET_OBJECT, ASSET_SPRITE, ASSET_SOUND, ASSET_BACKGROUND, ASSET_PATH,
                           ASSET_FONT,   ASSET_TIMELINE, ASSET_SCRIPT, ASSET_ROOM,     ASSET_SHADER};
  for (int32_t kind : kinds) {
    const int32_t n = Asset_Count(kind);
    for (int32_t i = 0; i < n; ++i) {
      const char* name = Asset_GetName(i, kind);
      if (name != nullptr && *name != 0) resource->AddRValue(name, RValue_Real(i), RVF_ENUMERABLE);
    }
  }
  GlobalObject->AddRValue("resource", RValue_Object(resource), RVF_ENUMERABLE);
}
