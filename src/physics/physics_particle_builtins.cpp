// The particle built-ins over the current world's particle system.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "physics/physics.h"
#include "physics/physics_args.h"
#include "script/builtins_rows.h"

namespace {

// The handlers share one pattern: fetch the current world through world(), stop if there is none,
// then convert between room units and library units with its scale. Groups are built over several
// calls that share the world's pendingGroup, and scripts refer to finished groups by slot, not by
// the particle system's own id.
#define PHY(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
// The casts only silence warnings about unused parameters; a handler may still use any of them
// afterwards. The last cast has no semicolon because the place of use supplies it.
#define UNUSED_ARGS \
  (void)result;     \
  (void)self;       \
  (void)other;      \
  (void)argc;       \
  (void)args

float F(RValue* a, int i) {
  return RValue_ArgFloat(a, i);
}
int32_t I(RValue* a, int i) {
  return RValue_ArgInt32(a, i);
}
// Flags and colours are read unsigned so that a value using the top bit, such as 0x80000000, keeps
// its bits.
uint32_t U(RValue* a, int i) {
  return RValue_ArgUInt32(a, i);
}

// The world, or the no-world error named after the built-in's message name.
PhysicsWorld* world(const char* name) {
  // The error call is treated as one that may return, so null is handed back and each caller must
  // test for it.
  PhysicsWorld* w = Physics_CurrentWorld();
  if (!w) {
    std::string text = std::string(name) + "() The current room does not have a physics world representation";
    Runtime_FatalError(text.c_str());
  }
  return w;
}

// Red is in the lowest byte: 0x336699 gives r 0x99, g 0x66 and b 0x33.
ParticleColour colourOf(uint32_t c, float alpha) {
  ParticleColour pc;
  pc.r = static_cast<uint8_t>(c & 0xFF);
  pc.g = static_cast<uint8_t>((c >> 8) & 0xFF);
  pc.b = static_cast<uint8_t>((c >> 16) & 0xFF);
  // The alpha byte is the low 8 bits of alpha × 255 truncated; a value no integer holds gives 0.
  const float a = alpha * 255.0f;
  // Nothing is clamped: 0.5 gives 127, while 2 gives 510, whose low byte is 254. The range test
  // comes first because converting a float that int32 cannot hold is undefined; NaN fails the test
  // too.
  pc.a = std::fabs(a) < 2147483648.0f ? static_cast<uint8_t>(static_cast<int32_t>(a) & 0xFF) : 0;
  return pc;
}

// The group in a slot, or null for a slot outside the array or empty.
ParticleGroup* slotGroup(PhysicsWorld* w, int32_t slot) {
  if (slot < 0 || slot >= static_cast<int32_t>(w->groupSlots.size())) return nullptr;
  // The slot number is what scripts hold, and the entry is the particle system's group id. A
  // negative entry marks a free slot.
  const int32_t id = w->groupSlots[static_cast<size_t>(slot)];
  return id < 0 ? nullptr : w->particles.Group(id);
}

PHY(F_Create) {
  UNUSED_ARGS;
  Builtin_SetReal(result, -1);
  PhysicsWorld* w = world("physics_particle_create");
  if (!w) return;
  ParticleDef d;
  d.flags = U(args, 0);
  // Positions and velocities are both given in room units and scaled on the way in.
  d.position.Set(F(args, 1) * w->scale, F(args, 2) * w->scale);
  d.velocity.Set(F(args, 3) * w->scale, F(args, 4) * w->scale);
  d.colour = colourOf(U(args, 5), F(args, 6));
  d.userData = I(args, 7);
  Builtin_SetReal(result, w->particles.CreateParticle(d));
}

PHY(F_Delete) {
  UNUSED_ARGS;
  // An index outside the particles does nothing.
  if (PhysicsWorld* w = world("physics_particle_delete")) w->particles.DestroyParticle(I(args, 0));
}

PHY(F_DeleteRegionCircle) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_delete_region_circle");
  if (!w) return;
  b2CircleShape c;
  c.m_radius = F(args, 2) * w->scale;
  // The circle is centred on its own origin, and the transform moves it to the given point.
  b2Transform xf(b2Vec2(F(args, 0) * w->scale, F(args, 1) * w->scale), b2Rot(0));
  w->particles.DestroyParticlesInShape(c, xf);
}

PHY(F_DeleteRegionBox) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_delete_region_box");
  if (!w) return;
  b2PolygonShape box;
  // SetAsBox takes half sizes, so a width argument of 10 clears a strip 20 room units wide.
  box.SetAsBox(F(args, 2) * w->scale, F(args, 3) * w->scale);
  b2Transform xf(b2Vec2(F(args, 0) * w->scale, F(args, 1) * w->scale), b2Rot(0));
  w->particles.DestroyParticlesInShape(box, xf);
}

