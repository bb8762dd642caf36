/*
 * Records contacts while the library steps and turns them into collision events afterwards. The
 * listener pushes contacts into a stack that keeps one record per fixture pair, found through an
 * open-addressing hash index, and adds further contacts of a pair to its record as extra
 * manifolds. RaiseCollisionEvents then pops the records, newest first, and publishes each one
 * through currentContact while its events run. The collision getters read that pointer, so they
 * answer nothing outside an event. Fixtures that go away must be cleared from the records, because
 * pairs are matched by address.
 */
#include <algorithm>
#include <utility>

#include "core/console.h"
#include "physics/physics.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

CInstance* instanceOf(const b2Fixture* f) {
  if (!f || !f->GetBody()) return nullptr;
  return reinterpret_cast<CInstance*>(const_cast<b2Fixture*>(f)->GetBody()->GetUserData().pointer);
}

void fillWorld(PhysicsWorldManifold& out, b2Contact* c) {
  // A sensor's contact has no points, and the library then leaves the world manifold unset.
  b2WorldManifold wm;
  wm.normal.SetZero();
  wm.points[0].SetZero();
  wm.points[1].SetZero();
  c->GetWorldManifold(&wm);
  out = {wm.normal.x, wm.normal.y, wm.points[0].x, wm.points[0].y, wm.points[1].x, wm.points[1].y};
}

}  // namespace

namespace {

// Ordering the two addresses first makes (a, b) and (b, a) hash alike, as samePair treats them.
// The final shift folds high bits into the low ones, which are what the slot mask keeps.
size_t pairHash(const b2Fixture* a, const b2Fixture* b) {
  auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  if (x > y) std::swap(x, y);
  uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<size_t>(h ^ (h >> 29));
}

bool samePair(const PhysicsContactRecord& r, const b2Fixture* a, const b2Fixture* b) {
  return (r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a);
}

}  // namespace

// Linear probing: returns the record index, or -1 with *slot at the empty place where the pair
// belongs. The mask needs a power-of-two table, and the loop ends only because some slot is empty.
int32_t PhysicsContactStack::find(const b2Fixture* a, const b2Fixture* b, size_t* slot) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = pairHash(a, b) & mask;; i = (i + 1) & mask) {
    const int32_t r = slots_[i];
    // A record whose fixture was cleared, or one already popped, no longer names the pair.
    if (r < 0) {
      *slot = i;
      return -1;
    }
    // A stale slot is stepped over, not treated as empty, so pairs stored further along the same
    // probe run stay reachable.
    if (r < count_ && samePair(records_[static_cast<size_t>(r)], a, b)) {
      *slot = i;
      return r;
    }
  }
}

void PhysicsContactStack::rehash() {
  // Twice the records, a power of two: probes stay short and an empty slot always exists.
  size_t n = 16;
  while (n < 2 * records_.size()) n *= 2;
  slots_.assign(n, -1);
  for (int32_t r = 0; r < count_; ++r) {
    const PhysicsContactRecord& rec = records_[static_cast<size_t>(r)];
    size_t slot = 0;
    // Cleared fixtures can leave two records with equal pairs; the lower index then keeps the
    // slot.
    if (find(rec.fixtureA, rec.fixtureB, &slot) < 0) slots_[slot] = r;
  }
}

void PhysicsContactStack::Push(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  if (slots_.size() < 2 * records_.size()) rehash();
  size_t slot = 0;
  if (const int32_t found = find(a, b, &slot); found >= 0) {
    PhysicsContactRecord& r = records_[static_cast<size_t>(found)];
    // A record holds eight manifolds; a ninth contact of the same pair is dropped with the
    // warning.
    if (r.manifoldCount >= 8) {
      DebugConsole->WriteFormatted("WARNING: Too many manifolds in collision\n");
      return;
    }
    // Copied by value, since the library goes on changing the contact's own manifold after the
    // callback.
    r.manifolds[r.manifoldCount] = *contact->GetManifold();
    fillWorld(r.worldManifolds[r.manifoldCount], contact);
    ++r.manifoldCount;
    return;
  }
  if (count_ == static_cast<int32_t>(records_.size())) {
    records_.resize(records_.size() + 10);
    rehash();
    // The rebuild moved the slots, so the place found earlier is no longer valid.
    find(a, b, &slot);
  }
  slots_[slot] = count_;
  PhysicsContactRecord& r = records_[static_cast<size_t>(count_++)];
  r.manifoldCount = 1;
  r.fixtureA = a;
  r.fixtureB = b;
  r.manifolds[0] = *contact->GetManifold();
  fillWorld(r.worldManifolds[0], contact);
}

