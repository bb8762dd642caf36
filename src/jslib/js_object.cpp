/*
 * Implements the property model of library objects: named members sit in a property map keyed by
 * name id, and array elements in a separate store object held in slot 1. Reads climb the prototype
 * chain and ask the get hook at each step. Writes go from JS_Put through JS_CanPut to a define
 * hook, whose default version enforces the attribute bits. A descriptor is a single RValue: its
 * flags carry the bits and its value is either data or an accessor pair. Get hooks hand out
 * borrowed cell contents, while JS_Get returns a counted copy. JS_Roots must hold the prototypes
 * before objects are made from them.
 */
#include "jslib/js_object.h"

#include <cstdlib>
#include <cstring>

#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/property_map.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "jslib/js_convert.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "script/global_vars.h"
#include "script/runtime_flags.h"
#include "script/variable_names.h"

const char kClassObject[] = "Object";
const char kClassFunction[] = "Function";
const char kClassArray[] = "Array";
const char kClassArguments[] = "Arguments";
const char kClassError[] = "Error";
const char kClassDate[] = "Date";
const char kClassString[] = "String";
const char kClassBoolean[] = "Boolean";
const char kClassNumber[] = "Number";
const char kClassRegExp[] = "RegExp";

JSLibraryRoots JS_Roots;
// While this is null, JS_Put sends arrays through the ordinary search for a define hook.
ObjectDefineHook JS_ArrayDefineHookPtr = nullptr;

namespace {

// Prototype chains are short; a cycle made by a script must not hang a lookup.
constexpr int kMaxChain = 4096;
// Element stores beyond this many cells are refused (16 bytes each: 1 GiB).
constexpr uint64_t kMaxElementCells = uint64_t(1) << 26;

// Unset marks a missing or deleted member. A member that holds undefined is put in the same class
// here, whereas JS_GetProperty and JS_HasProperty treat it as present.
bool IsAbsent(const RValue& v) {
  return v.Kind() == VALUE_UNSET || v.Kind() == VALUE_UNDEFINED;
}

// Copies src into the cell, releasing what it held; objects and arrays pass the write barrier.
void StoreCell(VXObjectBase* owner, RValue* cell, const RValue* src, uint32_t flags) {
  RValue copy;
  // The copy is taken before the release because src may be the cell itself, or something that
  // only the cell keeps alive.
  RValueOp_CopyInit(&copy, src);
  RValue_Release(cell);
  *cell = copy;
  // Set after the assignment, which has just overwritten the flags with those of the copy.
  cell->flags = flags;
  if (copy.Kind() == VALUE_OBJECT || copy.Kind() == VALUE_ACCESSOR) GC_WriteBarrier(owner, copy.obj);
}

// Cells live either in the slot vector or in the member map under their number, depending on how
// the object was made. The result can be null, so callers test it.
RValue* SlotCell(VXObjectBase* o, int i) {
  if (o->slots != nullptr && i < o->slotCapacity) return &o->slots[i];
  return o->FindMemberById(i);
}

}  // namespace

bool JS_IsClass(const VXObjectBase* object, const char* className) {
  // Compares the text, not the pointer, so a className need not point at one of the constants
  // above.
  return object != nullptr && object->className != nullptr && std::strcmp(object->className, className) == 0;
}

void JS_SetRoot(VXObjectBase** root, VXObjectBase* object) {
  // Exactly one pin belongs to each filled root, so the old object gives up its pin when it is
  // replaced. Passing null just clears the root.
  if (*root != nullptr) GC_UnpinObject(*root);
  *root = object;
  if (object != nullptr) GC_PinObject(object);
}

void JS_ClearRoots() {
  JS_SetRoot(&JS_Roots.objectPrototype, nullptr);
  JS_SetRoot(&JS_Roots.functionPrototype, nullptr);
  JS_SetRoot(&JS_Roots.arrayPrototype, nullptr);
  JS_SetRoot(&JS_Roots.stringPrototype, nullptr);
  JS_SetRoot(&JS_Roots.booleanPrototype, nullptr);
  JS_SetRoot(&JS_Roots.numberPrototype, nullptr);
  JS_SetRoot(&JS_Roots.datePrototype, nullptr);
  JS_SetRoot(&JS_Roots.regExpPrototype, nullptr);
  for (VXObjectBase*& p : JS_Roots.errorPrototypes) JS_SetRoot(&p, nullptr);
  JS_SetRoot(&JS_Roots.global, nullptr);
  // The library's global object leaves the global-scope chain with its root.
  if (GlobalObject != nullptr && JS_Roots.libraryGlobal != nullptr && GlobalObject->poolLink2 == JS_Roots.libraryGlobal)
    GlobalObject->poolLink2 = nullptr;
  JS_SetRoot(&JS_Roots.libraryGlobal, nullptr);
}

