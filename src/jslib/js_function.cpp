/*
 * Makes function objects and accessor pairs, and runs them. JS_CallMethod is the common way in: it
 * chooses between a native function, a script function and a wrapped built-in variable accessor by
 * what the method object carries, and getters, setters and construction pass through it. Slot 0 of
 * a function ties construction to instance tests, since JS_ConstructCall takes the new object's
 * prototype from it and JS_HasInstance searches for it. Objects under construction are held by a
 * GCRootScope while more allocations follow. The accessor pairs shared by instances are pinned
 * until JS_ForgetInstanceAccessors drops them.
 */
#include "jslib/js_function.h"

#include <cstring>
#include <vector>

#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/method.h"
#include "core/property_map.h"
#include "core/value_ops.h"
#include "jslib/js_convert.h"
#include "jslib/js_error.h"
#include "jslib/js_object.h"
#include "script/call_depth.h"
#include "script/method_values.h"
#include "script/variable_names.h"

namespace {

const char kCallBuiltin[] = "[[Call_Cpp_Builtin]]";

// The declared parameter count of a method ("length"), 0 when it has none.
int DeclaredLength(VXObjectBase* m) {
  // Asks the method itself first, then its prototype, and last the raw member cell.
  RValue len;
  JS_GetOwn(m, &len, "length");
  if (len.Kind() == VALUE_UNSET && m->prototype != nullptr) JS_GetProperty(m->prototype, &len, "length");
  if (len.Kind() == VALUE_UNSET) {
    // Methods without library hooks keep "length" as a plain member.
    const RValue* c = JS_FindOwnCell(m, "length");
    if (c != nullptr) len = *c;
  }
  // The limits keep the argument vectors of JS_CallMethod small: 2.7 counts as 2, while -1, 65536
  // or a value that isn't a real counts as 0.
  if (len.Kind() == VALUE_REAL && len.real > 0 && len.real < 65536) return int(len.real);
  return 0;
}

void* BuiltinPointer(VXObjectBase* m) {
  const RValue* c = JS_FindOwnCell(m, kCallBuiltin);
  // Null means that the method wraps no built-in accessor. The pointer carries no type, so the
  // callers choose the cast.
  return c != nullptr && c->Kind() == VALUE_PTR ? c->ptr : nullptr;
}

// Slot 0 is the getter and slot 1 the setter. A pair without a long enough slot vector is searched
// by member id instead, which can give null.
const RValue* PairSlot(const RValue* pairValue, int slot) {
  VXObjectBase* pair = pairValue->obj;
  if (pair->slots != nullptr && slot < pair->slotCapacity) return &pair->slots[slot];
  return pair->FindMemberById(slot);
}

}  // namespace

void JS_EnsureSlots(VXObjectBase* object, int n) {
  if (object->slots != nullptr && object->slotCapacity >= n) return;
  // A missing vector counts as 0 old cells whatever slotCapacity says, so all n cells get
  // initialised.
  const int old = object->slots != nullptr ? object->slotCapacity : 0;
  MM_REALLOC_INTO(&object->slots, sizeof(RValue) * size_t(n));
  // New cells must be unset before use because JS_SetSlot releases the old content of a cell.
  // Growing from 1 to 3 fills cells 1 and 2 and leaves cell 0 as it was. The vector may move, so
  // pointers into slots don't survive this call.
  for (int i = old; i < n; ++i) object->slots[i] = RValue_Unset();
  object->slotCapacity = n;
  if (object->slotCount < n) object->slotCount = n;
}

void JS_SetSlot(VXObjectBase* object, int slot, VXObjectBase* value, uint32_t bits) {
  // The parameter is a cell count, so slot 1 needs 2 cells.
  JS_EnsureSlots(object, slot + 1);
  RValue* cell = &object->slots[slot];
  RValue_Release(cell);
  *cell = RValue_Object(value);
  // The assignment above replaces the whole cell, flags included, so the bits are written after
  // it.
  cell->flags = bits;
  if (value != nullptr) GC_WriteBarrier(object, value);
}

VXObjectBase* JS_SlotObject(const VXObjectBase* object, int slot) {
  // A missing vector, a slot beyond the capacity and a cell of another kind all give null, so
  // callers need one test only. slot must not be negative.
  if (object == nullptr || object->slots == nullptr || slot >= object->slotCapacity) return nullptr;
  const RValue& c = object->slots[slot];
  return c.Kind() == VALUE_OBJECT ? c.obj : nullptr;
}

