// What it costs to make and free n run-time sprites (a texture each), n textures, n vertex
// buffers and n particle types and systems, at n and 8n: a table that scans for a free slot, or a
// list walked on every free, shows as 64x the time for 8x the items instead of 8x. And one update
// of a particle system of 125,000 and 1,000,000 particles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "draw/gfx_bridge.h"
#include "draw/particles.h"
#include "draw/sprite.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffer.h"

namespace {

// The table filled with n, then emptied oldest first (the order a room's assets go in).
void BM_TexturesMadeAndFreed(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const uint32_t pixel = 0xFFFFFFFF;
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t& id : ids) id = TextureTable_AddFromPixels(1, 1, &pixel, 4);
    for (int32_t id : ids) TextureTable_Free(id);
  }
  TextureTable_FreeAll();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TexturesMadeAndFreed)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

// One-frame sprites made at run time, then deleted: each frame is a texture of the table.
void BM_RuntimeSpritesMadeAndDeleted(benchmark::State& state) {
  static const bool installed = (Draw_InstallDevice(), true);  // frames become textures of the table
  (void)installed;
  const auto n = static_cast<int32_t>(state.range(0));
  SpriteBitmap image;
  image.width = image.height = 2;
  image.pixels.assign(4, 0xFF2040FF);
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t& id : ids) {
      id = SpriteTable_NewSlot();
      Sprite_LoadFromPixels(*SpriteTable_At(id), image, 1, false, false, false, 0, 0, true);
    }
    for (int32_t id : ids) SpriteTable_Delete(id);
    state.PauseTiming();
    SpriteTable_Clear();
    state.ResumeTiming();
  }
  TextureTable_FreeAll();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RuntimeSpritesMadeAndDeleted)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

// Vertex buffers made, then deleted oldest first.
void BM_VertexBuffersMadeAndDeleted(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t& id : ids) id = VertexBuffer_Create(256);
    for (int32_t id : ids) VertexBuffer_Delete(id);
  }
  VertexBuffer_FreeAll();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VertexBuffersMadeAndDeleted)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_ParticleTypesMadeAndDestroyed(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Particles_Init();
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t& id : ids) id = PartType_Create();
    for (int32_t id : ids) PartType_Destroy(id);
  }
  Particles_Init();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ParticleTypesMadeAndDestroyed)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_ParticleSystemsMadeAndDestroyed(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Particles_Init();
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t& id : ids) id = PartSystem_Create(-1, true);
    for (int32_t id : ids) PartSystem_Destroy(id);
  }
  Particles_Init();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ParticleSystemsMadeAndDestroyed)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

// One update of a system of n particles (a stream keeps the count): linear in n.
void BM_ParticleStep(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Particles_Init();
  int32_t t = PartType_Create();
  PartType& p = *PartType_Get(t);
  p.lifeMin = p.lifeMax = 1 << 30;
  p.speedMin = p.speedMax = 1;
  p.directionMax = 360;
  int32_t s = PartSystem_Create(-1, true);
  PartParticles_Create(s, 0, 0, t, n);
  for (auto _ : state) PartSystem_Update(s);
  state.counters["live"] = PartSystem_ParticleCount(s);
  state.SetItemsProcessed(state.iterations() * n);
  Particles_Init();
}
BENCHMARK(BM_ParticleStep)->Arg(125000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
