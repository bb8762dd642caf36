/*
 * Gives sequence objects their change stamps, their lookup by serial and their two ways to be
 * deleted, and builds the script prototype that a class's objects share. Construction takes a
 * stamp and a serial and enters the object in the live table; the detach, or else the destructor,
 * takes it out again. Free detaches, releases the contents and deletes in one go, while
 * FreeOnWorker does only the last two, so the detach must already have run on the main thread.
 */
#include "timeline/seq_object.h"

#include <unordered_map>

#include "timeline/sequence.h"

#include "core/gc.h"
#include "core/gc_internal.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"

int32_t Sequence_ChangeCounter = 1;

namespace {

// Serial to object for every sequence object not yet freed. Main thread only: an object leaves
// it in DetachBeforeFree, before the collector's worker may delete it.
std::unordered_map<uint64_t, CSequenceBaseClass*>& liveObjects() {
  // Allocated once and not deleted, so an object destroyed during program exit still finds the
  // table.
  static auto* const live = new std::unordered_map<uint64_t, CSequenceBaseClass*>;
  return *live;
}
uint64_t g_nextSerial = 1;

}  // namespace

CSequenceBaseClass* SeqObject_FindLive(uint64_t serial) {
  const auto& live = liveObjects();
  const auto it = live.find(serial);
  return it == live.end() ? nullptr : it->second;
}

CSequenceBaseClass::CSequenceBaseClass(int32_t kind)
    : VXObjectBase(0, VALUE_UNSET),
      changeStamp(Sequence_ChangeCounter),
      refreshStamp(Sequence_ChangeCounter),
      serial(g_nextSerial++) {
  ++Sequence_ChangeCounter;
  objectKind = kind;
  RegisterNew();
  liveObjects().emplace(serial, this);
}

void CSequenceBaseClass::DetachBeforeFree() {
  // The flag limits the erase to one run, and a destructor on the worker then stays away from the
  // table.
  if (listed_) {
    liveObjects().erase(serial);
    listed_ = false;
  }
  VXObjectBase::DetachBeforeFree();
}

void SeqObject_LetGo(CSequenceBaseClass* o) {
  if (--o->holders <= 0 && !GC_IsEnabled()) o->Free(false);
}

CSequenceBaseClass::~CSequenceBaseClass() {
  // Deleted without a detach (only ever on the main thread): leave the live table here.
  if (listed_) liveObjects().erase(serial);
  if (registryIndex >= 0 && registryIndex < ObjectRegistry.capacity && ObjectRegistry.objects[registryIndex] == this) {
    ObjectRegistry_Remove(registryIndex);
    registryIndex = -1;
  }
}

// refreshStamp limits Refresh to one run per counter value; a change to another object moves the
// counter too and causes a new run here. The comparison is strict: a cache whose stamp equals
// changeStamp is current.
bool CSequenceBaseClass::IsChangedSince(int32_t stamp) {
  if (refreshStamp < Sequence_ChangeCounter) {
    Refresh();
    refreshStamp = Sequence_ChangeCounter;
  }
  return stamp < changeStamp;
}

// Takes the current value, then advances the counter: at 5, changeStamp becomes 5, the counter 6,
// and 6 is returned. A cache stamped 4 then sees 4 < 5.
int32_t CSequenceBaseClass::MarkChanged() {
  changeStamp = Sequence_ChangeCounter;
  return ++Sequence_ChangeCounter;
}

void CSequenceBaseClass::Free(bool keepSmallMap) {
  // Freed at once (the collector off): a remembered set or the gray list may still hold the
  // address from a write barrier, as for any object freed now.
  if (registryIndex >= 0 && registryIndex < ObjectRegistry.capacity && ObjectRegistry.objects[registryIndex] == this) {
    GC_ForgetObject(this);
    gc_detail::ScrubGray(this);
  }
  DetachBeforeFree();
  ReleaseContents(this, keepSmallMap, nullptr);
  delete this;
}

void CSequenceBaseClass::FreeOnWorker(bool keepSmallMap, DeferredList* deferred) {
  ReleaseContents(this, keepSmallMap, deferred);
  delete this;
}

namespace {

void toString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  SequenceObject_ToString(result, self);
}

}  // namespace

void SeqClass_Init(VXObjectBase* object, SeqClass& cls) {
  object->getHook = JS_DefaultGetHook;
  object->deleteHook = JS_DefaultDeleteHook;
  object->defineHook = JS_DefaultDefineHook;
  object->className = cls.className;
  if (!cls.prototype) {
    VXObjectBase* proto = VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    proto->getHook = JS_DefaultGetHook;
    proto->deleteHook = JS_DefaultDeleteHook;
    proto->defineHook = JS_DefaultDefineHook;
    proto->className = cls.prototypeName;
    JS_AddMethod(proto, "toString", toString, 0);
    for (int32_t i = 0; i < cls.count; ++i)
      VXObjectBase::AddNativeProperty(proto, cls.properties[i].name, true, cls.properties[i].getter,
                                      cls.properties[i].setter, 0);
    // The pin keeps the prototype alive while cls.prototype, a plain C++ pointer, refers to it.
    GC_PinObject(proto);
    cls.prototype = proto;
  }
  object->SetPrototype(cls.prototype);
}

void SeqClass_ForgetPrototypes(SeqClass* const* classes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (!classes[i]->prototype) continue;
    GC_UnpinObject(classes[i]->prototype);
    classes[i]->prototype = nullptr;
  }
}

// A null args counts as no index, so an ordinary read passes without the error.
bool SeqProperty_RefuseIndex(const RValue* args) {
  if (SeqProperty_Index(args) == ARRAY_INDEX_NONE) return false;
  Runtime_FatalError("trying to index a property which is not an array");
  return true;
}

int32_t SeqProperty_Index(const RValue* args) {
  return args ? static_cast<int32_t>(RValue_ToInt64(&args[0])) : ARRAY_INDEX_NONE;
}
