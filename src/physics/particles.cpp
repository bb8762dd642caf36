#include "physics/particles.h"

#include <box2d/b2_distance.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

ParticleSystem::ParticleSystem() = default;

void ParticleSystem::Clear() {
  flags.clear();
  positions.clear();
  velocities.clear();
  colours.clear();
  userData.clear();
  groupOf.clear();
  depth_.clear();
  staticPressure_.clear();
  groups.clear();
  springs_.clear();
  contacts_.clear();
  orderValid_ = false;
}

void ParticleSystem::SetMaxCount(int32_t n) {
  maxCount = n < 0 ? 0 : n;
}

void ParticleSystem::SetRadius(float r) {
  radius = r;
}

ParticleGroup* ParticleSystem::Group(int32_t id) {
  if (id < 0 || id >= static_cast<int32_t>(groups.size()) || !groups[static_cast<size_t>(id)].live) return nullptr;
  return &groups[static_cast<size_t>(id)];
}

int32_t ParticleSystem::CreateParticle(const ParticleDef& def) {
  if (maxCount > 0 && Count() >= maxCount) return -1;
  flags.push_back(def.flags);
  positions.push_back(def.position);
  velocities.push_back(def.velocity);
  colours.push_back(def.colour);
  userData.push_back(def.userData);
  groupOf.push_back(-1);
  depth_.push_back(0);
  staticPressure_.push_back(0);
  return Count() - 1;
}

void ParticleSystem::DestroyParticle(int32_t index) {
  if (index < 0 || index >= Count()) return;
  flags[static_cast<size_t>(index)] |= kParticleZombie;
}

int32_t ParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    if (shape.TestPoint(xf, positions[static_cast<size_t>(i)])) {
      DestroyParticle(i);
      ++n;
    }
  }
  return n;
}

namespace {

bool inPolygon(const std::vector<b2Vec2>& v, const b2Vec2& p) {
  // Convex or not: the even-odd rule.
  bool in = false;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    if (((v[i].y > p.y) != (v[j].y > p.y)) &&
        (p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x))
      in = !in;
  }
  return in;
}

// The grid cell of a coordinate, cells a diameter wide (inv is 1 / diameter). A particle sent
// beyond any cell (or to no number at all) shares an outermost cell.
int64_t gridCell(float v, float inv) {
  const double c = std::floor(static_cast<double>(v) * inv);
  return c >= -4e18 && c <= 4e18 ? static_cast<int64_t>(c) : c > 0 ? int64_t(4e18) : int64_t(-4e18);
}

}  // namespace

int32_t ParticleSystem::CreateGroup(const ParticleGroupDef& def) {
  ParticleGroup g;
  g.first = Count();
  g.groupFlags = def.groupFlags;
  g.strength = def.strength;
  g.destroyAutomatically = def.destroyAutomatically;
  g.userData = def.userData;
  g.transform.Set(def.position, def.angle);
  const int32_t id = static_cast<int32_t>(groups.size());
  // Particles on a lattice of the diameter's spacing, inside the shape in the group's frame.
  const float stride = 2 * radius * 0.75f;
  if (def.shape != ParticleGroupDef::kNone && stride > 0) {
    b2AABB box;
    if (def.shape == ParticleGroupDef::kCircle) {
      box.lowerBound.Set(-def.circleRadius, -def.circleRadius);
      box.upperBound.Set(def.circleRadius, def.circleRadius);
    } else {
      box.lowerBound.Set(b2_maxFloat, b2_maxFloat);
      box.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
      for (const b2Vec2& v : def.vertices) {
        box.lowerBound = b2Min(box.lowerBound, v);
        box.upperBound = b2Max(box.upperBound, v);
      }
    }
    const float x0 = std::floor(box.lowerBound.x / stride) * stride;
    const float y0 = std::floor(box.lowerBound.y / stride) * stride;
    // A shape too large for the lattice would exhaust memory: the system's limit or a million.
    const int64_t cap = maxCount > 0 ? maxCount : 1000000;
    // Lattice points counted, not stepped to: a float stepped by a stride far below its size
    // never moves, and a huge shape would never end. Only so many points are visited.
    const double spanX = (static_cast<double>(box.upperBound.x) - x0) / stride;
    const double spanY = (static_cast<double>(box.upperBound.y) - y0) / stride;
    const bool finite = std::isfinite(x0) && std::isfinite(y0) && spanX > 0 && spanY > 0;
    const auto nx = finite ? static_cast<int64_t>(std::ceil(std::min(spanX, 1e12))) : 0;
    const auto ny = finite ? static_cast<int64_t>(std::ceil(std::min(spanY, 1e12))) : 0;
    const int64_t budget = 4 * cap;
    int64_t visited = 0;
    for (int64_t row = 0; row < ny && visited < budget && Count() < cap; ++row) {
      const float y = y0 + static_cast<float>(row) * stride;
      for (int64_t column = 0; column < nx && visited < budget; ++column, ++visited) {
        const float x = x0 + static_cast<float>(column) * stride;
        const b2Vec2 local(x, y);
        const bool inside = def.shape == ParticleGroupDef::kCircle ? local.LengthSquared() <= def.circleRadius * def.circleRadius
                                                                     : def.vertices.size() >= 3 && inPolygon(def.vertices, local);
        if (!inside) continue;
        if (Count() >= cap) break;
        ParticleDef pd;
        pd.flags = def.flags;
        pd.position = b2Mul(g.transform, local);
        // Rigid motion: the group's velocity plus its spin about the group's origin.
        pd.velocity = def.linearVelocity + b2Cross(def.angularVelocity, pd.position - def.position);
        pd.colour = def.colour;
        pd.userData = def.userData;
        if (CreateParticle(pd) < 0) break;
        groupOf.back() = id;
      }
    }
  }
  g.last = Count();
  groups.push_back(g);
  // Springs reach a little past touching; barrier segments join only touching particles.
  if (def.flags & (kParticleSpring | kParticleElastic))
    addSprings(g.first, g.last, def.strength, 2 * radius * 1.5f);
  else if (def.flags & kParticleBarrier)
    addSprings(g.first, g.last, def.strength, 2 * radius);
  UpdateGroupFigures(groups.back());
  return id;
}