bool JS_LibraryMode() {
  return Code_ScriptObjectLibrary;
}

// ---- member access -----------------------------------------------------------------------------

RValue* JS_OwnCell(VXObjectBase* object, const char* name) {
  const int32_t id = VarName_FindOrAdd(name);
  if (id < 0) return nullptr;
  if (object->propertyMap == nullptr) object->propertyMap = new PropertyMap(8);
  if (RValue* cell = object->propertyMap->Find(id)) return cell;
  RValue* cell = MemberCell_Alloc();
  *cell = RValue_Unset();
  object->propertyMap->Insert(id, cell);
  return cell;
}

// Unlike JS_OwnCell this creates neither a name, a map nor a cell. It can return an unset cell
// left behind by a deletion, so callers check the kind as well as the pointer.
RValue* JS_FindOwnCell(VXObjectBase* object, const char* name) {
  if (object->propertyMap == nullptr) return nullptr;
  const int32_t id = VarName_FindSlot(object, name);
  if (id < 0) return nullptr;
  return object->propertyMap->Find(id);
}

// Stores without asking whether the object is extensible or the member writable, which suits
// set-up code and internal members. Script writes belong in JS_Put.
void JS_AddMember(VXObjectBase* object, const char* name, const RValue& value, uint32_t bits) {
  GCRootScope root(object);
  RValue* cell = JS_OwnCell(object, name);
  if (cell != nullptr) StoreCell(object, cell, &value, bits);
}

VXObjectBase* JS_ElementStore(const VXObjectBase* object) {
  if (object == nullptr || object->slots == nullptr || object->slotCapacity < 2) return nullptr;
  const RValue& s = object->slots[1];
  return s.Kind() == VALUE_OBJECT ? s.obj : nullptr;
}

// The nearest object on the chain that has a hook supplies it. Null means there is none, whereas
// the define and delete searches below fall back to the default hooks.
ObjectGetHook JS_FindGetHook(const VXObjectBase* object) {
  int depth = 0;
  for (const VXObjectBase* o = object; o != nullptr && depth < kMaxChain; o = o->prototype, ++depth)
    if (o->getHook != nullptr) return o->getHook;
  return nullptr;
}

ObjectDefineHook JS_FindDefineHook(const VXObjectBase* object) {
  int depth = 0;
  for (const VXObjectBase* o = object; o != nullptr && depth < kMaxChain; o = o->prototype, ++depth)
    if (o->defineHook != nullptr) return o->defineHook;
  return JS_DefaultDefineHook;
}

ObjectDeleteHook JS_FindDeleteHook(const VXObjectBase* object) {
  int depth = 0;
  for (const VXObjectBase* o = object; o != nullptr && depth < kMaxChain; o = o->prototype, ++depth)
    if (o->deleteHook != nullptr) return o->deleteHook;
  return JS_DefaultDeleteHook;
}

void JS_GetOwn(VXObjectBase* object, RValue* out, const char* name) {
  *out = RValue_Unset();
  // The hook may come from a prototype but is called with the object itself, so it looks in that
  // object's own storage.
  if (ObjectGetHook hook = JS_FindGetHook(object)) hook(object, out, name);
}

void JS_DefaultGetHook(VXObjectBase* object, RValue* out, const char* name) {
  *out = RValue_Unset();
  if (object->propertyMap == nullptr) return;
  const int32_t id = VarName_FindOrAdd(name);
  if (id < 0) return;
  // A plain copy of the cell, flags included, without taking a reference. It is valid only while
  // the cell is unchanged, and the caller must not release it.
  if (const RValue* cell = object->propertyMap->Find(id)) *out = *cell;
}

