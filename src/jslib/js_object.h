// Library objects on the engine's object model: prototype chains, member attributes, accessor
// members, extensibility and the internal member operations of the object library.
//
// Conventions:
// - A member is an RValue cell in the object's PropertyMap, keyed by variable-name id; its flags
//   word holds the attribute bits 1 enumerable, 2 configurable, 4 writable (RVF_*).
// - A cell of kind unset is absent (a deleted member keeps its cell as unset). A member holding
//   undefined counts as absent for JS_Get's accessor test, JS_CanPut and the default define hook,
//   and as present for JS_HasProperty and the default delete hook.
// - Get hooks answer a borrowed bit copy of the cell; stores copy with reference counting and pass
//   the write barrier.
// - A property descriptor is one value: a data descriptor is the member value with its bits; an
//   accessor descriptor is an object value referring to an AccessorPair (slot 0 getter, slot 1
//   setter, each a kind-11 cell or unset); unset is a generic descriptor (attributes only).
// - Array and Arguments objects keep their elements in an element store held in slot 1: a plain
//   object whose slot count is the length and whose slot capacity is the room allocated.
// - Hook lookup: an object's own hook, else the first on its prototype chain; always called with
//   the object itself. Define hooks answer 1 done, 0 refused, 2 refused with the throw flag set.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "core/rvalue.h"

// Class-name texts (compared by content).
extern const char kClassObject[];
extern const char kClassFunction[];
extern const char kClassArray[];
extern const char kClassArguments[];
extern const char kClassError[];
extern const char kClassDate[];
extern const char kClassString[];
extern const char kClassBoolean[];
extern const char kClassNumber[];
extern const char kClassRegExp[];

bool JS_IsClass(const VXObjectBase* object, const char* className);

// ---- library roots -----------------------------------------------------------------------------

enum JSErrorType : int {
  JS_ERROR = 0,
  JS_EVAL_ERROR,
  JS_RANGE_ERROR,
  JS_REFERENCE_ERROR,
  JS_SYNTAX_ERROR,
  JS_TYPE_ERROR,
  JS_URI_ERROR,
  JS_ERROR_TYPE_COUNT,
};

struct JSLibraryRoots {
  VXObjectBase* objectPrototype = nullptr;
  VXObjectBase* functionPrototype = nullptr;
  VXObjectBase* arrayPrototype = nullptr;
  VXObjectBase* stringPrototype = nullptr;
  VXObjectBase* booleanPrototype = nullptr;
  VXObjectBase* numberPrototype = nullptr;
  VXObjectBase* datePrototype = nullptr;
  VXObjectBase* regExpPrototype = nullptr;
  VXObjectBase* errorPrototypes[JS_ERROR_TYPE_COUNT] = {};
  VXObjectBase* global = nullptr;
  VXObjectBase* libraryGlobal = nullptr;  // "ad"
};

// Set once by the start-up of the standard objects; null while the library is off.
extern JSLibraryRoots JS_Roots;
// Keeps a root alive for the collector (pinned) and records it.
void JS_SetRoot(VXObjectBase** root, VXObjectBase* object);
// Unpins and clears every root (library shutdown, tests).
void JS_ClearRoots();

// The data file's ObjectLibraryMode switch.
bool JS_LibraryMode();

// ---- member access -----------------------------------------------------------------------------

// The own member cell of a name in the PropertyMap (no prototype); null when absent from the map.
// The name is entered in the variable-name table when new.
RValue* JS_OwnCell(VXObjectBase* object, const char* name);
// The same without entering the name.
RValue* JS_FindOwnCell(VXObjectBase* object, const char* name);
// Creates or replaces the own member with a counted copy of value and the given bits (ignores
// the extensible flag: for the library's own members).
void JS_AddMember(VXObjectBase* object, const char* name, const RValue& value, uint32_t bits);
// The element store of an Array or Arguments object (slot 1), or null.
VXObjectBase* JS_ElementStore(const VXObjectBase* object);

