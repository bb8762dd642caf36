// Random calls of the physics built-ins and phy_ variables in a room with a physics world, with
// the world stepped between them: whatever the arguments, a call gives a script error at worst,
// never a library abort. Errors are suppressed so each run goes on past them.
//
// Input: a sequence of operations of 1 + 2 × (argument count) bytes: the operation's byte picks a
// built-in (or a variable write, or a step), each argument's two bytes pick a value: one of a
// few kinds (small integers, instance ids, the n-th number a call returned, huge, tiny and
// non-numbers, ...) and which of them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "physics/physics.h"
#include "physics/physics_install.h"
#include "script/builtin_vars_registry.h"
#include "script/function_table.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

// The drawing rows need a graphics device; everything else is here.
const char* const kDrawRows[] = {"physics_world_draw_debug", "physics_draw_debug", "physics_particle_draw",
                                 "physics_particle_draw_ext"};

const char* const kSetters[] = {"phy_rotation",        "phy_position_x",       "phy_position_y",
                                "phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y",
                                "phy_speed_x",          "phy_speed_y",           "phy_angular_damping",
                                "phy_linear_damping",   "phy_bullet",            "phy_fixed_rotation",
                                "phy_active"};

// Enough particles for every solver's neighbours and groups, and enough frames for contacts,
// pairs and sleeping bodies, with an input still run in milliseconds.
constexpr int32_t kMaxParticles = 256;
constexpr int32_t kMaxSteps = 48;
// The barrier solver visits, for each pair, the particles in the pair's box, which can be every
// particle: past this many visits a frame the input steps no further (speed, not safety).
constexpr int64_t kMaxStepWork = int64_t{1} << 20;

int64_t stepWork(const PhysicsWorld* w, int32_t rate) {
  const int64_t subSteps = (static_cast<int64_t>(w->updateSpeed) + rate - 1) / rate;
  return subSteps * (int64_t{w->particles.PairCount()} + 1) * (int64_t{w->particles.Count()} + 1);
}

struct Row {
  BuiltinFunction fn;
  int32_t argc;
};

std::vector<Row>& rows() {
  static std::vector<Row> r;
  return r;
}

void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  Physics_RegisterBuiltins();
  Physics_ProvideVariables();
  BuiltinVar_RegisterAll();
  for (int32_t id = 0; id < FunctionTable_Count; ++id) {
    const BuiltinFunctionEntry* row = nullptr;
    BuiltinFunction fn = nullptr;
    int32_t argc = 0;
    FunctionTable_Get(id, &row, &fn, &argc);
    if (!fn || !row || std::strncmp(row->name, "physics_", 8) != 0) continue;
    bool draw = false;
    for (const char* d : kDrawRows) draw |= std::strcmp(row->name, d) == 0;
    if (!draw) rows().push_back({fn, argc < 0 ? 4 : argc});
  }
}

