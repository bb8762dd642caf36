// The runtime's one pseudo-random generator (WELL512a, sixteen 32-bit words and an index).
// Every random choice of the runtime draws from it, on the game thread, without a lock, so a fixed
// seed reproduces a run. Before any seed it holds the state that Rng_Seed(0) gives.
#pragma once

#include <cstdint>

uint32_t Rng_Seed(uint32_t seed);
uint32_t Rng_GetSeed();
uint32_t Rng_Next();
// Rng_Next() modulo |n| (unsigned); 0 for n == 0.
uint32_t Rng_IntBelow(int32_t n);
// Two outputs make a 63-bit value; the remainder modulo |n| takes the sign of n. 0 for n == 0.
int64_t Rng_Int64Below(int64_t n);
// The same 63-bit draw modulo m, m == 0 standing for 2^64 (the draw itself).
uint64_t Rng_Uint64Below(uint64_t m);
// Rng_Next() * 2^-32, times x unless x is exactly 1.
double Rng_Real(double x);
// Seeds from a 64-bit time value as randomize does; returns the seed.
uint32_t Rng_SeedFromTime(int64_t t);
// The seed Rng_SeedFromTime would take from t, without seeding.
uint32_t Rng_TimeSeed(int64_t t);
// While held, Rng_SeedFromTime seeds with this seed whatever the time: an input recording and its
// playback run the same random numbers.
void Rng_HoldTimeSeed(bool hold, uint32_t seed = 0);

// A copy of the generator, so tests and replays can save and restore it.
struct RngState {
  uint32_t words[16];
  uint32_t index;
  uint32_t seed;
};
RngState Rng_SaveState();
void Rng_RestoreState(const RngState& s);

// A new 8-bit text (memory manager) keeping the low byte of each 16-bit character of text, up to
// its terminating zero; null gives null. Used by the file dialogs.
char* Text_NarrowWide(const char16_t* text);
