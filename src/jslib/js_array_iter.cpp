#include <cstdint>
#include <vector>

#include "core/gc.h"
#include "core/value_ops.h"
#include "jslib/js_array.h"
#include "jslib/js_convert.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/js_standard.h"

namespace {

enum class Walk { kEvery, kSome, kForEach, kMap, kFilter };

const char* NotCallable(Walk w) {
  switch (w) {
    case Walk::kEvery:
      return "Could not call comparison function from Array.prototype.every";
    case Walk::kSome:
      return "Could not call comparison function from Array.prototype.some";
    case Walk::kForEach:
      return "Could not call comparison function from Array.prototype.forEach";
    case Walk::kMap:
      return "Could not call comparison function from Array.prototype.map";
    default:
      return "Could not call comparison function from Array.prototype.filter";
  }
}

VXObjectBase* StoreOf(VXObjectBase* self) {
  VXObjectBase* store = JS_IsClass(self, kClassArray) ? JS_ElementStore(self) : nullptr;
  if (store == nullptr) JS_ThrowTypeError("NoMessage");
  return store;
}

// The cell at i, or unset (a hole) at or beyond the store's current length.
RValue CellAt(VXObjectBase* store, uint32_t i) {
  return i < uint32_t(store->slotCount) ? store->slots[i] : RValue_Unset();
}

bool CheckCallback(int argc, RValue* args, const char* text) {
  const RValue f = JS_Arg(argc, args, 0);
  if (JS_IsCallableValue(&f)) return true;
  JS_ThrowTypeError(text);
  return false;
}

void RunWalk(Walk w, RValue& result, VXObjectBase* self, int argc, RValue* args) {
  RValue_Release(&result);
  result = w == Walk::kEvery ? RValue_Bool(false) : w == Walk::kSome ? RValue_Bool(true) : RValue_Undefined();
  VXObjectBase* store = StoreOf(self);
  if (!CheckCallback(argc, args, NotCallable(w))) return;
  VXObjectBase* fn = args[0].obj;
  VXObjectBase* t = argc > 1 && args[1].Kind() == VALUE_OBJECT ? args[1].obj : nullptr;
  VXObjectBase* made = nullptr;
  if (w == Walk::kMap || w == Walk::kFilter) {
    JSArray_New(&result, 0);
    made = result.obj;
  }
  GCRootScope root(made);
  GCRootScope storeRoot(store);
  const uint32_t len = uint32_t(store->slotCount);
  // Indices map gave a result for; the others stay holes however the array changed meanwhile.
  std::vector<bool> mapped(w == Walk::kMap ? len : 0, false);
  for (uint32_t i = 0; i < len; ++i) {
    // The callback may drop the element from the array: it gets, and filter keeps, a counted copy.
    const RValue view = CellAt(store, i);
    if (view.Kind() == VALUE_UNSET) continue;
    RValue cell;
    RValueOp_CopyInit(&cell, &view);
    GCRootScope cellRoot(cell.Kind() == VALUE_OBJECT ? cell.obj : nullptr);
    RValue callArgs[3] = {cell, RValue_Real(i), RValue_Object(self)};
    RValue r = RValue_Undefined();
    try {
      JS_CallMethod(t, t, &r, fn, 3, callArgs);
    } catch (...) {
      RValue_Release(&cell);
      RValue_Release(&r);
      throw;
    }
    bool stop = false;
    switch (w) {
      case Walk::kEvery:
        stop = !JS_ToBoolean(&r);
        break;
      case Walk::kSome:
        stop = JS_ToBoolean(&r);
        break;
      case Walk::kMap: {
        char name[16];
        JSArray_IndexName(i, name);
        JSArray_DefineMember(made, &r, name);
        mapped[i] = true;
        break;
      }
      case Walk::kFilter:
        if (JS_ToBoolean(&r)) {
          char name[16];
          JSArray_IndexName(uint32_t(JS_ElementStore(made)->slotCount), name);
          JSArray_DefineMember(made, &cell, name);
        }
        break;
      case Walk::kForEach:
        break;
    }
    RValue_Release(&r);
    RValue_Release(&cell);
    if (stop) return;
  }
  if (w == Walk::kEvery) result = RValue_Bool(true);
  if (w == Walk::kSome) result = RValue_Bool(false);
  // A map over holes keeps the result's length and its holes.
  if (w == Walk::kMap) {
    VXObjectBase* out = JS_ElementStore(made);
    if (uint32_t(out->slotCount) < len) JS_ElementStoreResize(out, len);
    for (uint32_t i = 0; i < len && i < uint32_t(out->slotCount); ++i) {
      if (mapped[i]) continue;
      RValue_Release(&out->slots[i]);
      out->slots[i] = RValue_Unset();
    }
  }
}

void RunReduce(bool right, RValue& result, VXObjectBase* self, int argc, RValue* args) {
  RValue_Release(&result);
  result = RValue_Undefined();
  VXObjectBase* store = StoreOf(self);
  if (!CheckCallback(argc, args,
                     right ? "Could not call comparison function from Array.prototype.reduceRight"
                           : "Could not call comparison function from Array.prototype.reduce"))
    return;
  VXObjectBase* fn = args[0].obj;
  GCRootScope storeRoot(store);
  const int64_t len = store->slotCount;
  RValue acc;
  int64_t i;
  if (argc >= 2) {
    RValueOp_CopyInit(&acc, &args[1]);
    i = right ? len - 1 : 0;
  } else {
    // No initial value and no element: nothing to start from.
    if (len == 0) JS_ThrowTypeError("NoMessage");
    const RValue first = CellAt(store, uint32_t(right ? len - 1 : 0));
    RValueOp_CopyInit(&acc, &first);
    if (acc.Kind() == VALUE_UNSET) acc = RValue_Undefined();
    i = right ? len - 2 : 1;
  }
  for (; right ? i >= 0 : i < len; i += right ? -1 : 1) {
    const RValue view = CellAt(store, uint32_t(i));
    if (view.Kind() == VALUE_UNSET) continue;
    // A counted copy: the callback may drop the element from the array.
    RValue cell;
    RValueOp_CopyInit(&cell, &view);
    GCRootScope cellRoot(cell.Kind() == VALUE_OBJECT ? cell.obj : nullptr);
    GCRootScope accRoot(acc.Kind() == VALUE_OBJECT ? acc.obj : nullptr);
    RValue callArgs[3] = {acc, cell, RValue_Real(double(i))};
    RValue r = RValue_Undefined();
    try {
      JS_CallMethod(nullptr, nullptr, &r, fn, 3, callArgs);
    } catch (...) {
      RValue_Release(&acc);
      RValue_Release(&cell);
      RValue_Release(&r);
      throw;
    }
    RValue_Release(&cell);
    RValue_Release(&acc);
    acc = r;
  }
  result = acc;
}

}  // namespace