// Takes whatever prototype is in JS_Roots at the time of the call; objects made earlier are not
// updated.
void JS_InitPlainObject(VXObjectBase* object) {
  object->getHook = JS_DefaultGetHook;
  object->deleteHook = JS_DefaultDeleteHook;
  object->defineHook = JS_DefaultDefineHook;
  object->className = kClassObject;
  object->flags |= OBJ_EXTENSIBLE;
  object->SetPrototype(JS_Roots.objectPrototype);
}

uint32_t JS_GetProperty(VXObjectBase* object, RValue* out, const char* name) {
  int depth = 0;
  for (VXObjectBase* o = object; o != nullptr && depth < kMaxChain; o = o->prototype, ++depth) {
    JS_GetOwn(o, out, name);
    // Only unset sends the search on to the prototype. A member that holds undefined ends it and
    // hides an inherited one. The value is borrowed, as the hook returned it.
    if (out->Kind() != VALUE_UNSET) return out->Kind();
  }
  *out = RValue_Unset();
  return VALUE_UNSET;
}

bool JS_IsAccessorPairValue(const RValue* value) {
  return value->Kind() == VALUE_OBJECT && value->obj != nullptr &&
         value->obj->objectKind == OBJECT_KIND_ACCESSOR_PAIR;
}

// Reads a property in full: a plain value is copied with its own reference, and an accessor pair
// is resolved by calling its getter.
uint32_t JS_Get(VXObjectBase* object, RValue* out, const char* name) {
  RValue found;
  JS_GetProperty(object, &found, name);
  if (JS_IsAccessorPairValue(&found)) {
    *out = RValue_Undefined();
    const RValue* getter = SlotCell(found.obj, 0);
    // A slot can be unset, or hold a null function when undefined was given explicitly. In both
    // cases the result stays undefined.
    if (getter != nullptr && getter->Kind() == VALUE_ACCESSOR && getter->obj != nullptr)
      JS_CallGetter(object, out, &found);
    return out->Kind();
  }
  if (found.Kind() == VALUE_UNSET) {
    *out = found;
    return VALUE_UNSET;
  }
  RValueOp_CopyInit(out, &found);
  return out->Kind();
}

bool JS_HasProperty(VXObjectBase* object, const char* name) {
  RValue v;
  JS_GetOwn(object, &v, name);
  if (v.Kind() == VALUE_UNSET && object->prototype != nullptr) JS_GetProperty(object->prototype, &v, name);
  return v.Kind() != VALUE_UNSET;
}

// Decides whether an assignment may proceed. An own data member answers with its writable bit and
// an own accessor with the presence of a setter. With no own value, an inherited read-only data
// member blocks the write even if the object is extensible; otherwise extensibility decides.
bool JS_CanPut(VXObjectBase* object, const char* name) {
  RValue own;
  JS_GetOwn(object, &own, name);
  if (JS_IsAccessorPairValue(&own)) {
    const RValue* setter = SlotCell(own.obj, 1);
    return setter != nullptr && !IsAbsent(*setter);
  }
  if (IsAbsent(own)) {
    if (object->prototype != nullptr) {
      RValue inherited;
      JS_GetProperty(object->prototype, &inherited, name);
      if (!IsAbsent(inherited) && !JS_IsAccessorPairValue(&inherited))
        return (inherited.flags & RVF_WRITABLE) != 0;
    }
    return object->IsExtensible();
  }
  return (own.flags & RVF_WRITABLE) != 0;
}

// The value passed in desc carries the attribute bits in its flags. The result is the hook's: 1
// for accepted, and from the default hook 0 or 2 for refused.
int JS_DefineOwnProperty(VXObjectBase* object, const char* name, RValue* desc, bool throwFlag) {
  return JS_FindDefineHook(object)(object, name, desc, throwFlag);
}

