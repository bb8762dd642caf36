// The instance physics variables (phy_*): the instance's body in room units.
#include <cmath>

#include "core/runtime_error.h"
#include "physics/physics.h"
#include "physics/physics_args.h"
#include "physics/physics_install.h"
#include "script/builtin_vars_registry.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

// An unchecked downcast, so self must already be an instance when a variable is read or written
// here.
CInstance* inst(VXObjectBase* self) {
  return static_cast<CInstance*>(self);
}

// Null covers two cases alike: the instance has no physics record, or it has a record whose
// library body is gone. Getters turn either into undefined.
b2Body* bodyOf(VXObjectBase* self) {
  PhysicsBody* pb = Physics_BodyOf(inst(self));
  return pb ? pb->body : nullptr;
}

void undefinedOut(RValue* out) {
  *out = RValue{};
  out->kind = VALUE_UNDEFINED;
}

// The room and world a getter of room units needs, and the body.
b2Body* scaledBody(VXObjectBase* self, float* scale) {
  // The scale lives on the current room's world, so the getter needs that world as well as the
  // body. The caller's scale is written only when both exist.
  PhysicsWorld* w = Physics_CurrentWorld();
  b2Body* b = bodyOf(self);
  if (!w || !b) return nullptr;
  *scale = w->scale;
  return b;
}

// The setter rule: no room does nothing; a world, when needed, then a body must exist.
enum class Need { Body, World };
PhysicsBody* setterBody(VXObjectBase* self, Need need, bool* ok) {
  *ok = true;
  // Only setters that convert room units ask for the world; this check is what lets scaleNow read
  // it without a test of its own. With no room the result is null but ok stays true, so the write
  // is dropped without an error.
  if (need == Need::World) {
    if (!CurrentRoom) return nullptr;
    if (!CurrentRoom->physics) {
      Runtime_FatalError("Can not set any physics properties as physics has not been in this room.");
      *ok = false;
      return nullptr;
    }
  }
  // Reached by both kinds of setter. From here a null result always comes with ok false, which the
  // setter returns as its own result.
  PhysicsBody* pb = Physics_BodyOf(inst(self));
  if (!pb || !pb->body) {
    CInstance* i = inst(self);
    Runtime_FatalError(
        "Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
        i->objectType ? i->objectType->name.c_str() : "<undefined>");
    *ok = false;
    return nullptr;
  }
  return pb;
}

// A NaN or infinity in one body spreads to every body it touches at the next step.
bool refuseNotFinite() {
  Runtime_FatalError("Can not set a physics property to a number that is not finite.");
  return false;
}

float number(const RValue* v) {
  return static_cast<float>(BuiltinVar_Number(v));
}

// The expression is evaluated with b in scope, after the null test. Reading without a body is not
// an error: the comma form stores undefined and still returns true, whereas writing without a body
// raises one.
#define BODY_GETTER(fname, expr)                                   \
  bool fname(VXObjectBase* self, int32_t, RValue* out) {           \
    b2Body* b = bodyOf(self);                                      \
    if (!b) return undefinedOut(out), true;                        \
    BuiltinVar_SetReal(out, static_cast<double>(expr));            \
    return true;                                                   \
  }
// As above, with s as the world's scale. The library works in metres and room units are metres
// divided by s: at a scale of 0.1, a body at 5 metres reads as 50.
#define SCALED_GETTER(fname, expr)                                 \
  bool fname(VXObjectBase* self, int32_t, RValue* out) {           \
    float s = 1;                                                   \
    b2Body* b = scaledBody(self, &s);                              \
    if (!b) return undefinedOut(out), true;                        \
    BuiltinVar_SetReal(out, static_cast<double>(expr));            \
    return true;                                                   \
  }

