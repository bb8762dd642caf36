// The physics built-ins: world, fixtures, bodies, joints and particles of the current room.
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "physics/physics.h"
#include "physics/physics_args.h"
#include "physics/physics_install.h"
#include "script/builtins_rows.h"
#include "script/function_table.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

// Gives each built-in the exact signature of BuiltinFunction, which it needs to serve as the
// template argument of Physics_Finite.
#define PHY(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
// Stops warnings about unused parameters. A function may still use them after this line.
#define UNUSED_ARGS \
  (void)result;     \
  (void)self;       \
  (void)other;      \
  (void)argc;       \
  (void)args

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoJoint = "A joint does not exist";
// Also raised when a fixture is removed with no world present.
constexpr const char* kBindNoWorld = "Cannot bind a fixture if no physics world exists for the current room";

// These short readers take a zero-based index and do not look at argc; the count in the function's
// row at the end must cover the highest index read.
float F(RValue* a, int i) {
  return RValue_ArgFloat(a, i);
}
int32_t I(RValue* a, int i) {
  return RValue_ArgInt32(a, i);
}
bool B(RValue* a, int i) {
  return RValue_ArgBool(a, i);
}
uint32_t U(RValue* a, int i) {
  return RValue_ArgUInt32(a, i);
}

void real(RValue& r, double v) {
  Builtin_SetReal(r, v);
}

