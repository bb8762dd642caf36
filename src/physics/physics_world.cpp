/*
 * Runs a room's physics world: it binds fixtures to instances as bodies, decides which objects may
 * collide, and steps the simulation each frame. An instance's physicsBody points to its record,
 * and the library body's user data points back to the instance; the loops over bodies rely on both
 * links. A frame moves bodies along paths, drops those of destroyed instances, sub-steps the
 * library, copies the results to the instances and then raises collision events. Collision
 * categories come from a list of object pairs shared by all worlds, built on first use and kept
 * until it is forgotten.
 */
#include <algorithm>
#include <cmath>

#include "core/float_int.h"
#include "core/profile_regions.h"
#include "core/runtime_error.h"
#include "physics/physics.h"
#include "world/events.h"
#include "world/frame_timer.h"
#include "world/game_header.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/path_follow.h"
#include "world/pending_lists.h"
#include "world/room.h"

namespace {

// Pairs of object indices, each held once whichever of the two declares the event. Meaningful only
// while g_pairsBuilt is true.
std::vector<std::pair<int32_t, int32_t>> g_pairs;
bool g_pairsBuilt = false;

// AddFixture stores the pointer in the body's user data. It is null for a body made without an
// instance, so callers test it.
CInstance* instanceOf(b2Body* b) {
  return reinterpret_cast<CInstance*>(b->GetUserData().pointer);
}

// Every point of the shape, in one fixed order: moving it and moving it back visit the same.
template <typename F>
void forEachShapePoint(b2Shape* shape, F&& f) {
  switch (shape->GetType()) {
    case b2Shape::e_circle: f(static_cast<b2CircleShape*>(shape)->m_p); break;
    case b2Shape::e_edge: {
      auto* e = static_cast<b2EdgeShape*>(shape);
      // The outer two are the neighbour vertices used for smooth contacts; they must move with the
      // edge itself.
      for (b2Vec2* v : {&e->m_vertex0, &e->m_vertex1, &e->m_vertex2, &e->m_vertex3}) f(*v);
      break;
    }
    case b2Shape::e_polygon: {
      auto* p = static_cast<b2PolygonShape*>(shape);
      for (int32 i = 0; i < p->m_count; ++i) f(p->m_vertices[i]);
      // The centroid is stored, not worked out on demand, so it has to travel with the vertices.
      f(p->m_centroid);
      break;
    }
    case b2Shape::e_chain: {
      auto* c = static_cast<b2ChainShape*>(shape);
      for (int32 i = 0; i < c->m_count; ++i) f(c->m_vertices[i]);
      f(c->m_prevVertex);
      f(c->m_nextVertex);
      break;
    }
    default: break;
  }
}

// Every point, and a circle's radius, within the library's reach of the body's origin.
bool shapeWithinReach(b2Shape* shape) {
  bool within = Physics_WithinReach(shape->m_radius, 0);
  forEachShapePoint(shape, [&](const b2Vec2& v) { within = within && Physics_WithinReach(v.x, v.y); });
  return within;
}

// Rotates the point in place by a radians: (1, 0) turned by half of pi becomes (0, 1). The old
// values are copied first because both results need them. A zero offset returns early and stays
// exactly zero whatever the angle.
void turn(float a, float* x, float* y) {
  if (*x == 0 && *y == 0) return;
  const float c = std::cos(a), s = std::sin(a);
  const float ox = *x, oy = *y;
  *x = ox * c - oy * s;
  *y = ox * s + oy * c;
}

}  // namespace

PhysicsWorld* Physics_CurrentWorld() {
  return CurrentRoom ? CurrentRoom->physics : nullptr;
}

int32_t Physics_FrameRate() {
  // Layered games take the rate from the frame timer, others from the room's speed. Without a room
  // the rate is 0, for which Step does nothing.
  if (GameHeader().layered()) return Float_ToInt32(FrameTimer().GetFps());
  return CurrentRoom ? CurrentRoom->speed : 0;
}

