// Particle systems at about 10,000 live particles (a stream of 33 a step living 300 steps, soft
// discs at half size over a 640 x 480 frame): the update alone, the drawing alone into the batch,
// and whole frames drawn headless on llvmpipe (the scene bench/peers/particles/main.lua draws).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "draw/draw_state.h"
#include "draw/gfx_bridge.h"
#include "draw/particles.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "script/builtins_rng.h"

namespace {

constexpr int32_t kW = 640, kH = 480;

struct Scene {
  int32_t system = -1;
  Scene() {
    Display_SetWindowSize(kW, kH);
    GR_D3D_Init_Impl(nullptr, kW, kH, 0);
    Draw_InstallDevice();
    DrawState_Init();
    Particles_Init();
    Rng_Seed(7);
    int32_t t = PartType_Create();
    PartType& p = *PartType_Get(t);
    p.shape = 1;
    p.sizeMin = p.sizeMax = 0.5f;
    p.speedMin = 0.5f;
    p.speedMax = 1.0f;
    p.directionMax = 360;
    p.lifeMin = p.lifeMax = 300;
    p.colour[0] = 0x4080FF;
    p.alphaStart = p.alphaMiddle = p.alphaEnd = 0.5f;
    system = PartSystem_Create(-1, true);
    int32_t e = PartEmitter_Create(system);
    PartEmitter_SetRegion(system, e, 0, kW, 0, kH, 0, 0);
    PartEmitter_SetStream(system, e, t, 33);
    for (int i = 0; i < 300; ++i) PartSystem_Update(system);
  }
};

Scene& TheScene() {
  static Scene* s = new Scene();
  return *s;
}

void BM_ParticleUpdate10k(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) PartSystem_Update(s.system);
  state.counters["live"] = PartSystem_ParticleCount(s.system);
  state.SetItemsProcessed(state.iterations() * PartSystem_ParticleCount(s.system));
}
BENCHMARK(BM_ParticleUpdate10k)->Unit(benchmark::kMicrosecond);

void BM_ParticleDraw10kIntoBatch(benchmark::State& state) {
  Scene& s = TheScene();
  Display_BeginFrame_Impl();
  int64_t n = 0;
  for (auto _ : state) {
    PartSystem_DrawIt(s.system);
    VertexBatch_Flush();
    if (++n % 8 == 0) Display_EndFrame_Impl(false), Display_BeginFrame_Impl();
  }
  Display_EndFrame_Impl(false);
  state.SetItemsProcessed(state.iterations() * PartSystem_ParticleCount(s.system));
}
BENCHMARK(BM_ParticleDraw10kIntoBatch)->Unit(benchmark::kMicrosecond);

void BM_ParticleFrame10k(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    Display_BeginFrame_Impl();
    Gfx_Clear(0xFF302010u, 1.0f, 0, 3);
    PartSystem_Update(s.system);
    PartSystem_DrawIt(s.system);
    Display_EndFrame_Impl(true);
    // Wait for the picture: a read-back cannot finish before the frame has.
    uint32_t c;
    DeviceTexture_ReadPixels(FrameTarget, 0, 0, 1, 1, &c);
    benchmark::DoNotOptimize(c);
  }
  state.counters["live"] = PartSystem_ParticleCount(s.system);
}
BENCHMARK(BM_ParticleFrame10k)->Unit(benchmark::kMillisecond);

// n emitters made in one system, then the system reset: each create takes the lowest free
// emitter, which must not mean a search from emitter 0 every time. The time per create of the
// 8n row should match the n row's (flat, not 8x).
void BM_PartEmitterCreate(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const int32_t system = PartSystem_Create(-1, true);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(PartEmitter_Create(system));
    state.PauseTiming();
    PartEmitter_DestroyAll(system);
    state.ResumeTiming();
  }
  PartSystem_Destroy(system);
  state.counters["per_create"] =
      benchmark::Counter(double(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PartEmitterCreate)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