// Assignment in three steps: permission, then a setter if the member is an accessor, and finally a
// definition through the hook.
int JS_Put(VXObjectBase* object, const RValue* value, const char* name, bool throwFlag) {
  if (!JS_CanPut(object, name)) {
    if (throwFlag) JS_ThrowTypeError("NoMessage");
    return 0;
  }
  RValue own;
  JS_GetOwn(object, &own, name);
  if (own.Kind() == VALUE_UNSET || JS_IsAccessorPairValue(&own)) {
    RValue found = own;
    // The chain is searched so that an inherited setter is called instead of being hidden by a new
    // own member. The setter gets the original object as its self.
    if (found.Kind() == VALUE_UNSET && object->prototype != nullptr)
      JS_GetProperty(object->prototype, &found, name);
    if (JS_IsAccessorPairValue(&found)) {
      JS_CallSetter(object, value, &found);
      return 1;
    }
    RValue desc = *value;
    // A member created by assignment gets all three attribute bits.
    desc.flags = RVF_ENUMERABLE | RVF_CONFIGURABLE | RVF_WRITABLE;
    return JS_DefineOwnProperty(object, name, &desc, throwFlag);
  }
  RValue desc = *value;
  // Assigning to an existing member must not alter its attributes, so the current flags travel
  // with the new value.
  desc.flags = own.flags;
  // Arrays and argument objects go straight to their own define hooks here, without the search
  // along the chain.
  if (JS_IsClass(object, kClassArray) && JS_ArrayDefineHookPtr != nullptr)
    return JS_ArrayDefineHookPtr(object, name, &desc, throwFlag);
  if (JS_IsClass(object, kClassArguments)) return JS_ArgumentsDefineHook(object, name, &desc, throwFlag);
  return JS_DefineOwnProperty(object, name, &desc, throwFlag);
}

// Kinds must match before values are compared, so an int32 1 and a real 1 are different. Objects
// are equal only when they are the same object.
bool JS_SameValue(const RValue* a, const RValue* b) {
  const uint32_t ka = a->Kind(), kb = b->Kind();
  if (ka != kb) return false;
  switch (ka) {
    case VALUE_REAL:
      return a->real == b->real;
    case VALUE_INT32:
      return a->i32 == b->i32;
    case VALUE_INT64:
      return a->i64 == b->i64;
    case VALUE_BOOL:
      return (a->real != 0) == (b->real != 0);
    case VALUE_STRING:
      return std::strcmp(RValue_StringText(a), RValue_StringText(b)) == 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_OBJECT:
      return a->obj == b->obj;
    default:
      return false;
  }
}

namespace {

const RValue* PairSlotFunction(const RValue* pairValue, int slot) {
  const RValue* c = SlotCell(pairValue->obj, slot);
  return c;
}

// a is the pair in place and b the one offered. Functions are compared by identity, so an equal
// but separate function counts as a change.
bool SamePairSlot(const RValue* a, const RValue* b, int slot) {
  const RValue* x = PairSlotFunction(a, slot);
  const RValue* y = PairSlotFunction(b, slot);
  const bool hx = x != nullptr && x->Kind() != VALUE_UNSET;
  const bool hy = y != nullptr && y->Kind() != VALUE_UNSET;
  if (!hy) return true;  // a slot not given keeps what is there
  if (!hx) return false;
  return x->obj == y->obj;
}

}  // namespace

// Returns 1 when the definition was stored or changes nothing, 0 when refused, and 2 when refused
// with throwFlag set. This function itself raises nothing.
int JS_DefaultDefineHook(VXObjectBase* object, const char* name, RValue* desc, bool throwFlag) {
  const int refused = throwFlag ? 2 : 0;
  GCRootScope root(object);
  RValue current;
  JS_GetOwn(object, &current, name);
  // A new member needs an extensible object and takes the descriptor's bits as they are. The
  // checks further down protect only members that already have a value.
  if (IsAbsent(current)) {
    if (!object->IsExtensible()) return refused;
    RValue* cell = JS_OwnCell(object, name);
    if (cell == nullptr) return refused;
    StoreCell(object, cell, desc, desc->flags);
    return 1;
  }
  if (desc->Kind() == VALUE_UNSET) return 1;
  // Repeating the same definition is accepted even on a fixed member, which is why this precedes
  // the refusals.
  if (JS_SameValue(&current, desc) && current.flags == desc->flags) return 1;
  const bool configurable = (current.flags & RVF_CONFIGURABLE) != 0;
  // A fixed member can become neither configurable nor enumerable again.
  if (!configurable) {
    if (desc->flags & RVF_CONFIGURABLE) return refused;
    if ((desc->flags & RVF_ENUMERABLE) && !(current.flags & RVF_ENUMERABLE)) return refused;
  }
  uint32_t newFlags = desc->flags;
  const bool curPair = JS_IsAccessorPairValue(&current);
  const bool descPair = JS_IsAccessorPairValue(desc);
  if (!curPair && !descPair) {
    // A fixed member that is still writable may change its value or lose the writable bit. Once it
    // is read-only too, only the value it already has is accepted.
    if (!configurable && !(current.flags & RVF_WRITABLE)) {
      if (desc->flags & RVF_WRITABLE) return refused;
      if (!JS_SameValue(&current, desc)) return refused;
    }
  } else if (curPair && descPair) {
    // A fixed accessor keeps its functions: only the same getter and setter may be given again.
    if (!configurable && (!SamePairSlot(&current, desc, 0) || !SamePairSlot(&current, desc, 1)))
      return refused;
  } else {
    if (!configurable) return refused;
    // When a member changes between data and accessor, the enumerable and configurable bits
    // survive only if both sides have them. With enumerable and configurable in place and
    // enumerable and writable offered, the result is enumerable and writable.
    const uint32_t kept = desc->flags & current.flags & (RVF_ENUMERABLE | RVF_CONFIGURABLE);
    newFlags = (desc->flags & ~uint32_t(RVF_ENUMERABLE | RVF_CONFIGURABLE)) | kept;
  }
  RValue* cell = JS_OwnCell(object, name);
  if (cell == nullptr) return refused;
  StoreCell(object, cell, desc, newFlags);
  return 1;
}

