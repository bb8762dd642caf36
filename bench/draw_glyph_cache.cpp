// Run-time font glyph lookups: cache hits (every glyph already in its cell) against forced misses
// (a one-cell cache, so every lookup renders its glyph again through FreeType).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "draw/font.h"
#include "draw/font_freetype.h"
#include "draw/font_table.h"
#include "gfx/display.h"
#include "gfx/vertex_batch.h"
#include "platform/sandbox.h"

namespace {

// Times glyph lookups in one font, set up on first use together with a headless display and shared
// by both benchmarks. The hit case fills the cache before timing. The miss case limits the same
// font to one cell and leaves it so, which is why it has to be registered after the hit case.
CFontAD* font() {
  static CFontAD* f = [] {
    Display_SetWindowSize(64, 64);
    GR_D3D_Init_Impl(nullptr, 64, 64, 0);
    Sandbox_SetRoots("/usr/share/fonts/truetype/dejavu", "");
    FontTable_Init();
    int32_t id = FontTable_AddFromFile("DejaVuSans.ttf", 12, false, false, 32, 128);
    if (id < 0) std::fprintf(stderr, "no DejaVuSans.ttf (fonts-dejavu-core)\n");
    return FontTable_At(id);
  }();
  return f;
}

// No two neighbouring characters are equal, nor are the last and the first, so with one cell each
// lookup replaces the glyph before it.
const std::string kText = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJ";

void BM_GlyphLookupHit(benchmark::State& state) {
  CFontAD* f = font();
  // This untimed pass renders the glyphs, so the timed loop finds them cached.
  for (char c : kText) f->FindGlyph(uint8_t(c));
  for (auto _ : state)
    for (char c : kText) benchmark::DoNotOptimize(f->FindGlyph(uint8_t(c)));
  state.SetItemsProcessed(state.iterations() * int64_t(kText.size()));
}
BENCHMARK(BM_GlyphLookupHit);

void BM_GlyphLookupMiss(benchmark::State& state) {
  CFontAD* f = font();
  FreeType_LimitCells(f->freetype, 1);
  for (auto _ : state) {
    for (char c : kText) benchmark::DoNotOptimize(f->FindGlyph(uint8_t(c)));
    VertexBatch_Flush();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kText.size()));
}
BENCHMARK(BM_GlyphLookupMiss);

}  // namespace