void ParticleSystem::SetGroupFlags(ParticleGroup& g, uint32_t groupFlags) {
  if ((groupFlags & kGroupSolid) && !(g.groupFlags & kGroupSolid)) g.depthStale = true;
  g.groupFlags = groupFlags;
}

float ParticleSystem::particleMass() const {
  const float stride = 2 * radius * 0.75f;
  return density * stride * stride;
}

void ParticleSystem::addSprings(int32_t from, int32_t to, float strength, float reach) {
  // The pairs within reach, in the order of a sweep by x (each particle's later neighbours by x
  // in turn), found through cells of the reach: a tall column of one x is not every pair of it.
  std::vector<int32_t> byX;
  for (int32_t i = from; i < to; ++i) {
    const b2Vec2& p = positions[static_cast<size_t>(i)];
    // A particle at no finite place is within reach of none.
    if (std::isfinite(p.x) && std::isfinite(p.y)) byX.push_back(i);
  }
  std::sort(byX.begin(), byX.end(), [&](int32_t a, int32_t b) {
    const float xa = positions[static_cast<size_t>(a)].x, xb = positions[static_cast<size_t>(b)].x;
    return xa < xb || (xa == xb && a < b);
  });
  if (!(reach > 0)) return;
  // Cells a little wider than the reach, in doubles: two places within reach are never more
  // than one cell apart, however the division rounds, and no cell index overflows.
  const double cell = static_cast<double>(reach) * 1.001;
  struct Entry {
    double cx, cy;
    uint32_t rank;
  };
  std::vector<Entry> cells(byX.size());
  for (size_t k = 0; k < byX.size(); ++k) {
    const b2Vec2& p = positions[static_cast<size_t>(byX[k])];
    cells[k] = {std::floor(p.x / cell), std::floor(p.y / cell), static_cast<uint32_t>(k)};
  }
  auto before = [](const Entry& a, const Entry& b) {
    return a.cx < b.cx || (a.cx == b.cx && (a.cy < b.cy || (a.cy == b.cy && a.rank < b.rank)));
  };
  std::sort(cells.begin(), cells.end(), before);
  std::vector<std::pair<uint32_t, uint32_t>> found;
  for (const Entry& e : cells) {
    const b2Vec2& pa = positions[static_cast<size_t>(byX[e.rank])];
    double seen[9][2];
    int32_t seenCount = 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const double cx = e.cx + dx, cy = e.cy + dy;
        // Far out, a neighbour's index can round to this one's: each cell is looked at once.
        bool again = false;
        for (int32_t q = 0; q < seenCount; ++q) again |= seen[q][0] == cx && seen[q][1] == cy;
        if (again) continue;
        seen[seenCount][0] = cx;
        seen[seenCount][1] = cy;
        ++seenCount;
        auto it = std::lower_bound(cells.begin(), cells.end(), Entry{cx, cy, 0}, before);
        for (; it != cells.end() && it->cx == cx && it->cy == cy; ++it) {
          if (it->rank <= e.rank) continue;
          const b2Vec2& pb = positions[static_cast<size_t>(byX[it->rank])];
          // The sweep's own tests: later by x and within reach along x, then within reach.
          if (!(pb.x - pa.x < reach)) continue;
          if (b2Distance(pa, pb) < reach) found.emplace_back(e.rank, it->rank);
        }
      }
  }
  std::sort(found.begin(), found.end());
  for (const auto& [k, m] : found) {
    const b2Vec2& pa = positions[static_cast<size_t>(byX[k])];
    const b2Vec2& pb = positions[static_cast<size_t>(byX[m])];
    springs_.push_back({std::min(byX[k], byX[m]), std::max(byX[k], byX[m]), b2Distance(pa, pb), strength});
  }
}

void ParticleSystem::DestroyGroupParticles(int32_t id) {
  ParticleGroup* g = Group(id);
  if (!g) return;
  for (int32_t i = g->first; i < g->last; ++i) flags[static_cast<size_t>(i)] |= kParticleZombie;
  if (g->destroyAutomatically || !(g->groupFlags & kGroupCanBeEmpty)) g->groupFlags |= kGroupWillBeDestroyed;
}

void ParticleSystem::JoinGroups(int32_t to, int32_t from) {
  ParticleGroup* a = Group(to);
  ParticleGroup* b = Group(from);
  if (!a || !b || a == b) return;
  // Rotate the index range so both groups lie side by side, then merge them.
  auto rotateRange = [&](int32_t first, int32_t middle, int32_t last) {
    auto rot = [&](auto& v) { std::rotate(v.begin() + first, v.begin() + middle, v.begin() + last); };
    rot(flags);
    rot(positions);
    rot(velocities);
    rot(colours);
    rot(userData);
    rot(groupOf);
    rot(depth_);
    rot(staticPressure_);
  };
  std::vector<int32_t> oldIndex(static_cast<size_t>(Count()));
  for (int32_t i = 0; i < Count(); ++i) oldIndex[static_cast<size_t>(i)] = i;
  auto track = [&](int32_t first, int32_t middle, int32_t last) {
    std::rotate(oldIndex.begin() + first, oldIndex.begin() + middle, oldIndex.begin() + last);
  };
  if (b->first >= a->last) {
    // [a][gap][b] -> [a][b][gap]
    rotateRange(a->last, b->first, b->last);
    track(a->last, b->first, b->last);
  } else {
    // [b][gap][a] -> [gap][b][a]: b moves up against a.
    rotateRange(b->first, b->last, a->first);
    track(b->first, b->last, a->first);
  }
  std::vector<int32_t> newIndex(oldIndex.size());
  for (size_t i = 0; i < oldIndex.size(); ++i) newIndex[static_cast<size_t>(oldIndex[i])] = static_cast<int32_t>(i);
  for (Pair& s : springs_) {
    s.a = newIndex[static_cast<size_t>(s.a)];
    s.b = newIndex[static_cast<size_t>(s.b)];
  }
  // Group ranges from the moved particles.
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    ParticleGroup& g = groups[gi];
    if (!g.live) continue;
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (int32_t i = 0; i < Count(); ++i)
      if (groupOf[static_cast<size_t>(i)] == static_cast<int32_t>(gi)) {
        lo = std::min(lo, i);
        hi = std::max(hi, i + 1);
      }
    if (lo != INT32_MAX) {
      g.first = lo;
      g.last = hi;
    } else {
      g.first = g.last = std::min(g.first, Count());
    }
  }
  orderValid_ = false;
  const int32_t fromId = from, toId = to;
  for (int32_t& go : groupOf)
    if (go == fromId) go = toId;
  a = Group(to);
  b = Group(from);
  a->first = std::min(a->first, b->first);
  a->last = std::max(a->last, b->last);
  a->groupFlags |= b->groupFlags & (kGroupSolid | kGroupRigid);
  a->depthStale = true;
  b->live = false;
  b->first = b->last = 0;
  UpdateGroupFigures(*a);
}