// The library keeps radians, so angle and angular velocity are multiplied by 180 over pi: half of
// pi reads as 90. The sign is the library's own, opposite to the image angle that the world step
// writes to the instance.
BODY_GETTER(getRotation, b->GetAngle() * 180.0f / kPhysicsPi)
BODY_GETTER(getAngularVelocity, b->GetAngularVelocity() * 180.0f / kPhysicsPi)
BODY_GETTER(getAngularDamping, b->GetAngularDamping())
BODY_GETTER(getLinearDamping, b->GetLinearDamping())
BODY_GETTER(getBullet, b->IsBullet() ? 1 : 0)
BODY_GETTER(getFixedRotation, b->IsFixedRotation() ? 1 : 0)
BODY_GETTER(getActive, b->IsEnabled() ? 1 : 0)
BODY_GETTER(getSleeping, b->IsAwake() ? 0 : 1)
BODY_GETTER(getDynamic, b->GetType() == b2_dynamicBody ? 1 : 0)
BODY_GETTER(getKinematic, b->GetType() == b2_kinematicBody ? 1 : 0)
BODY_GETTER(getMass, b->GetMass())
BODY_GETTER(getInertia, b->GetInertia())
SCALED_GETTER(getComX, b->GetWorldCenter().x / s)
SCALED_GETTER(getComY, b->GetWorldCenter().y / s)
SCALED_GETTER(getPositionX, b->GetPosition().x / s)
SCALED_GETTER(getPositionY, b->GetPosition().y / s)
SCALED_GETTER(getPrevX, Physics_BodyOf(inst(self))->previousX / s)
SCALED_GETTER(getPrevY, Physics_BodyOf(inst(self))->previousY / s)
SCALED_GETTER(getLinVelX, b->GetLinearVelocity().x / s)
SCALED_GETTER(getLinVelY, b->GetLinearVelocity().y / s)

float stepRate() {
  // Frames per second, used to turn velocities per second into speeds per frame and back.
  return static_cast<float>(Physics_FrameRate());
}

// Velocity is per second and speed per frame. With a scale of 0.1 and 60 frames a second, 6 metres
// a second is 60 room units a second, so the speed reads as 1.
SCALED_GETTER(getSpeedX, b->GetLinearVelocity().x / s / stepRate())
SCALED_GETTER(getSpeedY, b->GetLinearVelocity().y / s / stepRate())

bool getSpeed(VXObjectBase* self, int32_t, RValue* out) {
  float s = 1;
  b2Body* b = scaledBody(self, &s);
  if (!b) return undefinedOut(out), true;
  // Both axes are converted before the length is taken, so the result is in room units per frame:
  // components 3 and 4 give 5.
  const float vx = b->GetLinearVelocity().x / s / stepRate();
  const float vy = b->GetLinearVelocity().y / s / stepRate();
  BuiltinVar_SetReal(out, std::sqrt(vx * vx + vy * vy));
  return true;
}

bool getCollisionPoints(VXObjectBase* self, int32_t, RValue* out) {
  PhysicsWorld* w = Physics_CurrentWorld();
  // Only the world is needed, because its contact records are looked up by instance and not
  // through the body.
  if (!w) return undefinedOut(out), true;
  BuiltinVar_SetReal(out, w->GetCollisionPointCount(inst(self)));
  return true;
}

// One template serves four variables: Normal chooses between the contact's normal and its point,
// and Y chooses the component returned.
template <bool Normal, bool Y>
bool getCollision(VXObjectBase* self, int32_t index, RValue* out) {
  PhysicsWorld* w = Physics_CurrentWorld();
  float x = 0, y = 0;
  // A negative index reads the first contact. An index the world finds no contact for gives
  // undefined, not an error.
  const int32_t n = index < 0 ? 0 : index;
  const bool found = w && (Normal ? w->GetCollisionNormal(inst(self), n, &x, &y)
                                  : w->GetCollisionPoint(inst(self), n, &x, &y));
  if (!found) return undefinedOut(out), true;
  BuiltinVar_SetReal(out, Y ? y : x);
  return true;
}

