// Sprites and text drawn the way compiled game code draws them, headless on llvmpipe: sprites per
// second through draw_sprite_ext (the direct form the compiled scripts call, and the built-in row
// the function table calls), and glyphs per second through draw_text with a sprite font. Each
// iteration draws a batch and flushes it, so the device's draw calls are in the figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/value_ops.h"
#include "draw/draw_builtins.h"
#include "draw/draw_state.h"
#include "draw/font_table.h"
#include "draw/gfx_bridge.h"
#include "draw/sprite.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "draw/text.h"
#include "gfx/display.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"

namespace {

struct Device {
  Device() {
    Display_SetWindowSize(160, 128);
    if (!GR_D3D_Init_Impl(nullptr, 160, 128, 0)) std::fprintf(stderr, "no headless device\n");
    Display_BeginFrame_Impl();
    Draw_InstallDevice();
    DrawState_Init();
  }
};
Device& device() {
  static Device* d = new Device();
  return *d;
}

// A sprite of `frames` 8 x 8 frames on run-time textures.
int32_t makeSprite(int32_t frames) {
  SpriteBitmap strip;
  strip.width = 8 * frames;
  strip.height = 8;
  strip.pixels.assign(static_cast<size_t>(strip.width) * 8, 0xFFFFFFFF);
  for (size_t i = 0; i < strip.pixels.size(); i += 3) strip.pixels[i] = 0xFF2040FF;
  int32_t s = SpriteTable_NewSlot();
  Sprite_LoadFromPixels(*SpriteTable_At(s), strip, frames, true, false, false, 4, 4, true);
  return s;
}

// The same frames on one page, as a data-file sprite has them: glyphs share one texture.
int32_t makePagedSprite(int32_t frames) {
  std::vector<uint32_t> px(static_cast<size_t>(8 * frames) * 8, 0xFFFFFFFF);
  int32_t tex = TextureTable_AddFromPixels(8 * frames, 8, px.data(), 8 * frames * 8 * 4);
  static std::vector<TexturePageRect> entries;
  entries.clear();
  for (int16_t i = 0; i < frames; ++i)
    entries.push_back(TexturePageRect{int16_t(8 * i), 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(tex)});
  int32_t s = SpriteTable_NewSlot();
  CSprite& sp = *SpriteTable_At(s);
  sp.width = sp.height = 8;
  sp.frameCount = frames;
  sp.hasPageArray = true;
  for (const TexturePageRect& e : entries) sp.pages.push_back(&e);
  sp.ComputeBoundingRadius();
  return s;
}

constexpr int kSpritesPerBatch = 1000;

void BM_DrawSpriteExtDirect(benchmark::State& state) {
  device();
  static int32_t s = makeSprite(1);
  for (auto _ : state) {
    for (int i = 0; i < kSpritesPerBatch; ++i)
      draw_sprite_ext_Direct(nullptr, s, 0, static_cast<float>(i % 150), static_cast<float>(i % 120), 1.5f, 1.5f,
                             static_cast<float>(i % 360), 0xFFFFFF, 1.0f);
    VertexBatch_Flush();
  }
  state.SetItemsProcessed(state.iterations() * kSpritesPerBatch);
}
BENCHMARK(BM_DrawSpriteExtDirect);

void BM_DrawSpriteExtBuiltin(benchmark::State& state) {
  device();
  static int32_t s = makeSprite(1);
  BuiltinFunction fn = Draw_OwnBuiltin("draw_sprite_ext");
  RValue args[9];
  for (auto& a : args) a = RValue_Real(1);
  args[0] = RValue_Real(s);
  args[1] = RValue_Real(0);
  args[7] = RValue_Real(0xFFFFFF);
  RValue result = RValue_Real(0);
  for (auto _ : state) {
    for (int i = 0; i < kSpritesPerBatch; ++i) {
      args[2].real = i % 150;
      args[3].real = i % 120;
      args[6].real = i % 360;
      fn(result, nullptr, nullptr, 9, args);
    }
    VertexBatch_Flush();
  }
  state.SetItemsProcessed(state.iterations() * kSpritesPerBatch);
}
BENCHMARK(BM_DrawSpriteExtBuiltin);

void BM_DrawTextSpriteFont(benchmark::State& state) {
  device();
  static int32_t font = [] {
    int32_t s = makePagedSprite(37);
    return FontTable_AddFromSpriteExt(s, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ", true, 1);
  }();
  DrawState_SetFont(font);
  const std::string text = "SCORE 12345 TIME 60 FISHING IS FUN";
  int64_t glyphs = 0;
  for (char c : text) glyphs += c != ' ';
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i) Text_Draw(2, static_cast<float>(i * 4 % 120), text.c_str(), -1, -1);
    VertexBatch_Flush();
  }
  state.SetItemsProcessed(state.iterations() * 30 * glyphs);
}
BENCHMARK(BM_DrawTextSpriteFont);

void BM_StringWidth(benchmark::State& state) {
  device();
  static int32_t font = [] {
    int32_t s = makePagedSprite(37);
    return FontTable_AddFromSpriteExt(s, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ", true, 1);
  }();
  DrawState_SetFont(font);
  const std::string text = "SCORE 12345 TIME 60 FISHING IS FUN";
  for (auto _ : state) benchmark::DoNotOptimize(Text_Width(text.c_str(), -1, -1));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StringWidth);

}  // namespace