void ParticleSystem::Compact() {
  bool any = false;
  for (uint32_t f : flags) any |= (f & kParticleZombie) != 0;
  if (!any) {
    for (ParticleGroup& g : groups)
      if (g.live && (g.groupFlags & kGroupWillBeDestroyed) && g.first == g.last) g.live = false;
    return;
  }
  orderValid_ = false;
  const int32_t n = Count();
  std::vector<int32_t>& newIndex = newIndex_;
  newIndex.assign(static_cast<size_t>(n), -1);
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (flags[static_cast<size_t>(i)] & kParticleZombie) continue;
    newIndex[static_cast<size_t>(i)] = k;
    if (k != i) {
      flags[static_cast<size_t>(k)] = flags[static_cast<size_t>(i)];
      positions[static_cast<size_t>(k)] = positions[static_cast<size_t>(i)];
      velocities[static_cast<size_t>(k)] = velocities[static_cast<size_t>(i)];
      colours[static_cast<size_t>(k)] = colours[static_cast<size_t>(i)];
      userData[static_cast<size_t>(k)] = userData[static_cast<size_t>(i)];
      groupOf[static_cast<size_t>(k)] = groupOf[static_cast<size_t>(i)];
      depth_[static_cast<size_t>(k)] = depth_[static_cast<size_t>(i)];
      staticPressure_[static_cast<size_t>(k)] = staticPressure_[static_cast<size_t>(i)];
    }
    ++k;
  }
  for (auto* v : {&flags}) v->resize(static_cast<size_t>(k));
  positions.resize(static_cast<size_t>(k));
  velocities.resize(static_cast<size_t>(k));
  colours.resize(static_cast<size_t>(k));
  userData.resize(static_cast<size_t>(k));
  groupOf.resize(static_cast<size_t>(k));
  depth_.resize(static_cast<size_t>(k));
  staticPressure_.resize(static_cast<size_t>(k));
  // Kept springs move down in place.
  size_t kept = 0;
  for (const Pair& s : springs_) {
    const int32_t a = newIndex[static_cast<size_t>(s.a)], b = newIndex[static_cast<size_t>(s.b)];
    if (a >= 0 && b >= 0) springs_[kept++] = {a, b, s.restLength, s.strength};
  }
  springs_.resize(kept);
  for (ParticleGroup& g : groups) {
    if (!g.live) continue;
    int32_t first = k, last = k;
    for (int32_t i = g.first; i < g.last; ++i)
      if (newIndex[static_cast<size_t>(i)] >= 0) {
        first = std::min(first, newIndex[static_cast<size_t>(i)]);
        last = newIndex[static_cast<size_t>(i)] + 1;
      }
    if (first == k) {
      // Nothing left: the group's range collapses where its particles were.
      int32_t at = 0;
      for (int32_t i = 0; i < g.first; ++i)
        if (newIndex[static_cast<size_t>(i)] >= 0) at = newIndex[static_cast<size_t>(i)] + 1;
      first = last = at;
    }
    // A solid group that lost particles has a new surface.
    if (last - first != g.last - g.first) g.depthStale = true;
    g.first = first;
    g.last = last;
    if (g.first == g.last && (g.groupFlags & kGroupWillBeDestroyed)) g.live = false;
  }
}

void ParticleSystem::UpdateGroupFigures(ParticleGroup& g) const {
  const float pm = density * (2 * radius * 0.75f) * (2 * radius * 0.75f);  // one particle's mass
  g.mass = 0;
  g.inertia = 0;
  b2Vec2 c(0, 0), v(0, 0);
  for (int32_t i = g.first; i < g.last; ++i) {
    g.mass += pm;
    c += pm * positions[static_cast<size_t>(i)];
    v += pm * velocities[static_cast<size_t>(i)];
  }
  if (g.mass > 0) {
    c *= 1.0f / g.mass;
    v *= 1.0f / g.mass;
  }
  g.centre = c;
  g.linearVelocity = v;
  float angular = 0;
  for (int32_t i = g.first; i < g.last; ++i) {
    const b2Vec2 p = positions[static_cast<size_t>(i)] - c;
    const b2Vec2 pv = velocities[static_cast<size_t>(i)] - v;
    g.inertia += pm * b2Dot(p, p);
    angular += pm * b2Cross(p, pv);
  }
  g.angularVelocity = g.inertia > 0 ? angular / g.inertia : 0;
}