// The statement sees v, b and pb. It may return its own result, as the velocity and position
// setters do, or fall through to true. The body is looked for before the value is read, and a
// value that is not finite is refused before the statement can pass it to the library.
#define BODY_SETTER(fname, need, stmt)                           \
  bool fname(VXObjectBase* self, int32_t, const RValue* value) { \
    bool ok = true;                                              \
    PhysicsBody* pb = setterBody(self, need, &ok);               \
    if (!pb) return ok;                                          \
    const float v = number(value);                               \
    if (!std::isfinite(v)) return refuseNotFinite();             \
    b2Body* b = pb->body;                                        \
    (void)b;                                                     \
    stmt;                                                        \
    return true;                                                 \
  }

// Has no null test, so it may be used only in setters declared with Need::World, where setterBody
// has already found the world.
float scaleNow() {
  return Physics_CurrentWorld()->scale;
}

// A value in room units once converted for the library, worked out in double: false when no
// float holds it, or when the body could not integrate that velocity finitely.
bool converted(double v, float* out) {
  // Tested before the cast, since casting a double outside float's range is undefined in C++. The
  // output is left alone on failure.
  if (!Physics_FloatFits(v)) return false;
  *out = static_cast<float>(v);
  return true;
}
bool velocityFits(const PhysicsBody* pb, double vx, double vy, double w) {
  // Linear and angular velocity are judged together under the world's gravity, so a setter that
  // changes one component must pass the body's present values for the others. Here w is in radians
  // per second.
  PhysicsBody::Motion m;
  m.setVelocity = true;
  m.vx = vx, m.vy = vy, m.w = w;
  return pb->MotionFits(m, pb->body->GetWorld()->GetGravity());
}
bool setVelocity(PhysicsBody* pb, double vx, double vy) {
  float x = 0, y = 0;
  // The order matters: x and y are filled by the two conversions, and velocityFits reads them only
  // if both succeeded.
  if (!converted(vx, &x) || !converted(vy, &y) || !velocityFits(pb, x, y, pb->body->GetAngularVelocity()))
    return refuseNotFinite();
  pb->SetLinearVelocity(x, y);
  return true;
}
bool setPosition(PhysicsBody* pb, double x, double y) {
  float px = 0, py = 0;
  if (!converted(x, &px) || !converted(y, &py)) return refuseNotFinite();
  // A finite position may still lie beyond the library's reach, so it gets a second test with its
  // own message.
  if (!Physics_WithinReach(px, py)) {
    Runtime_FatalError(kPhysicsBeyondReach);
    return false;
  }
  pb->SetPosition(px, py);
  return true;
}

// Setters with Need::Body use no scale and so do not ask for a current world. The single-axis ones
// further down pass the other axis straight from the body, already in metres, and scale only the
// new value.
BODY_SETTER(setActive, Need::Body, b->SetEnabled(BuiltinVar_FlagC(v)))
BODY_SETTER(setRotation, Need::Body, pb->SetAngle(v))
BODY_SETTER(setAngularVelocity, Need::Body, {
  const b2Vec2 lv = b->GetLinearVelocity();
  if (!velocityFits(pb, lv.x, lv.y, double(v) * kPhysicsPi / 180)) return refuseNotFinite();
  pb->SetAngularVelocity(v);
})
BODY_SETTER(setAngularDamping, Need::Body, b->SetAngularDamping(v))
BODY_SETTER(setLinearDamping, Need::Body, b->SetLinearDamping(v))
BODY_SETTER(setBullet, Need::Body, b->SetBullet(BuiltinVar_FlagC(v)))
// Freeing the rotation sums the body's inertia again, which the library asserts is positive.
BODY_SETTER(setFixedRotation, Need::Body, {
  const bool fixed = BuiltinVar_FlagC(v);
  const char* failed =
      !fixed && b->GetType() == b2_dynamicBody
          ? Physics_MassCheck(b, nullptr, 0, nullptr, 0, false, b->GetWorld()->GetGravity())
          : nullptr;
  if (failed)
    Physics_AssertFailed(failed);
  else
    b->SetFixedRotation(fixed);
})
BODY_SETTER(setLinVelX, Need::World, return setVelocity(pb, double(v) * scaleNow(), b->GetLinearVelocity().y))
BODY_SETTER(setLinVelY, Need::World, return setVelocity(pb, b->GetLinearVelocity().x, double(v) * scaleNow()))
BODY_SETTER(setSpeedX, Need::World,
            return setVelocity(pb, double(v) * scaleNow() * stepRate(), b->GetLinearVelocity().y))
