/*
 * Keeps tables of particle types and particle systems and advances the particles by one step per
 * update. Types hold only settings. Systems own their particle records and emitters, and particles
 * refer to their type by id, so every pass looks the type up again and copes with its absence. An
 * update ages, kills and spawns first, then moves, then recolours and fades, and lets the
 * streaming emitters add particles last. Checked creation and emitter bursts both end in one
 * append routine, which grows the record array within a fixed memory limit. Random values are
 * drawn in a fixed order, so reordering draws changes what a given random sequence produces.
 */
#include "draw/particles.h"
#include "core/profile_regions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "core/console.h"
#include "core/runtime_error.h"
#include "draw/colour.h"
#include "script/builtins_rng.h"
#include "world/game_header.h"
#include "world/pending_lists.h"

namespace {

// The tables hold pointers, so a type or system stays at its address when its table grows; a
// pointer to one is good until that slot is destroyed.
std::vector<std::unique_ptr<PartType>> g_types;
std::vector<std::unique_ptr<PartSystem>> g_systems;
// Running total of existing emitters over all systems. Each path that creates or drops an emitter
// must adjust it, since nothing recounts.
int32_t g_emitterCount = 0;
// Every slot below a hint is taken: creation searches from there and still takes the first free
// slot, so making n types or systems costs n, not n squared.
size_t g_typeHint = 0, g_systemHint = 0;

// Returns the table size when no slot is free, and the caller must then append one. The hint stays
// on the returned slot, so the caller has to fill it; the next search then steps past it.
template <typename T>
size_t firstFree(const std::vector<std::unique_ptr<T>>& table, size_t& hint) {
  while (hint < table.size() && table[hint]) ++hint;
  return hint;
}

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

bool layered() {
  return GameHeader().layered();
}

float R1() {
  return static_cast<float>(Rng_Real(1.0));
}

// A chance of one in n: R(1) x n truncated is 0.
bool chanceOneIn(int64_t n) {
  // With n = 4, draws below 0.25 truncate to 0 and succeed, while 0.25 gives 1 and fails.
  return static_cast<int64_t>(Rng_Real(1.0) * static_cast<double>(n)) == 0;
}

// n particles for a death or step count: n > 0 as it is, -n one with a chance of one in n (negated
// in 64 bits: a script number out of range arrives as INT32_MIN).
int32_t spawnCount(int32_t n) {
  if (n > 0) return n;
  if (n < 0) return chanceOneIn(-static_cast<int64_t>(n)) ? 1 : 0;
  return 0;
}

// Triangle wave for u from 0 to 4: -1 at 0, up to 1 at 2, and back towards -1 at 4. For example, u
// = 3 gives 4 - 3 - 1 = 0.
float tri(float u) {
  return (u > 2.0f ? 4.0f - u : u) - 1.0f;
}

// Modes 1 and 2 fall to the default and start on their first colour; looksPass blends them later.
// The colours picked by modes 3, 4 and 5 stay for life.
int32_t initialColour(const PartType& t) {
  switch (t.colourMode) {
    case 3: {
      // Each channel is drawn in its own statement because C++ leaves the evaluation order of
      // function arguments open; nested calls could swap the draws.
      auto r = static_cast<int32_t>(Particles_RandomInRange(float(t.colour[0]), float(t.colour[1]), 0));
      auto g = static_cast<int32_t>(Particles_RandomInRange(float(t.colour[2]), float(t.colour[3]), 0));
      auto b = static_cast<int32_t>(Particles_RandomInRange(float(t.colour[4]), float(t.colour[5]), 0));
      return ColourRGB_ToColour(ColourRGB_Make(r, g, b));
    }
    case 4: {
      auto h = static_cast<int32_t>(Particles_RandomInRange(float(t.colour[0]), float(t.colour[1]), 0));
      auto s = static_cast<int32_t>(Particles_RandomInRange(float(t.colour[2]), float(t.colour[3]), 0));
      auto v = static_cast<int32_t>(Particles_RandomInRange(float(t.colour[4]), float(t.colour[5]), 0));
      return ColourHSV_ToColour(ColourHSV_Make(float(h), float(s), float(v)));
    }
    case 5:
      return Colour_Merge(uint32_t(t.colour[0]), uint32_t(t.colour[1]), R1());
    default:
      return t.colour[0];
  }
}

void initParticle(PartParticle& p, float x, float y, int32_t typeId, const PartType& t) {
  p.alive = true;
  p.type = typeId;
  p.x = p.xPrevious = x;
  p.y = p.yPrevious = y;
  // A range whose ends are equal makes no draw, so the number of random values a particle uses
  // depends on its type's settings.
  p.speed = Particles_RandomInRange(t.speedMin, t.speedMax, 0);
  p.direction = Particles_RandomInRange(t.directionMin, t.directionMax, 0);
  p.angle = Particles_RandomInRange(t.orientationMin, t.orientationMax, 0);
  p.age = 0;
  // The fraction is dropped: a draw of 10.9 gives a lifetime of 10 updates.
  p.lifetime = static_cast<int32_t>(Particles_RandomInRange(float(t.lifeMin), float(t.lifeMax), 0));
  p.colour = initialColour(t);
  p.alpha = t.alphaStart;
  p.size = Particles_RandomInRange(t.sizeMin, t.sizeMax, 0);
  p.startFrame = t.randomFrame ? static_cast<int32_t>(Rng_IntBelow(10000)) : 0;
  // Gives each particle its own place in the wiggle cycles, so particles born together do not sway
  // in unison. The bound also keeps the multiples taken in motionPass far from overflow.
  p.seed = static_cast<int32_t>(Rng_IntBelow(100000));
}

// What one system may hold: a gigabyte of particle records. A creation past it is refused whole.
constexpr int64_t kParticleMemoryBytes = int64_t(1) << 30;
// With 4-byte fields and alignment a record takes 64 bytes, which makes the limit 16,777,216
// particles.
constexpr int32_t kParticleLimit = static_cast<int32_t>(kParticleMemoryBytes / int64_t(sizeof(PartParticle)));

void refuse(int64_t n) {
  DebugConsole->WriteFormatted("part_particles_create :: not enough memory for %lld more particles\n",
                               static_cast<long long>(n));
}

// The array grown to hold `capacity` records; false (refused, nothing changed) when it cannot be.
bool growTo(PartSystem& s, int64_t capacity, int64_t asked) {
  if (capacity <= s.capacity) return true;
  // Clamping lets the last stretch be used: with 30 places left below the limit, a request for
  // count + 100 still grows by those 30. Only when the clamped size leaves no place beyond the
  // count is the request refused.
  if (capacity > kParticleLimit) capacity = kParticleLimit;
  if (capacity <= s.count) {
    refuse(asked);
    return false;
  }
  try {
    // The vector's size is the system's capacity, and the spare entries are real default records.
    // A failed resize leaves the old records as they were, and the capacity field changes only
    // after success.
    s.particles.resize(static_cast<size_t>(capacity));
  } catch (const std::bad_alloc&) {
    refuse(asked);
    return false;
  }
  s.capacity = static_cast<int32_t>(capacity);
  return true;
}

// Room for n more particles: false, with the refusal, when they would not fit.
bool fits(PartSystem& s, int32_t n) {
  // The sum is taken in 64 bits, because count + n could overflow 32 bits for a large script
  // number.
  if (int64_t(s.count) + n <= kParticleLimit) return true;
  refuse(n);
  return false;
}

// One particle appended (the type is known to exist); null when the array cannot grow.
PartParticle* appendParticle(PartSystem& s, float x, float y, int32_t typeId, const PartType& t) {
  // Growing by 100 spares a reallocation for each particle: an empty system gets 100 records on
  // its first append and next grows at the 101st. Growth may move the records, so the returned
  // pointer holds only until the next append.
  if (s.count >= s.capacity && !growTo(s, int64_t(s.count) + 100, 1)) return nullptr;
  PartParticle& p = s.particles[static_cast<size_t>(s.count++)];
  p = PartParticle{};
  initParticle(p, x, y, typeId, t);
  return &p;
}

// Checked creation of n particles; colour < 0 keeps the type's colour. The messages are the
// creation built-in's, whoever asks.
void createParticles(int32_t system, float x, float y, int32_t type, int32_t number, bool setColour, int32_t colour) {
  PartSystem* s = PartSystem_Get(system);
  if (!s) {
    DebugConsole->WriteFormatted("part_particles_create :: particle system does not exist!\n");
    return;
  }
  const PartType* t = PartType_Get(type);
  if (!t) {
    DebugConsole->WriteFormatted("part_particles_create :: particle type does not exist!\n");
    return;
  }
  // The limit is tested for the whole number before the first append, so a request past it makes
  // nothing. If an allocation fails inside the loop, the particles already appended stay.
  if (number < 1 || !fits(*s, number)) return;
  for (int32_t i = 0; i < number; ++i) {
    PartParticle* p = appendParticle(*s, x, y, type, *t);
    if (!p) return;
    // The flag decides, not the sign of the colour. For types of colour mode 1 or 2 the next
    // looksPass replaces this value.
    if (setColour) p->colour = colour;
  }
}

// Accepts a null system, so callers can pass a lookup result straight in. The pointer goes into
// the system's vector and is lost when an added emitter makes that vector grow.
PartEmitter* emitterAt(PartSystem* s, int32_t emitter) {
  if (!s || emitter < 0 || emitter >= static_cast<int32_t>(s->emitters.size())) return nullptr;
  PartEmitter& e = s->emitters[static_cast<size_t>(emitter)];
  return e.exists ? &e : nullptr;
}

// Moves the live particles down over the dead ones, keeping their order; also when a step
// type's error leaves the pass early, so no dead particle stays behind to die twice.
struct Compaction {
  PartSystem& s;
  // Reads the count at the end of the pass, so particles spawned during it are included. With
  // live, dead, live, record 2 is copied to place 1 and the count drops from 3 to 2; the capacity
  // stays.
  ~Compaction() {
    int32_t live = 0;
    for (int32_t i = 0; i < s.count; ++i) {
      PartParticle& p = s.particles[static_cast<size_t>(i)];
      if (!p.alive) continue;
      if (live != i) s.particles[static_cast<size_t>(live)] = p;
      ++live;
    }
    s.count = live;
  }
};

void lifePass(int32_t id, PartSystem& s) {
  Compaction compaction{s};
  // Particles made during the pass are visited in it, generation after generation. A chain of
  // step and death types without a cycle ends within as many generations as there are type slots;
  // past that the types spawn each other in a cycle that would never end, and the pass makes no
  // more particles.
  const size_t generations = g_types.size();
  size_t generation = 0;
  // The particles present at the start are generation 0. When the index reaches this mark, all
  // those appended since form the next generation. With 2 type slots, generations 0 to 2 may
  // spawn; generation 3 is aged but makes nothing.
  int32_t generationEnd = s.count;
  bool spawning = true;
  for (int32_t i = 0; i < s.count; ++i) {
    if (i == generationEnd) {
      generationEnd = s.count;
      spawning = ++generation <= generations;
    }
    // Spawning may grow the array; nothing holds a particle across a creation.
    PartParticle* p = &s.particles[static_cast<size_t>(i)];
    if (!p->alive) continue;
    // Particles spawned in this pass are aged in it too, so one with a lifetime of 1 dies in the
    // same pass that made it.
    p->age += 1;
    const PartType* t = PartType_Get(p->type);
    if (p->age >= p->lifetime) {
      // The record is only marked here and stays in place, so indices hold until the compaction. A
      // dying particle makes its death particles but no step particles.
      p->alive = false;
      if (t && spawning) {
        int32_t n = spawnCount(t->deathNumber);
        if (n > 0) {
          float x = p->x, y = p->y;
          createParticles(id, x, y, t->deathType, n, false, 0);
        }
      }
      continue;
    }
    if (!t || !spawning) continue;
    int32_t n = spawnCount(t->stepNumber);
    if (n <= 0) continue;
    // Must come after the count test: a default type has step type 0 and step number 0, so type 0
    // would otherwise raise this error without asking for any step particles.
    if (t->stepType == p->type) {
      Runtime_FatalError("Error: a particle cannot spawn another of the same type");
      continue;
    }
    float x = p->x, y = p->y;
    createParticles(id, x, y, t->stepType, n, false, 0);
  }
}

void motionPass(PartSystem& s) {
  for (int32_t i = 0; i < s.count; ++i) {
    PartParticle& p = s.particles[static_cast<size_t>(i)];
    const PartType* t = PartType_Get(p.type);
    // Particles whose type was destroyed stay where they are, yet lifePass still ages them until
    // they die.
    if (!t) continue;
    p.xPrevious = p.x;
    p.yPrevious = p.y;
    p.speed += t->speedIncrement;
    // Stops a negative increment from turning into backward motion.
    if (p.speed < 0) p.speed = 0;
    p.direction += t->directionIncrement;
    p.angle += t->orientationIncrement;
    // Adds gravity as a vector and converts the sum back to direction and speed. Sines are
    // subtracted because y grows downward: from rest, gravity 1 at 270 degrees gives vy of about
    // +1, which is down.
    if (t->gravityAmount != 0) {
      float d = p.direction * kDegToRad, gd = t->gravityDirection * kDegToRad;
      float vx = std::cos(d) * p.speed + std::cos(gd) * t->gravityAmount;
      float vy = -std::sin(d) * p.speed - std::sin(gd) * t->gravityAmount;
      Particle_VectorToDirection(vx, vy, &p.direction, &p.speed);
    }
    // The direction wiggle repeats every 24 updates and the speed wiggle every 20. At remainder
    // 12, u is 2 and the wave is at its peak of 1. Both alter only this step's displacement; the
    // stored direction and speed stay free of them.
    float wd = tri(float((p.age + 3 * p.seed) % 24) / 6.0f);
    float ws = tri(float((p.age + 4 * p.seed) % 20) / 5.0f);
    float a = (p.direction + wd * t->directionWiggle) * kDegToRad;
    float sp = p.speed + ws * t->speedWiggle;
    p.x += std::cos(a) * sp;
    p.y -= std::sin(a) * sp;
  }
}

void looksPass(PartSystem& s) {
  for (int32_t i = 0; i < s.count; ++i) {
    PartParticle& p = s.particles[static_cast<size_t>(i)];
    const PartType* t = PartType_Get(p.type);
    if (!t) continue;
    p.size += t->sizeIncrement;
    if (p.size < 0) p.size = 0;
    if (p.age > 0 && p.lifetime > 0) {
      if (t->colourMode == 1) {
        float u = std::min(1.0f, float(p.age) / float(p.lifetime));
        p.colour = Colour_Merge(uint32_t(t->colour[0]), uint32_t(t->colour[1]), u);
      } else if (t->colourMode == 2) {
        // u runs from 0 to 2 over the life. At age 75 of 100 it is 1.5, halfway between the second
        // and third colours.
        float u = std::min(2.0f, 2.0f * float(p.age) / float(p.lifetime));
        p.colour = u < 1 ? Colour_Merge(uint32_t(t->colour[0]), uint32_t(t->colour[1]), u)
                         : Colour_Merge(uint32_t(t->colour[1]), uint32_t(t->colour[2]), u - 1);
      }
    }
    if (p.lifetime > 0) {
      float u = 2.0f * float(p.age) / float(p.lifetime);
      // The same two-part blend for alpha: at age 25 of 100, u is 0.5 and alpha lies halfway
      // between start and middle; at age 50 it is exactly the middle value.
      p.alpha = u < 1 ? (1 - u) * t->alphaStart + u * t->alphaMiddle : (2 - u) * t->alphaMiddle + (u - 1) * t->alphaEnd;
    } else {
      p.alpha = t->alphaMiddle;
    }
  }
}

}  // namespace