// The library's polygon from points, with what it asserts checked first.
bool buildPolygon(const std::vector<b2Vec2>& pts, b2PolygonShape* out) {
  // A temporary fixture is used for its checks: it gets the points, CheckBeforeBind judges them,
  // and its shape is then copied out. When a check fails, an error has been reported or the check
  // has refused, and *out is untouched.
  PhysicsFixture probe;
  probe.SetPolygonShape();
  probe.points = pts;
  // Three or more distinct points not on one line, at most eight.
  if (pts.size() < 3 || pts.size() > 8) {
    Physics_AssertFailed("3 <= count && count <= b2_maxPolygonVertices");
    return false;
  }
  if (!probe.CheckBeforeBind(nullptr)) return false;
  *out = *static_cast<b2PolygonShape*>(probe.Shape());
  return true;
}

PHY(F_DeleteRegionPoly) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_delete_region_poly");
  if (!w) return;
  CDS_List* list = DSList_FromIndex(I(args, 0));
  if (!list) return Runtime_FatalError("Data structure with index does not exist.");
  // An empty list does nothing. A list with too few values for three points goes on and is refused
  // by buildPolygon.
  if (list->Empty()) return;
  // The list is flat, x then y, so an odd last value is dropped: 7 values make 3 points. Points
  // after the eighth are ignored.
  const int32_t n = std::min(list->Count() / 2, 8);
  std::vector<b2Vec2> pts;
  for (int32_t i = 0; i < n; ++i) {
    const double x = RValue_ArgReal(list->ItemAt(2 * i), 0);
    const double y = RValue_ArgReal(list->ItemAt(2 * i + 1), 0);
    // These numbers come from the list, not from the arguments, so they are tested here. The test
    // is made on the float: 1e300 is finite as a double but not as a float.
    if (!std::isfinite(static_cast<float>(x)) || !std::isfinite(static_cast<float>(y)))
      return Runtime_FatalError("physics_particle_delete_region_poly: a point is not a finite number");
    pts.emplace_back(static_cast<float>(x) * w->scale, static_cast<float>(y) * w->scale);
  }
  b2PolygonShape poly;
  if (!buildPolygon(pts, &poly)) return;
  // The points are already in world coordinates, so the transform leaves them where they are.
  w->particles.DestroyParticlesInShape(poly, b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

PHY(F_SetFlags) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_set_flags");
  if (!w) return;
  const int32_t i = I(args, 0);
  // The new value replaces the old flags and is not merged with them. An index outside the
  // particles is ignored.
  if (i >= 0 && i < w->particles.Count()) w->particles.flags[static_cast<size_t>(i)] = U(args, 1);
}

PHY(F_SetCategoryFlags) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_set_category_flags");
  if (!w) return;
  // The category is compared with the userData given at creation. Category 0 selects every
  // particle, so particles whose userData is 0 cannot be picked out alone.
  const int64_t category = I(args, 0);
  const uint32_t f = U(args, 1);
  for (int32_t i = 0; i < w->particles.Count(); ++i)
    if (category == 0 || w->particles.userData[static_cast<size_t>(i)] == category)
      w->particles.flags[static_cast<size_t>(i)] = f;
}

// The field order is the memory layout handed to the vertex batch: two floats, a 32-bit colour and
// three floats make the 24 bytes passed as the stride. Change one and the other must change as
// well.
struct V24 {
  float u, v;
  uint32_t c;
  float x, y, z;
};

// What one draw call needs of a sprite frame. The pointers are borrowed from the sprite and the
// texture table and are not released here.
struct DrawFrame {
  const TexturePageRect* entry;
  TextureTableEntry* texture;
  float originX, originY;
};

bool frameFor(int32_t spriteIndex, int32_t subimage, DrawFrame* out) {
  CSprite* s = SpriteTable_At(spriteIndex);
  if (!s || s->frameCount <= 0) return false;
  // Frames wrap in both directions. With 4 frames, 9 gives 1, and -1 stays -1 after the remainder
  // and is lifted to 3.
  int32_t frame = subimage % s->frameCount;
  if (frame < 0) frame += s->frameCount;
  const TexturePageRect* e = s->PageEntry(frame);
  if (!e || !TextureTable_IsValid(e->texture)) return false;
  TextureTableEntry* t = TextureTable_GetEntry(e->texture);
  if (!t) return false;
  // A drawn size of 0 would draw nothing: it is 1.
  auto* me = const_cast<TexturePageRect*>(e);
  // This writes to the sprite's own page entry, so the change lasts beyond this draw.
  if (me->tgtW == 0) me->tgtW = 1;
  if (me->tgtH == 0) me->tgtH = 1;
  *out = {e, t, static_cast<float>(s->xOrigin), static_cast<float>(s->yOrigin)};
  return true;
}

