/*
 * Draws pseudo-random numbers from the single state g_rng, which seeding or restoring replaces as
 * a whole. The drawing helpers all go through Rng_Next, so the number of draws they make affects
 * every later result: the 63-bit ones take two, the others one, and a zero range in Rng_IntBelow
 * or Rng_Int64Below takes none.
 */
#include "script/builtins_rng.h"

#include "core/memory_manager.h"

namespace {

constexpr uint32_t kTemperMask = 0xDA442D24u;

constexpr RngState SeededState(uint32_t seed) {
  RngState s{};
  s.seed = seed;
  uint32_t w = seed;
  // Each word is computed from the one before it, after the shift, so all are below 65536. Seed 0
  // starts with 38, then 162.
  for (uint32_t& word : s.words) {
    w = (w * 214013u + 2531011u) >> 16;
    word = w;
  }
  s.index = 0;
  return s;
}

// Constant-initialised: the seed-0 state is in place before any code runs.
constinit RngState g_rng = SeededState(0);

}  // namespace

uint32_t Rng_Seed(uint32_t seed) {
  g_rng = SeededState(seed);
  return seed;
}

uint32_t Rng_GetSeed() {
  return g_rng.seed;
}

uint32_t Rng_Next() {
  uint32_t* s = g_rng.words;
  uint32_t i = g_rng.index;
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i + 9) & 15];
  c ^= c >> 11;
  a = b ^ c;
  s[i] = a;
  const uint32_t d = a ^ ((a << 5) & kTemperMask);
  // Steps back by one and wraps within the sixteen words: 5 becomes 4, 0 becomes 15.
  i = (i + 15) & 15;
  a = s[i];
  s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  g_rng.index = i;
  return s[i];
}

uint32_t Rng_IntBelow(int32_t n) {
  if (n == 0) return 0;
  // Negating as unsigned also works for the lowest int32_t, whose positive value would not fit.
  const uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  return Rng_Next() % m;
}

uint64_t Rng_Uint64Below(uint64_t m) {
  // Separate statements fix the order: the first draw is the low half.
  const uint64_t r1 = Rng_Next();
  const uint64_t r2 = Rng_Next();
  const uint64_t v = ((r2 << 32) & ~(uint64_t(1) << 63)) | r1;
  return m == 0 ? v : v % m;
}

int64_t Rng_Int64Below(int64_t n) {
  if (n == 0) return 0;
  const uint64_t m = n < 0 ? 0u - uint64_t(n) : uint64_t(n);
  const uint64_t r = Rng_Uint64Below(m);  // below 2^63, so it fits a signed value
  return n < 0 ? -int64_t(r) : int64_t(r);
}

double Rng_Real(double x) {
  const double r = double(Rng_Next()) * (1.0 / 4294967296.0);
  return x == 1.0 ? r : r * x;
}

namespace {
bool g_timeSeedHeld = false;
uint32_t g_heldTimeSeed = 0;
}  // namespace

void Rng_HoldTimeSeed(bool hold, uint32_t seed) {
  g_timeSeedHeld = hold;
  g_heldTimeSeed = seed;
}

uint32_t Rng_TimeSeed(int64_t t) {
  const uint64_t u = uint64_t(t);
  const uint32_t hi = uint32_t(u >> 32);
  const uint32_t lo = uint32_t(u);
  return (hi + lo) ^ uint32_t((t >> 16) & 0xFFFF) ^ uint32_t(u << 16);
}

uint32_t Rng_SeedFromTime(int64_t t) {
  // A held seed wins, and t is then ignored.
  return Rng_Seed(g_timeSeedHeld ? g_heldTimeSeed : Rng_TimeSeed(t));
}

RngState Rng_SaveState() {
  return g_rng;
}
void Rng_RestoreState(const RngState& s) {
  g_rng = s;
}

char* Text_NarrowWide(const char16_t* text) {
  if (!text) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  char* out = static_cast<char*>(MemMgr_Alloc(n + 1, __FILE__, __LINE__, false));
  for (size_t i = 0; i < n; ++i) out[i] = char(text[i] & 0xFF);
  out[n] = '\0';
  return out;
}