float Particles_RandomInRange(float min, float max, int32_t distribution) {
  float range = max - min;
  // Written as a negation so that a range that is not a number also returns min.
  if (!(range > 0)) return min;
  if (distribution == 1 || distribution == 2) {
    float d, e;
    do {
      // Rejection sampling: d is uniform between -3 and 3 and is kept with a probability that
      // follows the bell curve, so the number of draws varies.
      d = static_cast<float>((Rng_Real(1.0) - 0.5) * 6.0);
      e = std::exp(-0.5f * d * d);
    } while (!(e > Rng_Real(1.0)));
    // Distribution 1 shifts the peak to the middle, 2 splits it onto both ends. For 10 to 20, d =
    // 0 gives 15 under 1 and 10 under 2, while d = -0.6 under 2 becomes 5.4 and gives 19.
    if (distribution == 1)
      d += 3;
    else if (d < 0)
      d += 6;
    return d * 0.16666667f * range + min;
  }
  return static_cast<float>(Rng_Real(1.0) * double(range) + double(min));
}

void Particle_VectorToDirection(float vx, float vy, float* direction, float* speed) {
  *speed = std::sqrt(vx * vx + vy * vy);
  // Straight up or down is set exactly, without atan2 rounding, and the zero vector leaves the
  // direction untouched.
  if (vx == 0) {
    if (vy > 0)
      *direction = 270;
    else if (vy < 0)
      *direction = 90;
    return;
  }
  float deg = std::atan2(vy, vx) * (180.0f / 3.14159265358979323846f);
  // Flips the angle for downward y: vx = 1, vy = 1 has atan2 of 45 degrees and becomes 315. A tiny
  // positive angle can round to 360, which the next line folds to 0.
  float dir = deg <= 0 ? -deg : 360 - deg;
  *direction = dir - std::floor(dir / 360.0f) * 360.0f;
}

