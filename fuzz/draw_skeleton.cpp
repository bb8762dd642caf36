// Feeds arbitrary bytes to the skeleton readers: the first byte picks a skeleton blob (0), a
// skeleton JSON text read against a fixed atlas (1) or an atlas text (2). Whatever reads is posed
// over a few frames, drawn into a scratch batch and asked every bounds and collision question.
// A malformed input must fail the read, never read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "draw/draw_batch.h"
#include "draw/draw_state.h"
#include "draw/skeleton_sprite.h"
#include "gfx/texture_table.h"

namespace {

std::vector<uint8_t> g_scratch;

void* scratch(int32_t, int32_t, int32_t stride, int32_t n) {
  g_scratch.resize(size_t(stride) * size_t(n));
  return g_scratch.data();
}

const char kAtlas[] =
    "\np.png\nsize: 32,32\nbody\n  xy: 0, 0\n  size: 16, 16\narm\n  xy: 16, 0\n  size: 16, 8\n"
    "gem\n  xy: 0, 16\n  size: 8, 8\ntip\n  xy: 8, 16\n  size: 8, 8\n";

void exercise(SkeletonSpriteData& d) {
  if (!d.IsValid()) return;
  spBone_setYDown(true);
  SkeletonInstance s(&d);
  if (!s.skeleton) return;
  for (const auto& a : d.skeletonData->animations) {
    s.SetMix(a->name.c_str(), a->name.c_str(), 0.1f);
    s.SetAnimation(a->name.c_str());
    for (int f = 0; f < 6; ++f) {
      s.Pose(static_cast<float>(f * 7 - 9), 20, 30, f % 2 ? -1.5f : 1, 1, static_cast<float>(f * 40), nullptr, nullptr);
      s.RenderAttachments(&d, s.skeleton, 0xFFFFFF, 1);
    }
  }
  for (const auto& k : d.skeletonData->skins) s.SetSkin(k->name.c_str());
  float mm[4];
  s.GetMinMax(mm);
  const int32_t n = s.GetBoundsCount();
  for (int32_t i = 0; i < n && i < 4; ++i) {
    const char* name;
    int32_t count;
    const float* pts;
    s.GetBoundsPolygon(i, &name, &count, &pts);
  }
  const int32_t rect[4] = {0, 0, 40, 40};
  s.CollidesWithPoint(3, 20, 30, 1, 1, 0, 21, 29);
  s.CollidesWithRectangle(3, 20, 30, 1, 1, 0, 0, 0, 40, 40);
  s.CollidesWithEllipse(3, 20, 30, 2, 1, 15, rect);
  const int32_t flat[4] = {20, 0, 20, 40};
  s.CollidesWithEllipse(3, 20, 30, 1, 1, 0, flat);
  SkeletonInstance copy(nullptr);
  copy.CopyFrom(s);
  s.CollidesWithSkeleton(3, 20, 30, 1, 1, 0, &copy, 2, 24, 31, 1, 1, 10);
  int32_t box[4];
  s.GetBoundingBox(box, 1, 20, 30, 1, 1, 0);
}

void run(uint8_t mode, const std::vector<uint8_t>& copy);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  DrawBatch = DrawBatchHooks{};
  DrawBatch.alloc = scratch;
  DrawBatch.textureValid = [](int32_t) { return true; };
  DrawState.skeletonBlendModes = true;
  const uint8_t mode = data[0] % 3;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  // The page textures keep pointing at their encoded bytes: the copy outlives the data.
  std::vector<uint8_t> copy(body, body + n);
  run(mode, copy);
  // Freed page textures leave their table slots; the table goes with each input.
  TextureTable_Shutdown();
  return 0;
}

namespace {

void run(uint8_t mode, const std::vector<uint8_t>& copy) {
  const uint8_t* body = copy.data();
  const size_t n = copy.size();
  SkeletonSpriteData d;
  if (mode == 0) {
    d.LoadBlob(copy.data(), copy.size());
  } else if (mode == 1) {
    d.atlas = spAtlas_create(kAtlas, static_cast<int32_t>(sizeof kAtlas - 1), "", nullptr);
    d.json = spSkeletonJson_create(d.atlas);
    std::vector<char> text(body, body + n);
    d.skeletonData = spSkeletonJson_readSkeletonData(d.json, text.data(), static_cast<int32_t>(text.size()));
  } else {
    std::vector<char> text(body, body + n);
    d.atlas = spAtlas_create(text.data(), static_cast<int32_t>(text.size()), "", nullptr);
    if (d.atlas) {
      const char json[] = R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"body"}],)"
                          R"("skins":{"default":{"s":{"body":{"width":8,"height":8}}}}})";
      d.json = spSkeletonJson_create(d.atlas);
      d.skeletonData = spSkeletonJson_readSkeletonData(d.json, json, static_cast<int32_t>(sizeof json - 1));
    }
  }
  exercise(d);
}

}  // namespace