BODY_SETTER(setSpeedY, Need::World,
            return setVelocity(pb, b->GetLinearVelocity().x, double(v) * scaleNow() * stepRate()))
BODY_SETTER(setPositionX, Need::World, return setPosition(pb, double(v) * scaleNow(), b->GetPosition().y))
BODY_SETTER(setPositionY, Need::World, return setPosition(pb, b->GetPosition().x, double(v) * scaleNow()))

}  // namespace

// Binds each script name to its getter and setter.
void Physics_ProvideVariables() {
  BuiltinVar_Provide("phy_rotation", getRotation, setRotation);
  BuiltinVar_Provide("phy_position_x", getPositionX, setPositionX);
  BuiltinVar_Provide("phy_position_y", getPositionY, setPositionY);
  BuiltinVar_Provide("phy_angular_velocity", getAngularVelocity, setAngularVelocity);
  BuiltinVar_Provide("phy_linear_velocity_x", getLinVelX, setLinVelX);
  BuiltinVar_Provide("phy_linear_velocity_y", getLinVelY, setLinVelY);
  BuiltinVar_Provide("phy_speed_x", getSpeedX, setSpeedX);
  BuiltinVar_Provide("phy_speed_y", getSpeedY, setSpeedY);
  BuiltinVar_Provide("phy_angular_damping", getAngularDamping, setAngularDamping);
  BuiltinVar_Provide("phy_linear_damping", getLinearDamping, setLinearDamping);
  BuiltinVar_Provide("phy_bullet", getBullet, setBullet);
  BuiltinVar_Provide("phy_fixed_rotation", getFixedRotation, setFixedRotation);
  BuiltinVar_Provide("phy_active", getActive, setActive);
  // From here on the setter is null: these values are read from the body or the contact records,
  // and no write handler exists for them.
  BuiltinVar_Provide("phy_mass", getMass, nullptr);
  BuiltinVar_Provide("phy_inertia", getInertia, nullptr);
  BuiltinVar_Provide("phy_com_x", getComX, nullptr);
  BuiltinVar_Provide("phy_com_y", getComY, nullptr);
  // A length alone gives no direction to split over the axes; scripts set phy_speed_x and
  // phy_speed_y instead.
  BuiltinVar_Provide("phy_speed", getSpeed, nullptr);
  BuiltinVar_Provide("phy_dynamic", getDynamic, nullptr);
  BuiltinVar_Provide("phy_kinematic", getKinematic, nullptr);
  BuiltinVar_Provide("phy_sleeping", getSleeping, nullptr);
  BuiltinVar_Provide("phy_position_xprevious", getPrevX, nullptr);
  BuiltinVar_Provide("phy_position_yprevious", getPrevY, nullptr);
  BuiltinVar_Provide("phy_collision_points", getCollisionPoints, nullptr);
  // The first template argument picks point or normal, the second x or y.
  BuiltinVar_Provide("phy_collision_x", getCollision<false, false>, nullptr);
  BuiltinVar_Provide("phy_collision_y", getCollision<false, true>, nullptr);
  BuiltinVar_Provide("phy_col_normal_x", getCollision<true, false>, nullptr);
  BuiltinVar_Provide("phy_col_normal_y", getCollision<true, true>, nullptr);
}
