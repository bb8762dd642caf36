// The twelve preset effects on two systems of their own (one below most things, one above) and
// 35 preset types that every effect call sets up afresh. Speeds and lives are scaled by f so
// that an effect looks the same above 30 frames per second.
#include <cmath>

#include "core/float_int.h"
#include "draw/particles.h"
#include "runner/frame_loop.h"
#include "script/builtins_rng.h"
#include "world/frame_timer.h"
#include "world/game_header.h"
#include "world/room.h"

namespace {

// These numbers are the kind argument of Effects_Create. Snow must stay last, because the range
// check there uses it as the upper bound.
enum Kind { kExplosion, kRing, kEllipse, kFirework, kSmoke, kSmokeUp, kStar, kSpark, kFlare, kCloud, kRain, kSnow };

// Slots of the two effect systems, -1 until Effects_EnsureSystems makes them.
int32_t g_below = -1, g_above = -1;
bool g_typesMade = false;
// Explosion: coloured and dark per size; then three per kind up to cloud; rain; snow.
int32_t g_explosion[6];
// The row is the kind minus one, since explosion has its own table; the column is the size index.
int32_t g_sized[9][3];  // ring, ellipse, firework, smoke, smokeup, star, spark, flare, cloud
int32_t g_rain = -1, g_snow = -1;

// The factor is at most 1, so it lengthens lives: 10 steps at 0.5 become 20. It must not be zero.
int32_t life(float n, float f) {
  return static_cast<int32_t>(std::nearbyint(n / f));
}

void lifeRange(PartType* t, float a, float b, float f) {
  t->lifeMin = life(a, f);
  t->lifeMax = life(b, f);
}

// The increment is the change per step, which is why most callers scale it by f.
void size(PartType* t, float min, float max, float increment) {
  t->sizeMin = min;
  t->sizeMax = max;
  t->sizeIncrement = increment;
}

void alphas(PartType* t, float start, float middle, float end) {
  t->alphaStart = start;
  t->alphaMiddle = middle;
  t->alphaEnd = end;
}

void orientation(PartType* t, float min, float max) {
  t->orientationMin = min;
  t->orientationMax = max;
}

void speed(PartType* t, float min, float max) {
  t->speedMin = min;
  t->speedMax = max;
}

void direction(PartType* t, float min, float max) {
  t->directionMin = min;
  t->directionMax = max;
}

// Maps any argument to a valid table column: 0 is small, 2 is large and everything else, such as 7
// or -1, is medium.
int32_t sizeIndex(int32_t s) {
  return s == 0 ? 0 : (s == 2 ? 2 : 1);
}

// Twenty coloured particles fly out in all directions around a single dark one, which gets no
// speed. Per-step rates are multiplied by f and lives divided by it: at 0.5 the large burst starts
// at 3.5 instead of 7 and lives 30 to 40 steps instead of 15 to 20.
void explosion(int32_t sys, float x, float y, int32_t si, int32_t colour, float f) {
  static const float coloured[3][6] = {// size, +size, speed, +speed, life min, life max
                                       {0.1f, 0.05f, 2, -0.1f, 10, 15},
                                       {0.3f, 0.1f, 4, -0.18f, 12, 17},
                                       {0.4f, 0.2f, 7, -0.2f, 15, 20}};
  // Size, growth per step and life.
  static const float dark[3][3] = {{0.1f, 0.1f, 15}, {0.3f, 0.2f, 17}, {0.4f, 0.4f, 20}};
  // Each size owns a neighbouring pair of types: size index 2 uses entries 4 and 5.
  int32_t ci = g_explosion[si * 2], di = g_explosion[si * 2 + 1];
  PartType* c = PartType_Get(ci);
  PartType* d = PartType_Get(di);
  // The script may have destroyed a type; the effect is then left out.
  if (!c || !d) return;
  const float* k = coloured[si];
  c->shape = 10;
  orientation(c, 0, 360);
  direction(c, 0, 360);
  alphas(c, 0.6f, 0.3f, 0);
  size(c, k[0], k[0], k[1] * f);
  speed(c, k[2] * f, k[2] * f);
  c->speedIncrement = k[3] * f;
  lifeRange(c, k[4], k[5], f);
  d->shape = 10;
  orientation(d, 0, 360);
  alphas(d, 0.8f, 0.4f, 0);
  size(d, dark[si][0], dark[si][0], dark[si][1] * f);
  lifeRange(d, dark[si][2], dark[si][2], f);
  PartParticles_CreateColour(sys, x, y, ci, colour, 20);
  PartParticles_CreateColour(sys, x, y, di, 0, 1);
}

// One particle that starts at size zero and grows while it fades.
void ringOrEllipse(int32_t sys, float x, float y, int32_t si, int32_t colour, float f, bool ellipse) {
  static const float ring[3] = {0.15f, 0.25f, 0.4f}, oval[3] = {0.2f, 0.35f, 0.6f};
  static const float lives[3][2] = {{10, 12}, {13, 15}, {18, 20}};
  int32_t id = g_sized[ellipse ? 1 : 0][si];
  PartType* t = PartType_Get(id);
  if (!t) return;
  t->shape = 6;
  alphas(t, 1, 0.5f, 0);
  size(t, 0, 0, (ellipse ? oval[si] : ring[si]) * f);
  // Only the ellipse types are flattened; the ring has types of its own, so its scale is not
  // touched.
  if (ellipse) {
    t->xScale = 1;
    t->yScale = 0.5f;
  }
  lifeRange(t, lives[si][0], lives[si][1], f);
  PartParticles_CreateColour(sys, x, y, id, colour, 1);
}

void firework(int32_t sys, float x, float y, int32_t si, int32_t colour, float f) {
  static const float table[3][5] = {// speed max, life min, life max, gravity, particles
                                    {3, 15, 25, 0.1f, 75},
                                    {6, 20, 30, 0.15f, 150},
                                    {8, 30, 40, 0.17f, 250}};
  // All three sizes share this one type, so each call rewrites its settings before creating
  // particles.
  int32_t id = g_sized[2][1];
  PartType* t = PartType_Get(id);
  if (!t) return;
  const float* k = table[si];
  t->shape = 8;
  // Passing the type's own increment back leaves it unchanged.
  size(t, 0.1f, 0.2f, t->sizeIncrement);
  direction(t, 0, 360);
  alphas(t, 1, 0.7f, 0.4f);
  speed(t, 0.5f * f, k[0] * f);
  lifeRange(t, k[1], k[2], f);
  t->gravityAmount = k[3] * f;
  // Straight down, as 90 is up.
  t->gravityDirection = 270;
  PartParticles_CreateColour(sys, x, y, id, colour, int32_t(k[4]));
}

void smoke(int32_t sys, float x, float y, int32_t si, int32_t colour, float f, bool up) {
  static const float table[3][7] = {// size min, max, life, particles, s, up speed min, max
                                    {0.2f, 0.4f, 25, 6, 10, 3, 4},
                                    {0.4f, 0.7f, 30, 11, 30, 5, 6},
                                    {0.4f, 1, 50, 16, 60, 6, 7}};
  // Rising smoke has its own types, so the speed and direction set below do not reach plain smoke.
  int32_t id = g_sized[up ? 4 : 3][si];
  PartType* t = PartType_Get(id);
  if (!t) return;
  const float* k = table[si];
  t->shape = 10;
  size(t, k[0], k[1], -0.01f * f);
  alphas(t, 0.4f, 0.2f, 0);
  lifeRange(t, k[2], k[2], f);
  if (up) {
    speed(t, k[5] * f, k[6] * f);
    direction(t, 90, 90);
  }
  auto s = static_cast<int32_t>(k[4]);
  // Particles are created one at a time so that each gets its own offset within a square of side s
  // around the point.
  for (int32_t i = 0; i < int32_t(k[3]); ++i) {
    // The vertical offset is drawn before the horizontal one; swapping them would change the
    // picture a given random seed produces.
    int32_t dy = int32_t(Rng_IntBelow(s)) - s / 2;
    int32_t dx = int32_t(Rng_IntBelow(s)) - s / 2;
    PartParticles_CreateColour(sys, x + float(dx), y + float(dy), id, colour, 1);
  }
}

void starSparkFlare(int32_t sys, float x, float y, int32_t si, int32_t colour, float f, int32_t kind) {
  static const float table[3][3] = {{0.4f, -0.02f, 20}, {0.75f, -0.03f, 25}, {1.2f, -0.04f, 30}};
  // The same rows as kind minus one: star 6 uses 5, spark 7 uses 6, flare 8 uses 7.
  int32_t row = kind == kStar ? 5 : (kind == kSpark ? 6 : 7);
  int32_t id = g_sized[row][si];
  PartType* t = PartType_Get(id);
  if (!t) return;
  const float* k = table[si];
  t->shape = kind == kStar ? 4 : (kind == kSpark ? 9 : 8);
  orientation(t, 0, 360);
  // The small star's range is upside down, so it always takes its minimum.
  size(t, k[0], kind == kStar && si == 0 ? 0.3f : k[0], k[1] * f);
  lifeRange(t, k[2], k[2], f);
  PartParticles_CreateColour(sys, x, y, id, colour, 1);
}

// A flat, motionless picture that fades in from nothing to 0.3 and out again. Its size stays
// constant, so only the life depends on f.
void cloud(int32_t sys, float x, float y, int32_t si, int32_t colour, float f) {
  static const float sizes[3] = {2, 4, 8};
  int32_t id = g_sized[8][si];
  PartType* t = PartType_Get(id);
  if (!t) return;
  t->shape = 10;
  size(t, sizes[si], sizes[si], 0);
  t->xScale = 1;
  t->yScale = 0.5f;
  alphas(t, 0, 0.3f, 0);
  lifeRange(t, 100, 100, f);
  PartParticles_CreateColour(sys, x, y, id, colour, 1);
}

// Takes no position: particles are spread above the whole room, so without a room nothing is made.
void rainOrSnow(int32_t sys, int32_t si, int32_t colour, float f, bool snow) {
  CGameRoom* r = CurrentRoom;
  if (!r) return;
  float w = float(r->width), h = float(r->height);
  int32_t id = snow ? g_snow : g_rain;
  PartType* t = PartType_Get(id);
  if (!t) return;
  static const int32_t rainCount[3] = {2, 5, 9}, snowCount[3] = {1, 3, 7};
  if (snow) {
    t->shape = 13;
    size(t, 0.1f, 0.25f, t->sizeIncrement);
    orientation(t, 0, 360);
    speed(t, 2.5f * f, 3 * f);
    direction(t, 240, 300);
    t->directionWiggle = 20;
    alphas(t, 0.6f, 0.6f, 0.6f);
    // Life follows the room's height so flakes can cross it: a height of 480 gives 240 steps at
    // factor 1, and at speeds of 2.5 to 3 that is 600 to 720 pixels of travel.
    int32_t l = life(h * 0.5f, f);
    t->lifeMin = t->lifeMax = l;
  } else {
    t->shape = 3;
    size(t, 0.2f, 0.3f, t->sizeIncrement);
    orientation(t, 0, 0);
    // The line picture lies flat, so adding the direction of travel turns each drop along its
    // fall.
    t->orientationRelative = true;
    speed(t, 7 * f, 7 * f);
    direction(t, 260, 260);
    alphas(t, 0.4f, 0.4f, 0.4f);
    // For a height of 480 this gives 96 steps, 672 pixels at speed 7.
    int32_t l = life(h * 0.2f, f);
    t->lifeMin = t->lifeMax = l;
  }
  int32_t n = snow ? snowCount[si] : rainCount[si];
  for (int32_t i = 0; i < n; ++i) {
    // Starts 10 to 30 pixels above the top edge, out of sight.
    float y = float(Rng_Real(20) - 30);
    // Spreads over 1.2 room widths. For a width of 1000, rain starts between 0 and 1200 because it
    // drifts left, and snow between -60 and 1140 because it drifts both ways.
    float x = snow ? float(Rng_Real(1) * 1.2 * w - 60) : float(Rng_Real(1) * 1.2 * w);
    PartParticles_CreateColour(sys, x, y, id, colour, 1);
  }
}

}  // namespace

