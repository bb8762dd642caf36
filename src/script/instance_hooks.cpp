/*
 * Holds the hook table and wraps some of its entries, giving null or false while they are unset.
 */
#include "script/instance_hooks.h"

InstanceHooks Instance_Hooks{};

bool Instance_HooksInstalled() {
  // Code that walks lists calls flagsOf without a test, so both pointers are required.
  return Instance_Hooks.forEach != nullptr && Instance_Hooks.flagsOf != nullptr;
}

VXObjectBase* Instance_FindById(int32_t id) {
  if (id < 0 || !Instance_HooksInstalled()) return nullptr;
  return Instance_Hooks.findById(id);
}

bool Object_Exists(int32_t objectIndex) {
  return Instance_Hooks.objectExists != nullptr && Instance_Hooks.objectExists(objectIndex);
}

const char* Object_NameOf(int32_t objectIndex) {
  return Instance_Hooks.objectName != nullptr ? Instance_Hooks.objectName(objectIndex) : nullptr;
}