// The returned record still lives in the array: it holds until the next Push, which may overwrite
// it or move the storage.
PhysicsContactRecord* PhysicsContactStack::Pop() {
  if (count_ == 0) return nullptr;
  PhysicsContactRecord* r = &records_[static_cast<size_t>(--count_)];
  // Emptied: the index starts afresh for the next step.
  if (count_ == 0) std::fill(slots_.begin(), slots_.end(), -1);
  return r;
}

void PhysicsContactStack::ClearFixture(const b2Fixture* f) {
  for (int32_t i = 0; i < count_; ++i) {
    PhysicsContactRecord& r = records_[static_cast<size_t>(i)];
    if (r.fixtureA == f) r.fixtureA = nullptr;
    if (r.fixtureB == f) r.fixtureB = nullptr;
  }
}

void PhysicsWorld::ClearContactFixture(const b2Fixture* f) {
  contacts.ClearFixture(f);
  // Popped, so below no count: the getters of the events still running read it.
  if (currentContact) {
    if (currentContact->fixtureA == f) currentContact->fixtureA = nullptr;
    if (currentContact->fixtureB == f) currentContact->fixtureB = nullptr;
  }
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  // Sensor contacts are never solved and so get no PostSolve; they are recorded here, when the
  // overlap begins.
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world_->contacts.Push(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
  world_->contacts.Push(contact);
}

void PhysicsWorld::RaiseCollisionEvents() {
  while (PhysicsContactRecord* r = contacts.Pop()) {
    CInstance* a = instanceOf(r->fixtureA);
    CInstance* b = instanceOf(r->fixtureB);
    // An earlier event in this loop may have cleared a fixture of a record still waiting.
    if (!r->fixtureA || !r->fixtureB || !a || !b) continue;
    // No step runs during the events, so nothing is pushed over the popped record.
    currentContact = r;
    struct Reset {
      PhysicsContactRecord*& c;
      ~Reset() { c = nullptr; }
    } reset{currentContact};
    if (!(a->flags & INST_DESTROYED) && !(b->flags & INST_DESTROYED)) {
      PerformInstanceEvent(a, b, EV_COLLISION, b->objectIndex);
      PerformInstanceEvent(b, a, EV_COLLISION, a->objectIndex);
    }
  }
}

int32_t PhysicsWorld::GetCollisionPointCount(const CInstance* inst) const {
  const PhysicsContactRecord* r = currentContact;
  if (!r || (instanceOf(r->fixtureA) != inst && instanceOf(r->fixtureB) != inst)) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < r->manifoldCount; ++i) n += r->manifolds[i].pointCount;
  return n;
}

namespace {

// Maps a point number counted across all manifolds to a manifold and the place within it. With
// point counts 2, 1, 2, n = 3 skips the first two (t = 3) and gives manifold 2, place 0; n = 5
// gives -1.
int32_t manifoldOf(const PhysicsContactRecord* r, int32_t n, int32_t* within) {
  int32_t t = 0;
  for (int32_t i = 0; i < r->manifoldCount; ++i) {
    if (t + r->manifolds[i].pointCount > n) {
      *within = n - t;
      return i;
    }
    t += r->manifolds[i].pointCount;
  }
  return -1;
}

}  // namespace

bool PhysicsWorld::GetCollisionPoint(const CInstance* inst, int32_t n, float* x, float* y) const {
  const PhysicsContactRecord* r = currentContact;
  // A negative n has to stop here: manifoldOf would accept it in the first manifold and hand back
  // a negative place.
  if (!r || n < 0 || (instanceOf(r->fixtureA) != inst && instanceOf(r->fixtureB) != inst)) return false;
  int32_t k = 0;
  const int32_t i = manifoldOf(r, n, &k);
  if (i < 0) return false;
  const PhysicsWorldManifold& w = r->worldManifolds[i];
  *x = (k == 0 ? w.point1X : w.point2X) / scale;
  *y = (k == 0 ? w.point1Y : w.point2Y) / scale;
  return true;
}

bool PhysicsWorld::GetCollisionNormal(const CInstance* inst, int32_t n, float* x, float* y) const {
  const PhysicsContactRecord* r = currentContact;
  if (!r || n < 0 || (instanceOf(r->fixtureA) != inst && instanceOf(r->fixtureB) != inst)) return false;
  int32_t k = 0;
  const int32_t i = manifoldOf(r, n, &k);
  if (i < 0) return false;
  *x = r->worldManifolds[i].normalX;
  *y = r->worldManifolds[i].normalY;
  return true;
}