int32_t Effects_BelowSystem() {
  return g_below;
}

int32_t Effects_AboveSystem() {
  return g_above;
}

// Destroys nothing: the next Effects_EnsureTypes overwrites the old ids with 35 new types, so this
// belongs with emptying the type table.
void Effects_ForgetTypes() {
  g_typesMade = false;
}

// Also drops the system slots without destroying the systems behind them.
void Effects_Reset() {
  g_below = g_above = -1;
  g_typesMade = false;
}

void Effects_EnsureTypes() {
  // The types are created once and reused; each effect sets them up again before use.
  if (g_typesMade) return;
  g_typesMade = true;
  for (int32_t& id : g_explosion) id = PartType_Create();
  for (auto& kind : g_sized)
    for (int32_t& id : kind) id = PartType_Create();
  g_rain = PartType_Create();
  g_snow = PartType_Create();
}

void Effects_EnsureSystems() {
  bool v2 = GameHeader().layered();
  // Checked on each effect, so a system that has been destroyed is made again. The greater depth
  // lies behind; layered games use a narrower range of depths.
  if (!PartSystem_Exists(g_below)) {
    g_below = PartSystem_Create(-1, true);
    PartSystem_SetDepth(g_below, v2 ? 50.0f : 100000.0f);
  }
  if (!PartSystem_Exists(g_above)) {
    g_above = PartSystem_Create(-1, true);
    PartSystem_SetDepth(g_above, v2 ? -15000.0f : -100000.0f);
  }
  Effects_EnsureTypes();
}