const std::vector<std::pair<int32_t, int32_t>>& Physics_CollisionPairs() {
  if (g_pairsBuilt) return g_pairs;
  g_pairsBuilt = true;
  g_pairs.clear();
  const int32_t n = ObjectTable_Count();
  for (int32_t a = 0; a < n; ++a) {
    CObjectType* t = ObjectTable_Get(a);
    if (!t) continue;
    std::vector<int32_t> others;
    t->events.ForEach([&](uint64_t key, CObjectEvent*) {
      // An event key holds the event type in its high 32 bits and, for a collision event, the
      // other object's index in the low 32.
      if (static_cast<int32_t>(key >> 32) == EV_COLLISION) others.push_back(static_cast<int32_t>(key & 0xFFFFFFFFu));
    });
    // Sorting makes the order of the pairs independent of the order in which the event table is
    // walked.
    std::sort(others.begin(), others.end());
    for (int32_t b : others) {
      bool seen = false;
      // A pair counts as seen in either order: if object 2 has an event for 5 and 5 has one for 2,
      // only (2, 5) is kept.
      for (auto& p : g_pairs) seen |= (p.first == a && p.second == b) || (p.first == b && p.second == a);
      if (!seen) g_pairs.emplace_back(a, b);
    }
  }
  return g_pairs;
}

// The next call to Physics_CollisionPairs builds the list again. Until this runs, a change to the
// objects' collision events is not reflected in it.
void Physics_ForgetCollisionPairs() {
  g_pairs.clear();
  g_pairsBuilt = false;
}

CInstance* Physics_FindInstance(int32_t target, VXObjectBase* self, VXObjectBase* other) {
  // Self or other may be a struct (a method's self), which has no body.
  auto instance = [](VXObjectBase* o) {
    return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
  };
  if (target == -1) return instance(self);
  if (target == -2) return instance(other);
  // Below 100000 the target is an object index and the first instance not marked destroyed is
  // taken; from 100000 up it is an instance id.
  if (target < 100000) {
    CObjectType* t = ObjectTable_Get(target);
    if (!t) return nullptr;
    for (SLinkedList::Node* n = t->allInstances.head; n; n = n->next)
      if (n->item && !(n->item->flags & INST_DESTROYED)) return n->item;
    return nullptr;
  }
  return InstanceIdMap::Find(target);
}

// The two constants are recognised by address, not by text, so callers must pass those very
// constants for the message to appear without the trailing space.
void Physics_AssertFailed(const char* condition) {
  // Checks of our own, which no library condition text names.
  if (condition == kPhysicsMassNotFinite || condition == kPhysicsBeyondReach)
    return Runtime_FatalError("%s", condition);
  // The handler's second text is always empty.
  Runtime_FatalError("%s %s", condition, "");
}

// ---- Creation and destruction ----

PhysicsWorld::PhysicsWorld(float s, int32_t speed) : updateSpeed(speed), scale(s) {
  Physics_InstallChainContacts();
  // Gravity starts as 10 along positive y, until SetGravity or CreateCopy replaces it.
  world = new b2World(b2Vec2(0, 10));
  initCommon();
}

PhysicsWorld* PhysicsWorld::Create(float s, int32_t speed) {
  return new PhysicsWorld(s, speed);
}

// Copies settings only: scale, update speed, iterations and gravity. Bodies, joints, particles and
// categories are not carried over, and the copy starts unpaused.
PhysicsWorld* PhysicsWorld::CreateCopy(const PhysicsWorld* other) {
  auto* w = new PhysicsWorld(other->scale, other->updateSpeed);
  w->iterations = other->iterations;
  w->world->SetGravity(other->world->GetGravity());
  return w;
}

void PhysicsWorld::initCommon() {
  paused = false;
  currentContact = nullptr;
  groupSlots.clear();
  groupSlotHint = 0;
  // The library keeps plain pointers to the listener, the filter and the debug drawer and owns
  // none of them, so they must stay alive for as long as it can call them.
  listener = new CRunnerContactListener(this);
  world->SetContactListener(listener);
  world->SetContactFilter(&filter);
  for (PhysicsCollisionCategory& c : categories) c = PhysicsCollisionCategory{};
  debugRender = new CPhysicsDebugRender(this);
  world->SetDebugDraw(debugRender);
}

