/*
 * Lets scripts drive the collector and ask about weak references. The gc functions hold no state
 * of their own: they pass settings and requests to the collector or copy its figures out. A
 * function that returns early or has no answer leaves result as the caller set it. Only the weak
 * reference functions check argc, so callers of the others must supply the arguments they read.
 */
#include "core/gc_builtins.h"

#include "core/array.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "core/weak_ref.h"

// Nothing is collected before this returns, so figures read straight afterwards still describe
// earlier work.
void F_GcCollect(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
  GC_RequestCollect();
}

void F_GcEnable(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  GC_SetEnabled(RValue_ArgBool(args, 0));
}

void F_GcIsEnabled(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  result = RValue_Real(GC_IsEnabled() ? 1.0 : 0.0);
}

void F_GcTargetFrameTime(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  GC_SetFrameBudget(RValue_ArgInt64(args, 0));
}

void F_GcGetTargetFrameTime(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  result = RValue_Int64(GC_GetFrameBudget());
}

void F_GcGetStats(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  const GCStats stats = GC_GetStats();
  VXObjectBase* s = VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  s->AddReal("objects_touched", stats.objectsTouched, 0);
  s->AddReal("objects_collected", stats.objectsCollected, 0);
  s->AddReal("traversal_time", static_cast<double>(stats.traversalTime), 0);
  s->AddReal("collection_time", static_cast<double>(stats.collectionTime), 0);
  s->AddReal("gc_frame", stats.gcFrame, 0);
  s->AddReal("generation_collected", stats.generationCollected, 0);
  s->AddReal("num_generations", 5, 0);
  RValue counts;
  RValue_InitArray(&counts, RValue_ArrayCreate());
  for (int g = 4; g >= 0; --g) {
    RValue n = RValue_Real(stats.objectsInGeneration[g]);
    RValue_ArraySetElement(&counts, &n, nullptr, g);
  }
  s->AddRValue("num_objects_in_generation", counts, 0);
  // Drops the local reference only after the struct has been given the array; done earlier, it
  // would pass on a released value.
  RValue_Release(&counts);
  result = RValue_Object(s);
}

void F_WeakRefCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc != 1) {
    Runtime_FatalError("incorrect number of arguments to weak_ref_create");
    return;
  }
  if (args[0].Kind() != VALUE_OBJECT || args[0].obj == nullptr) {
    Runtime_FatalError("invalid argument passed to weak_ref_create");
    return;
  }
  result = RValue_Object(WeakRef_Create(args[0].obj));
}

void F_WeakRefAlive(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc != 1) {
    Runtime_FatalError("incorrect number of arguments to weak_ref_alive");
    return;
  }
  if (args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr &&
      args[0].obj->objectKind == OBJECT_KIND_WEAKREF) {
    // A target already found unreachable reads as gone even before the sweep gets to it.
    result = RValue_Bool(static_cast<CWeakRef*>(args[0].obj)->LiveTarget() != nullptr);
  } else {
    result = RValue_Undefined();
  }
}

void F_WeakRefAnyAlive(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 1 || argc > 3) {
    Runtime_FatalError("incorrect number of arguments to weak_ref_any_alive");
    return;
  }
  if (args[0].Kind() != VALUE_ARRAY) {
    Runtime_FatalError("first argument to weak_ref_any_alive is not an array");
    return;
  }
  RefDynamicArrayOfRValue* array = args[0].arr;
  if (array == nullptr || array->elements == nullptr) {
    Runtime_FatalError("array passed to weak_ref_any_alive is invalid");
    return;
  }
  const int32_t length = array->length;
  int32_t count = length;
  int32_t start = argc >= 2 ? RValue_ArgInt32(args, 1) : 0;
  if (argc >= 3) count = RValue_ArgInt32(args, 2);
  // A negative start eats into the count: start -2 with count 5 becomes start 0 with count 3, so
  // entries 0 to 2 are looked at.
  if (start < 0) {
    count += start;
    start = 0;
  }
  if (start >= length) return;
  // The sum is widened to 64 bits so that a huge count cannot overflow it. With length 10 and
  // start 3, a count of 10 is cut to 7.
  if (static_cast<int64_t>(start) + count >= length) count = length - start;
  if (count < 1) return;
  result = RValue_Bool(false);
  for (int32_t i = start; i < start + count; ++i) {
    const RValue& e = array->elements[i];
    if (e.Kind() != VALUE_OBJECT || e.obj == nullptr || e.obj->objectKind != OBJECT_KIND_WEAKREF) {
      // Only the kind changes here, and a later live reference writes just the number, so one
      // entry of another type makes the whole answer undefined.
      result.kind = VALUE_UNDEFINED;
    } else if (static_cast<CWeakRef*>(e.obj)->LiveTarget() != nullptr) {
      result.real = 1.0;
    }
  }
}

void F_Typeof(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  RValue_InitCString(&result, RValue_KindName(&args[0]));
}

void F_VxAsm(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