void ParticleSystem::findContacts() {
  contacts_.clear();
  const int32_t n = Count();
  if (n == 0) return;
  const float diameter = 2 * radius;
  const float inv = 1.0f / diameter;
  // Particles sorted by grid cell; neighbours are searched in the cell and the next ones.
  auto cell = [&](float v) { return gridCell(v, inv); };
  auto cellOf = [&](const b2Vec2& p) { return std::pair<int64_t, int64_t>(cell(p.y), cell(p.x)); };
  std::vector<std::pair<int64_t, int64_t>>& cells = cells_;
  cells.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) cells[static_cast<size_t>(i)] = cellOf(positions[static_cast<size_t>(i)]);
  auto before = [&](int32_t a, int32_t b) {
    return cells[static_cast<size_t>(a)] < cells[static_cast<size_t>(b)] || (cells[static_cast<size_t>(a)] == cells[static_cast<size_t>(b)] && a < b);
  };
  // Particles move little in a step, so last step's order is nearly sorted: insertion sort
  // finishes it in about one pass. The order is total, so it ends as a full sort would.
  bool sorted = false;
  if (orderValid_ && order_.size() == static_cast<size_t>(n)) {
    int64_t budget = 8 * static_cast<int64_t>(n);
    sorted = true;
    for (size_t k = 1; k < order_.size() && sorted; ++k) {
      const int32_t v = order_[k];
      size_t m = k;
      for (; m > 0 && before(v, order_[m - 1]); --m) order_[m] = order_[m - 1];
      order_[m] = v;
      budget -= static_cast<int64_t>(k - m);
      if (budget < 0) sorted = false;
    }
  }
  if (!sorted) {
    order_.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) order_[static_cast<size_t>(i)] = i;
    std::sort(order_.begin(), order_.end(), before);
  }
  orderValid_ = true;
  auto firstAtOrAfter = [&](std::pair<int64_t, int64_t> key) {
    return std::lower_bound(order_.begin(), order_.end(), key,
                            [&](int32_t i, const std::pair<int64_t, int64_t>& k) { return cells[static_cast<size_t>(i)] < k; });
  };
  const float d2 = diameter * diameter;
  for (int32_t ai = 0; ai < n; ++ai) {
    const int32_t a = order_[static_cast<size_t>(ai)];
    const auto [cy, cx] = cells[static_cast<size_t>(a)];
    // Same row: this cell and the next; next row: three cells.
    const std::pair<int64_t, int64_t> spans[3][2] = {{{cy, cx}, {cy, cx + 1}}, {{cy + 1, cx - 1}, {cy + 1, cx + 1}}, {{0, 0}, {0, 0}}};
    for (int s = 0; s < 2; ++s) {
      auto it = s == 0 ? order_.begin() + ai + 1 : firstAtOrAfter(spans[s][0]);
      for (; it != order_.end() && cells[static_cast<size_t>(*it)] <= spans[s][1]; ++it) {
        const int32_t b = *it;
        const b2Vec2 d = positions[static_cast<size_t>(b)] - positions[static_cast<size_t>(a)];
        const float dd = d.LengthSquared();
        if (!(dd < d2)) continue;
        const float dist = std::sqrt(dd);
        const float w = 1 - dist / diameter;
        b2Vec2 normal = dist > 0 ? (1.0f / dist) * d : b2Vec2(0, 0);
        contacts_.push_back({std::min(a, b), std::max(a, b), w, a < b ? normal : -normal});
      }
    }
  }
  // Left in the grid's order: that order is already fixed by the positions, so runs repeat.
  weights_.assign(static_cast<size_t>(n), 0.0f);
  for (const Contact& c : contacts_) {
    weights_[static_cast<size_t>(c.a)] += c.weight;
    weights_[static_cast<size_t>(c.b)] += c.weight;
  }
}

void ParticleSystem::makeReactivePairs() {
  // A reactive particle pairs, once, with what it touches when either end holds pairs.
  constexpr uint32_t kPairFlags = kParticleSpring | kParticleElastic | kParticleBarrier;
  const size_t before = springs_.size();
  auto strengthOf = [&](int32_t i) {
    const int32_t g = groupOf[static_cast<size_t>(i)];
    return g >= 0 ? groups[static_cast<size_t>(g)].strength : 1.0f;
  };
  for (const Contact& c : contacts_) {
    const uint32_t u = flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)];
    if (!(u & kParticleReactive) || !(u & kPairFlags) || (u & kParticleZombie)) continue;
    springs_.push_back({c.a, c.b, (1 - c.weight) * 2 * radius, std::min(strengthOf(c.a), strengthOf(c.b))});
  }
  if (springs_.size() != before) {
    // One pair per two particles; an older pair keeps its rest length.
    std::stable_sort(springs_.begin(), springs_.end(),
                     [](const Pair& x, const Pair& y) { return x.a < y.a || (x.a == y.a && x.b < y.b); });
    springs_.erase(std::unique(springs_.begin(), springs_.end(),
                               [](const Pair& x, const Pair& y) { return x.a == y.a && x.b == y.b; }),
                   springs_.end());
  }
  for (uint32_t& f : flags) f &= ~static_cast<uint32_t>(kParticleReactive);
  allFlags_ &= ~static_cast<uint32_t>(kParticleReactive);
}

void ParticleSystem::updateDepths() {
  // Depth: the shortest way through the group's own contacts to a particle at its surface
  // (one with fewer neighbours than an inner one has).
  const int32_t n = Count();
  bool any = false;
  for (const ParticleGroup& g : groups) any |= g.live && (g.groupFlags & kGroupSolid) && g.depthStale;
  if (!any) return;
  scratch_.assign(static_cast<size_t>(n), 0.0f);
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    ParticleGroup& g = groups[gi];
    if (!g.live || !(g.groupFlags & kGroupSolid) || !g.depthStale) continue;
    g.depthStale = false;
    const int32_t id = static_cast<int32_t>(gi);
    auto inside = [&](const Contact& c) {
      return groupOf[static_cast<size_t>(c.a)] == id && groupOf[static_cast<size_t>(c.b)] == id;
    };
    for (const Contact& c : contacts_)
      if (inside(c)) {
        scratch_[static_cast<size_t>(c.a)] += c.weight;
        scratch_[static_cast<size_t>(c.b)] += c.weight;
      }
    for (int32_t i = g.first; i < g.last; ++i)
      depth_[static_cast<size_t>(i)] = scratch_[static_cast<size_t>(i)] < 0.8f ? 0 : b2_maxFloat;
    for (int32_t pass = g.first; pass < g.last; ++pass) {
      bool changed = false;
      for (const Contact& c : contacts_) {
        if (!inside(c)) continue;
        float& da = depth_[static_cast<size_t>(c.a)];
        float& db = depth_[static_cast<size_t>(c.b)];
        const float r = 1 - c.weight;
        if (da > db + r) {
          da = db + r;
          changed = true;
        }
        if (db > da + r) {
          db = da + r;
          changed = true;
        }
      }
      if (!changed) break;
    }
    for (int32_t i = g.first; i < g.last; ++i) {
      float& d = depth_[static_cast<size_t>(i)];
      d = d < b2_maxFloat ? d * 2 * radius : 0;
    }
  }
}