// A particle without flags passes any type mask; the others need one bit in common with it.
// Against mask 3, flags 6 pass and flags 4 do not.
bool drawn(const ParticleSystem& ps, int32_t i, uint32_t typeMask, int32_t category) {
  const uint32_t f = ps.flags[static_cast<size_t>(i)];
  if (f != 0 && !(f & typeMask)) return false;
  return category == 0 || ps.userData[static_cast<size_t>(i)] == category;
}

// The particles a draw selects, in a list kept between draws.
const std::vector<int32_t>& choose(const ParticleSystem& ps, uint32_t typeMask, int32_t category) {
  // Being static, the list keeps its capacity from draw to draw. The returned reference shows the
  // latest selection only, as the next call clears it.
  static std::vector<int32_t> chosen;
  chosen.clear();
  for (int32_t i = 0; i < ps.Count(); ++i)
    if (drawn(ps, i, typeMask, category)) chosen.push_back(i);
  return chosen;
}

void put(V24* v, float x, float y, float z, float u, float vv, uint32_t c) {
  *v = {u, vv, c, x, y, z};
}

// The corners arrive as top left, top right, bottom right, bottom left. They become two triangles,
// 0-1-2 and 2-3-0, hence six vertices with two corners repeated.
void quad(V24* v, const float px[4], const float py[4], const DrawFrame& fr, float z, uint32_t c) {
  const TexturePageRect* e = fr.entry;
  // Multiplying by the inverse texture size turns texels into fractions: a srcX of 64 on a texture
  // 256 wide gives 0.25.
  const float lu = e->srcX * fr.texture->invWidth, tv = e->srcY * fr.texture->invHeight;
  const float ru = (e->srcX + e->srcW) * fr.texture->invWidth, bv = (e->srcY + e->srcH) * fr.texture->invHeight;
  put(v + 0, px[0], py[0], z, lu, tv, c);
  put(v + 1, px[1], py[1], z, ru, tv, c);
  put(v + 2, px[2], py[2], z, ru, bv, c);
  put(v + 3, px[2], py[2], z, ru, bv, c);
  put(v + 4, px[3], py[3], z, lu, bv, c);
  put(v + 5, px[0], py[0], z, lu, tv, c);
}

PHY(F_Draw) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particles_draw");
  if (!w) return;
  DrawFrame fr;
  if (!frameFor(I(args, 2), I(args, 3), &fr)) return;
  const ParticleSystem& ps = w->particles;
  const std::vector<int32_t>& chosen = choose(ps, U(args, 0), I(args, 1));
  if (chosen.empty()) return;
  const float inv = 1.0f / w->scale, z = DrawState.depth;
  // The offset from the particle to the image's left and top edges. A tgtX of 2 with an origin of
  // 16 puts the left edge 14 units left of the particle.
  const float dx = fr.entry->tgtX - fr.originX, dy = fr.entry->tgtY - fr.originY;
  // Rounded down to whole quads so that no quad is split between two reservations: 100 vertices
  // give 96, or 16 particles.
  const int32_t run = (VertexBatch_MaxVertices() / 6) * 6;
  size_t k = 0;
  while (k < chosen.size()) {
    const size_t n = std::min(chosen.size() - k, static_cast<size_t>(run / 6));
    auto* v = static_cast<V24*>(VertexBatch_Alloc(4, fr.texture->texture, 24, static_cast<int32_t>(n * 6)));
    // Without space the draw ends here; runs already filled stay in the batch.
    if (!v) return;
    for (size_t q = 0; q < n; ++q) {
      const int32_t i = chosen[k + q];
      const b2Vec2 p = ps.positions[static_cast<size_t>(i)];
      const ParticleColour& pc = ps.colours[static_cast<size_t>(i)];
      const float l = p.x * inv + dx, t = p.y * inv + dy;
      const float r = l + fr.entry->tgtW, b = t + fr.entry->tgtH;
      const float px[4] = {l, r, r, l}, py[4] = {t, t, b, b};
      // Packs the particle's own colour with red lowest and alpha highest, the byte order that
      // colourOf reads.
      const uint32_t c = pc.r | (pc.g << 8) | (pc.b << 16) | (static_cast<uint32_t>(pc.a) << 24);
      quad(v + q * 6, px, py, fr, z, c);
    }
    k += n;
  }
}