bool JS_IsIndexName(const char* name, uint32_t* index) {
  for (const char* p = name; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  // Digits are read in decimal, so "007" gives 7. Anything above 2147483647 is clamped to it,
  // which keeps the index within the signed range of the slot counts; strtoull itself saturates on
  // longer texts.
  const unsigned long long v = std::strtoull(name, nullptr, 10);
  *index = v > 2147483647ull ? 2147483647u : uint32_t(v);
  return true;
}

void JS_DefaultDeleteHook(VXObjectBase* object, RValue* out, const char* name, bool strict) {
  uint32_t index = 0;
  // An empty name contains no non-digit and would pass JS_IsIndexName as index 0, so it is
  // excluded first.
  if (*name != '\0' && (JS_IsClass(object, kClassArray) || JS_IsClass(object, kClassArguments)) &&
      JS_IsIndexName(name, &index)) {
    VXObjectBase* store = JS_ElementStore(object);
    // The slot count is not lowered, so deleting an element leaves the array's length alone.
    if (store != nullptr && index < uint32_t(store->slotCount)) {
      RValue_Release(&store->slots[index]);
      *out = RValue_Bool(true);
    } else {
      *out = RValue_Bool(false);
    }
    return;
  }
  RValue* cell = JS_FindOwnCell(object, name);
  if (cell == nullptr || cell->Kind() == VALUE_UNSET) {
    *out = RValue_Bool(true);
    return;
  }
  if (!(cell->flags & RVF_CONFIGURABLE)) {
    *out = RValue_Bool(false);
    if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
    return;
  }
  RValue_Release(cell);
  // The cell stays in the property map and is only marked unset. Lookups treat that as missing,
  // and a later definition uses the same cell again.
  cell->kind = VALUE_UNSET;
  *out = RValue_Bool(true);
}

bool JS_Delete(VXObjectBase* object, const char* name, bool strict) {
  RValue out = RValue_Bool(false);
  JS_FindDeleteHook(object)(object, &out, name, strict);
  return out.Kind() == VALUE_BOOL && out.real != 0;
}

// ---- descriptors -------------------------------------------------------------------------------

bool JS_IsDataDescriptor(const RValue* desc) {
  return desc->Kind() != VALUE_UNSET && !JS_IsAccessorPairValue(desc);
}

bool JS_IsGenericDescriptor(const RValue* desc) {
  return desc->Kind() == VALUE_UNSET;
}

// Slot 0 is the getter and slot 1 the setter. Both cells are created at once and left unset,
// meaning not given, which SamePairSlot tells apart from a slot filled by JS_SetPairSlot.
VXObjectBase* JS_NewAccessorPair() {
  VXObjectBase* pair = VXObjectBase::CreatePooled(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR_PAIR, false);
  for (int i = 0; i < 2; ++i) {
    RValue* cell = pair->GetOrAddMemberById(i);
    RValue_Release(cell);
    *cell = RValue_Unset();
  }
  return pair;
}

void JS_SetPairSlot(VXObjectBase* pair, int slot, VXObjectBase* function) {
  RValue* cell = pair->GetOrAddMemberById(slot);
  RValue_Release(cell);
  cell->obj = function;
  cell->flags = 0;
  // The kind is set even for a null function, which records that undefined was given explicitly.
  cell->kind = VALUE_ACCESSOR;
  if (function != nullptr) GC_WriteBarrier(pair, function);
}

namespace {

// 0 a function object, 1 undefined, -1 refused.
int AccessorField(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_UNDEFINED:
      return 1;
    case VALUE_OBJECT:
      return v.obj != nullptr && v.obj->objectKind == OBJECT_KIND_METHOD ? 0 : -1;
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_UNSET:
      return -1;
    default:
      Runtime_FatalError("unhandled type for JS_IsCallable %d", int(v.Kind()));
      return -1;
  }
}

// When the field is missing, out keeps its previous content, so the caller must look at the result
// before using it. The value obtained is borrowed.
bool ReadField(VXObjectBase* o, const char* name, RValue* out) {
  if (!JS_HasProperty(o, name)) return false;
  JS_GetProperty(o, out, name);
  return true;
}

}  // namespace