VXObjectBase* JS_NewConstructorLink(VXObjectBase* target) {
  VXObjectBase* link = VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  // Only the link is rooted here; the caller keeps target reachable, as the error and Boolean
  // builders do with their own root scopes.
  GCRootScope root(link);
  link->SetPrototype(JS_Roots.objectPrototype);
  JS_AddMember(link, "constructor", RValue_Object(target), RVF_CONFIGURABLE | RVF_WRITABLE);
  return link;
}

void JS_NewPlainObject(RValue* out) {
  Struct_NewValue(out);
  JS_InitPlainObject(out->obj);
}

CScriptRef* JS_NewNativeFunction(BuiltinFunction fn, int length, bool constructible) {
  RValue v;
  Method_NewValue(&v);
  CScriptRef* m = static_cast<CScriptRef*>(v.obj);
  GCRootScope root(m);
  JS_InitPlainObject(m);
  // Set after the plain-object set-up so that the function's own prototype, class and hooks have
  // the last word.
  m->SetPrototype(JS_Roots.functionPrototype);
  m->className = kClassFunction;
  m->nativeFunction = fn;
  m->hasInstance = [](VXObjectBase* f, const RValue* value) {
    const int r = JS_HasInstance(f, value);
    // Result 2 becomes a type error. If that call returns, which it can with the library mode off,
    // the test counts as false.
    if (r == 2) JS_ThrowTypeError("Left-hand side of instanceof is not an object");
    return r == 1;
  };
  if (constructible) {
    // JS_ConstructCall is the default for new; types that build their own kind of object replace
    // it after this call.
    m->construct = JS_ConstructCall;
    m->flags |= OBJ_CONSTRUCTOR;
  }
  JS_AddMember(m, "length", RValue_Real(length), 0);
  return m;
}

CScriptRef* JS_WrapBuiltin(void* accessor, int length) {
  RValue v;
  Method_NewValue(&v);
  CScriptRef* m = static_cast<CScriptRef*>(v.obj);
  GCRootScope root(m);
  // No native function is set here, so a call reaches the pointer branch of JS_CallMethod, which
  // finds the accessor through this member.
  JS_AddMember(m, kCallBuiltin, RValue_Pointer(accessor), 0);
  // Unlike a native function, a wrapper without a prototype object answers false instead of
  // raising an error.
  m->hasInstance = [](VXObjectBase* f, const RValue* value) { return JS_HasInstance(f, value) == 1; };
  m->construct = JS_ConstructCall;
  JS_AddMember(m, "length", RValue_Real(length), 0);
  return m;
}

VXObjectBase* JS_NewBuiltinAccessor(BuiltinVarGetter getter, BuiltinVarSetter setter) {
  // The pair is rooted because making each wrapper allocates while nothing else refers to the pair
  // yet.
  VXObjectBase* pair = JS_NewAccessorPair();
  GCRootScope root(pair);
  if (getter != nullptr) JS_SetPairSlot(pair, 0, JS_WrapBuiltin(reinterpret_cast<void*>(getter), 0));
  if (setter != nullptr) JS_SetPairSlot(pair, 1, JS_WrapBuiltin(reinterpret_cast<void*>(setter), 1));
  return pair;
}

VXObjectBase* JS_NewNativeAccessor(BuiltinFunction getter, BuiltinFunction setter) {
  VXObjectBase* pair = JS_NewAccessorPair();
  GCRootScope root(pair);
  if (getter != nullptr) JS_SetPairSlot(pair, 0, JS_NewNativeFunction(getter, 0, false));
  if (setter != nullptr) JS_SetPairSlot(pair, 1, JS_NewNativeFunction(setter, 0, false));
  return pair;
}

CScriptRef* JS_AddMethod(VXObjectBase* object, const char* name, BuiltinFunction fn, int length) {
  // Creating the function allocates before it is attached, so the receiving object is kept alive
  // meanwhile.
  GCRootScope root(object);
  CScriptRef* f = JS_NewNativeFunction(fn, length, false);
  JS_AddMember(object, name, RValue_Object(f), RVF_CONFIGURABLE | RVF_WRITABLE);
  return f;
}