PHY(F_DrawExt) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particles_draw");
  if (!w) return;
  DrawFrame fr;
  if (!frameFor(I(args, 2), I(args, 3), &fr)) return;
  const ParticleSystem& ps = w->particles;
  const std::vector<int32_t>& chosen = choose(ps, U(args, 0), I(args, 1));
  if (chosen.empty()) return;
  const float xs = F(args, 4), ys = F(args, 5);
  const float angle = F(args, 6) * kPhysicsPi / 180.0f;
  // Alpha is clamped here, unlike in colourOf: 2 gives 255.
  const float alpha = std::clamp(F(args, 8) * 255.0f, 0.0f, 255.0f);
  // One colour serves the whole draw, and the particles' own colours are not used.
  const uint32_t c = (U(args, 7) & 0xFFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
  // Edges relative to the particle, scaled about the sprite's origin. With an origin of 16, tgtX
  // 0, tgtW 32 and a scale of 2, they run from -32 to 32.
  const float x0 = -(fr.originX - fr.entry->tgtX) * xs, x1 = x0 + fr.entry->tgtW * xs;
  const float y0 = -(fr.originY - fr.entry->tgtY) * ys, y1 = y0 + fr.entry->tgtH * ys;
  const float cdx[4] = {x0, x1, x1, x0}, cdy[4] = {y0, y0, y1, y1};
  const float cs = std::cos(angle), sn = std::sin(angle);
  // Angles below 0.001 radians, about 0.06 degrees, are drawn unturned.
  const bool turned = std::fabs(angle) >= 0.001f;
  const float inv = 1.0f / w->scale, z = DrawState.depth;
  // One reservation holds what the batch allows; more particles than that take further runs
  // rather than going undrawn.
  const size_t run = static_cast<size_t>(VertexBatch_MaxVertices() / 6);
  for (size_t k = 0; k < chosen.size();) {
    const size_t n = std::min(chosen.size() - k, run);
    auto* v = static_cast<V24*>(VertexBatch_Alloc(4, fr.texture->texture, 24, static_cast<int32_t>(n * 6)));
    if (!v) return;
    for (size_t q = 0; q < n; ++q) {
      const b2Vec2 p = ps.positions[static_cast<size_t>(chosen[k + q])];
      const float bx = p.x * inv, by = p.y * inv;
      float px[4], py[4];
      for (int m = 0; m < 4; ++m) {
        // At 90 degrees a corner offset of (10, 0) becomes (0, -10).
        px[m] = turned ? bx + cs * cdx[m] + sn * cdy[m] : bx + cdx[m];
        py[m] = turned ? by - sn * cdx[m] + cs * cdy[m] : by + cdy[m];
      }
      quad(v + q * 6, px, py, fr, z, c);
    }
    k += n;
  }
}

PHY(F_Count) {
  UNUSED_ARGS;
  Builtin_SetReal(result, -1);
  if (PhysicsWorld* w = world("physics_particle_count")) Builtin_SetReal(result, w->particles.Count());
}

void getData(PhysicsWorld* w, int32_t buffer, uint32_t flags, int32_t from, int32_t to) {
  w->GetParticleData(buffer, flags, from, to);
}

PHY(F_GetData) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_data");
  if (w) getData(w, I(args, 0), U(args, 1), 0, w->particles.Count());
}

PHY(F_GetDataParticle) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_get_data_particle");
  if (!w) return;
  // The index becomes a range of one particle, because GetParticleData works on a half-open range.
  const int32_t i = I(args, 0);
  // Past the last particle nothing is written (the buffer is still checked); there i + 1 may not fit.
  getData(w, I(args, 1), U(args, 2), i, i < w->particles.Count() ? i + 1 : i);
}

PHY(F_GroupBegin) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_group_begin");
  if (!w) return;
  // Only records the settings; no particle exists until group_end. The shape, radius and vertices
  // are not touched here but by the shape built-ins.
  ParticleGroupDef& d = w->pendingGroup;
  d.flags = U(args, 0);
  d.groupFlags = U(args, 1);
  d.position.Set(F(args, 2) * w->scale, F(args, 3) * w->scale);
  // Degrees become radians with the sign turned: 90 gives about -1.571.
  d.angle = F(args, 4) * (-kPhysicsPi / 180.0f);
  d.linearVelocity.Set(F(args, 5) * w->scale, F(args, 6) * w->scale);
  d.angularVelocity = F(args, 7) * kPhysicsPi / 180.0f;
  d.colour = colourOf(U(args, 8), F(args, 9));
  d.strength = F(args, 10);
  d.destroyAutomatically = true;
  d.userData = I(args, 11);
}

