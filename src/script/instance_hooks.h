// What the script runtime needs of instances, rooms and object types. The runner installs the
// hooks when its instance lists exist; until then there is no room and no instance (with-
// statements and numeric targets find nothing).
//
// An eligible instance has neither the destroyed (0x1) nor the deactivated (0x2) bit set.
#pragma once

#include <cstdint>
#include <type_traits>

class VXObjectBase;

constexpr uint32_t INSTANCE_DESTROYED = 0x1;
constexpr uint32_t INSTANCE_DEACTIVATED = 0x2;

enum InstanceListKind : int32_t {
  INSTLIST_ACTIVE = 0,              // the room's active list, first to last
  INSTLIST_OBJECT = 1,              // an object type's instance list
  INSTLIST_PENDING_OBJECT = 2,      // PendingObjectList
  INSTLIST_PENDING_ACTIVATION = 3,  // PendingActivationList
};

// Visit callback: return false to stop the walk.
using InstanceVisitor = bool (*)(void* context, VXObjectBase* instance);

// The with-statement's collect list links live in every instance.
struct WithLink {
  VXObjectBase* prev;
  VXObjectBase* next;
  bool listed;
};

struct InstanceHooks {
  bool (*hasRoom)();
  // Walks a list in order; objectIndex is used by INSTLIST_OBJECT only.
  void (*forEach)(InstanceListKind list, int32_t objectIndex, InstanceVisitor visit, void* context);
  VXObjectBase* (*findById)(int32_t id);  // null when the id is not in the instance-id map
  uint32_t (*flagsOf)(const VXObjectBase* instance);
  int32_t (*idOf)(const VXObjectBase* instance);
  int32_t (*objectIndexOf)(const VXObjectBase* instance);
  // True when the instance's object type or one of its parents has the index.
  bool (*isOfObject)(const VXObjectBase* instance, int32_t objectIndex);
  bool (*objectExists)(int32_t objectIndex);
  const char* (*objectName)(int32_t objectIndex);  // null when there is no such object type
  WithLink* (*withLinkOf)(VXObjectBase* instance);
};

// The runner fills every member (idOf and objectName are optional); until all are set the
// runtime sees no room and no instances.
extern InstanceHooks Instance_Hooks;

inline bool Instance_IsEligible(const VXObjectBase* instance) {
  return (Instance_Hooks.flagsOf(instance) & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) == 0;
}
bool Instance_HooksInstalled();
// Null for a negative id or an id not in the instance-id map.
VXObjectBase* Instance_FindById(int32_t id);
bool Object_Exists(int32_t objectIndex);
// The object type's name, or null.
const char* Object_NameOf(int32_t objectIndex);

// Walks a list with a lambda or other callable: f(instance) -> bool (false stops).
template <typename F>
void Instance_ForEach(InstanceListKind list, int32_t objectIndex, F&& f) {
  if (Instance_Hooks.forEach == nullptr) return;
  Instance_Hooks.forEach(
      list, objectIndex,
      [](void* ctx, VXObjectBase* inst) { return (*static_cast<std::remove_reference_t<F>*>(ctx))(inst); },
      &f);
}