void PhysicsWorld::Destroy(CGameRoom* room) {
  particles.Clear();
  groupSlots.clear();
  groupSlotHint = 0;
  if (world) {
    // Destroying a body ends its contacts, which would call the listener; it is detached first so
    // that teardown reports nothing.
    world->SetContactListener(nullptr);
    // Every body of this world leaves its instance, whichever room holds it, so no link dangles.
    for (b2Body* b = world->GetBodyList(); b;) {
      // Read before the body is destroyed, because its memory goes with it.
      b2Body* next = b->GetNext();
      if (CInstance* inst = instanceOf(b)) {
        // The record must belong to this world; an instance whose record has moved to another
        // world keeps it.
        if (PhysicsBody* pb = Physics_BodyOf(inst); pb && pb->world == this) {
          pb->Destroy();
          delete pb;
          inst->physicsBody = nullptr;
        }
      }
      b = next;
    }
    (void)room;
  }
  delete listener;
  listener = nullptr;
  // Joints left (between bodies no instance held) leave the table; the library world frees them.
  PhysicsJoint_DropWorld(this);
  // Comes after the joint table has let go of this world, since the library frees the remaining
  // joints here. The null left behind stops the destructor from tearing down twice.
  delete world;
  world = nullptr;
  delete debugRender;
  debugRender = nullptr;
  contacts.Release();
}

PhysicsWorld::~PhysicsWorld() {
  if (world) Destroy(nullptr);
}

// ---- Settings ----

void PhysicsWorld::SetGravity(float gx, float gy) {
  world->SetGravity(b2Vec2(gx, gy));
  // Sleeping bodies are not integrated and would hang still under the new gravity, so they are
  // woken. Zero gravity gives them no reason to move and leaves them asleep.
  if (gx == 0 && gy == 0) return;
  for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody && !b->IsAwake()) b->SetAwake(true);
}

// ---- Categories ----

int32_t PhysicsWorld::AssignCollisionCategory(int32_t objectIndex, bool* masksChanged) {
  if (masksChanged) *masksChanged = false;
  const auto& pairs = Physics_CollisionPairs();
  std::vector<int32_t> partners;
  for (const auto& p : pairs) {
    if (p.first == objectIndex && p.second != -1) partners.push_back(p.second);
    else if (p.second == objectIndex && p.first != -1) partners.push_back(p.first);
  }
  // An object in no collision pair gets no slot; AddFixture then gives its fixture empty category
  // and mask bits.
  if (partners.empty()) return -1;
  auto pairCount = [&](int32_t obj) {
    int32_t n = 0;
    for (const auto& p : pairs)
      if ((p.first == obj && p.second != -1) || (p.second == obj && p.first != -1)) ++n;
    return n;
  };
  // Slots are scarce, so an object shares its ancestor's: the walk climbs while the parent appears
  // in as many pairs as the object does. The depth limit ends the walk even if the parent links
  // form a loop.
  int32_t root = objectIndex;
  for (int depth = 0; depth < 10000; ++depth) {
    CObjectType* t = ObjectTable_Get(root);
    int32_t parent = t ? t->parentIndex : -1;
    if (parent < 0 || !ObjectTable_Has(parent)) break;
    if (pairCount(parent) != static_cast<int32_t>(partners.size())) break;
    root = parent;
  }
  int32_t slot = -1;
  for (int32_t i = 0; i < 32 && slot < 0; ++i)
    if (categories[i].object == root) slot = i;
  if (slot < 0) {
    for (int32_t i = 0; i < 32 && slot < 0; ++i)
      if (categories[i].object == -1) slot = i;
    // There are 32 slots because each owns one bit of a 32-bit mask. Running out is an error, and
    // the object is left without a category.
    if (slot < 0) {
      Runtime_FatalError(
          "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
          "overheads where possible.",
          ObjectTable_Name(root));
      return -1;
    }
    categories[slot].object = root;
    // Slot 3, for instance, gets bit 8. The mask starts empty and is filled from the partners
    // below.
    categories[slot].categoryBits = 1u << slot;
    categories[slot].maskBits = 0;
  }
  bool changed = false;
  for (int32_t partner : partners)
    for (PhysicsCollisionCategory& c : categories)
      if (c.object == partner) {
        // Both masks gain the other's bit, since the filter asks both sides. With slots 0 and 2,
        // slot 0's mask gains 4 and slot 2's gains 1. The change flag is worked out before the
        // bits are set; afterwards it would always be false.
        changed |= (categories[slot].maskBits & c.categoryBits) != c.categoryBits ||
                   (c.maskBits & categories[slot].categoryBits) != categories[slot].categoryBits;
        categories[slot].maskBits |= c.categoryBits;
        c.maskBits |= categories[slot].categoryBits;
      }
  if (masksChanged) *masksChanged = changed;
  return slot;
}

