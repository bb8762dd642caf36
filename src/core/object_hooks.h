// What the object model asks of the variable-name table and the instance variable reader, as
// hooks that the script runtime installs at start-up. Until then every name is unknown.
#pragma once

#include <cstdint>

class VXObjectBase;

struct ObjectNameHooks {
  // Id of a name, adding it to the table when new; -1 when the table is not available.
  int32_t (*findOrAdd)(const char* name);
  // Id of a known name for this object, -1 when the name is unknown (nothing is added).
  int32_t (*findSlot)(const VXObjectBase* object, const char* name);
  // Built-in variable index of the name, -1 when it names none.
  int32_t (*builtinFind)(const char* name);
  // Instances: whether reading the variable (no array index) gives a value that is not unset.
  bool (*instanceVarExists)(VXObjectBase* instance, int32_t id);
  // Gives a struct the class name "Object" and the shared plain-object prototype (weak references).
  void (*initPlainObjectPrototype)(VXObjectBase* object);
};

// The installed hooks; a member left null answers "unknown" / does nothing.
extern ObjectNameHooks Object_NameHooks;
