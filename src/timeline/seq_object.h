// The common base of the sequence family's script-visible objects: change stamps from one
// global counter, so caches are rebuilt only when a stamp shows a change, and the script
// classes whose members live as native accessors on one shared prototype per class.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/gc.h"
#include "core/object.h"

enum SequenceObjectKind : int32_t {
  OBJECT_KIND_SEQUENCE = 8,
  OBJECT_KIND_SEQUENCE_INSTANCE = 9,
  OBJECT_KIND_SEQUENCE_TRACK = 10,
  OBJECT_KIND_ANIMCURVE = 11,
  OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
  OBJECT_KIND_CURVE_POINT = 13,
  OBJECT_KIND_KEYFRAME_STORE = 14,
  OBJECT_KIND_KEYFRAME = 15,
  OBJECT_KIND_TRACK_KEY = 16,
  OBJECT_KIND_EVAL_NODE = 18,
};

// 1 at start; every construction and change takes one value.
extern int32_t Sequence_ChangeCounter;

class CSequenceBaseClass : public VXObjectBase {
 public:
  explicit CSequenceBaseClass(int32_t kind);
  // Leaves the object registry unless the collector already took it out.
  ~CSequenceBaseClass() override;

  // Recomputes changeStamp from the children.
  virtual void Refresh() {}
  bool IsChangedSince(int32_t stamp);
  int32_t MarkChanged();

  // Not pooled: both frees release the members and delete the object.
  void Free(bool keepSmallMap) override;
  void FreeOnWorker(bool keepSmallMap, DeferredList* deferred) override;
  // Leaves the table of live objects (main thread: the collector's sweep and Free both call it).
  void DetachBeforeFree() override;

  int32_t changeStamp;
  int32_t refreshStamp;
  // Never reused. A holder that keeps a pointer across a script call keeps the serial too and
  // finds the object again with SeqObject_Live: scripts may free what it points at.
  uint64_t serial;
  // The container slots holding it (keyframes of stores, keys of keyframes, channels of curves,
  // points of channels). A script may put one object into two containers; with the collector
  // off, a container frees what it lets go only when no slot holds it any more.
  int32_t holders = 0;

 private:
  bool listed_ = true;
};

// The object of that serial while it lives, else null.
CSequenceBaseClass* SeqObject_FindLive(uint64_t serial);
template <typename T>
T* SeqObject_Live(T* object, uint64_t serial) {
  return object && SeqObject_FindLive(serial) == object ? object : nullptr;
}

// One member of a script class: getter(self, index) and setter(self, value, index) in the
// native-accessor form (args[0] the index for a getter; value and index for a setter).
struct SeqProperty {
  const char* name;
  BuiltinFunction getter;
  BuiltinFunction setter;  // null: read-only
};
struct SeqClass {
  const char* className;
  const char* prototypeName;
  const SeqProperty* properties;
  int32_t count;
  VXObjectBase* prototype = nullptr;  // made on first use, pinned
};
void SeqClass_Init(VXObjectBase* object, SeqClass& cls);
// Drops every class prototype (the collector forgets them at shutdown).
void SeqClass_ForgetPrototypes(SeqClass* const* classes, int32_t count);

// Shared rules of the member accessors.
bool SeqProperty_RefuseIndex(const RValue* args);  // true (after the error) when an index was given
int32_t SeqProperty_Index(const RValue* args);      // ARRAY_INDEX_NONE when none

// A container slot takes hold of o.
inline void SeqObject_Hold(CSequenceBaseClass* o) {
  ++o->holders;
}
// A container slot lets go of o: freed when the collector is off and no other slot holds it.
void SeqObject_LetGo(CSequenceBaseClass* o);
// A container slot lets go of o and never frees it: the caller still keeps it somewhere.
inline void SeqObject_Drop(CSequenceBaseClass* o) {
  --o->holders;
}
// Replaces a container's list: the new list's slots take hold before the old ones let go, and an
// object in both is never freed by the change.
template <class T>
void SeqObject_ReplaceList(std::vector<T*>& list, std::vector<T*> replacement) {
  for (T* o : replacement) SeqObject_Hold(o);
  std::vector<T*> old = std::move(list);
  list = std::move(replacement);
  for (T* o : old) {
    if (std::find(list.begin(), list.end(), o) != list.end())
      SeqObject_Drop(o);
    else
      SeqObject_LetGo(o);
  }
}
// A container's destructor: with the collector on, the others may go in the same sweep and
// nothing is touched.
template <class T>
void SeqObject_LetGoAll(const std::vector<T*>& list) {
  if (GC_IsEnabled()) return;
  for (T* o : list) SeqObject_LetGo(o);
}