// Turns a script's descriptor object into the single-value form, returning 0 on success and 1 on
// refusal. {value: 5, writable: true} becomes the real 5 with just the writable bit; attributes
// not mentioned stay off, and without value, get or set the value is undefined.
int JS_ToPropertyDescriptor(RValue* out, const RValue* descObject) {
  if (descObject->Kind() != VALUE_OBJECT || descObject->obj == nullptr) return 1;
  VXObjectBase* d = descObject->obj;
  *out = RValue_Undefined();
  bool dataSeen = false;
  uint32_t bits = 0;
  RValue v;
  if (ReadField(d, "value", &v)) {
    RValueOp_CopyInit(out, &v);
    dataSeen = true;
  }
  if (ReadField(d, "enumerable", &v) && JS_ToBoolean(&v)) bits |= RVF_ENUMERABLE;
  if (ReadField(d, "configurable", &v) && JS_ToBoolean(&v)) bits |= RVF_CONFIGURABLE;
  if (ReadField(d, "writable", &v)) {
    if (JS_ToBoolean(&v)) bits |= RVF_WRITABLE;
    dataSeen = true;
  }
  VXObjectBase* pair = nullptr;
  const char* fields[2] = {"get", "set"};
  for (int slot = 0; slot < 2; ++slot) {
    if (!ReadField(d, fields[slot], &v)) continue;
    const int f = AccessorField(v);
    // A descriptor is either data or accessor, so get or set is refused once value or writable has
    // been seen. The copy of value made above has to be released on that way out.
    if (f < 0 || dataSeen) {
      RValue_Release(out);
      return 1;
    }
    // One pair serves both fields: it is made for the first one present, and a field that is not
    // given leaves its slot unset.
    if (pair == nullptr) {
      pair = JS_NewAccessorPair();
      *out = RValue_Object(pair);
    }
    GCRootScope root(pair);
    JS_SetPairSlot(pair, slot, f == 0 ? v.obj : nullptr);
  }
  // Written last, because storing the value or the pair in out replaces its flags.
  out->flags = bits;
  return 0;
}

// The reverse of JS_ToPropertyDescriptor: builds the object a script sees, with get and set for an
// accessor or value and writable for data, followed by the two common attributes.
void JS_FromPropertyDescriptor(RValue* out, const RValue* member) {
  if (IsAbsent(*member)) {
    *out = RValue_Undefined();
    return;
  }
  JS_NewPlainObject(out);
  VXObjectBase* o = out->obj;
  GCRootScope root(o);
  auto define = [&](const char* name, RValue value) {
    // The value arrives with the flags of the member being described, so they are replaced by
    // those of an ordinary field.
    value.flags = RVF_ENUMERABLE | RVF_CONFIGURABLE | RVF_WRITABLE;
    JS_DefineOwnProperty(o, name, &value, false);
  };
  if (JS_IsAccessorPairValue(member)) {
    for (int slot = 0; slot < 2; ++slot) {
      const RValue* c = SlotCell(member->obj, slot);
      const bool has = c != nullptr && c->Kind() == VALUE_ACCESSOR && c->obj != nullptr;
      define(slot == 0 ? "get" : "set", has ? RValue_Object(c->obj) : RValue_Undefined());
    }
  } else {
    define("value", *member);
    define("writable", RValue_Bool(member->flags & RVF_WRITABLE));
  }
  define("enumerable", RValue_Bool(member->flags & RVF_ENUMERABLE));
  define("configurable", RValue_Bool(member->flags & RVF_CONFIGURABLE));
}

