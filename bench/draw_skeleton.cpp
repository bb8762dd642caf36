// Skeletal sprites headless on llvmpipe: 200 skeletons posed and drawn a frame against 200 bitmap
// sprites of the same size through draw_sprite_ext, and a pose that changes against one that does
// not. Each iteration is one frame: every instance drawn, then the batch flushed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "draw/draw_builtins.h"
#include "draw/draw_state.h"
#include "draw/gfx_bridge.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "gfx/display.h"
#include "gfx/vertex_batch.h"
#include "runner/game_load.h"
#include "wadbuild/chunks.h"
#include "wadbuild/draw_chunks.h"
#include "world/game_header.h"
#include "world/game_wad.h"

namespace {

// Compares the cost of a frame of 200 posed skeletons with that of 200 bitmap sprites, and a
// changing pose with a repeated one. A single Scene, built on first use, starts the device and the
// draw state, builds a small data file in memory, loads the skeleton sprite from it and adds a
// bitmap sprite. The benchmarks share its skeleton instances, which keep their state from one to
// the next, so the repeated-pose case sets its own starting pose.
constexpr int kInstances = 200;

// Binary mode keeps the PNG bytes intact. A file that cannot be opened gives an empty string, not
// an error here.
std::string fixture(const char* name) {
  std::ifstream f(std::string(VX_FIXTURES_DIR) + "/draw/skeleton/" + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Scene {
  Scene() {
    Display_SetWindowSize(160, 128);
    if (!GR_D3D_Init_Impl(nullptr, 160, 128, 0)) std::fprintf(stderr, "no headless device\n");
    Display_BeginFrame_Impl();
    Draw_InstallDevice();
    DrawState_Init();
    // The test skeleton as a data-file sprite.
    wadbuild::WadBuilder b;
    wadbuild::Gen8Fields h;
    h.majorVersion = 1;
    wadbuild::writeGen8(b, h);
    wadbuild::SpriteDesc s;
    s.name = "spr_skel";
    s.type = 2;
    wadbuild::SkeletonPage page;
    page.width = page.height = 32;
    const std::string png = fixture("fixture_skel.png");
    // The page carries the PNG file's bytes as they are, not decoded pixels.
    page.bytes.assign(png.begin(), png.end());
    s.skeletonBlob = wadbuild::skeletonBlob(1, fixture("fixture_skel.json"), fixture("fixture_skel.atlas"), {page});
    wadbuild::writeSprt(b, {s}, false);
    // The data has to be in place before the header and the chunks are read from it.
    GameWad_SetData(b.build());
    GameWad_ReadHeader();
    for (const WadChunk& c : GameWad_Chunks(TheGameWad()))
      if (c.tag == "SPRT") SpriteTable_Load(c.body, c.length);
    // Entry 0 is the one sprite written to the data file above.
    data = SpriteTable_At(0)->skeleton;
    if (!data || !data->IsValid()) std::fprintf(stderr, "no skeleton\n");
    for (int i = 0; i < kInstances; ++i) states.push_back(std::make_unique<SkeletonInstance>(data));
    // A bitmap sprite of the skeleton's size (about 28 x 16).
    SpriteBitmap strip;
    strip.width = 28;
    strip.height = 16;
    strip.pixels.assign(28 * 16, 0xFF2040FF);
    bitmap = SpriteTable_NewSlot();
    Sprite_LoadFromPixels(*SpriteTable_At(bitmap), strip, 1, true, false, false, 8, 16, true);
  }
  // Borrowed from the sprite table, which must keep the entry while the scene is in use; the
  // instances are made from it too.
  SkeletonSpriteData* data = nullptr;
  std::vector<std::unique_ptr<SkeletonInstance>> states;
  int32_t bitmap = -1;
};
Scene& scene() {
  // Never deleted, so no scene teardown runs at process exit.
  static Scene* s = new Scene();
  return *s;
}

// Spreads the instances over x from 16 to 143: i = 10 gives 130 % 128 = 2, so 18.
float xOf(int i) {
  return static_cast<float>(16 + (i * 13) % 128);
}
// The same for y, from 24 to 119: i = 14 gives 98 % 96 = 2, so 26.
float yOf(int i) {
  return static_cast<float>(24 + (i * 7) % 96);
}

void BM_SkeletonsPosedAndDrawn(benchmark::State& state) {
  Scene& sc = scene();
  float frame = 0;
  for (auto _ : state) {
    frame += 1;
    for (int i = 0; i < kInstances; ++i) {
      SkeletonInstance& s = *sc.states[static_cast<size_t>(i)];
      // The i % 30 offset spreads the instances over 30 different frames of the animation, so they
      // are not all in one pose.
      s.Pose(frame + static_cast<float>(i % 30), xOf(i), yOf(i), 1, 1, 0, nullptr, nullptr);
      s.RenderAttachments(sc.data, s.skeleton, 0xFFFFFF, 1);
    }
    VertexBatch_Flush();
  }
  // One item is one instance drawn, the same unit as for the bitmap sprites.
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_SkeletonsPosedAndDrawn);

void BM_BitmapSpritesDrawn(benchmark::State& state) {
  Scene& sc = scene();
  for (auto _ : state) {
    // The same positions as the skeletons, so both cases cover about the same part of the target.
    for (int i = 0; i < kInstances; ++i)
      draw_sprite_ext_Direct(nullptr, sc.bitmap, 0, xOf(i), yOf(i), 1, 1, 0, 0xFFFFFF, 1);
    VertexBatch_Flush();
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_BitmapSpritesDrawn);

// Posing alone: the frame moves every time, or nothing changes (the early return).
void BM_PoseChanged(benchmark::State& state) {
  Scene& sc = scene();
  float frame = 0;
  for (auto _ : state) {
    frame += 1;
    for (int i = 0; i < kInstances; ++i)
      sc.states[static_cast<size_t>(i)]->Pose(frame, xOf(i), yOf(i), 1, 1, 0, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PoseChanged);

void BM_PoseUnchanged(benchmark::State& state) {
  Scene& sc = scene();
  // Poses each instance once before timing, with exactly the arguments the loop repeats, so even
  // the first timed call finds nothing changed. The two calls must stay identical: a different
  // frame or position here would make the first iteration do a full pose.
  for (int i = 0; i < kInstances; ++i) sc.states[static_cast<size_t>(i)]->Pose(5, xOf(i), yOf(i), 1, 1, 0, nullptr, nullptr);
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i)
      sc.states[static_cast<size_t>(i)]->Pose(5, xOf(i), yOf(i), 1, 1, 0, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PoseUnchanged);

}  // namespace
