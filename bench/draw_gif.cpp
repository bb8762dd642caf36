// gif_save of 30 frames read back from a 160 x 128 surface, with the fixed palette and with the
// quantiser at its three sample factors, against giflib alone encoding the same indexed frames.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/buffer_table.h"
#include "draw/draw2d.h"
#include "draw/draw_state.h"
#include "draw/gfx_bridge.h"
#include "draw/gif_record.h"
#include "draw/surface.h"
#include "gfx/display.h"

namespace {

constexpr int32_t kW = 160, kH = 128, kFrames = 30;

int32_t surface() {
  static int32_t s = [] {
    Display_SetWindowSize(kW, kH);
    GR_D3D_Init_Impl(nullptr, kW, kH, 0);
    Display_BeginFrame_Impl();
    Draw_InstallDevice();
    DrawState_Init();
    Surface_ResetAll();
    int32_t id = Surface_Create(kW, kH, -1);
    Surface_PushTarget(0, id);
    Draw2D_Clear(0xFF302010);
    // Bands of colour with soft edges, so the quantiser has gradients to learn.
    for (int i = 0; i < 16; ++i) {
      int32_t c = (i * 16) | ((255 - i * 16) << 8) | ((i * 37 % 256) << 16);
      Draw2D_RectangleColours(float(i * 10), 0, float(i * 10 + 9), float(kH - 1), c, c, 0xFFFFFF, 0, false);
    }
    Surface_PopTarget();
    return id;
  }();
  return s;
}

void BM_GifSave30Frames(benchmark::State& state) {
  int32_t s = surface();
  int32_t quantise = int32_t(state.range(0));
  for (auto _ : state) {
    int32_t gif = Gif_Open(kW, kH, 0);
    for (int i = 0; i < kFrames; ++i) Gif_AddSurface(gif, s, 4, 0, 0, quantise);
    int32_t buffer = Gif_SaveToBuffer(gif);
    benchmark::DoNotOptimize(buffer);
    Buffer_Free(buffer);
  }
  state.SetLabel(quantise == 0 ? "fixed palette" : "quantise " + std::to_string(quantise));
}
BENCHMARK(BM_GifSave30Frames)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

int nothing(GifFileType*, const GifByteType*, int n) {
  return n;
}

// The peer: giflib encoding 30 already indexed frames with one global table.
void BM_GiflibEncode30Frames(benchmark::State& state) {
  std::vector<GifByteType> raster(size_t(kW) * kH);
  for (size_t i = 0; i < raster.size(); ++i) raster[i] = GifByteType((i % kW) / 10 * 16 + (i / kW) % 16);
  std::vector<GifColorType> palette(256);
  for (int i = 0; i < 256; ++i) palette[size_t(i)] = GifColorType{GifByteType(i), GifByteType(255 - i), GifByteType(i * 3)};
  for (auto _ : state) {
    int error = 0;
    GifFileType* g = EGifOpen(nullptr, nothing, &error);
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    EGifPutScreenDesc(g, kW, kH, 8, 0, map);
    for (int f = 0; f < kFrames; ++f) {
      EGifPutImageDesc(g, 0, 0, kW, kH, false, nullptr);
      for (int y = 0; y < kH; ++y) EGifPutLine(g, raster.data() + size_t(y) * kW, kW);
    }
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
  }
}
BENCHMARK(BM_GiflibEncode30Frames)->Unit(benchmark::kMillisecond);

}  // namespace
