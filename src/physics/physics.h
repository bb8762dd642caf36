// Rigid-body physics of a room on the 2-D physics library: the world wrapper (units, collision
// categories, the frame step), fixtures and the bodies they make, joints, recorded contacts and
// the collision events raised from them, debug drawing, and the world's particle system.
//
// Units: room lengths × scale = metres; instance angles × -pi/180 = library angles.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <vector>

#include "physics/particles.h"
#include "world/instance.h"

class CInstance;
class CGameRoom;
class PhysicsWorld;

constexpr float kPhysicsPi = 3.1415927f;

// The farthest from the origin, in metres, a body's place, a shape's point or a joint's anchor
// may lie. The library works in float: past a million metres one step of a float is more than
// ten times its contact slop, its distance searches lose their simplex and its time-of-impact
// search aborts on a failed check (and far past it, squares of differences overflow).
constexpr double kPhysicsFarthest = 1e6;
inline bool Physics_WithinReach(double x, double y) {
  return x >= -kPhysicsFarthest && x <= kPhysicsFarthest && y >= -kPhysicsFarthest && y <= kPhysicsFarthest;
}
// The error for a shape, place or anchor beyond that reach.
constexpr const char* kPhysicsBeyondReach = "The physics world cannot hold a place that far from its origin";

// ---- Fixtures ----

class PhysicsFixture {
 public:
  PhysicsFixture();
  ~PhysicsFixture();
  PhysicsFixture(const PhysicsFixture&) = delete;
  PhysicsFixture& operator=(const PhysicsFixture&) = delete;

  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  bool AddPoint(float x, float y);
  bool CheckPolygon();
  // Builds the polygon or chain from the points; false after an error (reported).
  bool CheckBeforeBind(CInstance* inst);
  b2Shape* Shape() const { return shape_; }

  float linearDamping = 0, angularDamping = 0;
  bool awake = true;
  std::vector<b2Vec2> points;
  int32_t pointCapacity = 0;
  bool kinematic = false, loop = false;
  int32_t id = 0;
  b2FixtureDef def;
  // The 32-bit filter the library's 16-bit one cannot hold (kept in the fixture's user data).
  uint32_t categoryBits = 1, maskBits = 0xFFFF;

 private:
  void clearShape();
  b2Shape* shape_ = nullptr;
};

PhysicsFixture* PhysicsFixture_Create();
PhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// At the end of a run; ids count from 1 again after it.
void PhysicsFixture_FreeAll();
// The id the next fixture gets.
int32_t PhysicsFixture_NextId();

// The 32-bit category and mask of a library fixture.
inline uint32_t PhysicsFilter_Category(const b2Fixture* f) {
  return static_cast<uint32_t>(const_cast<b2Fixture*>(f)->GetUserData().pointer >> 32);
}
inline uint32_t PhysicsFilter_Mask(const b2Fixture* f) {
  return static_cast<uint32_t>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}
inline void PhysicsFilter_Set(b2Fixture* f, uint32_t category, uint32_t mask) {
  f->GetUserData().pointer = (static_cast<uintptr_t>(category) << 32) | mask;
}

// False where the library's mass computation would fail its area check (a polygon of no area).
bool Physics_MassComputable(const b2Shape* shape);
// The condition the library's mass computation of a dynamic body would fail, or null: over the
// body's fixtures (body may be null), one about to be added, and one whose density changes.
// A mass, inertia or weight (mass x gravity) no float holds is refused as well, with
// kPhysicsMassNotFinite.
const char* Physics_MassCheck(const b2Body* body, const b2Shape* added, float addedDensity, const b2Fixture* changed,
                              float changedDensity, bool fixedRotation, b2Vec2 gravity);
extern const char* const kPhysicsMassNotFinite;

// ---- Bodies ----

class PhysicsBody {
 public:
  void Init(PhysicsWorld* world, b2Body* body, int32_t category, float offsetX, float offsetY);
  int32_t AddBinding(b2Fixture* fixture);
  bool RemoveFixture(int32_t binding);
  b2Fixture* Binding(int32_t binding) const;
  float GetDensity(int32_t binding) const;
  float GetFriction(int32_t binding) const;
  float GetRestitution(int32_t binding) const;
  void SetDensity(int32_t binding, float v);
  void SetFriction(int32_t binding, float v);
  void SetRestitution(int32_t binding, float v);
  // Joints first, then the library body; the binding table is emptied.
  void Destroy();