void PhysicsWorld::RefilterBodies() {
  for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
    CInstance* inst = instanceOf(b);
    PhysicsBody* pb = inst ? Physics_BodyOf(inst) : nullptr;
    if (!pb || pb->category < 0) continue;
    const PhysicsCollisionCategory& c = categories[pb->category];
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      // Fixtures that already carry the right bits are passed over, so only those whose category
      // changed have their contacts reconsidered by the library.
      if (PhysicsFilter_Category(f) == c.categoryBits && PhysicsFilter_Mask(f) == c.maskBits) continue;
      PhysicsFilter_Set(f, c.categoryBits, c.maskBits);
      f->Refilter();
    }
  }
}

bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  const b2Filter& fa = a->GetFilterData();
  const b2Filter& fb = b->GetFilterData();
  // A shared non-zero group decides alone: positive means collide, negative means do not, and the
  // masks are not consulted. With group 5 on both, they collide even if their masks are empty.
  if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
  // Each side's mask must accept the other's category. The bits are read through the PhysicsFilter
  // calls because the library's own filter fields have only 16 bits.
  return (PhysicsFilter_Mask(a) & PhysicsFilter_Category(b)) != 0 &&
         (PhysicsFilter_Category(a) & PhysicsFilter_Mask(b)) != 0;
}

void PhysicsWorld::DestroyBody(PhysicsBody* body) {
  if (!body->body) return;
  // The contact records for these fixtures are cleared while the fixtures still exist; destroying
  // the body frees them.
  for (b2Fixture* f = body->body->GetFixtureList(); f; f = f->GetNext()) ClearContactFixture(f);
  world->DestroyBody(body->body);
  body->body = nullptr;
}

// ---- The frame step ----

void PhysicsWorld::Step(int32_t frameRate, bool pathsPending) {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_PHYSICS_WORLD_UPDATE);
  lastSubSteps = 0;
  if (frameRate <= 0) return;
  // Comes before the pause test, so instances on paths keep moving while the simulation is paused.
  if (pathsPending) advancePathBodies();
  if (paused) return;
  // Must precede the sub-steps: it also records each body's position as the previous one for this
  // frame.
  removeDeadBodies();
  // The number of fixed steps this frame, as a fraction. At update speed 60 and 40 frames a second
  // it is 1.5: one step of 1/60 second and one of half that, 1/40 in total. At 30 and 60 it is
  // 0.5, a single step of 1/60.
  float d = static_cast<float>(updateSpeed) / static_cast<float>(frameRate);
  const float dt = updateSpeed > 0 ? 1.0f / static_cast<float>(updateSpeed) : 0.0f;
  // Counted as well: past 2^24 a float less 1 is itself, and the loop would never end.
  const double steps = std::ceil(static_cast<double>(updateSpeed) / static_cast<double>(frameRate));
  for (double k = 0; d > 0 && dt > 0 && k < steps; ++k) {
    const float h = d > 1 ? dt : d * dt;
    world->Step(h, iterations, iterations);
    particles.Step(h, world->GetGravity(), world);
    ++lastSubSteps;
    d -= 1;
  }
  world->ClearForces();
  // Written back before the events are raised, so collision handlers see the instances where the
  // step left them.
  writeBackInstances();
  RaiseCollisionEvents();
}

void PhysicsWorld::advancePathBodies() {
  if (!CurrentRoom) return;
  // Taken before any event runs; an instance whose stamp is later than this pass gets no
  // end-of-path event from it.
  const int64_t pass = DispatchPass_Take();
  for (CInstance* inst = CurrentRoom->activeInstances.first; inst;) {
    CInstance* next = inst->nextInRoom;
    if (inst->pathTimeline && inst->IsLive()) {
      const bool ended = Instance_AdvancePath(inst);
      if (ended && inst->eventPassStamp <= pass) PerformInstanceEvent(inst, inst, EV_OTHER, EV_OTHER_END_OF_PATH);
      // Looked up only after the event, whose script may have removed or replaced the body.
      // Dynamic bodies are not placed by the path; the simulation moves them.
      PhysicsBody* pb = Physics_BodyOf(inst);
      // A path beyond the library's reach leaves the body where it last was.
      if (pb && pb->body && pb->body->GetType() != b2_dynamicBody &&
          Physics_WithinReach(double(scale) * inst->x, double(scale) * inst->y))
        pb->SetPosition(scale * inst->x, scale * inst->y);
    }
    inst = next;
  }
}

