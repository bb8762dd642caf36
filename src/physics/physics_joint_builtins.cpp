// The joint built-ins: the nine creators, motor switch, value selectors and deletion.
#include <cmath>
#include <cstdio>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "physics/physics.h"
#include "physics/physics_args.h"
#include "script/builtins_rows.h"
#include "world/room.h"

namespace {

// Gives each built-in below the one signature that the table in PhysicsJoint_AddRows stores.
// Arguments are read by fixed position, so the count in a row must be one more than the highest
// index its handler reads: the revolute creator reads up to args[10] and is registered with 11.
#define PHY(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoJoint = "A joint does not exist";

float F(RValue* a, int i) {
  return RValue_ArgFloat(a, i);
}
int32_t I(RValue* a, int i) {
  return RValue_ArgInt32(a, i);
}
bool B(RValue* a, int i) {
  return RValue_ArgBool(a, i);
}

// Steps 1-3 and 5 of every creator: both instances found, both with bodies, a world.
struct Pair {
  // All three stay null until resolve has passed its last check, and a creator returns at once
  // when resolve fails, so no creator works with a half-filled pair.
  PhysicsWorld* world = nullptr;
  b2Body* a = nullptr;
  b2Body* b = nullptr;
};

// Runs the checks shared by the creators and reports the first one that fails. The caller passes
// its own no-body text so that the message names the built-in the script called.
bool resolve(const char* noBodyText, RValue* args, VXObjectBase* self, VXObjectBase* other, Pair* out) {
  const int32_t t1 = I(args, 0), t2 = I(args, 1);
  CInstance* i1 = Physics_FindInstance(t1, self, other);
  CInstance* i2 = Physics_FindInstance(t2, self, other);
  if (!i1 || !i2) {
    char text[256];
    // When both lookups fail the first target is named, because i1 is tested first. The second is
    // named only if the first was found.
    std::snprintf(text, sizeof text, "Unable to find instance: %d", i1 ? t2 : t1);
    Runtime_FatalError(text);
    return false;
  }
  PhysicsBody* p1 = Physics_BodyOf(i1);
  PhysicsBody* p2 = Physics_BodyOf(i2);
  PhysicsWorld* w = Physics_CurrentWorld();
  if (!p1 || !p2 || !p1->body || !p2->body) {
    // A room without a world is reported ahead of a missing body.
    Runtime_FatalError(w ? noBodyText : kNoWorld);
    return false;
  }
  if (!w) {
    Runtime_FatalError(kNoWorld);
    return false;
  }
  // Joints join bodies of one library world.
  if (p1->world != w || p2->world != w) {
    Runtime_FatalError(noBodyText);
    return false;
  }
  // The library asserts a joint joins two bodies.
  if (p1->body == p2->body) {
    // The bodies are compared, not the two target numbers, so different targets that lead to one
    // body are caught as well.
    Physics_AssertFailed("def->bodyA != def->bodyB");
    return false;
  }
  // The library does not simulate sleeping bodies, so both are woken to respond to the new joint.
  // A creator that refuses its other arguments later has still woken them.
  p1->body->SetAwake(true);
  p2->body->SetAwake(true);
  out->world = w;
  out->a = p1->body;
  out->b = p2->body;
  return true;
}

// Reads two neighbouring arguments as a point in room units and converts it to library units. With
// a scale of 0.1, (320, 200) becomes (32, 20). Use it for positions only; axes are directions and
// are read without the scale.
b2Vec2 scaled(const Pair& p, RValue* args, int i) {
  return b2Vec2(F(args, i) * p.world->scale, F(args, i + 1) * p.world->scale);
}

// A null joint becomes -1, the same value a creator leaves on its early returns. Otherwise the
// script gets the id that the later built-ins hand to PhysicsJoint_Find.
void finish(RValue& result, PhysicsJoint* j) {
  Builtin_SetReal(result, j ? j->id : -1);
}

PHY(F_DistanceCreate) {
  (void)argc;
  // The failure value goes in before any check, so every early return below leaves -1 for the
  // script. The other creators do the same.
  Builtin_SetReal(result, -1);
  Pair p;
  if (!resolve("physics_joint_distance_create: An instance does not have an associated physics representation", args,
               self, other, &p))
    return;
  b2DistanceJointDef d;
  // Initialize takes both anchors in world coordinates and uses their present distance as the
  // joint's length.
  d.Initialize(p.a, p.b, scaled(p, args, 2), scaled(p, args, 4));
  d.collideConnected = B(args, 6);
  finish(result, p.world->CreateJoint(d, kJointDistance));
}

PHY(F_RopeCreate) {
  (void)argc;
  Builtin_SetReal(result, -1);
  Pair p;
  if (!resolve("physics_rope_distance_create: An instance does not have an associated physics representation", args,
               self, other, &p))
    return;
  // The library has no rope: a distance joint that only keeps the bodies within the maximum.
  b2DistanceJointDef d;
  // The fields are filled by hand because Initialize would take the length from the distance
  // between the anchors. That also means the world anchors must be turned into each body's local
  // coordinates here.
  d.bodyA = p.a;
  d.bodyB = p.b;
  d.localAnchorA = p.a->GetLocalPoint(scaled(p, args, 2));
  d.localAnchorB = p.b->GetLocalPoint(scaled(p, args, 4));
  const float maxLength = F(args, 6) * p.world->scale;
  // The range from 0 to the maximum lets the bodies come as close as they like. A maximum of 200
  // room units at a scale of 0.1 gives 20.
  d.minLength = 0;
  d.maxLength = maxLength;
  d.length = maxLength;
  // With no stiffness there is no spring pulling towards d.length, so only the upper limit acts.
  d.stiffness = 0;
  d.damping = 0;
  d.collideConnected = B(args, 7);
  finish(result, p.world->CreateJoint(d, kJointRope));
}

PHY(F_RevoluteCreate) {
  (void)argc;
  Builtin_SetReal(result, -1);
  Pair p;
  if (!resolve("physics_joint_revolute_create: An instance does not have an associated physics representation", args,
               self, other, &p))
    return;
  b2RevoluteJointDef d;
  // Initialize also records the present angle between the bodies as the reference, so the limits
  // below are measured from the pose at creation.
  d.Initialize(p.a, p.b, scaled(p, args, 2));
  // Degrees become radians with the sign kept: 90 gives about 1.571.
  d.lowerAngle = F(args, 4) * kPhysicsPi / 180.0f;
  d.upperAngle = F(args, 5) * kPhysicsPi / 180.0f;
  d.enableLimit = B(args, 6);
  // Torque and motor speed are passed on unconverted; the library takes the speed in radians per
  // second.
  d.maxMotorTorque = F(args, 7);
  d.motorSpeed = F(args, 8);
  d.enableMotor = B(args, 9);
  d.collideConnected = B(args, 10);
  // The order of the limits matters only when the limit is on: 30 and -30 are refused with it and
  // accepted without it. The negated form also refuses a NaN.
  if (d.enableLimit && !(d.lowerAngle <= d.upperAngle)) return Physics_AssertFailed("lower <= upper");
  finish(result, p.world->CreateJoint(d, kJointRevolute));
}

PHY(F_PrismaticCreate) {
  (void)argc;
  Builtin_SetReal(result, -1);
  Pair p;
  if (!resolve("physics_joint_prismatic_create: An instance does not have an associated physics representation", args,
               self, other, &p))
    return;
  // The axis is a direction, so the world scale is not applied to it.
  const b2Vec2 axis(F(args, 4), F(args, 5));
  b2PrismaticJointDef d;
  d.Initialize(p.a, p.b, scaled(p, args, 2), axis);
  // The limits are distances along the axis and so are scaled, unlike the angle limits of the
  // revolute joint.
  d.lowerTranslation = F(args, 6) * p.world->scale;
  d.upperTranslation = F(args, 7) * p.world->scale;
  d.enableLimit = B(args, 8);
  d.maxMotorForce = F(args, 9);
  d.motorSpeed = F(args, 10);
  d.enableMotor = B(args, 11);
  d.collideConnected = B(args, 12);
  // Asserted whether or not the limit is on.
  if (!(d.lowerTranslation <= d.upperTranslation)) return Physics_AssertFailed("m_lowerTranslation <= m_upperTranslation");
  finish(result, p.world->CreateJoint(d, kJointPrismatic));
}

PHY(F_PulleyCreate) {
  (void)argc;
  Builtin_SetReal(result, -1);
  Pair p;
  if (!resolve("physics_joint_pulley_create: An instance does not have an associated physics representation", args,
               self, other, &p))
    return;
  const float ratio = F(args, 10);
  // The two ground anchors are room points and go through the scale.
  const b2Vec2 ga = scaled(p, args, 2), gb = scaled(p, args, 4);
  // The body anchors are read as local points of each body, without the scale, and turned into
  // world points because Initialize expects those.
  const b2Vec2 aa = p.a->GetWorldPoint(b2Vec2(F(args, 6), F(args, 7)));
  const b2Vec2 ab = p.b->GetWorldPoint(b2Vec2(F(args, 8), F(args, 9)));
  // Initialize asserts this itself, so the test must come before it. The library keeps lengthA +
  // ratio * lengthB constant: with a ratio of 2, side B moves half as far as side A.
  if (!(ratio > b2_epsilon)) return Physics_AssertFailed("ratio > b2_epsilon");
  b2PulleyJointDef d;
  d.Initialize(p.a, p.b, ga, gb, aa, ab, ratio);
  d.collideConnected = B(args, 11);
  finish(result, p.world->CreateJoint(d, kJointPulley));
}

PHY(F_WheelCreate) {
  (void)argc;
  Builtin_SetReal(result, -1);
  Pair p;
  if (!resolve("physics_joint_wheel_create: An instance does not have an associated physics representation", args,
               self, other, &p))
    return;
  const b2Vec2 axis(F(args, 4), F(args, 5));
  b2WheelJointDef d;
  d.Initialize(p.a, p.b, scaled(p, args, 2), axis);
  d.enableMotor = B(args, 6);
  d.maxMotorTorque = F(args, 7);
  d.motorSpeed = F(args, 8);
  d.collideConnected = B(args, 11);
  // The spring is tested before the joint exists, so a refusal leaves nothing to undo.
  if (!PhysicsJoint::SpringFits(kJointWheel, F(args, 9), F(args, 10), p.a, p.b))
    return Physics_RefuseOverflow("physics_joint_wheel_create");
  PhysicsJoint* j = p.world->CreateJoint(d, kJointWheel);
  if (!j) return;
  // Both values must be stored before ApplySpring, which takes no arguments.
  j->frequency = F(args, 9);
  j->dampingRatio = F(args, 10);
  j->ApplySpring();
  finish(result, j);
}

PHY(F_GearCreate) {
  (void)argc;
  Builtin_SetReal(result, -1);
  Pair p;
  if (!resolve("physics_joint_gear_create: An instance does not have an associated physics representation", args,
               self, other, &p))
    return;
  // The search goes by id alone and may return a joint of another world, which is why the worlds
  // are compared further down.
  PhysicsJoint* j1 = PhysicsJoint_Find(I(args, 2));
  PhysicsJoint* j2 = PhysicsJoint_Find(I(args, 3));
  if (!j1 || !j2) return Runtime_FatalError(kNoJoint);
  auto gearable = [](const PhysicsJoint* j) { return j->kind == kJointRevolute || j->kind == kJointPrismatic; };
  // The library can gear only revolute and prismatic joints. Other kinds end quietly with -1,
  // while an id that finds nothing is an error.
  if (!gearable(j1) || !gearable(j2)) return;
  // Both joints must live in this world, as must the bodies the gear moves.
  if (j1->world != p.world || j2->world != p.world) return;
  // The library asserts the second body of each geared joint is dynamic.
  if (j1->joint->GetBodyB()->GetType() != b2_dynamicBody) return Physics_AssertFailed("m_bodyA->m_type == b2_dynamicBody");
  if (j2->joint->GetBodyB()->GetType() != b2_dynamicBody) return Physics_AssertFailed("m_bodyB->m_type == b2_dynamicBody");
  b2GearJointDef d;
  d.bodyA = p.a;
  d.bodyB = p.b;
  // The library's gear keeps pointers to both joints, so neither may be destroyed while the gear
  // still uses it.
  d.joint1 = j1->joint;
  d.joint2 = j2->joint;
  d.ratio = F(args, 4);
  d.collideConnected = false;
  finish(result, p.world->CreateJoint(d, kJointGear));
}

PHY(F_WeldCreate) {
  (void)argc;
  Builtin_SetReal(result, -1);
  Pair p;
  if (!resolve("physics_joint_weld_create: An instance does not have an associated physics representation", args,
               self, other, &p))
    return;
  b2WeldJointDef d;
  d.Initialize(p.a, p.b, scaled(p, args, 2));
  // This must follow Initialize, which sets the reference angle from the present poses and would
  // overwrite it. The sign is turned: 90 degrees gives about -1.571.
  d.referenceAngle = F(args, 4) * (-kPhysicsPi / 180.0f);
  d.collideConnected = B(args, 7);
  // As with the wheel, the spring is tested first, then stored on the finished joint and applied.
  if (!PhysicsJoint::SpringFits(kJointWeld, F(args, 5), F(args, 6), p.a, p.b))
    return Physics_RefuseOverflow("physics_joint_weld_create");
  PhysicsJoint* j = p.world->CreateJoint(d, kJointWeld);
  if (!j) return;
  j->frequency = F(args, 5);
  j->dampingRatio = F(args, 6);
  j->ApplySpring();
  finish(result, j);
}

PHY(F_FrictionCreate) {
  (void)argc;
  Builtin_SetReal(result, -1);
  Pair p;
  if (!resolve("physics_joint_friction_create: An instance does not have an associated physics representation", args,
               self, other, &p))
    return;
  const float force = F(args, 4), torque = F(args, 5);
  // Zero is allowed, infinity and NaN are not. The torque follows the same rule.
  if (!(std::isfinite(force) && force >= 0)) return Physics_AssertFailed("b2IsValid(force) && force >= 0.0f");
  if (!(std::isfinite(torque) && torque >= 0)) return Physics_AssertFailed("b2IsValid(torque) && torque >= 0.0f");
  b2FrictionJointDef d;
  d.Initialize(p.a, p.b, scaled(p, args, 2));
  d.maxForce = force;
  d.maxTorque = torque;
  d.collideConnected = B(args, 6);
  finish(result, p.world->CreateJoint(d, kJointFriction));
}

PHY(F_JointEnableMotor) {
  (void)result, (void)self, (void)other, (void)argc;
  PhysicsJoint* j = PhysicsJoint_Find(I(args, 0));
  if (!j) return Runtime_FatalError(kNoJoint);
  j->EnableMotor(B(args, 1));
}

PHY(F_JointGetValue) {
  (void)self, (void)other, (void)argc;
  PhysicsJoint* j = PhysicsJoint_Find(I(args, 0));
  if (!j) return Runtime_FatalError(kNoJoint);
  // Only a found joint writes the result; unlike the creators, this sets no -1 beforehand.
  Builtin_SetReal(result, j->GetValue(I(args, 1)));
}

PHY(F_JointSetValue) {
  (void)result, (void)self, (void)other, (void)argc;
  PhysicsJoint* j = PhysicsJoint_Find(I(args, 0));
  if (!j) return Runtime_FatalError(kNoJoint);
  // SetValue returns false when it refuses the value, and the refusal is then reported under the
  // built-in's name.
  if (!j->SetValue(I(args, 1), F(args, 2))) Physics_RefuseOverflow("physics_joint_set_value");
}

// A missing world is an error, but an id that finds no joint is ignored, unlike in the motor and
// value built-ins.
PHY(F_JointDelete) {
  (void)result, (void)self, (void)other, (void)argc;
  PhysicsWorld* w = Physics_CurrentWorld();
  if (!w) return Runtime_FatalError(kNoWorld);
  // A joint of another world is that world's to destroy.
  if (PhysicsJoint* j = PhysicsJoint_Find(I(args, 0)); j && j->world == w) w->DestroyJoint(j->id);
}

}  // namespace