// ---- types ----

int32_t PartType_Create() {
  const size_t i = firstFree(g_types, g_typeHint);
  if (i == g_types.size()) g_types.emplace_back();
  g_types[i] = std::make_unique<PartType>();
  return static_cast<int32_t>(i);
}

PartType* PartType_Get(int32_t id) {
  if (id < 0 || id >= static_cast<int32_t>(g_types.size())) return nullptr;
  return g_types[static_cast<size_t>(id)].get();
}

bool PartType_Exists(int32_t id) {
  return PartType_Get(id) != nullptr;
}

// Particles keep the id, not a pointer. Those of a destroyed type take on the settings of
// whichever type is next created in this slot.
void PartType_Destroy(int32_t id) {
  if (!PartType_Get(id)) return;
  g_types[static_cast<size_t>(id)].reset();
  g_typeHint = std::min(g_typeHint, static_cast<size_t>(id));
}

// Overwrites the object in place, so its id and pointers to it remain valid.
void PartType_Clear(int32_t id) {
  PartType* t = PartType_Get(id);
  if (!t) return;
  // The last three colour parameters survive a clear.
  int32_t keep[3] = {t->colour[3], t->colour[4], t->colour[5]};
  *t = PartType{};
  for (int i = 0; i < 3; ++i) t->colour[3 + i] = keep[i];
}

