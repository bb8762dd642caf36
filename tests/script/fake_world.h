// A small stand-in for the runner's instances: lists of fake instances behind the script
// runtime's instance hooks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/object.h"
#include "script/instance_hooks.h"

class FakeInstance : public VXObjectBase {
 public:
  FakeInstance(int32_t id, int32_t objectIndex)
      : VXObjectBase(0, VALUE_UNSET), id(id), objectIndex(objectIndex) {
    objectKind = OBJECT_KIND_INSTANCE;
  }
  int32_t id;
  int32_t objectIndex;
  uint32_t instFlags = 0;
  WithLink link{};
};

struct FakeWorld {
  bool room = true;
  std::vector<FakeInstance*> active;
  std::map<int32_t, std::vector<FakeInstance*>> byObject;
  std::vector<FakeInstance*> pendingObject;
  std::vector<FakeInstance*> pendingActivation;
  std::map<int32_t, int32_t> parentOf;  // object index -> parent index
  std::map<int32_t, std::string> names;
  std::vector<FakeInstance*> owned;

  FakeWorld();
  ~FakeWorld();
  // Adds an instance to the active list and its object's list.
  FakeInstance* Add(int32_t id, int32_t objectIndex);
  FakeInstance* Loose(int32_t id, int32_t objectIndex);  // in no list
};
