/*
 * Keeps a numbered record for each joint made through PhysicsWorld::CreateJoint and gives access
 * to the joint's properties by selector number. The table owns the records, while the library's
 * world owns the joints; each joint's user data points back to its record, so both must go
 * together. Spring settings are kept in the record as frequency and damping ratio, and ApplySpring
 * turns them into the stiffness and damping the library works with. Units change at this border:
 * getters divide lengths by the world's scale, and revolute limits are passed in degrees.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "physics/physics.h"
#include "physics/physics_args.h"

namespace {

std::map<int32_t, PhysicsJoint*>& joints() {
  // Allocated once and never destroyed, so the table is still usable by cleanup that runs while
  // the process exits.
  static auto* m = new std::map<int32_t, PhysicsJoint*>;
  return *m;
}
// The last id handed out. Ids rise from 1 and are not reused when a joint is destroyed, so an old
// id cannot come to name a newer joint.
int32_t g_jointCounter = 0;

float worldScale(const PhysicsJoint* j) {
  PhysicsWorld* w = Physics_CurrentWorld();
  // The current world's scale wins over that of the joint's own world, which is the fallback when
  // no world is current.
  return w ? w->scale : j->world->scale;
}
float worldInvStep(const PhysicsWorld* w) {
  // At an update speed of 60 this is about 0.0167. With no world or a speed of 0 it is 0, which
  // makes the reaction values 0 instead of dividing by zero.
  return w && w->updateSpeed != 0 ? 1.0f / static_cast<float>(w->updateSpeed) : 0.0f;
}
// Reaction quantities take the inverse time step, 1 / update speed, as the library defines it.
float currentInvStep(const PhysicsJoint* j) {
  PhysicsWorld* w = Physics_CurrentWorld();
  return worldInvStep(w ? w : j->world);
}

}  // namespace

PhysicsJoint* PhysicsJoint_Find(int32_t id) {
  auto it = joints().find(id);
  return it == joints().end() ? nullptr : it->second;
}

PhysicsJoint* PhysicsJoint_FindByLibraryJoint(const b2Joint* joint) {
  // Each library joint made through the table names its record (CreateJoint); the record goes
  // with it (DestroyJoint) or with its world (PhysicsJoint_DropWorld).
  if (!joint) return nullptr;
  return reinterpret_cast<PhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

// Deletes the records and leaves the library joints alone. A joint that still exists keeps its
// pointer to the deleted record, so PhysicsJoint_FindByLibraryJoint must not be used on it
// afterwards.
void PhysicsJoint_FreeAll() {
  for (auto& [id, j] : joints()) delete j;
  joints().clear();
  // The run is over: the next one counts from 1 again.
  g_jointCounter = 0;
}

// For a world that is going away: the library frees the joints along with the world, so just the
// records need removing.
void PhysicsJoint_DropWorld(const PhysicsWorld* w) {
  for (auto it = joints().begin(); it != joints().end();) {
    if (it->second->world == w) {
      delete it->second;
      // erase returns the next entry, which is why the iterator advances by itself only in the
      // other branch.
      it = joints().erase(it);
    } else {
      ++it;
    }
  }
}

// Looks ahead without reserving: the id is taken when CreateJoint succeeds, and a refused joint
// uses none.
int32_t PhysicsJoint_NextId() {
  return g_jointCounter + 1;
}

// Returns null when an anchor is out of reach. The joint has to be made before the test, because
// the base definition has no anchors and the finished joint reports them in world coordinates.
PhysicsJoint* PhysicsWorld::CreateJoint(const b2JointDef& def, int32_t kind) {
  b2Joint* made = world->CreateJoint(&def);
  // Anchors the library cannot reach are refused before any step uses them.
  bool within = Physics_WithinReach(made->GetAnchorA().x, made->GetAnchorA().y) &&
                Physics_WithinReach(made->GetAnchorB().x, made->GetAnchorB().y);
  if (kind == kJointPulley) {
    const auto* p = static_cast<const b2PulleyJoint*>(made);
    within = within && Physics_WithinReach(p->GetGroundAnchorA().x, p->GetGroundAnchorA().y) &&
             Physics_WithinReach(p->GetGroundAnchorB().x, p->GetGroundAnchorB().y);
  }
  if (!within) {
    world->DestroyJoint(made);
    Physics_AssertFailed(kPhysicsBeyondReach);
    return nullptr;
  }
  auto* j = new PhysicsJoint;
  j->world = this;
  j->joint = made;
  j->joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(j);
  j->id = ++g_jointCounter;
  j->kind = kind;
  joints()[j->id] = j;
  return j;
}

// Removes the record and its library joint; an unknown id returns false. Gears that depend on the
// joint are destroyed with it, so their ids stop being valid too.
bool PhysicsWorld::DestroyJoint(int32_t id) {
  PhysicsJoint* j = PhysicsJoint_Find(id);
  if (!j) return false;
  // A gear holds its two joints: it goes first, or it would outlive them. The library links a
  // gear to the second body of each joint it holds, so only those bodies' joints are looked at.
  if (j->kind == kJointRevolute || j->kind == kJointPrismatic) {
    // Ids are collected first, because destroying a gear unlinks it from the very lists being
    // walked. A gear can turn up in both bodies' lists, hence the duplicate check.
    std::vector<int32_t> gears;
    for (b2Body* body : {j->joint->GetBodyA(), j->joint->GetBodyB()})
      for (b2JointEdge* e = body->GetJointList(); e; e = e->next) {
        if (e->joint->GetType() != e_gearJoint) continue;
        auto* gj = static_cast<b2GearJoint*>(e->joint);
        PhysicsJoint* g = PhysicsJoint_FindByLibraryJoint(gj);
        if (g && (gj->GetJoint1() == j->joint || gj->GetJoint2() == j->joint) &&
            std::find(gears.begin(), gears.end(), g->id) == gears.end())
          gears.push_back(g->id);
      }
    // The recursion is one level deep: a gear's kind does not enter this branch.
    for (int32_t gid : gears) DestroyJoint(gid);
  }
  joints().erase(id);
  // The library joint goes while its record is still allocated, as its user data points there.
  if (j->world && j->world->world) j->world->world->DestroyJoint(j->joint);
  delete j;
  return true;
}

void PhysicsJoint::EnableMotor(bool on) {
  switch (kind) {
    case kJointRevolute: static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on); break;
    case kJointPrismatic: static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on); break;
    case kJointWheel: static_cast<b2WheelJoint*>(joint)->EnableMotor(on); break;
    default: break;
  }
}

// Recomputes the library's spring from the record; call it after changing frequency, damping ratio
// or a distance joint's length. The helpers scale by the bodies' masses: with an effective mass of
// 1, a frequency of 2 and a ratio of 0.5, stiffness is about 158 and damping about 12.6. At
// frequency 0 both stay 0, which makes a weld rigid and leaves a wheel without a spring.
void PhysicsJoint::ApplySpring() {
  b2Body* a = joint->GetBodyA();
  b2Body* b = joint->GetBodyB();
  float stiffness = 0, damping = 0;
  switch (kind) {
    case kJointDistance: {
      auto* d = static_cast<b2DistanceJoint*>(joint);
      if (frequency > 0) {
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        // A spring about its length, free both ways.
        d->SetMinLength(0);
        d->SetMaxLength((100000.0f * b2_lengthUnitsPerMeter));
      } else {
        // Each bound is clamped by the other: open the lower first so both can reach the length.
        d->SetMinLength(0);
        // Shortening from 3 to 1 shows the need: with the lower bound still at 3, an upper bound
        // of 1 would be raised back to 3.
        d->SetMaxLength(d->GetLength());
        d->SetMinLength(d->GetLength());
      }
      d->SetStiffness(stiffness);
      d->SetDamping(damping);
      break;
    }
    case kJointWheel: {
      auto* w = static_cast<b2WheelJoint*>(joint);
      if (frequency > 0) b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
      w->SetStiffness(stiffness);
      w->SetDamping(damping);
      break;
    }
    case kJointWeld: {
      auto* w = static_cast<b2WeldJoint*>(joint);
      if (frequency > 0) b2AngularStiffness(stiffness, damping, frequency, dampingRatio, a, b);
      w->SetStiffness(stiffness);
      w->SetDamping(damping);
      break;
    }
    default: break;
  }
}

// Reads one property by number. A selector that is unknown, or that does not apply to this kind of
// joint, gives 0, so a caller cannot tell that from a real zero.
float PhysicsJoint::GetValue(int32_t selector) const {
  const float s = worldScale(this);
  const float inv = currentInvStep(this);
  // Motor torque and force use the step of the joint's own world, while the reactions above use
  // the current world's.
  const float ownInv = worldInvStep(world);
  switch (selector) {
    case 0: return joint->GetAnchorA().x / s;
    case 1: return joint->GetAnchorA().y / s;
    case 2: return joint->GetAnchorB().x / s;
    case 3: return joint->GetAnchorB().y / s;
    case 4: return joint->GetReactionForce(inv).x;
    case 5: return joint->GetReactionForce(inv).y;
    case 6: return joint->GetReactionTorque(inv);
    case 7:
      if (kind == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetMotorSpeed();
      if (kind == kJointPrismatic) return static_cast<b2PrismaticJoint*>(joint)->GetMotorSpeed();
      if (kind == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetMotorSpeed();
      return 0;
    case 8:
      if (kind == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetJointAngle();
      if (kind == kJointWeld) return static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
      return 0;
    case 9:
      if (kind == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetMotorTorque(ownInv);
      if (kind == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetMotorTorque(ownInv);
      return 0;
    case 10:
      if (kind == kJointRevolute) return static_cast<b2RevoluteJoint*>(joint)->GetMaxMotorTorque();
      if (kind == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetMaxMotorTorque();
      return 0;
    case 11:
      if (kind == kJointPrismatic) return static_cast<b2PrismaticJoint*>(joint)->GetJointTranslation() / s;
      if (kind == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetJointTranslation() / s;
      return 0;
    case 12:
      if (kind == kJointPrismatic) return static_cast<b2PrismaticJoint*>(joint)->GetJointSpeed();
      if (kind == kJointWheel) return static_cast<b2WheelJoint*>(joint)->GetJointLinearSpeed();
      return 0;
    case 13:
      return kind == kJointPrismatic ? static_cast<b2PrismaticJoint*>(joint)->GetMotorForce(ownInv) : 0;
    case 14:
      return kind == kJointPrismatic ? static_cast<b2PrismaticJoint*>(joint)->GetMaxMotorForce() : 0;
    case 15:
      if (kind == kJointDistance) return static_cast<b2DistanceJoint*>(joint)->GetLength() / s;
      if (kind == kJointPulley) return static_cast<b2PulleyJoint*>(joint)->GetLengthA() / s;
      return 0;
    case 16: return kind == kJointPulley ? static_cast<b2PulleyJoint*>(joint)->GetLengthB() / s : 0;
    // Frequency and ratio come from the record, since the library holds just the stiffness and
    // damping derived from them.
    case 17: return kind == kJointDistance || kind == kJointWheel || kind == kJointWeld ? dampingRatio : 0;
    case 18: return kind == kJointDistance || kind == kJointWheel || kind == kJointWeld ? frequency : 0;
    case 19:
      // Radians to degrees: a limit of pi / 2 reads as 90.
      return kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(joint)->GetLowerLimit() * 180.0f / kPhysicsPi
                                    : 0;
    case 20:
      return kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(joint)->GetUpperLimit() * 180.0f / kPhysicsPi
                                    : 0;
    case 21:
      return kind == kJointRevolute && static_cast<b2RevoluteJoint*>(joint)->IsLimitEnabled() ? 1 : 0;
    // A rope is a distance joint whose maximum length is the length of the rope.
    case 22: return kind == kJointRope ? static_cast<b2DistanceJoint*>(joint)->GetMaxLength() / s : 0;
    case 23: return kind == kJointFriction ? static_cast<b2FrictionJoint*>(joint)->GetMaxTorque() : 0;
    case 24: return kind == kJointFriction ? static_cast<b2FrictionJoint*>(joint)->GetMaxForce() : 0;
    default: return 0;
  }
}

// Tests a spring before it is stored. Kinds without a spring pass, and so does a frequency that is
// zero, negative or NaN, because ApplySpring computes no spring for those.
bool PhysicsJoint::SpringFits(int32_t kind, float f, float ratio, b2Body* a, b2Body* b) {
  if (!(f > 0) || (kind != kJointDistance && kind != kJointWheel && kind != kJointWeld)) return true;
  float stiffness = 0, damping = 0;
  if (kind == kJointWeld)
    b2AngularStiffness(stiffness, damping, f, ratio, a, b);
  else
    b2LinearStiffness(stiffness, damping, f, ratio, a, b);
  // The solver sums them (damping + step x stiffness) before it divides by the sum.
  return std::isfinite(stiffness) && std::isfinite(damping) && Physics_FloatFits(double(stiffness) + damping);
}

// Returns false just when a new frequency or ratio would give an unusable spring, and then nothing
// has changed. Selectors that do not apply are ignored and return true, as do values refused with
// an assertion message.
bool PhysicsJoint::SetValue(int32_t selector, float v) {
  // The new value is tested together with the stored other half: a new frequency with the present
  // ratio, or a new ratio with the present frequency.
  if ((selector == 17 || selector == 18) &&
      !SpringFits(kind, selector == 18 ? v : frequency, selector == 17 ? v : dampingRatio, joint->GetBodyA(),
                  joint->GetBodyB()))
    return false;
  switch (selector) {
    case 7:
      if (kind == kJointRevolute) static_cast<b2RevoluteJoint*>(joint)->SetMotorSpeed(v);
      if (kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(v);
      if (kind == kJointWheel) static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(v);
      break;
    case 10:
      if (kind == kJointRevolute) static_cast<b2RevoluteJoint*>(joint)->SetMaxMotorTorque(v);
      if (kind == kJointWheel) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(v);
      break;
    case 14:
      if (kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(v);
      break;
    case 15:
      if (kind == kJointDistance) {
        auto* d = static_cast<b2DistanceJoint*>(joint);
        d->SetLength(v);
        // A rigid distance joint is held by its two bounds, which still have the old length until
        // this call moves them.
        ApplySpring();
      }
      break;
    case 17:
      if (kind == kJointDistance || kind == kJointWheel || kind == kJointWeld) {
        dampingRatio = v;
        ApplySpring();
      }
      break;
    case 18:
      if (kind == kJointDistance || kind == kJointWheel || kind == kJointWeld) {
        frequency = v;
        ApplySpring();
      }
      break;
    case 19:
    case 20:
      if (kind == kJointRevolute) {
        auto* r = static_cast<b2RevoluteJoint*>(joint);
        const float lower = selector == 19 ? v * kPhysicsPi / 180.0f : r->GetLowerLimit();
        const float upper = selector == 20 ? v * kPhysicsPi / 180.0f : r->GetUpperLimit();
        // The new limit is checked against the other one as it stands. With limits of -45 and 45,
        // a lower limit of 90 is refused and both stay, so moving the range up means raising the
        // upper limit first. Writing the test as a negation also refuses NaN.
        if (!(lower <= upper)) {
          Physics_AssertFailed("lower <= upper");
          return true;
        }
        r->SetLimits(lower, upper);
      }
      break;
    case 21:
      // The number acts as a switch: 1 turns the limit on, while 0.5 or less turns it off.
      if (kind == kJointRevolute) static_cast<b2RevoluteJoint*>(joint)->EnableLimit(v > 0.5f);
      break;
    case 22:
      if (kind == kJointRope) static_cast<b2DistanceJoint*>(joint)->SetMaxLength(v);
      break;
    case 23:
      if (kind == kJointFriction) {
        // NaN, infinity and negative values are refused and the old torque stays; zero is allowed.
        if (!(std::isfinite(v) && v >= 0)) {
          Physics_AssertFailed("b2IsValid(torque) && torque >= 0.0f");
          return true;
        }
        static_cast<b2FrictionJoint*>(joint)->SetMaxTorque(v);
      }
      break;
    case 24:
      if (kind == kJointFriction) {
        if (!(std::isfinite(v) && v >= 0)) {
          Physics_AssertFailed("b2IsValid(force) && force >= 0.0f");
          return true;
        }
        static_cast<b2FrictionJoint*>(joint)->SetMaxForce(v);
      }
      break;
    default: break;
  }
  return true;
}