int32_t PartTypes_Count() {
  int32_t n = 0;
  for (const auto& t : g_types) n += t ? 1 : 0;
  return n;
}

// ---- systems ----

int32_t PartSystem_Create(int32_t layer, bool persistent) {
  int32_t element = -1, layerDepth = 0;
  if (layered()) {
    // The layer element comes first, so a missing layer returns -1 before any slot is taken.
    element = Particles_MakeElement(layer, &layerDepth);
    if (element == -1) return -1;
    if (element < 0) element = -1;  // no room yet: attached at the next room start
  }
  const size_t slot = firstFree(g_systems, g_systemHint);
  if (slot == g_systems.size()) g_systems.emplace_back();
  const auto id = static_cast<int32_t>(slot);
  g_systems[slot] = std::make_unique<PartSystem>();
  PartSystem& s = *g_systems[static_cast<size_t>(id)];
  if (layered()) {
    Particles_BindElement(element, id);
    s.layerElement = element;
    s.destroyAtRoomEnd = !persistent;
    // With layer -1 the system keeps its default depth of 0.
    if (layer != -1) s.depth = float(layerDepth);
  }
  return id;
}

PartSystem* PartSystem_Get(int32_t id) {
  if (id < 0 || id >= static_cast<int32_t>(g_systems.size())) return nullptr;
  return g_systems[static_cast<size_t>(id)].get();
}

