// A room with a physics world and hand-made object types, without a data file: instances are
// made directly and the physics built-ins and variables are called through their tables.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "physics/physics.h"
#include "physics/physics_install.h"
#include "script/builtin_vars_registry.h"
#include "script/function_table.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/physics_hooks.h"
#include "world/room.h"

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FunctionTable_Count == 0 || !FunctionId_Resolve("physics_world_create", &probe_)) Physics_RegisterBuiltins();
    Physics_ProvideVariables();
    BuiltinVar_RegisterAll();
    room = new CGameRoom;
    SetCurrentRoom(room);
    room->speed = 60;
    room->physics = PhysicsWorld::Create(0.1f, 60);
    world = room->physics;
  }
  void TearDown() override {
    for (CInstance* i : instances) {
      Physics_DestroyInstanceBody(i);
      i->RemoveFromIdMap();
      Instance_Delete(i);
    }
    instances.clear();
    if (room->physics) {
      room->physics->Destroy(room);
      delete room->physics;
      room->physics = nullptr;
    }
    SetCurrentRoom(nullptr);
    delete room;
    ObjectTable_FreeAll();
    Physics_ForgetCollisionPairs();
    BuiltinVar_ClearProvided();
    BuiltinVar_ClearAll();
    ErrorsSuppressed = false;
    ErrorPending = false;
  }

  // An object type; collides lists the objects it has a collision event with.
  CObjectType* Object(int32_t index, const std::string& name, std::vector<int32_t> collides = {},
                      int32_t parent = -1) {
    auto* t = new CObjectType(index);
    t->name = name;
    t->parentIndex = parent;
    for (int32_t o : collides) {
      auto* e = new CObjectEvent;
      e->owner = index;
      t->ownEvents.push_back(e);
      t->events.Insert(CObjectEventMap::Key(EV_COLLISION, o), e);
    }
    ObjectTable_Insert(t);
    Physics_ForgetCollisionPairs();
    return t;
  }
  CInstance* Instance(float x, float y, int32_t object) {
    auto* i = new CInstance(x, y, 100000 + static_cast<int32_t>(instances.size()) + 1, object, true);
    instances.push_back(i);
    InstanceIdMap::Insert(i->id, i);
    return i;
  }
  // Binds a new box fixture (half sizes in room units) to the instance; the binding id.
  int32_t Box(CInstance* i, float hw, float hh, float density, float ox = 0, float oy = 0) {
    PhysicsFixture* f = PhysicsFixture_Create();
    f->SetBoxShape(hw * world->scale, hh * world->scale);
    f->def.density = density;
    const int32_t b = world->AddFixture(f, i, ox, oy);
    PhysicsFixture_Delete(f->id);
    return b;
  }
  b2Body* BodyOf(CInstance* i) {
    PhysicsBody* pb = Physics_BodyOf(i);
    return pb ? pb->body : nullptr;
  }

  // A built-in by name with numeric arguments; its number result (NaN for anything else).
  double Call(const char* name, std::vector<double> args, CInstance* self = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
    std::vector<RValue> values(args.size());
    std::vector<RValue*> ptrs;
    for (size_t k = 0; k < args.size(); ++k) {
      values[k] = RValue_Real(args[k]);
      ptrs.push_back(&values[k]);
    }
    RValue r{};
    r.kind = VALUE_UNDEFINED;
    FunctionTable_Call(self, self, &r, static_cast<int32_t>(args.size()), id, ptrs.data());
    return (r.kind & KIND_MASK) == VALUE_REAL ? r.real : std::numeric_limits<double>::quiet_NaN();
  }
  // The message of the script error f raises, "" when it raises none.
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const VXARSException& e) {
      return e.message;
    }
    return "";
  }
  bool GetVar(CInstance* i, const char* name, double* v, int32_t index = ARRAY_INDEX_NONE) {
    RValue out{};
    out.kind = VALUE_UNDEFINED;
    BuiltinVar_Get(i, BuiltinVar_Find(name), index, &out);
    if ((out.kind & KIND_MASK) != VALUE_REAL) return false;
    *v = out.real;
    return true;
  }
  double Var(CInstance* i, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    double v = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(GetVar(i, name, &v, index)) << name;
    return v;
  }
  void SetVar(CInstance* i, const char* name, double v) {
    RValue value = RValue_Real(v);
    BuiltinVar_Set(i, BuiltinVar_Find(name), ARRAY_INDEX_NONE, &value);
  }

  CGameRoom* room = nullptr;
  PhysicsWorld* world = nullptr;
  std::vector<CInstance*> instances;
  int32_t probe_ = -1;
};