void JSArray_Every(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RunWalk(Walk::kEvery, result, self, argc, args);
}
void JSArray_Some(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RunWalk(Walk::kSome, result, self, argc, args);
}
void JSArray_ForEach(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RunWalk(Walk::kForEach, result, self, argc, args);
}
void JSArray_Map(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RunWalk(Walk::kMap, result, self, argc, args);
}
void JSArray_Filter(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RunWalk(Walk::kFilter, result, self, argc, args);
}
void JSArray_Reduce(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RunReduce(false, result, self, argc, args);
}
void JSArray_ReduceRight(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RunReduce(true, result, self, argc, args);
}

void JSArray_IndexOf(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RValue_Release(&result);
  result = RValue_Real(-1);
  VXObjectBase* store = StoreOf(self);
  const uint32_t len = uint32_t(store->slotCount);
  if (len == 0) return;
  const RValue search = JS_Arg(argc, args, 0);
  const uint32_t from = argc >= 2 ? uint32_t(RValue_ArgInt32(args, 1)) : 0;
  for (uint32_t i = from; i < len && i < uint32_t(store->slotCount); ++i) {
    if (JS_StrictEquals(&search, &store->slots[i])) {
      result = RValue_Real(i);
      return;
    }
  }
}

void JSArray_LastIndexOf(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RValue_Release(&result);
  result = RValue_Real(-1);
  VXObjectBase* store = StoreOf(self);
  const int64_t len = store->slotCount;
  if (len == 0) return;
  const RValue search = JS_Arg(argc, args, 0);
  int64_t k = len - 1;
  if (argc >= 2) {
    const int32_t f = RValue_ArgInt32(args, 1);
    if (f < k) k = f;
  }
  for (; k >= 0; --k) {
    if (k < store->slotCount && JS_StrictEquals(&search, &store->slots[k])) {
      result = RValue_Real(double(k));
      return;
    }
  }
}