bool PartSystem_Exists(int32_t id) {
  return PartSystem_Get(id) != nullptr;
}

void PartSystem_Reset(int32_t id) {
  PartSystem* s = PartSystem_Get(id);
  if (!s) return;
  s->particles = {};
  // Capacity must fall together with the vector, or the next append would index past its end.
  s->capacity = s->count = 0;
  // The emitters go with the system, so the count of existing emitters does too.
  for (const PartEmitter& e : s->emitters) g_emitterCount -= e.exists ? 1 : 0;
  s->emitters = {};
  s->emitterHint = 0;
  s->oldToNew = true;
  s->depth = 0;
  s->x = s->y = 0;
  s->autoUpdate = s->autoDraw = true;
  if (layered()) {
    Particles_RemoveElement(s);
    s->layerElement = -1;
    s->destroyAtRoomEnd = false;
  }
}

void PartSystem_Destroy(int32_t id) {
  if (!PartSystem_Get(id)) return;
  // The reset takes the system's emitters off the global count and removes its layer element, both
  // of which need the object still to exist.
  PartSystem_Reset(id);
  g_systems[static_cast<size_t>(id)].reset();
  g_systemHint = std::min(g_systemHint, static_cast<size_t>(id));
}

// The order matters: step and death particles made in the life pass also move in this update,
// while emitter particles come last and stay at age 0 on their spawn point until the next one.
void PartSystem_Update(int32_t id) {
  PartSystem* s = PartSystem_Get(id);
  if (!s) return;
  lifePass(id, *s);
  motionPass(*s);
  looksPass(*s);
  for (size_t e = 0; e < s->emitters.size(); ++e) {
    const PartEmitter& em = s->emitters[e];
    if (em.exists && em.streamNumber != 0) PartEmitter_Burst(id, int32_t(e), em.streamType, em.streamNumber);
  }
}