// Hooks with the chain lookup.
ObjectGetHook JS_FindGetHook(const VXObjectBase* object);
ObjectDefineHook JS_FindDefineHook(const VXObjectBase* object);
ObjectDeleteHook JS_FindDeleteHook(const VXObjectBase* object);
// The own answer of the object through its get hook (unset when no hook).
void JS_GetOwn(VXObjectBase* object, RValue* out, const char* name);

void JS_DefaultGetHook(VXObjectBase* object, RValue* out, const char* name);
int JS_DefaultDefineHook(VXObjectBase* object, const char* name, RValue* desc, bool throwFlag);
void JS_DefaultDeleteHook(VXObjectBase* object, RValue* out, const char* name, bool strict);
// Gives an object the standard hook set, class "Object", Object.prototype and the extensible flag.
void JS_InitPlainObject(VXObjectBase* object);

uint32_t JS_GetProperty(VXObjectBase* object, RValue* out, const char* name);
// [[Get]]: as JS_GetProperty, an accessor pair replaced by its getter's result. out is a borrowed
// view for data members and an owned value for getter results; release it either way.
uint32_t JS_Get(VXObjectBase* object, RValue* out, const char* name);
bool JS_HasProperty(VXObjectBase* object, const char* name);
bool JS_CanPut(VXObjectBase* object, const char* name);
int JS_Put(VXObjectBase* object, const RValue* value, const char* name, bool throwFlag);
// Calls the define hook of the chain (or the default) with the descriptor.
int JS_DefineOwnProperty(VXObjectBase* object, const char* name, RValue* desc, bool throwFlag);
// The delete hook of the chain (or the default); answers the bool it wrote.
bool JS_Delete(VXObjectBase* object, const char* name, bool strict);

// ---- descriptors -------------------------------------------------------------------------------

bool JS_IsAccessorPairValue(const RValue* value);
bool JS_IsDataDescriptor(const RValue* desc);
bool JS_IsGenericDescriptor(const RValue* desc);
VXObjectBase* JS_NewAccessorPair();
// Stores a function object (or none) in slot 0 or 1 of a pair as a kind-11 cell.
void JS_SetPairSlot(VXObjectBase* pair, int slot, VXObjectBase* function);
// 0 done, 1 malformed.
int JS_ToPropertyDescriptor(RValue* out, const RValue* descObject);
void JS_FromPropertyDescriptor(RValue* out, const RValue* member);
bool JS_SameValue(const RValue* a, const RValue* b);

// ---- element stores ----------------------------------------------------------------------------

// A new element store with room for capacity cells (unset) and length 0.
VXObjectBase* JS_NewElementStore(int32_t capacity, uint32_t defaultKind);
bool JS_ArrayGetIndex(const RValue* objectValue, const RValue* index, RValue* out);
int JS_ArrayPutIndex(const RValue* objectValue, const RValue* index, const RValue* value);
// Stores a counted copy at index i with bits 6, growing the store. False (a RangeError raised)
// when the store cannot be allocated.
bool JS_ElementStorePut(VXObjectBase* store, uint32_t i, const RValue* value);
// Resizes a store to exactly n cells of length n (new cells undefined). False when refused.
bool JS_ElementStoreResize(VXObjectBase* store, uint32_t n);
void JS_ArraySetLength(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

// An all-digit name (the empty name counts, index 0); index is its value, saturating at INT32_MAX.
bool JS_IsIndexName(const char* name, uint32_t* index);

void JS_ArgumentsGetHook(VXObjectBase* object, RValue* out, const char* name);
int JS_ArgumentsDefineHook(VXObjectBase* object, const char* name, RValue* desc, bool throwFlag);

// Array hooks; the Array part installs the real ones, these route through JS_Put.
extern ObjectDefineHook JS_ArrayDefineHookPtr;