// Null when there is no self or when it is some other kind of object, so the cast is made only for
// real instances.
CInstance* selfInstance(VXObjectBase* self) {
  return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

// Raises the error itself and returns null, so a caller only has to test the result and leave.
// needFixture and needBody work the same way.
PhysicsWorld* needWorld() {
  PhysicsWorld* w = Physics_CurrentWorld();
  if (!w) Runtime_FatalError(kNoWorld);
  return w;
}

// The fixture id is the first argument in every built-in that calls this.
PhysicsFixture* needFixture(RValue* args) {
  PhysicsFixture* f = PhysicsFixture_Find(I(args, 0));
  if (!f) Runtime_FatalError(kNoFixture);
  return f;
}

// One message covers three cases: self is not an instance, it has no body, or its body has been
// destroyed and the wrapper remains.
PhysicsBody* needBody(VXObjectBase* self) {
  CInstance* i = selfInstance(self);
  PhysicsBody* pb = i ? Physics_BodyOf(i) : nullptr;
  if (!pb || !pb->body) {
    Runtime_FatalError(kNoBody);
    return nullptr;
  }
  return pb;
}

// ---- World ----

PHY(F_WorldCreate) {
  UNUSED_ARGS;
  if (!CurrentRoom) return Runtime_FatalError(kNoRoom);
  // The scale is metres per room unit: at 0.1, 200 room units are 20 metres.
  const float scale = F(args, 0);
  // A scale of 0 or less puts every body at an infinity or NaN on screen at the next write-back.
  if (!(scale > 0)) return Runtime_FatalError("physics_world_create: the scale must be above 0");
  // Room units are metres / scale: a scale no normal float holds has no reciprocal worth the
  // name, and the bodies already in the world must still be somewhere in room units.
  if (!(scale >= std::numeric_limits<float>::min())) return Physics_RefuseOverflow("physics_world_create");
  // All bodies are tested before anything changes, so a refused scale leaves the world as it was.
  // A body at 5 metres is at 50 room units with scale 0.1.
  if (PhysicsWorld* w = CurrentRoom->physics)
    for (b2Body* b = w->world->GetBodyList(); b; b = b->GetNext())
      if (!Physics_FloatFits(double(b->GetPosition().x) / scale) ||
          !Physics_FloatFits(double(b->GetPosition().y) / scale))
        return Physics_RefuseOverflow("physics_world_create");
  // A second call in the same room keeps the world and its bodies. Only the conversion and the
  // speed change; shapes already made keep their size in metres.
  if (PhysicsWorld* w = CurrentRoom->physics) {
    w->scale = scale;
    w->updateSpeed = Physics_FrameRate();
  } else {
    CurrentRoom->physics = PhysicsWorld::Create(scale, Physics_FrameRate());
  }
}

// Looks for the room first, so that a missing room gets its own message and not the one about the
// world.
PhysicsWorld* roomAndWorld() {
  if (!CurrentRoom) {
    Runtime_FatalError(kNoRoom);
    return nullptr;
  }
  return needWorld();
}

PHY(F_WorldGravity) {
  UNUSED_ARGS;
  PhysicsWorld* w = roomAndWorld();
  if (!w) return;
  // Gravity is taken as given and is not multiplied by the scale.
  const b2Vec2 g(F(args, 0), F(args, 1));
  // Gravity acts on each body's mass: every body of the world must still integrate finitely.
  for (b2Body* b = w->world->GetBodyList(); b; b = b->GetNext()) {
    // Each library body carries its instance as user data. Bodies without an instance or without a
    // wrapper are passed over.
    const auto* inst = reinterpret_cast<const CInstance*>(b->GetUserData().pointer);
    const PhysicsBody* pb = inst ? Physics_BodyOf(inst) : nullptr;
    if (pb && !pb->MotionFits({}, g)) return Physics_RefuseOverflow("physics_world_gravity");
  }
  // Reached only when every body has passed, so gravity is not changed halfway.
  w->SetGravity(g.x, g.y);
}
PHY(F_WorldUpdateSpeed) {
  UNUSED_ARGS;
  // Replaces the frame rate that physics_world_create stored; calling that function again
  // overwrites this value.
  if (PhysicsWorld* w = roomAndWorld()) w->updateSpeed = I(args, 0);
}
PHY(F_WorldUpdateIterations) {
  UNUSED_ARGS;
  if (PhysicsWorld* w = roomAndWorld()) w->iterations = I(args, 0);
}
PHY(F_WorldDrawDebug) {
  UNUSED_ARGS;
  if (PhysicsWorld* w = needWorld()) w->DrawDebug(U(args, 0));
}
PHY(F_PauseEnable) {
  UNUSED_ARGS;
  PhysicsWorld* w = Physics_CurrentWorld();
  // The text names the function, unlike the shared message, so needWorld is not used here.
  if (!w) return Runtime_FatalError("physics_pause_enable() The current room does not have a physics world representation");
  w->paused = B(args, 0);
}
PHY(F_DrawDebug) {
  UNUSED_ARGS;
  PhysicsWorld* w = needWorld();
  if (!w) return;
  CInstance* i = selfInstance(self);
  // An instance without a body draws nothing and raises no error. The factor 1 / scale turns
  // metres back into room units: 10 at a scale of 0.1.
  if (PhysicsBody* pb = i ? Physics_BodyOf(i) : nullptr) pb->DrawDebug(1.0f / w->scale);
}

// ---- Fixtures ----

PHY(F_FixtureCreate) {
  UNUSED_ARGS;
  // Scripts hold the fixture by its id, not by a pointer; every later call looks it up again.
  real(result, PhysicsFixture_Create()->id);
}
PHY(F_FixtureSetKinematic) {
  UNUSED_ARGS;
  // One way: there is no argument to turn it off again.
  if (PhysicsFixture* f = needFixture(args)) f->kinematic = true;
}
PHY(F_FixtureSetAwake) {
  UNUSED_ARGS;
  if (PhysicsFixture* f = needFixture(args)) f->awake = B(args, 1);
}
PHY(F_FixtureSetDensity) {
  UNUSED_ARGS;
  // This and the setters around it change only the description. The library copies such values
  // when it makes a fixture, so those already bound keep theirs; physics_set_density and its
  // siblings change a bound one.
  if (PhysicsFixture* f = needFixture(args)) f->def.density = F(args, 1);
}
PHY(F_FixtureSetRestitution) {
  UNUSED_ARGS;
  if (PhysicsFixture* f = needFixture(args)) f->def.restitution = F(args, 1);
}
PHY(F_FixtureSetFriction) {
  UNUSED_ARGS;
  // A negative friction becomes 0, here as in physics_set_friction.
  if (PhysicsFixture* f = needFixture(args)) f->def.friction = std::max(0.0f, F(args, 1));
}
PHY(F_FixtureSetCollisionGroup) {
  UNUSED_ARGS;
  // The library's group is 16 bits wide, so a larger number wraps: 65537 becomes 1. Two fixtures
  // sharing a positive group collide, and two sharing a negative one do not, whatever their masks
  // say.
  if (PhysicsFixture* f = needFixture(args)) f->def.filter.groupIndex = static_cast<int16>(I(args, 1));
}
PHY(F_FixtureSetSensor) {
  UNUSED_ARGS;
  // A sensor reports contacts but does not push anything.
  if (PhysicsFixture* f = needFixture(args)) f->def.isSensor = B(args, 1);
}
PHY(F_FixtureSetLinearDamping) {
  UNUSED_ARGS;
  // Kept beside def and not in it, because in the library damping belongs to the body and a
  // fixture definition has no place for it.
  if (PhysicsFixture* f = needFixture(args)) f->linearDamping = F(args, 1);
}
PHY(F_FixtureSetAngularDamping) {
  UNUSED_ARGS;
  if (PhysicsFixture* f = needFixture(args)) f->angularDamping = F(args, 1);
}

PHY(F_FixtureSetCircle) {
  UNUSED_ARGS;
  PhysicsFixture* f = needFixture(args);
  // The world is looked up only once the fixture is found, so a call raises one error at most. It
  // is needed for its scale, which is applied now: a radius of 30 at 0.1 is stored as 3.
  PhysicsWorld* w = f ? needWorld() : nullptr;
  if (f && w) f->SetCircleShape(F(args, 1) * w->scale);
}
PHY(F_FixtureSetBox) {
  UNUSED_ARGS;
  // The sizes are half sizes: 32 and 16 at a scale of 0.1 make a box 6.4 by 3.2 metres.
  PhysicsFixture* f = needFixture(args);
  PhysicsWorld* w = f ? needWorld() : nullptr;
  if (!f || !w) return;
  // A box of no area is refused at the bind that would give it mass.
  f->SetBoxShape(F(args, 1) * w->scale, F(args, 2) * w->scale);
}
PHY(F_FixtureSetEdge) {
  UNUSED_ARGS;
  PhysicsFixture* f = needFixture(args);
  PhysicsWorld* w = f ? needWorld() : nullptr;
  // The 0 is only a placeholder for a missing world; the next line does not use it then.
  const float s = w ? w->scale : 0;
  if (f && w) f->SetEdgeShape(F(args, 1) * s, F(args, 2) * s, F(args, 3) * s, F(args, 4) * s);
}
PHY(F_FixtureSetPolygon) {
  UNUSED_ARGS;
  // No world is needed yet, as the points are scaled one by one when they are added.
  if (PhysicsFixture* f = needFixture(args)) f->SetPolygonShape();
}
PHY(F_FixtureSetChain) {
  UNUSED_ARGS;
  if (PhysicsFixture* f = needFixture(args)) f->SetChainShape(B(args, 1));
}
PHY(F_FixtureAddPoint) {
  UNUSED_ARGS;
  PhysicsFixture* f = needFixture(args);
  PhysicsWorld* w = f ? needWorld() : nullptr;
  if (!f || !w) return;
  // False also comes back for a circle, a box or an edge, which take no points. A chain accepts
  // any number of them.
  if (!f->AddPoint(F(args, 1) * w->scale, F(args, 2) * w->scale))
    Runtime_FatalError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// Binds one description to every live instance the target names and returns the binding id from
// the last one, or -1 when there was none. With three instances the ids of the first two are not
// reported, and each id is valid only for its own body.
int32_t bindFixture(int32_t fixtureId, int32_t target, float ox, float oy, VXObjectBase* self, VXObjectBase* other) {
  PhysicsFixture* f = PhysicsFixture_Find(fixtureId);
  if (!f) {
    Runtime_FatalError(kNoFixture);
    return -1;
  }
  PhysicsWorld* w = Physics_CurrentWorld();
  if (!w) {
    Runtime_FatalError(kBindNoWorld);
    return -1;
  }
  int32_t result = -1;
  CTargetIterator it;
  // self and other are passed so that a target can be given relative to the caller.
  it.Init(target, self, other);
  for (VXObjectBase* o = it.Current(); o; it.Next(), o = it.Current()) {
    if (o->objectKind != OBJECT_KIND_INSTANCE) continue;
    auto* inst = static_cast<CInstance*>(o);
    // Instances destroyed or deactivated can still turn up in the walk and must not be given a
    // body.
    if (inst->flags & (INST_DESTROYED | INST_DEACTIVATED)) continue;
    result = w->AddFixture(f, inst, ox, oy);
  }
  return result;
}

PHY(F_FixtureBind) {
  UNUSED_ARGS;
  // The same as the extended form with no offset.
  real(result, bindFixture(I(args, 0), I(args, 1), 0, 0, self, other));
}
PHY(F_FixtureBindExt) {
  UNUSED_ARGS;
  // The offsets go on as the script gave them; no scale is applied at this point.
  real(result, bindFixture(I(args, 0), I(args, 1), F(args, 2), F(args, 3), self, other));
}
PHY(F_FixtureDelete) {
  UNUSED_ARGS;
  // An unknown id is ignored without an error, unlike in the setters, so deleting twice does no
  // harm.
  PhysicsFixture_Delete(I(args, 0));
}

// ---- Bodies ----

// The body, then the world where one is needed.
PhysicsBody* bodyAndWorld(VXObjectBase* self, PhysicsWorld** w) {
  // The body is asked for first, so an instance without one gets that message even when the world
  // is missing too. A non-null result means that *w is set.
  PhysicsBody* pb = needBody(self);
  if (!pb) return nullptr;
  *w = needWorld();
  return *w ? pb : nullptr;
}

PHY(F_ApplyForce) {
  UNUSED_ARGS;
  // Only the point is scaled; the force is passed on as given. At a scale of 0.1 the point (200,
  // 100) becomes (20, 10), while a force of 50 stays 50.
  PhysicsWorld* w = nullptr;
  if (PhysicsBody* pb = bodyAndWorld(self, &w))
    if (!pb->ApplyForce(F(args, 0) * w->scale, F(args, 1) * w->scale, F(args, 2), F(args, 3)))
      Physics_RefuseOverflow("physics_apply_force");
}
PHY(F_ApplyImpulse) {
  UNUSED_ARGS;
  PhysicsWorld* w = nullptr;
  if (PhysicsBody* pb = bodyAndWorld(self, &w))
    if (!pb->ApplyImpulse(F(args, 0) * w->scale, F(args, 1) * w->scale, F(args, 2), F(args, 3)))
      Physics_RefuseOverflow("physics_apply_impulse");
}
PHY(F_ApplyAngularImpulse) {
  UNUSED_ARGS;
  // The scale is not used, as an angular impulse has no position. The world is asked for only so
  // that its absence raises an error.
  PhysicsWorld* w = nullptr;
  if (PhysicsBody* pb = bodyAndWorld(self, &w))
    if (!pb->ApplyAngularImpulse(F(args, 0))) Physics_RefuseOverflow("physics_apply_angular_impulse");
}
PHY(F_ApplyLocalForce) {
  UNUSED_ARGS;
  // Here the point is measured from the body's origin along its own axes, in room units, and the
  // force turns with the body.
  PhysicsWorld* w = nullptr;
  if (PhysicsBody* pb = bodyAndWorld(self, &w))
    if (!pb->ApplyLocalForce(F(args, 0) * w->scale, F(args, 1) * w->scale, F(args, 2), F(args, 3)))
      Physics_RefuseOverflow("physics_apply_local_force");
}
PHY(F_ApplyLocalImpulse) {
  UNUSED_ARGS;
  PhysicsWorld* w = nullptr;
  if (PhysicsBody* pb = bodyAndWorld(self, &w))
    if (!pb->ApplyLocalImpulse(F(args, 0) * w->scale, F(args, 1) * w->scale, F(args, 2), F(args, 3)))
      Physics_RefuseOverflow("physics_apply_local_impulse");
}
PHY(F_ApplyTorque) {
  UNUSED_ARGS;
  // Needs the body alone and does not ask for the world.
  if (PhysicsBody* pb = needBody(self))
    if (!pb->ApplyTorque(F(args, 0))) Physics_RefuseOverflow("physics_apply_torque");
}
PHY(F_MassProperties) {
  UNUSED_ARGS;
  // Mass and inertia go through unscaled; only the centre is a position in room units. False means
  // overflow and nothing else, because a refused inertia has already raised its error.
  PhysicsWorld* w = nullptr;
  if (PhysicsBody* pb = bodyAndWorld(self, &w))
    if (!pb->SetMassProperties(F(args, 0), F(args, 1) * w->scale, F(args, 2) * w->scale, F(args, 3)))
      Physics_RefuseOverflow("physics_mass_properties");
}
PHY(F_TestOverlap) {
  UNUSED_ARGS;
  // Set first so that each early return leaves "no overlap" as the answer.
  real(result, 0);
  PhysicsBody* pb = needBody(self);
  if (!pb) return;
  PhysicsWorld* w = needWorld();
  if (!w) return;
  // Not null here, since needBody has already found this instance's body.
  CInstance* me = selfInstance(self);
  int32_t object = I(args, 3);
  // The number -1 stands for the caller itself, so it is replaced by the caller's own instance id
  // before the walk.
  if (object == -1) object = me->id;
  CTargetIterator it;
  it.Init(object, self, other);
  for (VXObjectBase* o = it.Current(); o; it.Next(), o = it.Current()) {
    if (o->objectKind != OBJECT_KIND_INSTANCE) continue;
    auto* inst = static_cast<CInstance*>(o);
    if (inst->flags & (INST_DESTROYED | INST_DEACTIVATED)) continue;
    // Tests with the caller placed at the given position and angle, converted to metres and
    // radians. The first hit ends the walk.
    if (w->TestOverlap(me, inst, F(args, 0) * w->scale, F(args, 1) * w->scale, F(args, 2) * kPhysicsPi / 180.0f))
      return real(result, 1);
  }
}
PHY(F_RemoveFixture) {
  UNUSED_ARGS;
  // Stays -1 when no live instance with a body is found. Otherwise the last one visited decides: 1
  // when its fixture was removed, 0 when it was not.
  real(result, -1);
  if (!Physics_CurrentWorld()) return Runtime_FatalError(kBindNoWorld);
  CTargetIterator it;
  it.Init(I(args, 0), self, other);
  for (VXObjectBase* o = it.Current(); o; it.Next(), o = it.Current()) {
    if (o->objectKind != OBJECT_KIND_INSTANCE) continue;
    auto* inst = static_cast<CInstance*>(o);
    PhysicsBody* pb = Physics_BodyOf(inst);
    // Instances without a body are skipped quietly, as a target can name a mix of both.
    if ((inst->flags & (INST_DESTROYED | INST_DEACTIVATED)) || !pb) continue;
    real(result, pb->RemoveFixture(I(args, 1)) ? 1 : 0);
  }
}
PHY(F_GetFriction) {
  UNUSED_ARGS;
  // An id not bound to this body reads as 0 and raises no error; density and restitution behave
  // alike.
  if (PhysicsBody* pb = needBody(self)) real(result, pb->GetFriction(I(args, 0)));
}
PHY(F_GetDensity) {
  UNUSED_ARGS;
  if (PhysicsBody* pb = needBody(self)) real(result, pb->GetDensity(I(args, 0)));
}
PHY(F_GetRestitution) {
  UNUSED_ARGS;
  if (PhysicsBody* pb = needBody(self)) real(result, pb->GetRestitution(I(args, 0)));
}
PHY(F_SetFriction) {
  UNUSED_ARGS;
  if (PhysicsBody* pb = needBody(self)) {
    // The id is the one that binding returned, not the id of the fixture description. The result
    // is 0 whether or not the id was found.
    pb->SetFriction(I(args, 0), std::max(0.0f, F(args, 1)));
    real(result, 0);
  }
}
PHY(F_SetDensity) {
  UNUSED_ARGS;
  if (PhysicsBody* pb = needBody(self)) {
    // The body tests the new density and the total mass itself and raises any error there.
    pb->SetDensity(I(args, 0), F(args, 1));
    real(result, 0);
  }
}
PHY(F_SetRestitution) {
  UNUSED_ARGS;
  if (PhysicsBody* pb = needBody(self)) {
    pb->SetRestitution(I(args, 0), F(args, 1));
    real(result, 0);
  }
}

}  // namespace

// The value is judged after conversion to float, because that is what the library receives: 1e39
// is a finite double but becomes infinite and is refused, while 1e38 passes. Kinds other than real
// and bool are not examined.
bool Physics_ArgNotFinite(const RValue& value) {
  const uint32_t kind = value.kind & KIND_MASK;
  return (kind == VALUE_REAL || kind == VALUE_BOOL) && !std::isfinite(static_cast<float>(value.real));
}

// For values that passed as arguments but overflow once scaled or summed. Callers return right
// after it without applying the change.
void Physics_RefuseOverflow(const char* builtin) {
  Runtime_FatalError("%s: a value it gives the physics library is not a finite number", builtin);
}

// Finds the script name by searching the function table for the implementation pointer. That
// pointer has to be the Physics_Finite wrapper, since the wrapper is what the rows register. The
// search is linear, but it runs only on the way to an error.
void Physics_RefuseNotFinite(BuiltinFunction fn, int index) {
  // The name used in the message if no row matches.
  const char* name = "physics";
  for (int32_t id = 0; id < FunctionTable_Count; ++id) {
    const BuiltinFunctionEntry* row = nullptr;
    BuiltinFunction implementation = nullptr;
    int32_t count = 0;
    FunctionTable_Get(id, &row, &implementation, &count);
    if (implementation == fn && row) {
      name = row->name;
      break;
    }
  }
  // Scripts count arguments from 1, so index 0 is reported as argument 1.
  Runtime_FatalError("%s: argument %d is not a finite number", name, index + 1);
}

// Joint and particle families live beside their own code.
void PhysicsJoint_AddRows();
void PhysicsParticle_AddRows();

// Adds the rows for this family, then those for joints and particles.
void Physics_RegisterBuiltins() {
  // Each row holds the script name, the implementation and the number of arguments. A new built-in
  // has to be wrapped in Physics_Finite like the rest, or NaN and infinite arguments would reach
  // its code unchecked.
  static const BuiltinRow kWorldRows[] = {
      {"physics_world_create", Physics_Finite<F_WorldCreate>, 1},
      {"physics_world_gravity", Physics_Finite<F_WorldGravity>, 2},
      {"physics_world_update_speed", Physics_Finite<F_WorldUpdateSpeed>, 1},
      {"physics_world_update_iterations", Physics_Finite<F_WorldUpdateIterations>, 1},
      {"physics_world_draw_debug", Physics_Finite<F_WorldDrawDebug>, 1},
      {"physics_pause_enable", Physics_Finite<F_PauseEnable>, 1},
      {"physics_fixture_create", Physics_Finite<F_FixtureCreate>, 0},
      {"physics_fixture_set_kinematic", Physics_Finite<F_FixtureSetKinematic>, 1},
      {"physics_fixture_set_awake", Physics_Finite<F_FixtureSetAwake>, 2},
      {"physics_fixture_set_density", Physics_Finite<F_FixtureSetDensity>, 2},
      {"physics_fixture_set_restitution", Physics_Finite<F_FixtureSetRestitution>, 2},
      {"physics_fixture_set_friction", Physics_Finite<F_FixtureSetFriction>, 2},
      {"physics_fixture_set_collision_group", Physics_Finite<F_FixtureSetCollisionGroup>, 2},
      {"physics_fixture_set_sensor", Physics_Finite<F_FixtureSetSensor>, 2},
      {"physics_fixture_set_linear_damping", Physics_Finite<F_FixtureSetLinearDamping>, 2},
      {"physics_fixture_set_angular_damping", Physics_Finite<F_FixtureSetAngularDamping>, 2},
      {"physics_fixture_set_circle_shape", Physics_Finite<F_FixtureSetCircle>, 2},
      {"physics_fixture_set_box_shape", Physics_Finite<F_FixtureSetBox>, 3},
      {"physics_fixture_set_edge_shape", Physics_Finite<F_FixtureSetEdge>, 5},
      {"physics_fixture_set_polygon_shape", Physics_Finite<F_FixtureSetPolygon>, 1},
      {"physics_fixture_set_chain_shape", Physics_Finite<F_FixtureSetChain>, 2},
      {"physics_fixture_add_point", Physics_Finite<F_FixtureAddPoint>, 3},
      {"physics_fixture_bind", Physics_Finite<F_FixtureBind>, 2},
      {"physics_fixture_bind_ext", Physics_Finite<F_FixtureBindExt>, 4},
      {"physics_fixture_delete", Physics_Finite<F_FixtureDelete>, 1},
      {"physics_apply_force", Physics_Finite<F_ApplyForce>, 4},
      {"physics_apply_impulse", Physics_Finite<F_ApplyImpulse>, 4},
      {"physics_apply_angular_impulse", Physics_Finite<F_ApplyAngularImpulse>, 1},
      {"physics_apply_local_force", Physics_Finite<F_ApplyLocalForce>, 4},
      {"physics_apply_local_impulse", Physics_Finite<F_ApplyLocalImpulse>, 4},
      {"physics_apply_torque", Physics_Finite<F_ApplyTorque>, 1},
      {"physics_mass_properties", Physics_Finite<F_MassProperties>, 4},
      {"physics_draw_debug", Physics_Finite<F_DrawDebug>, 0},
      {"physics_test_overlap", Physics_Finite<F_TestOverlap>, 4},
      {"physics_remove_fixture", Physics_Finite<F_RemoveFixture>, 2},
      {"physics_get_friction", Physics_Finite<F_GetFriction>, 1},
      {"physics_get_density", Physics_Finite<F_GetDensity>, 1},
      {"physics_get_restitution", Physics_Finite<F_GetRestitution>, 1},
      {"physics_set_friction", Physics_Finite<F_SetFriction>, 2},
      {"physics_set_density", Physics_Finite<F_SetDensity>, 2},
      {"physics_set_restitution", Physics_Finite<F_SetRestitution>, 2},
  };
  Builtin_AddRows(kWorldRows);
  PhysicsJoint_AddRows();
  PhysicsParticle_AddRows();
}