PHY(F_GroupCircle) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_group_circle");
  if (!w) return;
  w->pendingGroup.shape = ParticleGroupDef::kCircle;
  // A negative radius counts as its positive value.
  w->pendingGroup.circleRadius = std::fabs(F(args, 0) * w->scale);
  // Drops corners left over from an earlier box or polygon.
  w->pendingGroup.vertices.clear();
}

PHY(F_GroupBox) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_group_box");
  if (!w) return;
  float hw = F(args, 0), hh = F(args, 1);
  // A half size of 0 becomes 1 before scaling, so it means one room unit and not one library unit.
  if (hw == 0) hw = 1;
  if (hh == 0) hh = 1;
  hw *= w->scale;
  hh *= w->scale;
  ParticleGroupDef& d = w->pendingGroup;
  d.shape = ParticleGroupDef::kPolygon;
  d.vertices = {b2Vec2(-hw, -hh), b2Vec2(hw, -hh), b2Vec2(hw, hh), b2Vec2(-hw, hh)};
  // Marks the corners as complete: add_point then ignores further points, and EndParticleGroup
  // skips the polygon check.
  d.boxShape = true;
}

PHY(F_GroupPolygon) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_group_polygon");
  if (!w) return;
  w->pendingGroup.shape = ParticleGroupDef::kPolygon;
  // The outline starts empty and is filled by add_point, which needs the shape set here and
  // boxShape off.
  w->pendingGroup.vertices.clear();
  w->pendingGroup.boxShape = false;
}

PHY(F_GroupAddPoint) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_group_add_point");
  if (!w) return;
  ParticleGroupDef& d = w->pendingGroup;
  // Points are taken only while a free polygon is being built, and at most eight of them; a ninth
  // is silently ignored, as is a point added to a circle or box.
  if (d.shape == ParticleGroupDef::kPolygon && !d.boxShape && d.vertices.size() <= 7)
    d.vertices.emplace_back(F(args, 0) * w->scale, F(args, 1) * w->scale);
}

PHY(F_GroupEnd) {
  UNUSED_ARGS;
  Builtin_SetReal(result, -1);
  PhysicsWorld* w = world("physics_particle_group_end");
  if (w) Builtin_SetReal(result, w->EndParticleGroup());
}

PHY(F_GroupJoin) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_group_join");
  if (!w) return;
  const int32_t to = I(args, 0), from = I(args, 1);
  // Both slots must hold a group, and a group is not joined to itself, since its slot would then
  // be emptied below.
  if (!slotGroup(w, to) || !slotGroup(w, from) || to == from) return;
  w->particles.JoinGroups(w->groupSlots[static_cast<size_t>(to)], w->groupSlots[static_cast<size_t>(from)]);
  // The joined group keeps the slot "to", and the other slot becomes free.
  w->groupSlots[static_cast<size_t>(from)] = -1;
  // EndParticleGroup starts its search at the hint, so a slot freed below it would be passed over
  // unless the hint moves down.
  w->groupSlotHint = std::min(w->groupSlotHint, static_cast<size_t>(from));
}

PHY(F_GroupDelete) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_group_delete");
  if (!w) return;
  const int32_t slot = I(args, 0);
  if (!slotGroup(w, slot)) return;
  w->particles.DestroyGroupParticles(w->groupSlots[static_cast<size_t>(slot)]);
  // The slot is emptied at once, so later calls with this number find no group.
  w->groupSlots[static_cast<size_t>(slot)] = -1;
  w->groupSlotHint = std::min(w->groupSlotHint, static_cast<size_t>(slot));
}

PHY(F_GroupCount) {
  UNUSED_ARGS;
  Builtin_SetReal(result, -1);
  PhysicsWorld* w = world("physics_particle_group_count");
  if (!w) return;
  ParticleGroup* g = slotGroup(w, I(args, 0));
  // The group's particles run from first up to but not including last: 10 and 25 give 15. An empty
  // slot gives 0.
  Builtin_SetReal(result, g ? g->last - g->first : 0);
}

PHY(F_GroupGetData) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_group_get_data");
  if (!w) return;
  if (ParticleGroup* g = slotGroup(w, I(args, 0))) getData(w, I(args, 1), U(args, 2), g->first, g->last);
}