// Values scripts could pass: targets and ids near what exists, small and huge numbers, and the
// ones that are not numbers at all.
double valueOf(uint8_t kind, uint8_t pick, const std::vector<double>& ids, const std::vector<double>& results) {
  switch (kind % 8) {
    case 0: return static_cast<double>(static_cast<int8_t>(pick) % 12);
    case 1: return ids[pick % ids.size()];
    case 2: return (static_cast<double>(pick) - 128) * 2.5;
    case 3: return static_cast<double>(pick) / 64.0;
    case 4: {
      const double special[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, 1e30, -1e30,
                                1e-30, 0.0, -0.0, 3.0e38, 1e9};
      return special[pick % 10];
    }
    case 5: return static_cast<double>(100001 + pick % 6);
    case 6: return results.empty() ? static_cast<double>(pick % 4) : results[pick % results.size()];
    default: return static_cast<double>(pick) * 4.0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  setUpOnce();
  ErrorsSuppressed = true;
  auto* room = new CGameRoom;
  room->speed = 60;
  SetCurrentRoom(room);
  room->physics = PhysicsWorld::Create(0.1f, 60);
  room->physics->particles.SetMaxCount(kMaxParticles);
  // Three objects: 0 and 1 collide with each other, 2 with nothing; 1's parent is 0.
  for (int32_t index = 0; index < 3; ++index) {
    auto* t = new CObjectType(index);
    t->name = "obj_" + std::to_string(index);
    t->parentIndex = index == 1 ? 0 : -1;
    if (index < 2) {
      auto* e = new CObjectEvent;
      e->owner = index;
      t->ownEvents.push_back(e);
      t->events.Insert(CObjectEventMap::Key(EV_COLLISION, 1 - index), e);
    }
    ObjectTable_Insert(t);
  }
  Physics_ForgetCollisionPairs();
  std::vector<CInstance*> instances;
  for (int32_t k = 0; k < 6; ++k) {
    auto* i = new CInstance(float(k) * 30, float(k % 3) * 40, 100001 + k, k % 3, true);
    InstanceIdMap::Insert(i->id, i);
    instances.push_back(i);
  }
  const int32_t buffer = Buffer_Create(64, 1, 1);
  const int32_t list = DSList_New();
  if (CDS_List* l = DSList_FromIndex(list))
    for (double v : {0.0, 0.0, 50.0, 0.0, 50.0, 50.0, 0.0, 50.0}) {
      RValue r = RValue_Real(v);
      l->Append(&r);
    }
  // The buffer, the list and the keywords; then what the calls return (fixture, binding, joint,
  // particle and group ids), in order.
  const std::vector<double> ids = {double(buffer), double(list), -1, -2, -3};
  std::vector<double> results;

  int32_t steps = 0;
  size_t at = 0;
  while (at < size) {
    const uint8_t op = data[at++];
    CInstance* self = instances[op % instances.size()];
    if (op >= 250) {
      // A frame of the world at one of a few rates.
      const int32_t rate = op == 250 ? 45 : op == 251 ? 30 : 60;
      if (room->physics && steps++ < kMaxSteps && stepWork(room->physics, rate) <= kMaxStepWork)
        room->physics->Step(rate, op == 252);
      continue;
    }
    if (op >= 240) {
      if (at + 2 > size) break;
      RValue v = RValue_Real(valueOf(data[at], data[at + 1], ids, results));
      at += 2;
      BuiltinVar_Set(self, BuiltinVar_Find(kSetters[op % (sizeof kSetters / sizeof *kSetters)]), ARRAY_INDEX_NONE, &v);
      continue;
    }
    const Row& row = rows()[op % rows().size()];
    // Exactly the registered count, so a read past it is caught.
    std::vector<RValue> args(static_cast<size_t>(row.argc));
    for (RValue& a : args) {
      const uint8_t kind = at < size ? data[at] : 0;
      const uint8_t pick = at + 1 < size ? data[at + 1] : 0;
      at += 2;
      a = RValue_Real(valueOf(kind, pick, ids, results));
    }
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    row.fn(result, self, instances[(op / 7) % instances.size()], row.argc, args.empty() ? nullptr : args.data());
    if ((result.kind & KIND_MASK) == VALUE_REAL && std::isfinite(result.real) && results.size() < 256)
      results.push_back(result.real);
    RValue_Release(&result);
    // Speed, not safety: a million particles, or a million steps of a thousand iterations a
    // frame, would make one input take hours; the particle solvers' cost is particles times
    // substeps times iterations, which these keep to about a millisecond a step.
    if (PhysicsWorld* w = room->physics) {
      if (w->particles.MaxCount() == 0 || w->particles.MaxCount() > kMaxParticles)
        w->particles.SetMaxCount(kMaxParticles);
      if (w->updateSpeed > 120) w->updateSpeed = 120;
      if (w->iterations > 10) w->iterations = 10;
    }
  }

  for (CInstance* i : instances) {
    Physics_DestroyInstanceBody(i);
    i->RemoveFromIdMap();
    Instance_Delete(i);
  }
  if (room->physics) {
    room->physics->Destroy(room);
    delete room->physics;
    room->physics = nullptr;
  }
  SetCurrentRoom(nullptr);
  delete room;
  PhysicsFixture_FreeAll();
  PhysicsJoint_FreeAll();
  ObjectTable_FreeAll();
  Physics_ForgetCollisionPairs();
  Buffer_FreeAll();
  DS_FreeAll();
  ErrorsSuppressed = false;
  ErrorPending = false;
  return 0;
}