void PartSystem_SetPosition(int32_t id, float x, float y) {
  if (PartSystem* s = PartSystem_Get(id)) {
    s->x = x;
    s->y = y;
  }
}

void PartSystem_SetAutoUpdate(int32_t id, bool on) {
  if (PartSystem* s = PartSystem_Get(id)) s->autoUpdate = on;
}

void PartSystem_SetAutoDraw(int32_t id, bool on) {
  if (PartSystem* s = PartSystem_Get(id)) s->autoDraw = on;
}

void PartSystem_SetDrawOrder(int32_t id, bool oldToNew) {
  if (PartSystem* s = PartSystem_Get(id)) s->oldToNew = oldToNew;
}

// The id is searched for before it is queued, so several depth changes leave one entry and the
// latest depth.
void PartSystem_SetDepth(int32_t id, float depth) {
  PartSystem* s = PartSystem_Get(id);
  if (!s) return;
  s->depth = depth;
  auto& list = PendingParticleMoveList;
  if (std::find(list.begin(), list.end(), id) == list.end()) {
    if (list.capacity() == 0) list.reserve(32);
    list.push_back(id);
  }
}

int32_t PartSystem_ParticleCount(int32_t id) {
  PartSystem* s = PartSystem_Get(id);
  return s ? s->count : 0;
}

// Emitters are kept, so streams go on filling the system at its next update.
void PartSystem_ClearParticles(int32_t id) {
  if (PartSystem* s = PartSystem_Get(id)) {
    s->particles = {};
    s->capacity = s->count = 0;
  }
}

int32_t PartSystems_Count() {
  int32_t n = 0;
  for (const auto& s : g_systems) n += s ? 1 : 0;
  return n;
}

// Counts free slots too, so it is the upper bound for walking ids, not the number of systems.
int32_t PartSystems_SlotCount() {
  return static_cast<int32_t>(g_systems.size());
}

int32_t PartEmitters_Count() {
  return g_emitterCount;
}

// ---- emitters ----

int32_t PartEmitter_Create(int32_t system) {
  PartSystem* s = PartSystem_Get(system);
  if (!s) return -1;
  // The search starts at the hint, so a system's N emitters cost N, not N^2.
  size_t& i = s->emitterHint;
  while (i < s->emitters.size() && s->emitters[i].exists) ++i;
  // Here i is a reference to the hint itself, so the hint is left on the slot being taken and the
  // next search moves past it.
  if (i == s->emitters.size()) s->emitters.emplace_back();
  s->emitters[i] = PartEmitter{};
  s->emitters[i].exists = true;
  ++g_emitterCount;
  return static_cast<int32_t>(i);
}

void PartEmitter_Destroy(int32_t system, int32_t emitter) {
  PartSystem* s = PartSystem_Get(system);
  if (PartEmitter* e = emitterAt(s, emitter)) {
    // The slot stays in the vector, so the other emitters keep their ids.
    e->exists = false;
    --g_emitterCount;
    s->emitterHint = std::min(s->emitterHint, static_cast<size_t>(emitter));
  }
}

void PartEmitter_DestroyAll(int32_t system) {
  PartSystem* s = PartSystem_Get(system);
  if (!s) return;
  for (const PartEmitter& e : s->emitters) g_emitterCount -= e.exists ? 1 : 0;
  s->emitters = {};
  s->emitterHint = 0;
}

bool PartEmitter_Exists(int32_t system, int32_t emitter) {
  return emitterAt(PartSystem_Get(system), emitter) != nullptr;
}

void PartEmitter_Clear(int32_t system, int32_t emitter) {
  if (PartEmitter* e = emitterAt(PartSystem_Get(system), emitter)) {
    *e = PartEmitter{};
    // A default emitter does not exist, so the flag is set again; the global count needs no
    // change.
    e->exists = true;
  }
}

void PartEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                           int32_t shape, int32_t distribution) {
  if (PartEmitter* e = emitterAt(PartSystem_Get(system), emitter)) {
    e->xMin = xmin;
    e->xMax = xmax;
    e->yMin = ymin;
    e->yMax = ymax;
    e->shape = shape;
    e->distribution = distribution;
  }
}

void PartEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  PartSystem* s = PartSystem_Get(system);
  if (!s) {
    DebugConsole->WriteFormatted("part_emitter_stream :: particle system does not exist!\n");
    return;
  }
  if (emitter < 0 || emitter >= static_cast<int32_t>(s->emitters.size())) {
    DebugConsole->WriteFormatted("part_emitter_stream :: specified emitter does not exist\n");
    return;
  }
  PartEmitter& e = s->emitters[static_cast<size_t>(emitter)];
  e.streamType = type;
  e.streamNumber = number;
}

void PartEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  PartSystem* s = PartSystem_Get(system);
  PartEmitter* e = emitterAt(s, emitter);
  if (!e) return;
  if (number < 0) {
    // The draw takes |number| itself, INT32_MIN included.
    if (Rng_IntBelow(number) != 0) return;
    number = 1;
  }
  // The emitter is copied: creating particles never moves emitters, but the copy keeps the
  // region fixed for the whole burst whatever happens.
  const PartEmitter em = *e;
  const PartType* t = PartType_Get(type);
  // Room for the whole burst is made at once, so the appends below do not grow the array in steps
  // of 100.
  if (t && number > 0 && (!fits(*s, number) || !growTo(*s, int64_t(s->count) + number, number))) return;
  for (int32_t i = 0; i < number; ++i) {
    float c, d;
    for (;;) {
      c = Particles_RandomInRange(0, 1, em.distribution);
      d = Particles_RandomInRange(0, 1, em.distribution);
      // Two inverse gaussian draws would gather in the corners. Making one of them uniform, picked
      // by an even chance, spreads the particles along the edges instead.
      if (em.distribution == 2 && em.shape != 3) {
        if (R1() < 0.5f)
          c = R1();
        else
          d = R1();
      }
      // Tested in the unit square and scaled afterwards, so a circle of radius 0.5 becomes the
      // ellipse. For c = d = 0.9 the sum is 0.32, above 0.25, and the pair is drawn again; the
      // particle is not skipped.
      if (em.shape == 1 && (c - 0.5f) * (c - 0.5f) + (d - 0.5f) * (d - 0.5f) > 0.25f) continue;
      if (em.shape == 2 && std::fabs(c - 0.5f) + std::fabs(d - 0.5f) > 0.5f) continue;
      break;
    }
    float x = em.xMin + (em.xMax - em.xMin) * c;
    // A line uses c for both axes, which puts every point on the diagonal from (xMin, yMin) to
    // (xMax, yMax).
    float y = em.yMin + (em.yMax - em.yMin) * (em.shape == 3 ? c : d);
    if (!t) {
      DebugConsole->WriteFormatted("part_particles_create :: particle type does not exist!\n");
      continue;
    }
    if (!appendParticle(*s, x, y, type, *t)) return;
  }
}

// ---- particles ----

void PartParticles_Create(int32_t system, float x, float y, int32_t type, int32_t number) {
  createParticles(system, x, y, type, number, false, 0);
}

void PartParticles_CreateColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t number) {
  createParticles(system, x, y, type, number, true, colour);
}

void ParticleSystem_UpdateAll() {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_PARTICLES_UPDATE);
  for (size_t i = 0; i < g_systems.size(); ++i) {
    PartSystem* s = g_systems[i].get();
    if (s && s->autoUpdate) PartSystem_Update(static_cast<int32_t>(i));
  }
}

void Particles_Init() {
  g_systems.clear();
  g_types.clear();
  g_typeHint = g_systemHint = 0;
  g_emitterCount = 0;
  Effects_Reset();
}

// Systems go through PartSystem_Destroy rather than a plain clear, so their layer elements are
// removed and the emitter count returns to zero by subtraction.
void Particles_FreeAll() {
  for (size_t i = 0; i < g_systems.size(); ++i)
    if (g_systems[i]) PartSystem_Destroy(static_cast<int32_t>(i));
  g_types.clear();
  Effects_ForgetTypes();
  g_systems.clear();
  g_typeHint = g_systemHint = 0;
  Particles_ReleaseShapeTextures();
}