  // The pushes are refused (false, nothing done) when the next step's velocities would not be
  // finite: see MotionFits.
  bool ApplyForce(float px, float py, float fx, float fy);
  bool ApplyImpulse(float px, float py, float ix, float iy);
  bool ApplyLocalForce(float px, float py, float fx, float fy);
  bool ApplyLocalImpulse(float px, float py, float ix, float iy);
  bool ApplyTorque(float t);
  bool ApplyAngularImpulse(float i);
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degreesPerSecond);
  void SetPosition(float x, float y);
  void SetAngle(float degrees);
  // False (nothing set) for a mass the next step could not integrate finitely.
  bool SetMassProperties(float mass, float cx, float cy, float inertia);

  // What the next step's velocity integration gives, summed in double as the library sums it in
  // float, over a whole second (no sub-step is longer): the velocity plus the gravity on the mass
  // and the forces and torque applied since the last step, divided by the mass. True when every
  // sum and quotient fits a float. Pushes are added to the forces since the step (fx, fy,
  // torque) or to the velocity (dvx, dvy, dw); mass, when above 0, stands in for the body's.
  struct Motion {
    double fx = 0, fy = 0, torque = 0, dvx = 0, dvy = 0, dw = 0;
    double mass = 0, inertia = 0;  // inertia about the centre, with mass
    bool setVelocity = false;
    double vx = 0, vy = 0, w = 0;  // when setVelocity: the velocities instead of the body's
  };
  bool MotionFits(const Motion& m, b2Vec2 gravity) const;
  // Forces and torque applied since the last step, as the library has summed them.
  double pendingFx = 0, pendingFy = 0, pendingTorque = 0;
  // Fixtures and joints in room units, in the current draw colour.
  void DrawDebug(float inverseScale) const;

  b2Body* body = nullptr;
  PhysicsWorld* world = nullptr;
  float offsetX = 0, offsetY = 0;
  float previousX = 0, previousY = 0;
  int32_t category = -1;
  int32_t nextBinding = 0;
  std::vector<std::pair<int32_t, b2Fixture*>> bindings;
};

// ---- Joints ----

// Library kinds, and the rope the library builds as a distance joint.
enum PhysicsJointKind : int32_t {
  kJointRevolute = 1,
  kJointPrismatic = 2,
  kJointDistance = 3,
  kJointPulley = 4,
  kJointGear = 6,
  kJointWheel = 7,
  kJointWeld = 8,
  kJointFriction = 9,
  kJointRope = 10,
};

class PhysicsJoint {
 public:
  PhysicsWorld* world = nullptr;
  b2Joint* joint = nullptr;
  int32_t id = 0;
  int32_t kind = 0;
  // Spring settings of distance, wheel and weld joints, turned into stiffness for the library.
  float frequency = 0, dampingRatio = 0;

  void EnableMotor(bool on);
  float GetValue(int32_t selector) const;
  // False (nothing changed) for a spring setting whose stiffness no float holds.
  bool SetValue(int32_t selector, float value);
  void ApplySpring();
  // Whether the library's stiffness and damping of such a spring between a and b are finite.
  static bool SpringFits(int32_t kind, float frequency, float dampingRatio, b2Body* a, b2Body* b);
};

PhysicsJoint* PhysicsJoint_Find(int32_t id);
PhysicsJoint* PhysicsJoint_FindByLibraryJoint(const b2Joint* joint);
// At the end of a run; ids count from 1 again after it.
void PhysicsJoint_FreeAll();
// Forgets the records of a world's joints (the world is going).
void PhysicsJoint_DropWorld(const PhysicsWorld* world);
// The id the next joint gets.
int32_t PhysicsJoint_NextId();

// ---- Contacts ----

struct PhysicsWorldManifold {
  float normalX, normalY, point1X, point1Y, point2X, point2Y;
};

struct PhysicsContactRecord {
  int32_t manifoldCount = 0;
  b2Fixture* fixtureA = nullptr;
  b2Fixture* fixtureB = nullptr;
  b2Manifold manifolds[8];
  PhysicsWorldManifold worldManifolds[8];
};

class PhysicsContactStack {
 public:
  PhysicsContactStack() : records_(10) {}
  void Push(b2Contact* contact);
  PhysicsContactRecord* Pop();
  void ClearFixture(const b2Fixture* fixture);
  void Release() {
    records_.clear();
    records_.shrink_to_fit();
    slots_.clear();
    count_ = 0;
  }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return static_cast<int32_t>(records_.size()); }
  PhysicsContactRecord& At(int32_t i) { return records_[static_cast<size_t>(i)]; }

 private:
  // The record of a fixture pair among the first count, or -1; *slot is where it is or would go.
  int32_t find(const b2Fixture* a, const b2Fixture* b, size_t* slot) const;
  void rehash();
  std::vector<PhysicsContactRecord> records_;
  int32_t count_ = 0;
  // An open-addressed index of the records by fixture pair (record index, -1 empty), so a frame
  // of many contacts does not search every record for each one.
  std::vector<int32_t> slots_;
};

class CRunnerContactListener : public b2ContactListener {
 public:
  explicit CRunnerContactListener(PhysicsWorld* w) : world_(w) {}
  void BeginContact(b2Contact* contact) override;
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