// The group getters differ only in the value they return, so What picks the case and the lookup,
// the refresh and the failure values are written once.
template <int What>
void groupFigure(RValue& result, RValue* args, const char* name) {
  Builtin_SetReal(result, -1);
  PhysicsWorld* w = world(name);
  if (!w) return;
  ParticleGroup* g = slotGroup(w, I(args, 0));
  // A slot without a group reads as 0, while a room without a world leaves -1.
  if (!g) return Builtin_SetReal(result, 0);
  // The figures are brought up to date on request, so this must come before any of them is read.
  w->particles.UpdateGroupFigures(*g);
  const float inv = 1.0f / w->scale;
  float v = 0;
  switch (What) {
    case 0: v = g->mass; break;
    case 1: v = g->inertia; break;
    // Positions and velocities go back to room units and angles to degrees, while mass and inertia
    // are returned in library units.
    case 2: v = g->centre.x * inv; break;
    case 3: v = g->centre.y * inv; break;
    case 4: v = g->linearVelocity.x * inv; break;
    case 5: v = g->linearVelocity.y * inv; break;
    case 6: v = g->angularVelocity * 180.0f / kPhysicsPi; break;
    case 7: v = g->transform.p.x * inv; break;
    case 8: v = g->transform.p.y * inv; break;
    case 9: v = g->transform.q.GetAngle() * 180.0f / kPhysicsPi; break;
    default: break;
  }
  Builtin_SetReal(result, v);
}

// The number in each wrapper must match its case in groupFigure, as the compiler cannot tell a
// swapped pair.
PHY(F_GroupMass) { UNUSED_ARGS; groupFigure<0>(result, args, "physics_particle_group_get_mass"); }
PHY(F_GroupInertia) { UNUSED_ARGS; groupFigure<1>(result, args, "physics_particle_group_get_inertia"); }
PHY(F_GroupCentreX) { UNUSED_ARGS; groupFigure<2>(result, args, "physics_particle_group_get_centre_x"); }
PHY(F_GroupCentreY) { UNUSED_ARGS; groupFigure<3>(result, args, "physics_particle_group_get_centre_y"); }
PHY(F_GroupVelX) { UNUSED_ARGS; groupFigure<4>(result, args, "physics_particle_group_get_vel_x"); }
PHY(F_GroupVelY) { UNUSED_ARGS; groupFigure<5>(result, args, "physics_particle_group_get_vel_y"); }
PHY(F_GroupAngVel) { UNUSED_ARGS; groupFigure<6>(result, args, "physics_particle_group_get_ang_vel"); }
PHY(F_GroupX) { UNUSED_ARGS; groupFigure<7>(result, args, "physics_particle_group_get_x"); }
PHY(F_GroupY) { UNUSED_ARGS; groupFigure<8>(result, args, "physics_particle_group_get_y"); }
PHY(F_GroupAngle) { UNUSED_ARGS; groupFigure<9>(result, args, "physics_particle_group_get_angle"); }

PHY(F_SetGroupFlags) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_set_group_flags");
  if (!w) return;
  if (ParticleGroup* g = slotGroup(w, I(args, 0))) w->particles.SetGroupFlags(*g, U(args, 1));
}

PHY(F_GetGroupFlags) {
  UNUSED_ARGS;
  Builtin_SetReal(result, -1);
  PhysicsWorld* w = world("physics_particle_get_group_flags");
  if (!w) return;
  ParticleGroup* g = slotGroup(w, I(args, 0));
  // 0 is returned both for a group without flags and for an empty slot.
  Builtin_SetReal(result, g ? g->groupFlags : 0);
}

PHY(F_GetMaxCount) {
  UNUSED_ARGS;
  Builtin_SetReal(result, -1);
  if (PhysicsWorld* w = world("physics_particle_max_count")) Builtin_SetReal(result, w->particles.MaxCount());
}
PHY(F_GetRadius) {
  UNUSED_ARGS;
  Builtin_SetReal(result, -1);
  // Undoes the scaling in F_SetRadius, so a script reads back room units.
  if (PhysicsWorld* w = world("physics_particle_radius")) Builtin_SetReal(result, w->particles.Radius() / w->scale);
}
PHY(F_GetDensity) {
  UNUSED_ARGS;
  Builtin_SetReal(result, -1);
  if (PhysicsWorld* w = world("physics_particle_density")) Builtin_SetReal(result, w->particles.density);
}
PHY(F_GetDamping) {
  UNUSED_ARGS;
  Builtin_SetReal(result, -1);
  if (PhysicsWorld* w = world("physics_particle_damping")) Builtin_SetReal(result, w->particles.damping);
}
PHY(F_GetGravityScale) {
  UNUSED_ARGS;
  Builtin_SetReal(result, -1);
  if (PhysicsWorld* w = world("physics_particle_gravity_scale")) Builtin_SetReal(result, w->particles.gravityScale);
}
PHY(F_SetMaxCount) {
  UNUSED_ARGS;
  if (PhysicsWorld* w = world("physics_particle_set_max_count")) w->particles.SetMaxCount(I(args, 0));
}
PHY(F_SetRadius) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_set_radius");
  if (!w) return;
  const float r = F(args, 0) * w->scale;
  // A radius of zero or less would make every particle its own neighbourhood of nothing.
  if (!(r > 0)) return Physics_AssertFailed("radius > 0.0f");
  w->particles.SetRadius(r);
}
PHY(F_SetDensity) {
  UNUSED_ARGS;
  PhysicsWorld* w = world("physics_particle_set_density");
  if (!w) return;
  const float d = F(args, 0);
  // The same test as for the radius, but density is stored without the world scale.
  if (!(d > 0)) return Physics_AssertFailed("density > 0.0f");
  w->particles.density = d;
}
PHY(F_SetDamping) {
  UNUSED_ARGS;
  if (PhysicsWorld* w = world("physics_particle_set_damping")) w->particles.damping = F(args, 0);
}
PHY(F_SetGravityScale) {
  UNUSED_ARGS;
  if (PhysicsWorld* w = world("physics_particle_set_gravity_scale")) w->particles.gravityScale = F(args, 0);
}

}  // namespace