// ---- element stores ----------------------------------------------------------------------------

VXObjectBase* JS_NewElementStore(int32_t capacity, uint32_t defaultKind) {
  VXObjectBase* store = VXObjectBase::CreatePooled(capacity, int(defaultKind), OBJECT_KIND_STRUCT, capacity > 0);
  for (int32_t i = 0; i < store->slotCapacity && store->slots != nullptr; ++i) {
    RValue_Release(&store->slots[i]);
    store->slots[i] = RValue_Unset();
  }
  store->slotCount = 0;
  return store;
}

namespace {

// Reallocates the cell vector to exactly n cells; new cells unset. False when refused.
bool ReallocCells(VXObjectBase* store, uint64_t n) {
  if (n > kMaxElementCells) return false;
  if (n == uint64_t(store->slotCapacity)) return true;
  // Cells about to be cut off must drop their references while the memory is still there.
  // slotCount is not touched here; callers adjust it.
  for (int32_t i = int32_t(n); i < store->slotCapacity; ++i) RValue_Release(&store->slots[i]);
  if (n == 0) {
    MM_FREE(store->slots);
    store->slots = nullptr;
    store->slotCapacity = 0;
    return true;
  }
  RValue* cells = MM_REALLOC_INTO(&store->slots, sizeof(RValue) * size_t(n));
  if (cells == nullptr) return false;
  // The added memory is uninitialised, and a later release of such a cell would act on garbage.
  for (uint64_t i = uint64_t(store->slotCapacity); i < n; ++i) cells[i] = RValue_Unset();
  store->slots = cells;
  store->slotCapacity = int32_t(n);
  return true;
}

}  // namespace

bool JS_ElementStorePut(VXObjectBase* store, uint32_t i, const RValue* value) {
  GCRootScope root(store);
  if (store->slots == nullptr || i >= uint32_t(store->slotCapacity)) {
    // Grows by half to keep repeated appends cheap, or to just past the index if that is further.
    // With capacity 10, index 10 gives 15 cells and index 100 gives 101.
    uint64_t cap = uint64_t(store->slotCapacity) * 3 / 2;
    if (cap <= i) cap = uint64_t(i) + 1;
    if (!ReallocCells(store, cap)) {
      JS_ThrowRangeError("NoMessage");
      return false;
    }
  }
  if (i >= uint32_t(store->slotCount)) {
    // Writing past the end fills the gap with undefined. With 2 elements, a put at index 5 sets
    // cells 2, 3 and 4 and makes the count 6.
    for (uint32_t k = uint32_t(store->slotCount); k < i; ++k)
      if (store->slots[k].Kind() == VALUE_UNSET) store->slots[k] = RValue_Undefined();
    store->slotCount = int32_t(i + 1);
  }
  StoreCell(store, &store->slots[i], value, RVF_CONFIGURABLE | RVF_WRITABLE);
  return true;
}

bool JS_ElementStoreResize(VXObjectBase* store, uint32_t n) {
  GCRootScope root(store);
  const uint32_t len = uint32_t(store->slotCount);
  if (n < len) {
    // Dropped elements are released and marked unset first, so the release inside ReallocCells
    // finds nothing left in them.
    for (uint32_t k = n; k < len; ++k) {
      RValue_Release(&store->slots[k]);
      store->slots[k] = RValue_Unset();
    }
  }
  // The capacity becomes exactly n. If growth is refused, the old elements and the count remain as
  // they were.
  if (!ReallocCells(store, n)) return false;
  for (uint32_t k = len; k < n; ++k) store->slots[k] = RValue_Undefined();
  store->slotCount = int32_t(n);
  return true;
}

void JS_ArraySetLength(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RValue arg = argc > 0 ? args[0] : RValue_Undefined();
  const uint32_t n = RValue_ArgUInt32(&arg, 0);
  // The length is converted first, but a self that is not an Array, or has no element store, is
  // left unchanged without an error.
  if (!JS_IsClass(self, kClassArray)) return;
  VXObjectBase* store = JS_ElementStore(self);
  if (store == nullptr) return;
  if (!JS_ElementStoreResize(store, n)) JS_ThrowRangeError("NoMessage");
}