// The table is static, so its rows outlive this call. A handler that starts reading another
// argument needs its count raised here too.
void PhysicsJoint_AddRows() {
  static const BuiltinRow kRows[] = {
      {"physics_joint_distance_create", Physics_Finite<F_DistanceCreate>, 7},
      {"physics_joint_rope_create", Physics_Finite<F_RopeCreate>, 8},
      {"physics_joint_revolute_create", Physics_Finite<F_RevoluteCreate>, 11},
      {"physics_joint_prismatic_create", Physics_Finite<F_PrismaticCreate>, 13},
      {"physics_joint_pulley_create", Physics_Finite<F_PulleyCreate>, 12},
      {"physics_joint_wheel_create", Physics_Finite<F_WheelCreate>, 12},
      {"physics_joint_gear_create", Physics_Finite<F_GearCreate>, 5},
      {"physics_joint_weld_create", Physics_Finite<F_WeldCreate>, 8},
      {"physics_joint_friction_create", Physics_Finite<F_FrictionCreate>, 7},
      {"physics_joint_enable_motor", Physics_Finite<F_JointEnableMotor>, 2},
      {"physics_joint_get_value", Physics_Finite<F_JointGetValue>, 2},
      {"physics_joint_set_value", Physics_Finite<F_JointSetValue>, 3},
      {"physics_joint_delete", Physics_Finite<F_JointDelete>, 1},
  };
  Builtin_AddRows(kRows);
}