int32_t PhysicsWorld::EndParticleGroup() {
  // Works on a copy, so replacing the vertices below leaves pendingGroup as the script built it.
  ParticleGroupDef def = pendingGroup;
  if (def.shape == ParticleGroupDef::kPolygon && !def.boxShape) {
    b2PolygonShape poly;
    // Refused before any group or slot is made, so the world is unchanged and the script gets -1.
    if (!buildPolygon(def.vertices, &poly)) return -1;
    // The library's polygon holds the convex hull in counter-clockwise order, so the corners may
    // come back reordered, or fewer than were given.
    def.vertices.assign(poly.m_vertices, poly.m_vertices + poly.m_count);
  }
  const int32_t id = particles.CreateGroup(def);
  int32_t slot = -1;
  // Looks for a free slot from the hint upwards. The hint can lie just past the end after the last
  // slot was filled; the loop then does not run and the array grows.
  for (size_t i = std::min(groupSlotHint, groupSlots.size()); i < groupSlots.size() && slot < 0; ++i)
    if (groupSlots[i] < 0) slot = static_cast<int32_t>(i);
  if (slot < 0) {
    const size_t old = groupSlots.size();
    // Grows by about half, and by at least one slot: 0 becomes 1, 1 becomes 3, 3 becomes 6. The
    // new entries are marked free and the first of them is used.
    groupSlots.resize((old * 3 + 3) / 2, -1);
    slot = static_cast<int32_t>(old);
  }
  groupSlots[static_cast<size_t>(slot)] = id;
  // The next search begins after the slot just filled.
  groupSlotHint = static_cast<size_t>(slot) + 1;
  return slot;
}