void PhysicsWorld::removeDeadBodies() {
  for (b2Body* b = world->GetBodyList(); b;) {
    b2Body* next = b->GetNext();
    CInstance* inst = instanceOf(b);
    PhysicsBody* pb = inst ? Physics_BodyOf(inst) : nullptr;
    if (inst && (inst->flags & INST_DESTROYED) && pb) {
      // Destroying the body may destroy joints, never another body: next stays valid.
      pb->Destroy();
      delete pb;
      inst->physicsBody = nullptr;
    } else if (pb) {
      // Kept in metres, as the library holds them; the previous-position getters divide by the
      // scale.
      pb->previousX = b->GetPosition().x;
      pb->previousY = b->GetPosition().y;
    }
    b = next;
  }
}

void PhysicsWorld::writeBackInstances() {
  const float inv = 1.0f / scale;
  for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
    CInstance* inst = instanceOf(b);
    PhysicsBody* pb = inst ? Physics_BodyOf(inst) : nullptr;
    if (!pb) continue;
    // The step's forces are cleared (ClearForces, just before).
    pb->pendingFx = pb->pendingFy = pb->pendingTorque = 0;
    const float a = b->GetAngle();
    // The offset is stored unturned and in room units, so it is turned by the body's present angle
    // and added after the conversion from metres.
    float ox = pb->offsetX, oy = pb->offsetY;
    turn(a, &ox, &oy);
    inst->x = b->GetPosition().x * inv + ox;
    inst->y = b->GetPosition().y * inv + oy;
    // Radians become degrees with the sign reversed: a body angle of half of pi gives an image
    // angle of -90.
    inst->SetImageAngle(a * (-180.0f / kPhysicsPi));
    inst->flags |= INST_BOX_DIRTY;
    inst->UpdateInCollisionTree();
  }
}

// ---- Binding ----