void ParticleSystem::solveRepulsive(float dt) {
  // Particles of different groups push apart; ungrouped ones count as one group.
  const float strength = repulsiveStrength * 2 * radius / dt;
  for (const Contact& c : contacts_) {
    if (groupOf[static_cast<size_t>(c.a)] == groupOf[static_cast<size_t>(c.b)]) continue;
    if (!((flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)]) & kParticleRepulsive)) continue;
    const b2Vec2 f = (strength * c.weight) * c.normal;
    velocities[static_cast<size_t>(c.a)] -= f;
    velocities[static_cast<size_t>(c.b)] += f;
  }
}

void ParticleSystem::solveTensile(float dt) {
  // Surface tension: a particle with fewer neighbours than an inner one is drawn towards them,
  // and the surface's normal (the lopsided sum of contact normals) pulls it in.
  const int32_t n = Count();
  normals_.assign(static_cast<size_t>(n), b2Vec2(0, 0));
  for (const Contact& c : contacts_) {
    if (!((flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)]) & kParticleTensile)) continue;
    const b2Vec2 wn = ((1 - c.weight) * c.weight) * c.normal;
    normals_[static_cast<size_t>(c.a)] -= wn;
    normals_[static_cast<size_t>(c.b)] += wn;
  }
  const float criticalVelocity = 2 * radius / dt;
  const float pressure = surfaceTensionPressureStrength * criticalVelocity;
  const float normal = surfaceTensionNormalStrength * criticalVelocity;
  const float maxChange = 0.5f * criticalVelocity;
  for (const Contact& c : contacts_) {
    if (!((flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)]) & kParticleTensile)) continue;
    const float h = weights_[static_cast<size_t>(c.a)] + weights_[static_cast<size_t>(c.b)];
    const b2Vec2 s = normals_[static_cast<size_t>(c.b)] - normals_[static_cast<size_t>(c.a)];
    const float fn = std::min(pressure * (h - 2) + normal * b2Dot(s, c.normal), maxChange) * c.weight;
    const b2Vec2 f = fn * c.normal;
    velocities[static_cast<size_t>(c.a)] -= f;
    velocities[static_cast<size_t>(c.b)] += f;
  }
}

void ParticleSystem::solveSolid(float dt) {
  // A particle of another group inside a solid one is pushed out, the harder the deeper it is.
  const float strength = ejectionStrength / dt;
  auto depthOf = [&](int32_t i) {
    const int32_t g = groupOf[static_cast<size_t>(i)];
    return g >= 0 && (groups[static_cast<size_t>(g)].groupFlags & kGroupSolid) ? depth_[static_cast<size_t>(i)] : 0.0f;
  };
  for (const Contact& c : contacts_) {
    if (groupOf[static_cast<size_t>(c.a)] == groupOf[static_cast<size_t>(c.b)]) continue;
    const float h = depthOf(c.a) + depthOf(c.b);
    if (h <= 0) continue;
    const b2Vec2 f = (strength * h * c.weight) * c.normal;
    velocities[static_cast<size_t>(c.a)] -= f;
    velocities[static_cast<size_t>(c.b)] += f;
  }
}

void ParticleSystem::solveColourMixing() {
  auto mix = [&](uint8_t& a, uint8_t& b) {
    const int32_t d = (colourMixingStrength256 * (int32_t(b) - int32_t(a))) >> 8;
    a = static_cast<uint8_t>(int32_t(a) + d);
    b = static_cast<uint8_t>(int32_t(b) - d);
  };
  for (const Contact& c : contacts_) {
    if (!(flags[static_cast<size_t>(c.a)] & flags[static_cast<size_t>(c.b)] & kParticleColourMixing)) continue;
    ParticleColour& x = colours[static_cast<size_t>(c.a)];
    ParticleColour& y = colours[static_cast<size_t>(c.b)];
    mix(x.r, y.r);
    mix(x.g, y.g);
    mix(x.b, y.b);
    mix(x.a, y.a);
  }
}

void ParticleSystem::solveStaticPressure(float dt) {
  // A pressure relaxed over the neighbours (kept from step to step), so a resting pile holds
  // its weight without squeezing its particles together.
  const float criticalVelocity = 2 * radius / dt;
  const float criticalPressure = density * criticalVelocity * criticalVelocity;
  const float pressurePerWeight = staticPressureStrength * criticalPressure;
  const float maxPressure = 0.25f * criticalPressure;
  const int32_t n = Count();
  for (int32_t it = 0; it < staticPressureIterations; ++it) {
    scratch_.assign(static_cast<size_t>(n), 0.0f);
    for (const Contact& c : contacts_) {
      if (!((flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)]) & kParticleStaticPressure)) continue;
      scratch_[static_cast<size_t>(c.a)] += c.weight * staticPressure_[static_cast<size_t>(c.b)];
      scratch_[static_cast<size_t>(c.b)] += c.weight * staticPressure_[static_cast<size_t>(c.a)];
    }
    for (int32_t i = 0; i < n; ++i) {
      float& p = staticPressure_[static_cast<size_t>(i)];
      if (!(flags[static_cast<size_t>(i)] & kParticleStaticPressure)) {
        p = 0;
        continue;
      }
      const float w = weights_[static_cast<size_t>(i)];
      const float h = (scratch_[static_cast<size_t>(i)] + pressurePerWeight * (w - 1)) / (w + staticPressureRelaxation);
      p = w < 1 ? 0 : std::clamp(h, 0.0f, maxPressure);
    }
  }
}