float Effects_SpeedFactorFor(double target, double measured) {
  // If the measured rate comes close to the target, the target decides, which keeps the factor
  // steady: 60 and 58 give 0.5. If it falls well short, the measured rate decides: 60 and 40 give
  // 0.75. At 30 or below the factor is 1, so the result stays above 0 and at most 1.
  if (target > 30 && measured > 30) return target / measured < 1.2 ? float(30 / target) : float(30 / measured);
  return 1.0f;
}

float Effects_SpeedFactor() {
  // Layered games use the timer's rate, others the room's speed. Without a room the target is 0
  // and the factor 1.
  double target;
  if (GameHeader().layered())
    target = Float_ToInt32(FrameTimer().GetFps());
  else
    target = CurrentRoom ? CurrentRoom->speed : 0;
  return Effects_SpeedFactorFor(target, FrameLoop().fps);
}

void Effects_Create(bool below, int32_t kind, float x, float y, int32_t sizeArg, int32_t colour) {
  // Runs before the kind is checked, so even an unknown kind makes the systems and types.
  Effects_EnsureSystems();
  int32_t sys = below ? g_below : g_above;
  if (kind < 0 || kind > kSnow) return;
  float f = Effects_SpeedFactor();
  int32_t si = sizeIndex(sizeArg);
  switch (kind) {
    case kExplosion:
      explosion(sys, x, y, si, colour, f);
      break;
    case kRing:
    case kEllipse:
      ringOrEllipse(sys, x, y, si, colour, f, kind == kEllipse);
      break;
    case kFirework:
      firework(sys, x, y, si, colour, f);
      break;
    case kSmoke:
    case kSmokeUp:
      smoke(sys, x, y, si, colour, f, kind == kSmokeUp);
      break;
    case kStar:
    case kSpark:
    case kFlare:
      starSparkFlare(sys, x, y, si, colour, f, kind);
      break;
    case kCloud:
      cloud(sys, x, y, si, colour, f);
      break;
    default:
      // Only rain and snow can get here, thanks to the range check above. Both ignore x and y.
      rainOrSnow(sys, si, colour, f, kind == kSnow);
      break;
  }
}

// Empties the two systems but keeps them and the types for the next effect.
void Effects_Clear() {
  if (g_below != -1) PartSystem_ClearParticles(g_below);
  if (g_above != -1) PartSystem_ClearParticles(g_above);
}