 private:
  PhysicsWorld* world_;
};

// Pairs collide by the 32-bit bits kept in each fixture's user data; the group keeps the library's rule.
class CRunnerContactFilter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

class CPhysicsDebugRender : public b2Draw {
 public:
  explicit CPhysicsDebugRender(PhysicsWorld* w) : world_(w) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& xf) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
  void DrawParticles(const b2Vec2* centres, float radius, const ParticleColour* colours, int32_t count);
  // Library colour to draw colour: each component × 256, low 8 bits.
  static int32_t PackColour(const b2Color& c);

 private:
  PhysicsWorld* world_;
};

// ---- The world ----

struct PhysicsCollisionCategory {
  int32_t object = -1;
  uint32_t categoryBits = 0, maskBits = 0;
};

class PhysicsWorld {
 public:
  PhysicsWorld(float scale, int32_t updateSpeed);
  static PhysicsWorld* Create(float scale, int32_t updateSpeed);
  static PhysicsWorld* CreateCopy(const PhysicsWorld* other);
  ~PhysicsWorld();
  // Particles, contacts, bodies of the room's instances, joints, then the library world.
  void Destroy(CGameRoom* room);

  void Step(int32_t frameRate, bool pathsPending);
  void SetGravity(float gx, float gy);
  // *masksChanged (when given) tells whether any slot's mask bits grew, so bodies bound before
  // need their filters again.
  int32_t AssignCollisionCategory(int32_t objectIndex, bool* masksChanged = nullptr);
  void RefilterBodies();
  void DestroyBody(PhysicsBody* body);
  int32_t AddFixture(PhysicsFixture* fixture, CInstance* inst, float offsetX, float offsetY);
  bool TestOverlap(CInstance* inst, CInstance* other, float x, float y, float angle);

  // Joints.
  PhysicsJoint* CreateJoint(const b2JointDef& def, int32_t kind);
  bool DestroyJoint(int32_t id);

  // Contacts.
  void RaiseCollisionEvents();
  // The records still to serve and the one being served: an event may free either's fixture.
  void ClearContactFixture(const b2Fixture* fixture);
  int32_t GetCollisionPointCount(const CInstance* inst) const;
  bool GetCollisionPoint(const CInstance* inst, int32_t n, float* x, float* y) const;
  bool GetCollisionNormal(const CInstance* inst, int32_t n, float* x, float* y) const;

  void DrawDebug(uint32_t flags);

  // Particles: groups by slot.
  int32_t EndParticleGroup();
  void GetParticleData(int32_t buffer, uint32_t flags, int32_t from, int32_t to);

  PhysicsContactStack contacts;
  PhysicsContactRecord* currentContact = nullptr;
  b2World* world = nullptr;
  ParticleGroupDef pendingGroup;
  std::vector<int32_t> groupSlots;  // group ids of the particle system, -1 empty
  // Every group slot below it is taken: a group's end searches from there, so N groups cost N,
  // not N^2. A join or delete that empties a slot lowers it.
  size_t groupSlotHint = 0;
  ParticleSystem particles;
  CPhysicsDebugRender* debugRender = nullptr;
  CRunnerContactListener* listener = nullptr;
  CRunnerContactFilter filter;
  int32_t updateSpeed = 60;
  int32_t iterations = 10;
  float scale = 0.1f;
  bool paused = false;
  PhysicsCollisionCategory categories[32];
  // Sub-steps of the last step, for tests.
  int32_t lastSubSteps = 0;

 private:
  void initCommon();
  void advancePathBodies();
  void removeDeadBodies();
  void writeBackInstances();
};

// The current room's world, or null.
PhysicsWorld* Physics_CurrentWorld();
// The frame rate the step and the speed variables use: the room's speed, or the game's frames
// per second in a version-2 game.
int32_t Physics_FrameRate();
// -1 self, -2 other, below 100000 the first instance of that object, else an id.
CInstance* Physics_FindInstance(int32_t target, VXObjectBase* self, VXObjectBase* other);
// The colliding object pairs (a has a collision event with b), built once per game.
const std::vector<std::pair<int32_t, int32_t>>& Physics_CollisionPairs();
void Physics_ForgetCollisionPairs();

// The instance code's side (world hooks).
void Physics_CreateInstanceFixture(CInstance* inst, CGameRoom* room);
void Physics_DestroyInstanceBody(CInstance* inst);
void Physics_RebindInstance(CInstance* inst, CGameRoom* room);

// Chain fixtures collide from both sides (installed before the first world's first contact).
void Physics_InstallChainContacts();

// A failed library check (raised instead of the library's abort): "<condition> ".
void Physics_AssertFailed(const char* condition);

inline PhysicsBody* Physics_BodyOf(const CInstance* inst) {
  return static_cast<PhysicsBody*>(inst->physicsBody);
}