void ParticleSystem::solveBarrier(float dt) {
  // Each barrier pair is a segment moving with its ends over the step: a particle whose path
  // would cross it takes the segment's velocity at the crossing, so it stays on its side.
  const float diameter = 2 * radius;
  const float inv = 1.0f / diameter;
  auto cell = [&](float v) { return gridCell(v, inv); };
  for (const Pair& s : springs_) {
    const int32_t a = s.a, b = s.b;
    if (!((flags[static_cast<size_t>(a)] | flags[static_cast<size_t>(b)]) & kParticleBarrier)) continue;
    const b2Vec2 pa = positions[static_cast<size_t>(a)], pb = positions[static_cast<size_t>(b)];
    const b2Vec2 va = velocities[static_cast<size_t>(a)], vb = velocities[static_cast<size_t>(b)];
    // Swept box, widened by the farthest a particle moves in a step (its diameter).
    const b2Vec2 lo = b2Min(b2Min(pa, pb), b2Min(pa + dt * va, pb + dt * vb)) - b2Vec2(diameter, diameter);
    const b2Vec2 hi = b2Max(b2Max(pa, pb), b2Max(pa + dt * va, pb + dt * vb)) + b2Vec2(diameter, diameter);
    if (!(std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x) && std::isfinite(hi.y))) continue;
    const int32_t ga = groupOf[static_cast<size_t>(a)], gb = groupOf[static_cast<size_t>(b)];
    const b2Vec2 e = pb - pa, ve = vb - va;
    const int64_t cx0 = cell(lo.x), cx1 = cell(hi.x), cy0 = cell(lo.y), cy1 = cell(hi.y);
    auto from = [&](std::vector<int32_t>::iterator start, int64_t cy) {
      return std::lower_bound(start, order_.end(), std::pair<int64_t, int64_t>(cy, cx0),
                              [&](int32_t i, const std::pair<int64_t, int64_t>& k) {
                                return cells_[static_cast<size_t>(i)] < k;
                              });
    };
    // Walks the particles in the box, row by row in cell order: a row outside the box's columns is
    // left with one search, so the work follows the particles there are, never the rows the box
    // spans (its ends can lie billions of cells apart).
    for (auto it = from(order_.begin(), cy0); it != order_.end();) {
      const std::pair<int64_t, int64_t> here = cells_[static_cast<size_t>(*it)];
      if (here.first > cy1) break;
      if (here.second < cx0) {
        it = from(it, here.first);
        continue;
      }
      if (here.second > cx1) {
        it = from(it, here.first + 1);
        continue;
      }
      const int32_t c = *it++;
      if (c == a || c == b) continue;
      const int32_t gc = groupOf[static_cast<size_t>(c)];
      if (gc >= 0 && (gc == ga || gc == gb)) continue;  // a group's own barrier holds others
      if (flags[static_cast<size_t>(c)] & (kParticleWall | kParticleZombie)) continue;
      b2Vec2& vc = velocities[static_cast<size_t>(c)];
      const b2Vec2 d = positions[static_cast<size_t>(c)] - pa, vd = vc - va;
      // cross(d + vd t, e + ve t) = 0 for t in [0, dt]: the first time c is on the segment's line.
      const float qa = b2Cross(vd, ve), qb = b2Cross(d, ve) + b2Cross(vd, e), qc = b2Cross(d, e);
      float t = -1;
      if (std::fabs(qa) < 1e-12f) {
        if (qb != 0) t = -qc / qb;
      } else {
        const float disc = qb * qb - 4 * qa * qc;
        if (disc >= 0) {
          const float root = std::sqrt(disc);
          float t1 = (-qb - root) / (2 * qa), t2 = (-qb + root) / (2 * qa);
          if (t1 > t2) std::swap(t1, t2);
          t = t1 >= 0 ? t1 : t2;
        }
      }
      if (!(t >= 0 && t <= dt)) continue;
      const b2Vec2 qd = d + t * vd, qe = e + t * ve;
      const float ee = b2Dot(qe, qe);
      if (!(ee > 0)) continue;
      const float at = b2Dot(qd, qe) / ee;
      if (!(at >= 0 && at <= 1)) continue;
      vc = va + at * ve;
    }
  }
}

void ParticleSystem::dampFixtureContact(int32_t i, b2Body* body, const b2Vec2& n, float dist, float dt) {
  // The damping of particle contacts, against a fixture: the particle's approach slows and
  // the body takes the opposite push.
  b2Vec2& v = velocities[static_cast<size_t>(i)];
  const b2Vec2 p = positions[static_cast<size_t>(i)];
  const b2Vec2 vb = body->GetLinearVelocityFromWorldPoint(p);
  const float vn = b2Dot(v - vb, n);
  if (!(vn < 0)) return;
  const float diameter = 2 * radius;
  const float w = 1 - std::max(0.0f, dist) / diameter;
  const float d = std::min(0.5f, std::max(damping * w, std::min(-vn * dt / diameter, 0.5f)));
  b2Vec2 dv = (-d * vn) * n;
  // Static-pressure particles take it twice, against the shaking a strong push brings.
  if (flags[static_cast<size_t>(i)] & kParticleStaticPressure) dv += (-0.5f * (1 - d) * vn) * n;
  v += dv;
  if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-particleMass() * dv, p, false);
}

void ParticleSystem::solvePressure(float dt) {
  // Pressure from how crowded each particle is: above one neighbourhood's weight it pushes.
  const float diameter = 2 * radius;
  const float criticalVelocity = diameter / dt;
  const float criticalPressure = density * criticalVelocity * criticalVelocity;
  const float pressurePerWeight = pressureStrength * criticalPressure;
  const float maxPressure = 0.25f * criticalPressure;
  const float velocityPerPressure = dt / (density * diameter);
  const float quadraticDamping = 1 / criticalVelocity;
  const bool withStatic = (allFlags_ & kParticleStaticPressure) != 0;
  const int32_t n = Count();
  std::vector<float>& pressure = pressure_;
  pressure.assign(static_cast<size_t>(n), 0.0f);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t fi = flags[static_cast<size_t>(i)];
    // Surface tension brings its own pressure.
    if (fi & (kParticleWall | kParticlePowder | kParticleTensile)) continue;
    const float w = weights_[static_cast<size_t>(i)];
    float h = std::min(maxPressure, pressurePerWeight * std::max(0.0f, std::min(w, 5.0f) - 1.0f));
    if (withStatic && (fi & kParticleStaticPressure)) h += staticPressure_[static_cast<size_t>(i)];
    pressure[static_cast<size_t>(i)] = h;
  }
  for (const Contact& c : contacts_) {
    const float h = pressure[static_cast<size_t>(c.a)] + pressure[static_cast<size_t>(c.b)];
    b2Vec2 f = (velocityPerPressure * c.weight * h) * c.normal;
    // Damping: particles closing on each other lose part of that motion, more for closer
    // contacts and faster approaches; at most all of it, so it never makes them part.
    const float vn = b2Dot(velocities[static_cast<size_t>(c.b)] - velocities[static_cast<size_t>(c.a)], c.normal);
    if (vn < 0) {
      const float d = std::min(0.5f, std::max(damping * c.weight, std::min(-vn * quadraticDamping, 0.5f)));
      f -= (d * vn) * c.normal;
    }
    if (!(flags[static_cast<size_t>(c.a)] & kParticleWall)) velocities[static_cast<size_t>(c.a)] -= f;
    if (!(flags[static_cast<size_t>(c.b)] & kParticleWall)) velocities[static_cast<size_t>(c.b)] += f;
  }
}