// Returns true when out was filled. For an array that is the outcome even past the end, where out
// is undefined; another object gives true only if it has its own member under the index's text.
bool JS_ArrayGetIndex(const RValue* objectValue, const RValue* index, RValue* out) {
  if (objectValue->Kind() != VALUE_OBJECT || objectValue->obj == nullptr) return false;
  VXObjectBase* o = objectValue->obj;
  if (JS_IsClass(o, kClassArray)) {
    VXObjectBase* store = JS_ElementStore(o);
    if (index->Kind() == VALUE_UNDEFINED || store == nullptr) {
      *out = RValue_Undefined();
      return true;
    }
    RValue n;
    JS_ToNumberStatus(&n, index, 0);
    const double d = n.Kind() == VALUE_REAL ? n.real : 0;
    // Clamping to the int32 range keeps the cast defined. Fractions are cut, so 2.7 reads element
    // 2. A negative index turns into a huge unsigned number, -1 into 4294967295, and so falls
    // beyond the count.
    const uint32_t i = d != d ? 0 : uint32_t(int32_t(d > 2147483647.0 ? 2147483647.0 : d < -2147483648.0 ? -2147483648.0 : d));
    if (i < uint32_t(store->slotCount))
      RValueOp_CopyInit(out, &store->slots[i]);
    else
      *out = RValue_Undefined();
    return true;
  }
  RValue key = RValue_Unset();
  JS_ToString(&key, index);
  RValue* cell = JS_FindOwnCell(o, RValue_StringText(&key));
  RValue_Release(&key);
  if (cell == nullptr || cell->Kind() == VALUE_UNSET) return false;
  RValueOp_CopyInit(out, cell);
  return true;
}

// Returns 1 only when an array element was stored. Named members written further down give 0.
int JS_ArrayPutIndex(const RValue* objectValue, const RValue* index, const RValue* value) {
  if (objectValue->Kind() != VALUE_OBJECT || objectValue->obj == nullptr) return 0;
  VXObjectBase* o = objectValue->obj;
  const bool array = JS_IsClass(o, kClassArray);
  // Accepts whole reals from 0 to 4294967295. The comparison with the truncated value turns away
  // 1.5, and NaN already fails the first bound; such indices are handled as names instead.
  if (array && index->Kind() == VALUE_REAL && index->real >= 0 && index->real <= 4294967295.0 &&
      index->real == double(uint64_t(index->real))) {
    VXObjectBase* store = JS_ElementStore(o);
    if (store == nullptr) return 0;
    return JS_ElementStorePut(store, uint32_t(index->real), value) ? 1 : 0;
  }
  RValue key = RValue_Unset();
  JS_ToString(&key, index);
  // For an array with a store, a key that is no element index becomes a named member of the store
  // object, not of the array.
  VXObjectBase* target = array && JS_ElementStore(o) != nullptr ? JS_ElementStore(o) : o;
  JS_AddMember(target, RValue_StringText(&key), *value, 0);
  RValue_Release(&key);
  return 0;
}

// Numeric names within the count come from the element store, borrowed like every hook result.
// Other names, and indices past the end, are looked up as ordinary members.
void JS_ArgumentsGetHook(VXObjectBase* object, RValue* out, const char* name) {
  uint32_t index = 0;
  VXObjectBase* store = JS_ElementStore(object);
  if (JS_IsIndexName(name, &index) && store != nullptr && index < uint32_t(store->slotCount)) {
    *out = store->slots[index];
    return;
  }
  JS_DefaultGetHook(object, out, name);
}

int JS_ArgumentsDefineHook(VXObjectBase* object, const char* name, RValue* desc, bool) {
  GCRootScope root(object);
  uint32_t index = 0;
  VXObjectBase* store = JS_ElementStore(object);
  GCRootScope storeRoot(store);
  if (JS_IsIndexName(name, &index) && store != nullptr && index < uint32_t(store->slotCount)) {
    // Existing elements are overwritten directly with the descriptor's flags, without the
    // attribute checks of the default hook.
    StoreCell(store, &store->slots[index], desc, desc->flags);
    return 1;
  }
  ObjectDefineHook hook = JS_FindDefineHook(object);
  // The search can find this very function on the object, and calling it again would recurse
  // without end, so the default hook takes its place.
  if (hook == JS_ArgumentsDefineHook) hook = JS_DefaultDefineHook;
  return hook(object, name, desc, false);
}
