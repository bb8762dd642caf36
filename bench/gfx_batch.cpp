// The vertex batcher: CPU cost of 1,000 sprite quads, and whole frames of 0, 1,000, 10,000 and
// 50,000 blended 32 x 32 sprites from one texture page drawn headless on llvmpipe at 1280 x 720
// (the scene bench/peers/main.lua draws), each as frame time and process CPU per wall second.
#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdint>
#include <vector>

#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/gpu.h"
#include "gfx/quad_emit.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "support/cpu_clock.h"

namespace {

constexpr int32_t kW = 1280, kH = 720;
constexpr int32_t kSprites = 50000;

struct Scene {
  int32_t page = -1;
  TexturePageRect rects[4];
  std::vector<float> xs, ys;
  Scene() {
    Display_SetWindowSize(kW, kH);
    GR_D3D_Init_Impl(nullptr, kW, kH, 0);
    // A 64 x 64 page holding four 32 x 32 sprites with soft edges.
    std::vector<uint32_t> px(64 * 64);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        int32_t dx = (x % 32) - 16, dy = (y % 32) - 16;
        uint32_t a = uint32_t(dx * dx + dy * dy < 256 ? 255 : 0);
        px[size_t(y) * 64 + x] = (a << 24) | uint32_t((x / 32) * 200) | uint32_t((y / 32) * 200) << 8 | 0x800000u;
      }
    page = TextureTable_AddFromPixels(64, 64, px.data(), 64 * 64 * 4);
    for (int i = 0; i < 4; ++i) {
      auto sx = int16_t((i % 2) * 32), sy = int16_t((i / 2) * 32);
      rects[i] = TexturePageRect{sx, sy, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(page)};
    }
    uint32_t seed = 12345;
    for (int i = 0; i < kSprites; ++i) {
      seed = seed * 1664525u + 1013904223u;
      xs.push_back(float(seed % (kW - 32)));
      seed = seed * 1664525u + 1013904223u;
      ys.push_back(float(seed % (kH - 32)));
    }
  }
  ~Scene() {
    Gfx_Shutdown();
    TextureTable_FreeAll();
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_BatchCpuPer1000Quads(benchmark::State& state) {
  Scene& s = TheScene();
  Display_BeginFrame_Impl();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i)
      EmitPageRectQuad(&s.rects[i & 3], 16, 16, s.xs[size_t(i)], s.ys[size_t(i)], 1, 1, 0, 0xFFFFFF, 0.5f);
    // Reservations only: the vertices are given back so no draw is made.
    VertexBatch_Unreserve(6000);
  }
  VertexBatch_Flush();
  Display_EndFrame_Impl(false);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BatchCpuPer1000Quads);

void BM_BatchFlushPer1000Quads(benchmark::State& state) {
  Scene& s = TheScene();
  Display_BeginFrame_Impl();
  int64_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i)
      EmitPageRectQuad(&s.rects[i & 3], 16, 16, s.xs[size_t(i)], s.ys[size_t(i)], 1, 1, 0, 0xFFFFFF, 0.5f);
    VertexBatch_Flush();
    if (++n % 64 == 0) Display_EndFrame_Impl(false), Display_BeginFrame_Impl();
  }
  Display_EndFrame_Impl(false);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BatchFlushPer1000Quads);

void BM_FrameSprites(benchmark::State& state) {
  Scene& s = TheScene();
  const auto n = int32_t(state.range(0));
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = Bench_ProcessCpuSeconds();
  for (auto _ : state) {
    Display_BeginFrame_Impl();
    Gfx_Clear(0xFF302010u, 1.0f, 0, 3);
    for (int i = 0; i < n; ++i)
      EmitPageRectQuad(&s.rects[i & 3], 16, 16, s.xs[size_t(i)] + 16, s.ys[size_t(i)] + 16, 1, 1, 0, 0xFFFFFF, 0.5f);
    Display_EndFrame_Impl(true);
    // Wait for the picture after the frame has ended: a read-back cannot finish before it.
    uint32_t c;
    DeviceTexture_ReadPixels(FrameTarget, 0, 0, 1, 1, &c);
    benchmark::DoNotOptimize(c);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  state.counters["cpu_per_wall"] = (Bench_ProcessCpuSeconds() - cpu0) / wall;
  state.counters["frame_ms"] = wall * 1000 / double(state.iterations());
}
BENCHMARK(BM_FrameSprites)->ArgName("sprites")->Arg(0)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The same frames without depth where sprites move each frame: every one (the frame is redrawn
// whole; what finding that out costs shows against where_changed:0) or the first alone (redrawn
// only where it was and is, when the frame can be compared with the one before), with frames run
// where they changed on (1) or off (0); run_where_changed is the share of frames that were.
void BM_FrameSpritesMoving(benchmark::State& state) {
  Scene& s = TheScene();
  const auto n = int32_t(state.range(0));
  const bool all = state.range(1) != 0;
  Gpu_RunWhereChanged(state.range(2) != 0);
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = Bench_ProcessCpuSeconds();
  int64_t frame = 0, whereChanged = 0;
  RenderState_Set(g_RenderStates, RS_ZENABLE, 0);
  for (auto _ : state) {
    Display_BeginFrame_Impl();
    Gfx_Clear(0xFF302010u, 1.0f, 0, 1);
    const auto step = float(++frame % 8);
    for (int i = 0; i < n; ++i) {
      const float dx = all || i == 0 ? step : 0;
      EmitPageRectQuad(&s.rects[i & 3], 16, 16, s.xs[size_t(i)] + 16 + dx, s.ys[size_t(i)] + 16, 1, 1, 0, 0xFFFFFF, 0.5f);
    }
    Display_EndFrame_Impl(true);
    whereChanged += Display_LastFrameCounts().framesRunWhereChanged;
    uint32_t c;
    DeviceTexture_ReadPixels(FrameTarget, 0, 0, 1, 1, &c);
    benchmark::DoNotOptimize(c);
  }
  state.counters["run_where_changed"] = double(whereChanged) / double(state.iterations());
  Gpu_RunWhereChanged(true);
  RenderState_Set(g_RenderStates, RS_ZENABLE, RenderState_Default(RS_ZENABLE));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  state.counters["cpu_per_wall"] = (Bench_ProcessCpuSeconds() - cpu0) / wall;
  state.counters["frame_ms"] = wall * 1000 / double(state.iterations());
}
BENCHMARK(BM_FrameSpritesMoving)
    ->ArgNames({"sprites", "all", "where_changed"})
    ->ArgsProduct({{10000, 50000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