int32_t PhysicsWorld::AddFixture(PhysicsFixture* fixture, CInstance* inst, float offsetX, float offsetY) {
  // Returns the new binding, or -1 when anything is refused. An instance that already has a body
  // gets another fixture on it; otherwise a body is made around this first fixture.
  if (!fixture->CheckBeforeBind(inst)) return -1;
  if (!fixture->Shape()) {
    Runtime_FatalError("No fixture shape data present for %s\n",
                       inst->objectType ? inst->objectType->name.c_str() : "<undefined>");
    return -1;
  }
  // Masks only grow, each by at most 32 bits: the earlier bodies are refiltered a bounded number
  // of times, not once for every body bound.
  bool masksChanged = false;
  if (!shapeWithinReach(fixture->Shape())) {
    Runtime_FatalError(kPhysicsBeyondReach);
    return -1;
  }
  const int32_t slot = AssignCollisionCategory(inst->objectIndex, &masksChanged);
  if (slot < 0) {
    fixture->categoryBits = 0;
    fixture->maskBits = 0;
  } else {
    fixture->categoryBits = categories[slot].categoryBits;
    fixture->maskBits = categories[slot].maskBits;
  }
  // Density comes first: a fixture with positive density makes a dynamic body even if it is marked
  // kinematic.
  const b2BodyType type = fixture->def.density > 0 ? b2_dynamicBody
                          : fixture->kinematic     ? b2_kinematicBody
                                                   : b2_staticBody;
  const float a = inst->imageAngle * (-kPhysicsPi / 180.0f);
  float ox = offsetX, oy = offsetY;
  turn(a, &ox, &oy);
  const float density = fixture->def.density;

  if (PhysicsBody* pb = Physics_BodyOf(inst); pb && pb->body) {
    b2Body* body = pb->body;
    // A body with fixtures keeps its type. One that has lost them all takes the type this fixture
    // asks for.
    const bool dynamic = body->GetFixtureList() ? body->GetType() == b2_dynamicBody : type == b2_dynamicBody;
    if (!body->GetFixtureList()) body->SetType(type);
    // The turned offset in metres, taken into the body's own frame (it may have turned since).
    const b2Vec2 local = b2MulT(body->GetTransform().q, b2Vec2(ox * scale, oy * scale));
    b2Shape* shape = fixture->Shape();
    auto forEachPoint = [shape](auto&& f) { forEachShapePoint(shape, f); };
    auto move = [&](const b2Vec2& by) { forEachPoint([&](b2Vec2& v) { v += by; }); };
    // Moved back from a copy, not by the opposite offset: far out, that would not give the same
    // floats, and the fixture is bound again later as it was made.
    std::vector<b2Vec2> saved;
    forEachPoint([&](b2Vec2& v) { saved.push_back(v); });
    auto moveBack = [&] {
      size_t k = 0;
      forEachPoint([&](b2Vec2& v) { v = saved[k++]; });
    };
    move(local);
    // The library copies a chain through its link check: a far offset can round two links of the
    // moved chain together.
    if (shape->GetType() == b2Shape::e_chain) {
      const auto* c = static_cast<const b2ChainShape*>(shape);
      // The test is written as a negated "greater than" so that a distance that is not a number is
      // refused too.
      for (int32 i = 1; i < c->m_count; ++i)
        if (!(b2DistanceSquared(c->m_vertices[i - 1], c->m_vertices[i]) > b2_linearSlop * b2_linearSlop)) {
          moveBack();
          Physics_AssertFailed("b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
          return -1;
        }
    }
    // An edge likewise: its ends can round together, and touching it then divides by zero.
    if (shape->GetType() == b2Shape::e_edge) {
      const auto* e = static_cast<const b2EdgeShape*>(shape);
      const b2Vec2 d = e->m_vertex2 - e->m_vertex1;
      if (!(b2Dot(d, d) > 0.0f)) {
        moveBack();
        Physics_AssertFailed("den > 0.0f");
        return -1;
      }
    }
    // Checked where it will be: a far offset can leave the moved shape no area.
    if (const char* failed = dynamic && density != 0 ? Physics_MassCheck(body, shape, density, nullptr, 0,
                                                                         body->IsFixedRotation(), world->GetGravity())
                                                     : nullptr) {
      moveBack();
      Physics_AssertFailed(failed);
      return -1;
    }
    if (!shapeWithinReach(shape)) {
      moveBack();
      Runtime_FatalError(kPhysicsBeyondReach);
      return -1;
    }
    // The library clones the shape here, so the caller's fixture can be moved back at once. Every
    // exit after the move restores it first, or the next bind would start from a shifted shape.
    b2Fixture* f = body->CreateFixture(&fixture->def);
    moveBack();
    PhysicsFilter_Set(f, fixture->categoryBits, fixture->maskBits);
    f->Refilter();
    if (pb->category < 0 && slot >= 0) pb->category = slot;
    if (masksChanged) RefilterBodies();
    return pb->AddBinding(f);
  }

  b2BodyDef bd;
  bd.type = type;
  // The inverse of the write-back. An unturned instance at x 100 with an offset of 8 and a scale
  // of 0.1 puts the body at 9.2 metres; writing back gives 92 plus 8, which is 100.
  bd.position.Set((inst->x - ox) * scale, (inst->y - oy) * scale);
  bd.angle = a;
  bd.linearDamping = fixture->linearDamping;
  bd.angularDamping = fixture->angularDamping;
  bd.allowSleep = true;
  bd.awake = fixture->awake;
  bd.userData.pointer = reinterpret_cast<uintptr_t>(inst);
  // What the library asserts of a new body and its first fixture's mass.
  const char* failed = !bd.position.IsValid()                                             ? "bd->position.IsValid()"
                       : !Physics_WithinReach(bd.position.x, bd.position.y)               ? kPhysicsBeyondReach
                       : !b2IsValid(bd.angle)                                             ? "b2IsValid(bd->angle)"
                       : !(b2IsValid(bd.linearDamping) && bd.linearDamping >= 0.0f)       ? "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f"
                       : !(b2IsValid(bd.angularDamping) && bd.angularDamping >= 0.0f)     ? "b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f"
                       : type == b2_dynamicBody
                           ? Physics_MassCheck(nullptr, fixture->Shape(), density, nullptr, 0, false, world->GetGravity())
                                                : nullptr;
  // All checks are done before the body is created, so a refusal leaves nothing to undo in the
  // library world.
  if (failed) {
    Physics_AssertFailed(failed);
    return -1;
  }
  b2Body* body = world->CreateBody(&bd);
  b2Fixture* f = body->CreateFixture(&fixture->def);
  PhysicsFilter_Set(f, fixture->categoryBits, fixture->maskBits);
  f->Refilter();
  auto* pb = new PhysicsBody;
  pb->Init(this, body, slot, offsetX, offsetY);
  inst->physicsBody = pb;
  const int32_t binding = pb->AddBinding(f);
  // Runs after the instance has been given its record, because RefilterBodies skips bodies without
  // one.
  if (masksChanged) RefilterBodies();
  return binding;
}

bool PhysicsWorld::TestOverlap(CInstance* inst, CInstance* other, float x, float y, float angle) {
  PhysicsBody* a = Physics_BodyOf(inst);
  PhysicsBody* b = Physics_BodyOf(other);
  // The position is in metres and the angle in radians, compared directly with the other body's
  // transform. The first body is tested as if it stood there, without being moved.
  if (!a || !b || !a->body || !b->body || !Physics_WithinReach(x, y)) return false;
  b2Transform xf(b2Vec2(x, y), b2Rot(angle));
  for (b2Fixture* fa = a->body->GetFixtureList(); fa; fa = fa->GetNext())
    for (b2Fixture* fb = b->body->GetFixtureList(); fb; fb = fb->GetNext())
      if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, xf, b->body->GetTransform())) return true;
  return false;
}

