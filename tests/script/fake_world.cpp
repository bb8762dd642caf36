#include "fake_world.h"

static FakeWorld* World = nullptr;

static FakeInstance* AsFake(const VXObjectBase* o) {
  return static_cast<FakeInstance*>(const_cast<VXObjectBase*>(o));
}

FakeWorld::FakeWorld() {
  World = this;
  Instance_Hooks.hasRoom = [] { return World->room; };
  Instance_Hooks.forEach = [](InstanceListKind list, int32_t objectIndex, InstanceVisitor visit, void* ctx) {
    std::vector<FakeInstance*>* v = nullptr;
    switch (list) {
      case INSTLIST_ACTIVE:
        v = &World->active;
        break;
      case INSTLIST_OBJECT:
        v = &World->byObject[objectIndex];
        break;
      case INSTLIST_PENDING_OBJECT:
        v = &World->pendingObject;
        break;
      case INSTLIST_PENDING_ACTIVATION:
        v = &World->pendingActivation;
        break;
    }
    for (FakeInstance* i : *v)
      if (!visit(ctx, i)) return;
  };
  Instance_Hooks.findById = [](int32_t id) -> VXObjectBase* {
    for (FakeInstance* i : World->owned)
      if (i->id == id) return i;
    return nullptr;
  };
  Instance_Hooks.flagsOf = [](const VXObjectBase* o) { return AsFake(o)->instFlags; };
  Instance_Hooks.idOf = [](const VXObjectBase* o) { return AsFake(o)->id; };
  Instance_Hooks.objectIndexOf = [](const VXObjectBase* o) { return AsFake(o)->objectIndex; };
  Instance_Hooks.isOfObject = [](const VXObjectBase* o, int32_t index) {
    for (int32_t k = AsFake(o)->objectIndex;;) {
      if (k == index) return true;
      auto it = World->parentOf.find(k);
      if (it == World->parentOf.end()) return false;
      k = it->second;
    }
  };
  Instance_Hooks.objectExists = [](int32_t index) { return World->names.count(index) != 0; };
  Instance_Hooks.objectName = [](int32_t index) -> const char* {
    auto it = World->names.find(index);
    return it == World->names.end() ? nullptr : it->second.c_str();
  };
  Instance_Hooks.withLinkOf = [](VXObjectBase* o) { return &AsFake(o)->link; };
}

FakeWorld::~FakeWorld() {
  Instance_Hooks = InstanceHooks{};
  for (FakeInstance* i : owned) delete i;
  World = nullptr;
}

FakeInstance* FakeWorld::Loose(int32_t id, int32_t objectIndex) {
  FakeInstance* i = new FakeInstance(id, objectIndex);
  owned.push_back(i);
  if (!names.count(objectIndex)) names[objectIndex] = "obj" + std::to_string(objectIndex);
  return i;
}

FakeInstance* FakeWorld::Add(int32_t id, int32_t objectIndex) {
  FakeInstance* i = Loose(id, objectIndex);
  active.push_back(i);
  byObject[objectIndex].push_back(i);
  return i;
}