void PhysicsWorld::GetParticleData(int32_t bufferIndex, uint32_t flags, int32_t from, int32_t to) {
  BufferObject* b = Buffer_Get(bufferIndex);
  // The buffer is checked before the range, so a bad buffer is an error even when there is nothing
  // to write.
  if (!b) return Runtime_FatalError("Illegal Buffer Index");
  const int32_t count = particles.Count();
  // The range is half-open and must start at an existing particle; otherwise nothing is written.
  if (from < 0 || from >= count || to < from || to > count) return;
  // The position is kept and restored at the end, so a script can read the data from where it
  // began.
  const int32_t at = b->position;
  const float inv = 1.0f / scale;
  // The buffer takes script values, so each number is wrapped in one as a double, which holds any
  // 32-bit integer exactly.
  auto write = [&](BufferDataType type, double v) {
    RValue r{};
    r.kind = VALUE_REAL;
    r.real = v;
    b->Write(type, &r);
  };
  for (int32_t i = from; i < to; ++i) {
    const auto k = static_cast<size_t>(i);
    // The low five bits choose the fields, which are written per particle in this fixed order.
    // Flags 3 give one integer and two floats for each particle, and 31 gives seven values.
    if (flags & 1) write(eBuffer_U32, particles.flags[k]);
    if (flags & 2) {
      write(eBuffer_F32, particles.positions[k].x * inv);
      write(eBuffer_F32, particles.positions[k].y * inv);
    }
    if (flags & 4) {
      write(eBuffer_F32, particles.velocities[k].x * inv);
      write(eBuffer_F32, particles.velocities[k].y * inv);
    }
    if (flags & 8) {
      const ParticleColour& c = particles.colours[k];
      // Here blue is lowest and red is in the third byte, the reverse of the order used for
      // drawing. Opaque pure red is written as 0xFFFF0000.
      write(eBuffer_U32, static_cast<double>((static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
                                             (static_cast<uint32_t>(c.g) << 8) | c.b));
    }
    // Only the low 32 bits of userData are written.
    if (flags & 16) write(eBuffer_S32, static_cast<double>(static_cast<int32_t>(particles.userData[k])));
  }
  b->Seek(eSeek_Start, at);
}

void PhysicsParticle_AddRows() {
  // The group shape rows are registered with what they read; the one-particle read takes three.
  static const BuiltinRow kRows[] = {
      {"physics_particle_create", Physics_Finite<F_Create>, 8},
      {"physics_particle_delete", Physics_Finite<F_Delete>, 1},
      {"physics_particle_delete_region_circle", Physics_Finite<F_DeleteRegionCircle>, 3},
      {"physics_particle_delete_region_box", Physics_Finite<F_DeleteRegionBox>, 4},
      {"physics_particle_delete_region_poly", Physics_Finite<F_DeleteRegionPoly>, 1},
      {"physics_particle_set_flags", Physics_Finite<F_SetFlags>, 2},
      {"physics_particle_set_category_flags", Physics_Finite<F_SetCategoryFlags>, 2},
      {"physics_particle_draw", Physics_Finite<F_Draw>, 4},
      {"physics_particle_draw_ext", Physics_Finite<F_DrawExt>, 9},
      {"physics_particle_count", Physics_Finite<F_Count>, 0},
      {"physics_particle_get_data", Physics_Finite<F_GetData>, 2},
      {"physics_particle_get_data_particle", Physics_Finite<F_GetDataParticle>, 3},
      {"physics_particle_group_begin", Physics_Finite<F_GroupBegin>, 12},
      {"physics_particle_group_circle", Physics_Finite<F_GroupCircle>, 1},
      {"physics_particle_group_box", Physics_Finite<F_GroupBox>, 2},
      {"physics_particle_group_polygon", Physics_Finite<F_GroupPolygon>, 0},
      {"physics_particle_group_add_point", Physics_Finite<F_GroupAddPoint>, 2},
      {"physics_particle_group_end", Physics_Finite<F_GroupEnd>, 0},
      {"physics_particle_group_join", Physics_Finite<F_GroupJoin>, 2},
      {"physics_particle_group_delete", Physics_Finite<F_GroupDelete>, 1},
      {"physics_particle_group_count", Physics_Finite<F_GroupCount>, 1},
      {"physics_particle_group_get_data", Physics_Finite<F_GroupGetData>, 3},
      {"physics_particle_group_get_mass", Physics_Finite<F_GroupMass>, 1},
      {"physics_particle_group_get_inertia", Physics_Finite<F_GroupInertia>, 1},
      {"physics_particle_group_get_centre_x", Physics_Finite<F_GroupCentreX>, 1},
      {"physics_particle_group_get_centre_y", Physics_Finite<F_GroupCentreY>, 1},
      {"physics_particle_group_get_vel_x", Physics_Finite<F_GroupVelX>, 1},
      {"physics_particle_group_get_vel_y", Physics_Finite<F_GroupVelY>, 1},
      {"physics_particle_group_get_ang_vel", Physics_Finite<F_GroupAngVel>, 1},
      {"physics_particle_group_get_x", Physics_Finite<F_GroupX>, 1},
      {"physics_particle_group_get_y", Physics_Finite<F_GroupY>, 1},
      {"physics_particle_group_get_angle", Physics_Finite<F_GroupAngle>, 1},
      {"physics_particle_set_group_flags", Physics_Finite<F_SetGroupFlags>, 2},
      {"physics_particle_get_group_flags", Physics_Finite<F_GetGroupFlags>, 1},
      {"physics_particle_get_max_count", Physics_Finite<F_GetMaxCount>, 0},
      {"physics_particle_get_radius", Physics_Finite<F_GetRadius>, 0},
      {"physics_particle_get_density", Physics_Finite<F_GetDensity>, 0},
      {"physics_particle_get_damping", Physics_Finite<F_GetDamping>, 0},
      {"physics_particle_get_gravity_scale", Physics_Finite<F_GetGravityScale>, 0},
      {"physics_particle_set_max_count", Physics_Finite<F_SetMaxCount>, 1},
      {"physics_particle_set_radius", Physics_Finite<F_SetRadius>, 1},
      {"physics_particle_set_density", Physics_Finite<F_SetDensity>, 1},
      {"physics_particle_set_damping", Physics_Finite<F_SetDamping>, 1},
      {"physics_particle_set_gravity_scale", Physics_Finite<F_SetGravityScale>, 1},
  };
  // As with the joints, each row's count must cover the highest argument index its handler reads:
  // draw_ext reads up to args[8] and is registered with 9.
  Builtin_AddRows(kRows);
}