// ---- The instance code's side ----

void Physics_CreateInstanceFixture(CInstance* inst, CGameRoom* room) {
  CObjectType* t = inst->objectType;
  if (!t || !t->UsesPhysics() || !room || !room->physics) return;
  // An instance without a sprite that has frames gets no body, even if its object uses physics.
  if (inst->spriteIndex < 0 || Sprite_FrameCount(inst->spriteIndex) <= 0) return;
  PhysicsWorld* w = room->physics;
  const float s = w->scale;
  PhysicsFixture* f = PhysicsFixture_Create();
  float ox = 0, oy = 0;
  bool ok = true;
  // For a circle, the first point is the centre and the x of the second is the radius. A radius of
  // 16 with an image scale of 2 and a world scale of 0.1 gives 3.2 metres.
  if (t->shape == 0) {
    if (t->shapePoints.size() < 2) {
      Runtime_FatalError("Corrupt shape data for %s\n", t->name.c_str());
      ok = false;
    } else {
      float e = inst->imageXScale;
      // A circle cannot be stretched into an ellipse, so differing image scales raise an error and
      // the size falls back to 1.
      if (std::fabs(inst->imageXScale - inst->imageYScale) >= 0.0001f) {
        Runtime_FatalError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                           t->name.c_str());
        e = 1;
      }
      f->SetCircleShape(s * t->shapePoints[1].first * e);
      ox = -e * t->shapePoints[0].first;
      oy = -e * t->shapePoints[0].second;
    }
  } else {
    f->SetPolygonShape();
    const float sx = inst->imageXScale, sy = inst->imageYScale;
    std::vector<std::pair<float, float>> pts = t->shapePoints;
    // Mirroring along one axis reverses the winding of the points, so their order is turned round
    // to restore it. Mirroring along both leaves the winding as it was.
    if (sx * sy < 0) std::reverse(pts.begin(), pts.end());
    // The object's points were checked by its editor; the check runs again at the bind.
    for (auto [px, py] : pts) {
      // Eight is the library's default limit for polygon vertices; further points are ignored.
      if (f->points.size() >= 8) break;
      f->points.push_back(b2Vec2(px * s * sx, py * s * sy));
    }
  }
  if (ok) {
    f->linearDamping = t->linearDamping;
    f->angularDamping = t->angularDamping;
    f->def.isSensor = t->sensor;
    f->def.filter.groupIndex = static_cast<int16>(t->group);
    f->def.density = t->density;
    f->def.restitution = t->restitution;
    f->def.friction = t->friction;
    f->awake = t->awake;
    if (t->kinematic) f->kinematic = true;
    // The fixture is temporary. The guard deletes it by id however the scope is left, and the body
    // keeps the library's own clone of the shape.
    struct Drop {
      int32_t id;
      ~Drop() { PhysicsFixture_Delete(id); }
    } drop{f->id};
    w->AddFixture(f, inst, ox, oy);
    return;
  }
  PhysicsFixture_Delete(f->id);
}

void Physics_DestroyInstanceBody(CInstance* inst) {
  PhysicsBody* pb = Physics_BodyOf(inst);
  if (!pb) return;
  // Destroy runs before the delete, and the pointer is then cleared so that later lookups find no
  // record.
  pb->Destroy();
  delete pb;
  inst->physicsBody = nullptr;
}

// The new body is built from the object's definition and the instance's present state; whatever
// only the old body held, such as its velocity, is lost.
void Physics_RebindInstance(CInstance* inst, CGameRoom* room) {
  Physics_DestroyInstanceBody(inst);
  Physics_CreateInstanceFixture(inst, room);
}
