/*
 * Turns fixture descriptions and script requests into Box2D calls, testing beforehand what the
 * library would assert or let overflow. A PhysicsFixture is a reusable description found by id in
 * one shared table; it collects a shape and points, and CheckBeforeBind must pass before that
 * shape goes to a body. A PhysicsBody wraps one b2Body and numbers the fixtures bound to it.
 * Changes to mass go through Physics_MassCheck, and forces and impulses through MotionFits, before
 * the library sees them. A refusal leaves the body as it was.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/runtime_error.h"
#include "physics/physics.h"
#include "physics/physics_args.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

// Owns every live fixture by id. The map is heap allocated and not freed at exit, so it stays
// usable while other static objects are destroyed.
std::unordered_map<int32_t, PhysicsFixture*>& fixtures() {
  static auto* m = new std::unordered_map<int32_t, PhysicsFixture*>(1024);
  return *m;
}
// The last id handed out. The first fixture gets 1, and a deleted id is not given again until
// PhysicsFixture_FreeAll resets the count.
int32_t g_fixtureCounter = 0;

// The returned text belongs to the object type, so it is for immediate use in a message.
const char* objectName(const CInstance* inst) {
  return inst && inst->objectType ? inst->objectType->name.c_str() : "<undefined>";
}

// What the library asserts of polygon points: 3 to 8 of them, some three not on one line once
// points closer than the weld distance count as one.
bool polygonBuildable(const std::vector<b2Vec2>& pts) {
  const int32_t n = static_cast<int32_t>(pts.size());
  if (n < 3 || n > b2_maxPolygonVertices) return false;
  std::vector<b2Vec2> unique;
  for (const b2Vec2& v : pts) {
    // Tested before the distances: a NaN compares false with everything and would be kept as a
    // distinct point.
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    bool keep = true;
    // Squared distances are compared, which saves a root. With (0,0), (0,0), (1,0), (1,1) the
    // second point is dropped and three remain.
    for (const b2Vec2& u : unique)
      if (b2DistanceSquared(v, u) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop)) keep = false;
    if (keep) unique.push_back(v);
  }
  if (unique.size() < 3) return false;
  // The library wraps the welded points in a hull, one vertex a turn, and asserts it closes within
  // its vertex limit (coordinates whose differences round or overflow can keep it turning), that no
  // edge of it is too short and that its area, summed from its first vertex, is above zero. The same
  // walk and sums with the same arithmetic, tried first.
  {
    // The walk starts at the rightmost point, the lower y winning a tie, because that point is
    // certain to be a corner of the hull.
    const int32_t m = static_cast<int32_t>(unique.size());
    int32_t i0 = 0;
    float x0 = unique[0].x;
    for (int32_t i = 1; i < m; ++i) {
      const float x = unique[static_cast<size_t>(i)].x;
      if (x > x0 || (x == x0 && unique[static_cast<size_t>(i)].y < unique[static_cast<size_t>(i0)].y)) i0 = i, x0 = x;
    }
    b2Vec2 hull[b2_maxPolygonVertices];
    int32_t turns = 0, ih = i0;
    for (;;) {
      // Tested before the write below, so hull[turns] stays inside the array even when the walk
      // does not close.
      if (turns >= b2_maxPolygonVertices) return false;
      const b2Vec2 at = unique[static_cast<size_t>(ih)];
      hull[turns] = at;
      // Picks the next corner: ie is the best candidate so far, and any point lying to the right
      // of the line from at to ie replaces it. From (1,0) with ie at (0,0), the point (1,1) gives
      // r = (-1,0), v = (0,1) and c = -1, so it takes over.
      int32_t ie = 0;
      for (int32_t j = 1; j < m; ++j) {
        if (ie == ih) {
          ie = j;
          continue;
        }
        const b2Vec2 r = unique[static_cast<size_t>(ie)] - at, v = unique[static_cast<size_t>(j)] - at;
        const float c = b2Cross(r, v);
        if (c < 0.0f) ie = j;
        // Of points on one line the farthest wins, which leaves points in the middle of an edge
        // out of the hull.
        if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
      }
      ++turns;
      ih = ie;
      if (ie == i0) break;
    }
    // Points on one line close after two turns: (0,0), (1,0), (2,0) goes from (2,0) to (0,0) and
    // back.
    if (turns < 3) return false;
    float hullArea = 0;
    for (int32_t i = 0; i < turns; ++i) {
      const b2Vec2 edge = hull[i + 1 < turns ? i + 1 : 0] - hull[i];
      // Written as a negated "greater than" so that a NaN length is refused too; the area test
      // below does the same.
      if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return false;
      // Triangles fanned out from hull[0]. The first and last terms contain a zero vector and add
      // nothing.
      const b2Vec2 p2 = hull[i] - hull[0], p3 = (i + 1 < turns ? hull[i + 1] : hull[0]) - hull[0];
      hullArea += 0.5f * b2Cross(p2, p3);
    }
    if (!(hullArea > b2_epsilon)) return false;
  }
  // The hull's area must be clearly above zero.
  float area = 0;
  // Keeps the largest cross product, which is twice a triangle's area, and not a sum. For (0,0),
  // (1,0), (0,1) it is 1.
  for (size_t i = 1; i + 1 < unique.size(); ++i) {
    const b2Vec2 e1 = unique[i] - unique[0], e2 = unique[i + 1] - unique[0];
    area = std::max(area, std::fabs(b2Cross(e1, e2)));
  }
  return area > 10 * b2_epsilon && area > b2_linearSlop * b2_linearSlop;
}

// Tests what the library asserts when it builds a chain: enough points, and neighbours more than
// b2_linearSlop apart. Unlike a polygon, a chain with points too close together is refused and not
// welded.
bool chainBuildable(const std::vector<b2Vec2>& pts, bool loop) {
  const size_t n = pts.size();
  if (n < (loop ? 3u : 2u)) return false;
  // A point at no place would only fail later, inside a step.
  for (const b2Vec2& p : pts)
    if (!p.IsValid()) return false;
  for (size_t i = 1; i < n; ++i)
    if (!(b2DistanceSquared(pts[i - 1], pts[i]) > b2_linearSlop * b2_linearSlop)) return false;
  // A loop has one more segment, from the last point back to the first. An open chain may end near
  // where it began.
  if (loop && !(b2DistanceSquared(pts[n - 1], pts[0]) > b2_linearSlop * b2_linearSlop)) return false;
  return true;
}

}  // namespace

// Tells whether ComputeMass can be called on a shape without its area assertion failing. Only
// polygons can fail: one that has no vertices yet, or one that is flat, such as a box with a zero
// half-width.
bool Physics_MassComputable(const b2Shape* shape) {
  if (!shape || shape->GetType() != b2Shape::e_polygon) return true;
  const auto* p = static_cast<const b2PolygonShape*>(shape);
  if (p->m_count < 3) return false;
  // The area as the library's mass computation sums it.
  const b2Vec2 s = p->m_vertices[0];
  // For a box with half sizes 1 and 2 the four terms are 0, 4, 4 and 0, giving its area of 8.
  float area = 0;
  for (int32 i = 0; i < p->m_count; ++i) {
    const b2Vec2 e1 = p->m_vertices[i] - s;
    const b2Vec2 e2 = (i + 1 < p->m_count ? p->m_vertices[i + 1] : p->m_vertices[0]) - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  return area > b2_epsilon;
}

// The one result of Physics_MassCheck that is a plain sentence; the others are the texts of the
// library's assertions.
const char* const kPhysicsMassNotFinite = "The body's mass would not be a finite number";

// Works out the mass a body would have after a change, without making it. The change is a fixture
// about to be added, or another density for one it has; a density of 0 stands for removal. Returns
// null when the library would accept the result, else the text to report. A null body means that
// only the added shape counts.
const char* Physics_MassCheck(const b2Body* body, const b2Shape* added, float addedDensity, const b2Fixture* changed,
                              float changedDensity, bool fixedRotation, b2Vec2 gravity) {
  // The library's own sums, in its order: the newest fixture is first in the list.
  float mass = 0, inertia = 0;
  // Holds the mass-weighted sum until it is divided below: masses 2 at x = 1 and 6 at x = 3 sum to
  // 20, and 20 / 8 = 2.5.
  b2Vec2 centre(0, 0);
  auto take = [&](const b2Shape* shape, float density) {
    // Shapes without density take no part in the mass, so a flat one is accepted here as long as
    // its density is 0.
    if (density == 0) return true;
    if (!Physics_MassComputable(shape)) return false;
    b2MassData md;
    shape->ComputeMass(&md, density);
    mass += md.mass;
    centre += md.mass * md.center;
    inertia += md.I;
    return true;
  };
  // Counted before the body's list because a new fixture would be put at its head, and float sums
  // depend on the order.
  if (added && !take(added, addedDensity)) return "area > b2_epsilon";
  if (body)
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
      if (!take(f->GetShape(), f == changed ? changedDensity : f->GetDensity())) return "area > b2_epsilon";
  // Summed in float as the library sums them: a density that fits can still give a mass, an
  // inertia or a weight that does not.
  if (!std::isfinite(mass) || !std::isfinite(inertia) || !centre.IsValid() ||
      !Physics_FloatFits(double(mass) * gravity.x) || !Physics_FloatFits(double(mass) * gravity.y))
    return kPhysicsMassNotFinite;
  if (mass > 0) centre *= 1.0f / mass;
  // The sum is about the body's origin, so the centre's share comes off. With mass 4 and centre
  // (3,0) the share is 36: an inertia of 40 leaves 4, while 36 or less is refused. A body with
  // fixed rotation keeps no inertia, so it skips the test.
  if (inertia > 0 && !fixedRotation && !(inertia - mass * b2Dot(centre, centre) > 0)) return "m_I > 0.0f";
  return nullptr;
}

// ---- Fixtures ----

PhysicsFixture::PhysicsFixture() {
  // With density 0 a fixture adds no mass until a script sets one. Category 1, a full mask and
  // group 0 leave collision filtering wide open.
  def.friction = 0.2f;
  def.restitution = 0;
  def.density = 0;
  def.isSensor = false;
  def.filter.categoryBits = 1;
  def.filter.maskBits = 0xFFFF;
  def.filter.groupIndex = 0;
}

PhysicsFixture::~PhysicsFixture() {
  clearShape();
}

// Every shape setter starts here, so the old shape is freed once and def.shape does not dangle. A
// pointCapacity of 0 means "no point list", which AddPoint and CheckBeforeBind both rely on.
void PhysicsFixture::clearShape() {
  delete shape_;
  shape_ = nullptr;
  def.shape = nullptr;
  points.clear();
  points.shrink_to_fit();
  pointCapacity = 0;
}

// The radius is already in library units; the built-in has applied the world's scale.
void PhysicsFixture::SetCircleShape(float radius) {
  clearShape();
  auto* c = new b2CircleShape;
  c->m_radius = radius;
  c->m_p.SetZero();
  shape_ = c;
  def.shape = c;
}

// Takes half sizes: 3 and 2 make a box 6 by 4. pointCapacity stays 0, which tells a box from a
// polygon built point by point, as both are b2PolygonShape.
void PhysicsFixture::SetBoxShape(float hw, float hh) {
  clearShape();
  auto* p = new b2PolygonShape;
  p->SetAsBox(hw, hh);
  shape_ = p;
  def.shape = p;
}

void PhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  clearShape();
  points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
  // Not zero, so that CheckBeforeBind goes on to test the edge's length and does not return early.
  pointCapacity = 2;
  auto* e = new b2EdgeShape;
  e->SetTwoSided(points[0], points[1]);
  shape_ = e;
  def.shape = e;
}

// The shape stays empty while points collect in the list; CheckBeforeBind fills it at bind time.
// The capacity of 8 also marks it as a polygon with a point list.
void PhysicsFixture::SetPolygonShape() {
  clearShape();
  shape_ = new b2PolygonShape;
  def.shape = shape_;
  pointCapacity = 8;
  points.reserve(8);
}

// lp decides at bind time whether the ends are joined. The capacity here is only a starting size,
// not a limit as it is for a polygon.
void PhysicsFixture::SetChainShape(bool lp) {
  clearShape();
  shape_ = new b2ChainShape;
  def.shape = shape_;
  loop = lp;
  pointCapacity = 8;
  points.reserve(8);
}

// False means the point was not accepted, and the calling built-in then raises its own error.
// Points come in library units.
bool PhysicsFixture::AddPoint(float x, float y) {
  if (!shape_) {
    Runtime_FatalError("physics_fixture_add_point called without shape having been set");
    return false;
  }
  switch (shape_->GetType()) {
    case b2Shape::e_polygon:
      if (pointCapacity != 8 || points.size() >= 8) return false;  // a box holds no point list
      points.push_back(b2Vec2(x, y));
      return CheckPolygon();
    case b2Shape::e_chain:
      if (static_cast<int32_t>(points.size()) >= pointCapacity) {
        // Grows by half each time: 8, 12, 18, 27.
        pointCapacity = pointCapacity * 3 / 2;
        points.reserve(static_cast<size_t>(pointCapacity));
      }
      points.push_back(b2Vec2(x, y));
      return true;
    default:
      return false;
  }
}

// Takes each edge a to b and requires all other points to lie on its non-negative side. For (0,0),
// (1,0), (1,1) the first edge gives 1 for the third point; in the order (0,0), (1,1), (1,0) it
// gives -1 and is refused. The small tolerance lets points on one line through.
bool PhysicsFixture::CheckPolygon() {
  const size_t n = points.size();
  // Runs after each added point, so an unfinished polygon of one or two points has to pass.
  if (n < 3) return true;
  for (size_t i = 0; i < n; ++i) {
    const b2Vec2& a = points[i];
    const b2Vec2& b = points[(i + 1) % n];
    for (size_t j = 0; j < n; ++j) {
      if (j == i || j == (i + 1) % n) continue;
      const b2Vec2& p = points[j];
      const float cross = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
      if (cross <= -0.00001f) {
        Runtime_FatalError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
        return false;
      }
    }
  }
  return true;
}

// Tests the description and completes its library shape. On false the error has already been
// raised and the fixture must not be bound. It can run again for each further instance, since
// polygon points are set anew and a chain is replaced.
bool PhysicsFixture::CheckBeforeBind(CInstance* inst) {
  // Polygons and chains always hold a point list (a box or circle has none), empty or not.
  if (!shape_ || pointCapacity == 0) return true;
  if (shape_->GetType() == b2Shape::e_polygon && pointCapacity == 8) {
    if (points.size() <= 2) {
      Runtime_FatalError("Too few vertices in polygon shape fixture for %s", objectName(inst));
      return false;
    }
    if (!polygonBuildable(points)) {
      Physics_AssertFailed("count >= 3 && area > b2_epsilon");
      return false;
    }
    static_cast<b2PolygonShape*>(shape_)->Set(points.data(), static_cast<int32>(points.size()));
  } else if (shape_->GetType() == b2Shape::e_edge) {
    // The library divides by the edge's squared length when a shape touches it, and asserts it is
    // above zero then, mid-step.
    const auto* e = static_cast<const b2EdgeShape*>(shape_);
    // The squared length is tested, not the two points for equality: ends very close together can
    // differ and still give 0 in float.
    const b2Vec2 d = e->m_vertex2 - e->m_vertex1;
    if (!(e->m_vertex1.IsValid() && e->m_vertex2.IsValid() && b2Dot(d, d) > 0.0f)) {
      Physics_AssertFailed("den > 0.0f");
      return false;
    }
  } else if (shape_->GetType() == b2Shape::e_chain) {
    if (!chainBuildable(points, loop)) {
      Physics_AssertFailed(loop ? "count >= 3 && b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop"
                                : "count >= 2 && b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
      return false;
    }
    // A chain is made once; rebuilding needs a fresh shape.
    auto* c = new b2ChainShape;
    // An open chain passes its own end points as the neighbours the library uses to smooth
    // collisions at the ends.
    const auto count = static_cast<int32>(points.size());
    if (loop)
      c->CreateLoop(points.data(), count);
    else
      c->CreateChain(points.data(), count, points.front(), points.back());
    // The old shape goes only after its replacement is complete, and both pointers then move
    // together.
    delete shape_;
    shape_ = c;
    def.shape = c;
  }
  return true;
}

// The table owns the fixture; PhysicsFixture_Delete or PhysicsFixture_FreeAll frees it.
PhysicsFixture* PhysicsFixture_Create() {
  auto* f = new PhysicsFixture;
  f->id = ++g_fixtureCounter;
  fixtures()[f->id] = f;
  return f;
}

PhysicsFixture* PhysicsFixture_Find(int32_t id) {
  auto it = fixtures().find(id);
  return it == fixtures().end() ? nullptr : it->second;
}

// Returns false for an unknown id. After a delete, pointers from PhysicsFixture_Find to that
// fixture are dead.
bool PhysicsFixture_Delete(int32_t id) {
  auto it = fixtures().find(id);
  if (it == fixtures().end()) return false;
  delete it->second;
  fixtures().erase(it);
  return true;
}

void PhysicsFixture_FreeAll() {
  for (auto& [id, f] : fixtures()) delete f;
  fixtures().clear();
  // The run is over: the next one counts from 1 again.
  g_fixtureCounter = 0;
}

// The id the next PhysicsFixture_Create will give; asking does not reserve it.
int32_t PhysicsFixture_NextId() {
  return g_fixtureCounter + 1;
}

// ---- Bodies ----

void PhysicsBody::Init(PhysicsWorld* w, b2Body* b, int32_t cat, float ox, float oy) {
  // The world and the library body are only pointed to. Binding ids restart at 0, and any earlier
  // bindings are forgotten without being destroyed.
  world = w;
  body = b;
  category = cat;
  offsetX = ox;
  offsetY = oy;
  previousX = b->GetPosition().x;
  previousY = b->GetPosition().y;
  nextBinding = 0;
  bindings.clear();
}

// Ids count from 0 for each body and are not reused after a removal, so an old id finds nothing
// and cannot reach a newer fixture. The same number on two bodies means different fixtures.
int32_t PhysicsBody::AddBinding(b2Fixture* f) {
  const int32_t id = nextBinding++;
  bindings.emplace_back(id, f);
  return id;
}

b2Fixture* PhysicsBody::Binding(int32_t id) const {
  for (const auto& [k, f] : bindings)
    if (k == id) return f;
  return nullptr;
}

// False means either that the id is unknown or that the mass check refused; only the second raises
// an error. The check passes the fixture with density 0 to see the body without it.
bool PhysicsBody::RemoveFixture(int32_t id) {
  for (auto it = bindings.begin(); it != bindings.end(); ++it) {
    if (it->first != id) continue;
    // The library sums the mass of what stays again: what is left may have no inertia about its
    // centre (float rounding far from the origin), which it asserts on.
    if (body && body->GetType() == b2_dynamicBody)
      if (const char* failed = Physics_MassCheck(body, nullptr, 0, it->second, 0, body->IsFixedRotation(),
                                                 body->GetWorld()->GetGravity())) {
        Physics_AssertFailed(failed);
        return false;
      }
    // Must come before DestroyFixture, which frees the fixture this call is given.
    if (world) world->ClearContactFixture(it->second);
    if (body) body->DestroyFixture(it->second);
    // Erasing invalidates the iterator, so the loop is left at once.
    bindings.erase(it);
    return true;
  }
  return false;
}

// An unknown id gives 0, the same answer as a fixture whose density is 0.
float PhysicsBody::GetDensity(int32_t id) const {
  b2Fixture* f = Binding(id);
  return f ? f->GetDensity() : 0;
}
float PhysicsBody::GetFriction(int32_t id) const {
  b2Fixture* f = Binding(id);
  return f ? f->GetFriction() : 0;
}
float PhysicsBody::GetRestitution(int32_t id) const {
  b2Fixture* f = Binding(id);
  return f ? f->GetRestitution() : 0;
}
void PhysicsBody::SetDensity(int32_t id, float v) {
  if (b2Fixture* f = Binding(id)) {
    if (!(std::isfinite(v) && v >= 0)) return Physics_AssertFailed("b2IsValid(density) && density >= 0.0f");
    // The body's mass is summed again over every fixture that has a density.
    if (body->GetType() == b2_dynamicBody)
      if (const char* failed =
              Physics_MassCheck(body, nullptr, 0, f, v, body->IsFixedRotation(), body->GetWorld()->GetGravity()))
        return Physics_AssertFailed(failed);
    // The library does not update the mass when a density changes, hence the reset after it. The
    // reset also replaces any mass set through SetMassProperties.
    f->SetDensity(v);
    body->ResetMassData();
  }
}
// Contacts that already exist keep the friction they were made with; new ones use this value.
void PhysicsBody::SetFriction(int32_t id, float v) {
  if (b2Fixture* f = Binding(id)) f->SetFriction(v);
}
void PhysicsBody::SetRestitution(int32_t id, float v) {
  if (b2Fixture* f = Binding(id)) f->SetRestitution(v);
}

void PhysicsBody::Destroy() {
  if (body && world && world->world) {
    // The ids are gathered first because DestroyJoint changes the list being walked. Joints go
    // before the body, since the library frees a body's remaining joints with it and their
    // PhysicsJoint wrappers would be left pointing at freed memory.
    std::vector<int32_t> ids;
    for (b2JointEdge* e = body->GetJointList(); e; e = e->next)
      if (PhysicsJoint* j = PhysicsJoint_FindByLibraryJoint(e->joint)) ids.push_back(j->id);
    for (int32_t id : ids) world->DestroyJoint(id);
    world->DestroyBody(this);
  }
  // A null body marks the wrapper as dead; later calls test for it.
  body = nullptr;
  bindings.clear();
}

namespace {

// The inertia about the centre of mass, as the library keeps it (GetInertia is about the origin).
double inertiaAboutCentre(const b2Body* body) {
  const b2Vec2 lc = body->GetLocalCenter();
  return static_cast<double>(body->GetInertia()) -
         double(body->GetMass()) * (double(lc.x) * lc.x + double(lc.y) * lc.y);
}

// Zero stands for a body that cannot be turned, so an angular impulse changes nothing in the
// prediction.
double inverseInertia(const b2Body* body) {
  const double i = inertiaAboutCentre(body);
  return i > 0 && !body->IsFixedRotation() ? 1 / i : 0;
}

b2Vec2 gravityOf(const b2Body* body) {
  return body->GetWorld()->GetGravity();
}

// (p - centre) x f, in double; NaN when a product the library forms in float would not fit.
double turnOf(const b2Body* body, double px, double py, double fx, double fy) {
  // With the centre at (1,1), a force (0,5) at (3,1) gives 2 * 5 - 0 * 0 = 10. The NaN fails
  // Physics_FloatFits later, so MotionFits refuses it.
  const b2Vec2 c = body->GetWorldCenter();
  const double a = (px - c.x) * fy, b = (py - c.y) * fx;
  return Physics_FloatFits(a) && Physics_FloatFits(b) ? a - b : std::nan("");
}

}  // namespace

// Predicts whether a change m, on top of the forces already accepted, keeps every intermediate
// value within float range. An empty Motion tests the current state under the given gravity.
// Bodies that are not dynamic pass, as forces do not move them.
bool PhysicsBody::MotionFits(const Motion& m, b2Vec2 gravity) const {
  if (!body || body->GetType() != b2_dynamicBody) return true;
  double mass = body->GetMass();
  double inertia = inertiaAboutCentre(body);
  // A mass of 0 in m means "keep the body's own"; only SetMassProperties fills it in here.
  if (m.mass > 0) mass = m.mass, inertia = m.inertia;
  const double invMass = mass > 0 ? 1 / mass : 0;
  const double invI = inertia > 0 && !body->IsFixedRotation() ? 1 / inertia : 0;
  const b2Vec2 v = body->GetLinearVelocity();
  const double vx = m.setVelocity ? m.vx : v.x, vy = m.setVelocity ? m.vy : v.y;
  const double w = m.setVelocity ? m.w : body->GetAngularVelocity();
  const double gs = body->GetGravityScale();
  const double fx = pendingFx + m.fx, fy = pendingFy + m.fy, torque = pendingTorque + m.torque;
  const double gx = gs * mass * gravity.x, gy = gs * mass * gravity.y;
  // The whole acceleration is later added to the velocity, as for a step of one second. With mass
  // 2, gravity 10, gravity scale 1 and a force of 6, that is 0.5 * (20 + 6) = 13.
  const double ax = invMass * (gx + fx), ay = invMass * (gy + fy), alpha = invI * torque;
  for (double x : {mass, inertia, fx, fy, torque, gx, gy, gx + fx, gy + fy, ax, ay, alpha, vx + m.dvx, vy + m.dvy,
                   w + m.dw, vx + m.dvx + ax, vy + m.dvy + ay, w + m.dw + alpha})
    if (!Physics_FloatFits(x)) return false;
  return true;
}

bool PhysicsBody::ApplyForce(float px, float py, float fx, float fy) {
  Motion m;
  m.fx = fx, m.fy = fy, m.torque = turnOf(body, px, py, fx, fy);
  if (!MotionFits(m, gravityOf(body))) return false;
  // Recorded only once accepted, so that many forces which fit singly are refused when their sum
  // does not. Other body types ignore forces, so nothing is pending for them.
  if (body->GetType() == b2_dynamicBody) pendingFx += m.fx, pendingFy += m.fy, pendingTorque += m.torque;
  body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
  return true;
}
bool PhysicsBody::ApplyImpulse(float px, float py, float ix, float iy) {
  Motion m;
  // An impulse changes the velocity at once and so leaves nothing pending: 8 on a mass of 4 adds
  // 2.
  const double invMass = body->GetMass() > 0 ? 1.0 / body->GetMass() : 0;
  m.dvx = invMass * ix, m.dvy = invMass * iy, m.dw = inverseInertia(body) * turnOf(body, px, py, ix, iy);
  if (!MotionFits(m, gravityOf(body))) return false;
  body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
  return true;
}
bool PhysicsBody::ApplyLocalForce(float px, float py, float fx, float fy) {
  // Turns the force by the body's angle and moves the point to world coordinates, then leaves the
  // check and the pending sums to ApplyForce.
  const b2Vec2 f = body->GetWorldVector(b2Vec2(fx, fy)), p = body->GetWorldPoint(b2Vec2(px, py));
  if (!f.IsValid() || !p.IsValid()) return false;
  return ApplyForce(p.x, p.y, f.x, f.y);
}
bool PhysicsBody::ApplyLocalImpulse(float px, float py, float ix, float iy) {
  const b2Vec2 i = body->GetWorldVector(b2Vec2(ix, iy)), p = body->GetWorldPoint(b2Vec2(px, py));
  if (!i.IsValid() || !p.IsValid()) return false;
  return ApplyImpulse(p.x, p.y, i.x, i.y);
}
bool PhysicsBody::ApplyTorque(float t) {
  Motion m;
  m.torque = t;
  if (!MotionFits(m, gravityOf(body))) return false;
  if (body->GetType() == b2_dynamicBody) pendingTorque += t;
  body->ApplyTorque(t, true);
  return true;
}
bool PhysicsBody::ApplyAngularImpulse(float i) {
  Motion m;
  m.dw = inverseInertia(body) * i;
  if (!MotionFits(m, gravityOf(body))) return false;
  body->ApplyAngularImpulse(i, true);
  return true;
}

void PhysicsBody::SetLinearVelocity(float vx, float vy) {
  // A static body ignores velocities, so it has to become kinematic before the velocity is set. A
  // zero velocity leaves it static.
  if (vx * vx + vy * vy > 0 && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
  body->SetLinearVelocity(b2Vec2(vx, vy));
  body->SetAwake(true);
}

// Takes degrees per second, the library radians: 180 becomes pi.
void PhysicsBody::SetAngularVelocity(float dps) {
  body->SetAngularVelocity(dps * kPhysicsPi / 180.0f);
  body->SetAwake(true);
}

// Moves the body directly, without a sweep between the two places, and keeps its angle. Waking it
// lets the next step notice the new surroundings.
void PhysicsBody::SetPosition(float x, float y) {
  body->SetTransform(b2Vec2(x, y), body->GetAngle());
  body->SetAwake(true);
}

void PhysicsBody::SetAngle(float degrees) {
  body->SetTransform(body->GetPosition(), degrees * kPhysicsPi / 180.0f);
  body->SetAwake(true);
}

// False means only that a value would overflow, which the caller reports. A failed inertia test
// returns true because its error has been raised already.
bool PhysicsBody::SetMassProperties(float mass, float cx, float cy, float inertia) {
  if (!std::isfinite(cx) || !std::isfinite(cy)) return false;
  b2MassData md;
  md.mass = mass;
  md.center.Set(cx, cy);
  md.I = inertia;
  // The library asserts a positive inertia about the centre once the centre's share is taken off.
  if (body->GetType() == b2_dynamicBody && inertia > 0 && !body->IsFixedRotation()) {
    const float m = mass > 0 ? mass : 1.0f;
    // With mass 2 and centre (1,0), an inertia of 2 leaves 0 and is refused, while 3 leaves 1 and
    // passes.
    if (!(inertia - m * b2Dot(md.center, md.center) > 0)) {
      Physics_AssertFailed("m_I > 0.0f");
      return true;
    }
  }
  // As the library takes them: no mass is a mass of 1, the inertia is about the centre.
  Motion m;
  m.mass = mass > 0 ? mass : 1.0;
  m.inertia = inertia > 0 ? double(inertia) - m.mass * (double(cx) * cx + double(cy) * cy) : 0;
  if (!MotionFits(m, gravityOf(body))) return false;
  // The library ignores this for a body that is not dynamic. The values last until the mass is
  // next summed from the fixtures.
  body->SetMassData(&md);
  return true;
}