void ParticleSystem::solveViscous() {
  if (!(allFlags_ & kParticleViscous)) return;
  for (const Contact& c : contacts_) {
    const uint32_t f = flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)];
    if (!(f & kParticleViscous)) continue;
    const b2Vec2 dv = velocities[static_cast<size_t>(c.b)] - velocities[static_cast<size_t>(c.a)];
    const b2Vec2 f2 = viscousStrength * c.weight * 0.5f * dv;
    velocities[static_cast<size_t>(c.a)] += f2;
    velocities[static_cast<size_t>(c.b)] -= f2;
  }
}

void ParticleSystem::solvePowder(float dt) {
  if (!(allFlags_ & kParticlePowder)) return;
  const float diameter = 2 * radius;
  const float k = powderStrength * diameter / dt;
  for (const Contact& c : contacts_) {
    const uint32_t f = flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)];
    if (!(f & kParticlePowder) || c.weight <= 0.25f) continue;
    const b2Vec2 push = k * (c.weight - 0.25f) * dt * 0.5f * c.normal;
    velocities[static_cast<size_t>(c.a)] -= push;
    velocities[static_cast<size_t>(c.b)] += push;
  }
}

void ParticleSystem::solveSprings(float dt) {
  if (dt <= 0) return;
  const float invDt = 1.0f / dt;
  for (const Pair& s : springs_) {
    const uint32_t fa = flags[static_cast<size_t>(s.a)];
    // A pair held only as a barrier segment pulls nothing.
    if (!((fa | flags[static_cast<size_t>(s.b)]) & (kParticleSpring | kParticleElastic))) continue;
    const float k = (fa & kParticleElastic) ? elasticStrength : springStrength;
    const b2Vec2 pa = positions[static_cast<size_t>(s.a)] + dt * velocities[static_cast<size_t>(s.a)];
    const b2Vec2 pb = positions[static_cast<size_t>(s.b)] + dt * velocities[static_cast<size_t>(s.b)];
    b2Vec2 d = pb - pa;
    const float len = d.Normalize();
    const b2Vec2 f = (k * s.strength * (s.restLength - len) * invDt * 0.5f) * d;
    velocities[static_cast<size_t>(s.a)] -= f;
    velocities[static_cast<size_t>(s.b)] += f;
  }
}

void ParticleSystem::solveRigid(float) {
  for (ParticleGroup& g : groups) {
    if (!g.live || !(g.groupFlags & kGroupRigid) || g.first == g.last) continue;
    UpdateGroupFigures(g);
    for (int32_t i = g.first; i < g.last; ++i)
      velocities[static_cast<size_t>(i)] =
          g.linearVelocity + b2Cross(g.angularVelocity, positions[static_cast<size_t>(i)] - g.centre);
  }
}

namespace {

struct FixtureQuery : b2QueryCallback {
  explicit FixtureQuery(std::vector<b2Fixture*>& into) : found(into) { found.clear(); }
  std::vector<b2Fixture*>& found;
  bool ReportFixture(b2Fixture* f) override {
    if (!f->IsSensor()) found.push_back(f);
    return true;
  }
};

b2Vec2 closestOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p) {
  const b2Vec2 e = b - a;
  const float ee = b2Dot(e, e);
  float t = ee > 0 ? b2Dot(p - a, e) / ee : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  return a + t * e;
}

// Signed distance from p to a shape's child (negative inside) and the outward normal there.
bool shapeDistance(const b2Shape* shape, const b2Transform& xf, int32 child, const b2Vec2& p, float* dist,
                   b2Vec2* normal) {
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      const b2Vec2 d = p - b2Mul(xf, c->m_p);
      const float len = d.Length();
      if (len == 0) return false;
      *dist = len - c->m_radius;
      *normal = (1.0f / len) * d;
      return true;
    }
    case b2Shape::e_polygon: {
      const auto* poly = static_cast<const b2PolygonShape*>(shape);
      const b2Vec2 local = b2MulT(xf, p);
      float maxSep = -b2_maxFloat;
      int32 face = 0;
      for (int32 i = 0; i < poly->m_count; ++i) {
        const float s = b2Dot(poly->m_normals[i], local - poly->m_vertices[i]);
        if (s > maxSep) {
          maxSep = s;
          face = i;
        }
      }
      if (maxSep <= 0) {
        *dist = maxSep - poly->m_radius;
        *normal = b2Mul(xf.q, poly->m_normals[face]);
        return true;
      }
      float best = b2_maxFloat;
      b2Vec2 at(0, 0);
      for (int32 i = 0; i < poly->m_count; ++i) {
        const b2Vec2 q = closestOnSegment(poly->m_vertices[i], poly->m_vertices[(i + 1) % poly->m_count], local);
        const float d2 = b2DistanceSquared(q, local);
        if (d2 < best) {
          best = d2;
          at = q;
        }
      }
      const float len = std::sqrt(best);
      if (len == 0) return false;
      *dist = len - poly->m_radius;
      *normal = b2Mul(xf.q, (1.0f / len) * (local - at));
      return true;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain: {
      b2EdgeShape edge;
      if (shape->GetType() == b2Shape::e_chain)
        static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
      else
        edge = *static_cast<const b2EdgeShape*>(shape);
      const b2Vec2 local = b2MulT(xf, p);
      const b2Vec2 q = closestOnSegment(edge.m_vertex1, edge.m_vertex2, local);
      const b2Vec2 d = local - q;
      const float len = d.Length();
      if (len == 0) return false;
      *dist = len - edge.m_radius;
      *normal = b2Mul(xf.q, (1.0f / len) * d);
      return true;
    }
    default: return false;
  }
}

}  // namespace