void JS_EmptyFunction(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

int JS_HasInstance(VXObjectBase* function, const RValue* value) {
  // Tested before the prototype lookup, so a primitive gives 0 even when the function has no
  // prototype object.
  if (value->Kind() != VALUE_OBJECT || value->obj == nullptr) return 0;
  VXObjectBase* p = JS_SlotObject(function, 0);
  if (p == nullptr) return 2;
  int depth = 0;
  // The search starts above the value, so a prototype object is not an instance of its own
  // function. The depth bound ends a cyclic chain.
  for (VXObjectBase* o = value->obj->prototype; o != nullptr && depth < 4096; o = o->prototype, ++depth)
    if (o == p) return 1;
  return 0;
}

int JS_CallMethod(VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* method, int argc,
                  RValue* args) {
  // Library calls nest on the native stack (a join of an array holding itself, a toString that
  // converts its own object): refuse the call before the stack runs out. Raising the error calls
  // the error's own toString, which the kept margin has room for.
  static thread_local bool raising = false;
  if (!raising && ScriptDepth_NativeStackLow()) [[unlikely]] {
    raising = true;
    try {
      JS_ThrowRangeError("NoMessage");
    } catch (...) {
      // JS_ThrowRangeError leaves only by exception, so the flag is cleared here; left set, it
      // would switch off the stack check for the rest of the thread.
      raising = false;
      throw;
    }
  }
  CScriptRef* m = static_cast<CScriptRef*>(method);
  // A self bound by F_Bind takes precedence over the one passed in; other is not changed.
  if (m->boundSelf.Kind() == VALUE_OBJECT && m->boundSelf.obj != nullptr) self = m->boundSelf.obj;
  GCRootScope root(self);
  if (m->nativeFunction != nullptr) {
    m->nativeFunction(*result, self, other, argc, args);
    return 0;
  }
  if (m->script != nullptr || m->compiledFunction != nullptr) {
    // A script function sees its declared parameters, the missing ones undefined.
    const int declared = DeclaredLength(m);
    // A function declaring 3 parameters and called with 1 gets 3 values, the last two undefined;
    // called with 5 it gets all 5.
    const int n = declared > argc ? declared : argc;
    std::vector<RValue> filled(size_t(n), RValue_Undefined());
    // filled has its final size already, so the addresses stored here stay valid during the call.
    std::vector<RValue*> ptrs(static_cast<size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
      if (i < argc) filled[size_t(i)] = args[i];
      ptrs[size_t(i)] = &filled[size_t(i)];
    }
    RValue fv = RValue_Object(m);
    Method_Call(self, other, result, n, &fv, ptrs.data());
    return 0;
  }
  if (void* p = BuiltinPointer(m)) {
    // The argument count alone chooses the cast: one or more arguments call a setter with the
    // first of them, none calls a getter that writes to result.
    if (argc > 0)
      reinterpret_cast<BuiltinVarSetter>(p)(self, 0, &args[0]);
    else
      reinterpret_cast<BuiltinVarGetter>(p)(self, 0, result);
  }
  return 0;
}

int JS_CallMethodValue_Lib(VXObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args) {
  // Returns 1 for a value that isn't a method, which sets "not callable" apart from a call that
  // was made.
  if (value->Kind() != VALUE_OBJECT || value->obj == nullptr || value->obj->objectKind != OBJECT_KIND_METHOD)
    return 1;
  return JS_CallMethod(self, self, result, value->obj, argc, args);
}

void JS_CallGetter(VXObjectBase* self, RValue* out, const RValue* pairValue) {
  // out is left untouched when the value is no accessor pair; a pair without a getter gives
  // undefined.
  if (!JS_IsAccessorPairValue(pairValue)) return;
  const RValue* g = PairSlot(pairValue, 0);
  *out = RValue_Undefined();
  if (g == nullptr || g->Kind() != VALUE_ACCESSOR || g->obj == nullptr) return;
  CScriptRef* m = static_cast<CScriptRef*>(g->obj);
  GCRootScope root(self);
  // Functions with code of their own take the common call path. A wrapped accessor is called
  // directly, so it gets ARRAY_INDEX_NONE instead of the index 0 that JS_CallMethod passes.
  if (m->script != nullptr || m->compiledFunction != nullptr || m->nativeFunction != nullptr) {
    JS_CallMethod(self, self, out, m, 0, nullptr);
  } else if (void* p = BuiltinPointer(m)) {
    // Starting from unset shows whether the getter wrote a value; if not, the read gives
    // undefined.
    RValue v = RValue_Unset();
    reinterpret_cast<BuiltinVarGetter>(p)(self, ARRAY_INDEX_NONE, &v);
    *out = v.Kind() == VALUE_UNSET ? RValue_Undefined() : v;
  }
}

void JS_CallSetter(VXObjectBase* self, const RValue* value, const RValue* pairValue) {
  if (!JS_IsAccessorPairValue(pairValue)) return;
  const RValue* s = PairSlot(pairValue, 1);
  // Writing through a pair that has no setter does nothing and raises no error.
  if (s == nullptr || s->Kind() != VALUE_ACCESSOR || s->obj == nullptr) return;
  CScriptRef* m = static_cast<CScriptRef*>(s->obj);
  GCRootScope root(self);
  if (m->script != nullptr || m->compiledFunction != nullptr || m->nativeFunction != nullptr) {
    RValue scratch = RValue_Undefined();
    // JS_CallMethod takes a modifiable argument array, so the constant value is passed as a local
    // copy.
    RValue arg = *value;
    JS_CallMethod(self, self, &scratch, m, 1, &arg);
    // What the setter returns is dropped.
    RValue_Release(&scratch);
  } else if (void* p = BuiltinPointer(m)) {
    reinterpret_cast<BuiltinVarSetter>(p)(self, ARRAY_INDEX_NONE, value);
  }
}

void JS_CreateArgumentsObject(RValue* out, VXObjectBase* callee, int n, const RValue* args, bool noCallee) {
  JS_NewPlainObject(out);
  VXObjectBase* a = out->obj;
  GCRootScope root(a);
  a->getHook = JS_ArgumentsGetHook;
  a->className = kClassArguments;
  JS_AddMember(a, "length", RValue_Real(n), RVF_CONFIGURABLE | RVF_WRITABLE);
  const int declared = callee != nullptr ? DeclaredLength(callee) : 0;
  // The store covers missing declared parameters as well: with 3 declared and 1 passed, "length"
  // is 1 but the store has 3 cells, of which 1 and 2 are undefined.
  const int size = declared > n ? declared : n;
  VXObjectBase* store = JS_NewElementStore(size, VALUE_UNDEFINED);
  // Attached before it is filled, so the store is reachable through the rooted arguments object.
  JS_SetSlot(a, 1, store, 0);
  store->slotCount = size;
  for (int i = 0; i < size; ++i) store->slots[i] = RValue_Undefined();
  for (int i = n - 1; i >= 0; --i) {
    RValueOp_CopyInit(&store->slots[i], &args[i]);
    // Only the passed arguments get these bits, written after the copy so that bits from the
    // source don't remain.
    store->slots[i].flags = RVF_ENUMERABLE | RVF_CONFIGURABLE | RVF_WRITABLE;
    if (args[i].Kind() == VALUE_OBJECT) GC_WriteBarrier(store, args[i].obj);
  }
  if (!noCallee && callee != nullptr) {
    RValue c = RValue_Object(callee);
    c.flags = RVF_CONFIGURABLE | RVF_WRITABLE;
    JS_DefineOwnProperty(a, "callee", &c, false);
  }
}

void JS_CopyStatics(VXObjectBase* target, VXObjectBase* statics, VXObjectBase* source) {
  GCRootScope root(statics);
  if (source->propertyMap != nullptr) {
    PropertyMap* map = source->propertyMap;
    for (int32_t i = 0; i < map->capacity; ++i) {
      const PropertyMap::Entry& e = map->entries[i];
      // Skips map slots without a usable entry. A member already present in statics under the same
      // id is overwritten below.
      if (e.hash <= 0 || e.key == -1) continue;
      RValue* cell = statics->GetOrAddMemberById(e.key);
      RValue copy;
      // The copy is made before the old value is released, so a value shared by both cells keeps a
      // reference.
      RValueOp_CopyInit(&copy, e.cell);
      RValue_Release(cell);
      *cell = copy;
      if (copy.Kind() == VALUE_OBJECT) GC_WriteBarrier(statics, copy.obj);
    }
  }
  // The members are reached through the prototype chain: target gets statics as its prototype and
  // no copies of its own.
  target->SetPrototype(statics);
}

void JS_ConstructCall(RValue& result, VXObjectBase* function, VXObjectBase* other, int argc, RValue* args) {
  RValue made;
  JS_NewPlainObject(&made);
  VXObjectBase* o = made.obj;
  GCRootScope root(o);
  // A function without a prototype object leaves the new object with the prototype of a plain
  // object.
  if (VXObjectBase* proto = JS_SlotObject(function, 0)) o->SetPrototype(proto);
  RValue r = RValue_Undefined();
  JS_CallMethod(o, other, &r, function, argc, args);
  RValue_Release(&result);
  // A constructor returning an object replaces the one made here; a returned number, for example,
  // is released and made is the result.
  if (r.Kind() == VALUE_OBJECT && r.obj != nullptr) {
    result = r;
  } else {
    RValue_Release(&r);
    result = made;
  }
}

namespace {

const char* const kGlobalBuiltinNames[] = {
    "application_surface", "argument", "argument0", "argument1", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument2", "argument3", "argument4", "argument5", "argument6",
    "argument7", "argument8", "argument9", "argument_count", "argument_relative", "async_load",
    "background_alpha", "background_blend", "background_color", "background_colour", "background_foreground",
    "background_height", "background_hspeed", "background_htiled", "background_index", "background_showcolor",
    "background_showcolour", "background_visible", "background_vspeed", "background_vtiled", "background_width",
    "background_x", "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width",
    "caption_health", "caption_lives", "caption_score", "current_day", "current_hour", "current_minute",
    "current_month", "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite",
    "debug_mode", "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number",
    "event_object", "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name",
    "game_save_id", "ardent_version", "health", "iap_data", "instance_count", "instance_id", "keyboard_key",
    "keyboard_lastchar", "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton",
    "mouse_x", "mouse_y", "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null",
    "program_directory", "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent",
    "room_speed", "room_width", "score", "secure_mode", "show_health", "show_lives", "show_score",
    "temp_directory", "transition_color", "transition_kind", "transition_steps", "undefined", "view_angle",
    "view_current", "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object",
    "view_surface_id", "view_camera", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview",
    "view_xport", "view_xview", "view_yport", "view_yview"};
// The count has to be changed together with the list, so an accidental loss or addition of a name
// stops the build.
static_assert(sizeof(kGlobalBuiltinNames) / sizeof(kGlobalBuiltinNames[0]) == 127);

}  // namespace

bool IsGlobalBuiltinVariableName(const char* name) {
  // A linear, case-sensitive search; JS_AddInstanceAccessors needs it only while it builds the
  // shared set.
  for (const char* n : kGlobalBuiltinNames)
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

namespace {

// The accessor pairs of the non-global built-in variables, shared by every instance: a pair's
// functions take the instance as self when called, so one set serves them all.
struct SharedAccessor {
  int32_t id;
  VXObjectBase* pair;
};
std::vector<SharedAccessor>& SharedAccessors() {
  static std::vector<SharedAccessor> accessors;
  return accessors;
}

}  // namespace

void JS_ForgetInstanceAccessors() {
  // The pins are released before the list is cleared because the list is the record of what was
  // pinned. An empty list also makes the next JS_AddInstanceAccessors build new pairs.
  for (SharedAccessor& a : SharedAccessors()) GC_UnpinObject(a.pair);
  SharedAccessors().clear();
}

void JS_AddInstanceAccessors(VXObjectBase* instance) {
  std::vector<SharedAccessor>& shared = SharedAccessors();
  // Empty means not built yet, so the first instance pays for the table walk and later ones reuse
  // the pairs.
  if (shared.empty()) {
    for (int32_t i = 0; i < BuiltinVarTable.count; ++i) {
      const BuiltinVarEntry& row = BuiltinVarTable.rows[i];
      if (row.name == nullptr || IsGlobalBuiltinVariableName(row.name)) continue;
      const int32_t id = VarName_FindOrAdd(row.name);
      if (id < 0) continue;
      VXObjectBase* pair = JS_NewBuiltinAccessor(row.getter, row.hasSetter ? row.setter : nullptr);
      // The vector is ordinary memory, so the pin is what keeps a pair alive while no instance
      // refers to it.
      GC_PinObject(pair);
      shared.push_back({id, pair});
    }
  }
  if (instance->propertyMap == nullptr) instance->propertyMap = new PropertyMap(8);
  for (const SharedAccessor& a : shared) {
    // An existing member with the same id keeps its cell, but its value is replaced by the
    // accessor pair.
    RValue* cell = instance->propertyMap->Find(a.id);
    if (cell == nullptr) {
      cell = MemberCell_Alloc();
      *cell = RValue_Unset();
      instance->propertyMap->Insert(a.id, cell);
    }
    RValue_Release(cell);
    *cell = RValue_Object(a.pair);
    // Enumerable only: the member is neither writable nor configurable, and the assignment above
    // would have overwritten bits set earlier.
    cell->flags = RVF_ENUMERABLE;
    GC_WriteBarrier(instance, a.pair);
  }
}