void ParticleSystem::solveCollision(float dt, b2World* world) {
  if (!world || Count() == 0 || dt <= 0) return;
  b2AABB box;
  box.lowerBound.Set(b2_maxFloat, b2_maxFloat);
  box.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
  for (int32_t i = 0; i < Count(); ++i) {
    const b2Vec2 p = positions[static_cast<size_t>(i)];
    const b2Vec2 q = p + dt * velocities[static_cast<size_t>(i)];
    box.lowerBound = b2Min(box.lowerBound, b2Min(p, q));
    box.upperBound = b2Max(box.upperBound, b2Max(p, q));
  }
  // Contacts reach a diameter from a surface, as between particles.
  const float diameter = 2 * radius;
  box.lowerBound -= b2Vec2(diameter, diameter);
  box.upperBound += b2Vec2(diameter, diameter);
  FixtureQuery q(found_);
  world->QueryAABB(&q, box);
  for (b2Fixture* f : q.found) {
    const b2Shape* shape = f->GetShape();
    b2Body* body = f->GetBody();
    const b2Transform& xf = body->GetTransform();
    for (int32 child = 0; child < shape->GetChildCount(); ++child) {
      b2AABB fb;
      shape->ComputeAABB(&fb, xf, child);
      for (int32_t i = 0; i < Count(); ++i) {
        if (flags[static_cast<size_t>(i)] & kParticleWall) continue;
        b2Vec2& v = velocities[static_cast<size_t>(i)];
        const b2Vec2 next = positions[static_cast<size_t>(i)] + dt * v;
        if (next.x < fb.lowerBound.x - diameter || next.y < fb.lowerBound.y - diameter ||
            next.x > fb.upperBound.x + diameter || next.y > fb.upperBound.y + diameter)
          continue;
        b2Vec2& p = positions[static_cast<size_t>(i)];
        // A move that crosses the surface stops at it (its ray, as continuous collision does).
        b2RayCastInput ray;
        ray.p1 = p;
        ray.p2 = next;
        ray.maxFraction = 1;
        b2RayCastOutput hit;
        if (b2DistanceSquared(p, next) > 0 && f->RayCast(&hit, ray, child)) {
          const b2Vec2 stop = p + hit.fraction * (next - p) + b2_linearSlop * hit.normal;
          v = (1.0f / dt) * (stop - p);
          continue;
        }
        float dist = 0;
        b2Vec2 n;
        if (!shapeDistance(shape, xf, child, next, &dist, &n) || dist >= diameter) continue;
        dampFixtureContact(i, body, n, dist, dt);
        if (dist >= radius) continue;
        // Within a radius of the surface: the motion into it goes and the particle rests on it.
        const b2Vec2 vb = body->GetLinearVelocityFromWorldPoint(next);
        const float vn = b2Dot(v - vb, n);
        if (vn < 0) {
          v -= vn * n;
          // Sliding along the surface loses some of its speed to the fixture's friction.
          const b2Vec2 vt = (v - vb) - b2Dot(v - vb, n) * n;
          v -= std::min(1.0f, f->GetFriction() * damping * 0.1f) * vt;
        }
        // Pushed out by position, so the correction leaves no speed behind.
        p += (radius - dist) * n;
      }
    }
  }
}

void ParticleSystem::Step(float dt, const b2Vec2& gravity, b2World* world) {
  Compact();
  if (Count() == 0 || dt <= 0) return;
  const b2Vec2 g = (dt * gravityScale) * gravity;
  allFlags_ = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    allFlags_ |= flags[static_cast<size_t>(i)];
    if (flags[static_cast<size_t>(i)] & kParticleWall) {
      velocities[static_cast<size_t>(i)].SetZero();
      continue;
    }
    velocities[static_cast<size_t>(i)] += g;
  }
  bool anySolid = false;
  for (const ParticleGroup& grp : groups) anySolid |= grp.live && (grp.groupFlags & kGroupSolid) && grp.first < grp.last;
  findContacts();
  if (allFlags_ & kParticleReactive) makeReactivePairs();
  if (anySolid) updateDepths();
  if (allFlags_ & kParticleRepulsive) solveRepulsive(dt);
  if (allFlags_ & kParticleTensile) solveTensile(dt);
  if (anySolid) solveSolid(dt);
  if (allFlags_ & kParticleColourMixing) solveColourMixing();
  if (allFlags_ & kParticleStaticPressure) solveStaticPressure(dt);
  solvePressure(dt);
  solveViscous();
  solvePowder(dt);
  solveSprings(dt);
  solveRigid(dt);
  // No particle moves more than its diameter a step, so none tunnels through a fixture or a
  // barrier.
  const float maxMove = 2 * radius / dt;
  for (int32_t i = 0; i < Count(); ++i) {
    b2Vec2& v = velocities[static_cast<size_t>(i)];
    const float s = v.Length();
    if (s > maxMove) v *= maxMove / s;
  }
  if ((allFlags_ & kParticleBarrier) && !springs_.empty()) solveBarrier(dt);
  solveCollision(dt, world);
  for (int32_t i = 0; i < Count(); ++i)
    if (!(flags[static_cast<size_t>(i)] & kParticleWall)) positions[static_cast<size_t>(i)] += dt * velocities[static_cast<size_t>(i)];
  for (ParticleGroup& grp : groups)
    if (grp.live) {
      UpdateGroupFigures(grp);
      grp.transform.p += dt * grp.linearVelocity;
      grp.transform.q.Set(grp.transform.q.GetAngle() + dt * grp.angularVelocity);
    }
}
