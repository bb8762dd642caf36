// Vector sprites: fills and run-length masks, the reader of vector blocks (through the builder's
// writer), and shape drawing into a recorded batch.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/console.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "draw/vector_sprite.h"
#include "draw_fixture.h"
#include "gfx/image_codec.h"
#include "gfx/render_state.h"

namespace {

using namespace wadbuild;

constexpr uint32_t kRed = 0xFF0000FFu, kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

VectorFillStyle gradient(int32_t kind, std::vector<VectorGradientStop> stops) {
  VectorFillStyle g;
  g.type = 2;
  g.kind = kind;
  g.stops = std::move(stops);
  return g;
}

VectorFillDesc solid(uint32_t c) {
  VectorFillDesc f;
  f.type = 1;
  f.colour = c;
  return f;
}

// A one-frame sprite of the given items, each placed once at its index.
VectorDesc oneFrame(std::vector<VectorItemDesc> items, int32_t version = 8) {
  VectorDesc v;
  v.version = version;
  v.items = std::move(items);
  v.bounds[0] = 0, v.bounds[1] = 400, v.bounds[2] = 0, v.bounds[3] = 200;
  VectorFrameDesc f;
  f.bounds[0] = 20, f.bounds[1] = 380, f.bounds[2] = 40, f.bounds[3] = 180;
  for (size_t i = 0; i < v.items.size(); ++i) {
    VectorObjectDesc o;
    o.item = static_cast<int32_t>(i);
    o.depth = static_cast<int32_t>(i) + 1;
    f.objects.push_back(o);
  }
  v.frames.push_back(f);
  return v;
}

// Textures made while reading, by id.
std::map<int32_t, std::vector<uint32_t>>& madeTextures() {
  static std::map<int32_t, std::vector<uint32_t>> m;
  return m;
}

class VectorTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    madeTextures().clear();
    keepMake_ = Sprite_TextureFromPixels;
    keepFree_ = Sprite_TextureFree;
    Sprite_TextureFromPixels = [](int32_t w, int32_t h, const uint32_t* px) {
      int32_t id = 100 + static_cast<int32_t>(madeTextures().size());
      madeTextures()[id].assign(px, px + size_t(w) * size_t(h));
      return id;
    };
    Sprite_TextureFree = [](int32_t id) { madeTextures().erase(id); };
    RenderState_InitDefaults(g_RenderStates);
  }
  void TearDown() override {
    sprite_.Clear();
    Sprite_TextureFromPixels = keepMake_;
    Sprite_TextureFree = keepFree_;
  }
  bool Load(const VectorDesc& v, int32_t xo = 0, int32_t yo = 0) {
    block_ = vectorBlock(v);
    return Sprite_LoadVectorData(sprite_, block_.data(), block_.size(), xo, yo, "SPRT", 1000);
  }
  VectorShapeDraw Plain() const {
    VectorShapeDraw d;
    float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(id, id + 16, d.matrix);
    Vector_GradientBase(d.gradientBase);
    d.mul = mul_, d.add = add_, d.fringeAdd = add_;
    return d;
  }
  int32_t VertexCount() const {
    int32_t n = 0;
    for (const auto& b : rec.batches) n += b.count;
    return n;
  }
  CSprite sprite_;
  std::vector<uint8_t> block_;
  int32_t mul_[4] = {256, 256, 256, 256}, add_[4] = {0, 0, 0, 0};
  int32_t (*keepMake_)(int32_t, int32_t, const uint32_t*) = nullptr;
  void (*keepFree_)(int32_t) = nullptr;
};

// ---- Fills and masks -----------------------------------------------------------------------

TEST(VectorFills, GradientColours) {
  struct Case {
    std::vector<VectorGradientStop> stops;
    int32_t ratio;
    uint32_t want;
  } cases[] = {
      {{{0, kBlack}, {255, kWhite}}, 128, 0xFE7F7F7Fu},  // each byte rounded down twice: alpha 127 + 127
      {{{0, kBlack}, {255, kWhite}}, 0, kBlack},
      {{{0, kBlack}, {255, kWhite}}, 300, kWhite},  // clamped to 255
      {{{100, kRed}}, 40, kRed},                    // below the only stop
      {{{100, kRed}}, 200, kRed},                   // past the last stop
      {{{10, kBlack}, {10, kWhite}}, 10, kBlack},   // equal ratios: t = 0 at the first
      {{{0, 0x00000000u}, {128, 0xFFFFFFFFu}}, 64, 0x7F7F7F7Fu},
      {{}, 50, 0u},
  };
  for (const Case& c : cases) {
    VectorFillStyle g = gradient(0, c.stops);
    EXPECT_EQ(VectorGradient_ColourAt(g, c.ratio), c.want) << "ratio " << c.ratio;
  }
}

TEST(VectorFills, RampTextures) {
  VectorFillStyle lin = gradient(0, {{0, kBlack}, {255, kWhite}});
  int32_t w, h;
  std::vector<uint32_t> t = VectorGradient_Texels(lin, &w, &h);
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 1);
  EXPECT_EQ(t[128], 0xFE7F7F7Fu);
  VectorFillStyle rad = gradient(1, {{0, kRed}, {255, 0xFF00FF00u}});
  t = VectorGradient_Texels(rad, &w, &h);
  ASSERT_EQ(w, 64);
  EXPECT_EQ(t[31 * 64 + 31], kRed);  // the centre: ratio 0
  EXPECT_EQ(t[0], 0xFF00FF00u);      // corners: ratio 255
  EXPECT_EQ(t[63 * 64 + 63], 0xFF00FF00u);
  EXPECT_EQ(t[31 * 64 + 62], 0xFF00FF00u);  // radius 31 reaches 255
  VectorFillStyle other = gradient(2, {{0, kRed}});
  EXPECT_TRUE(VectorGradient_Texels(other, &w, &h).empty());
}

TEST(VectorFills, BitmapKinds) {
  std::vector<uint32_t> px;
  int32_t w, h;
  // Palette indices, rows padded to 4 bytes; entries have red and blue swapped; an index past
  // the palette stays clear.
  const uint8_t idx[] = {0, 1, 9, 0xEE, 1, 0, 0, 0xEE};
  const uint8_t pal[] = {0x11, 0x22, 0x33, 0xFF, 0xAA, 0xBB, 0xCC, 0x80};
  ASSERT_TRUE(VectorFill_DecodePixels(5, 3, 2, idx, sizeof idx, nullptr, 0, pal, sizeof pal, nullptr, 0, &px, &w, &h));
  ASSERT_EQ(w * h, 6);
  EXPECT_EQ(px[0], 0xFF112233u);
  EXPECT_EQ(px[1], 0x80AABBCCu);
  EXPECT_EQ(px[2], 0u);
  EXPECT_EQ(px[3], 0x80AABBCCu);
  // Too few index bytes for the rows is no image.
  EXPECT_FALSE(VectorFill_DecodePixels(8, 3, 2, idx, 7, nullptr, 0, pal, sizeof pal, nullptr, 0, &px, &w, &h));
  // 32-bit pixels, swapped; too few of them is no image.
  const uint8_t raw[] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(VectorFill_DecodePixels(6, 2, 1, raw, 8, nullptr, 0, nullptr, 0, nullptr, 0, &px, &w, &h));
  EXPECT_EQ(px[0], 0x04010203u);
  EXPECT_EQ(px[1], 0x08050607u);
  EXPECT_FALSE(VectorFill_DecodePixels(9, 3, 1, raw, 8, nullptr, 0, nullptr, 0, nullptr, 0, &px, &w, &h));
  // PNG bytes, and kinds the decoder does not know.
  std::vector<uint8_t> png;
  const uint32_t two[] = {kRed, 0x80FF0000u};
  ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(two), 2, 1, &png));
  ASSERT_TRUE(VectorFill_DecodePixels(3, 0, 0, png.data(), png.size(), nullptr, 0, nullptr, 0, nullptr, 0, &px, &w, &h));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(px[1], 0x80FF0000u);
  EXPECT_FALSE(VectorFill_DecodePixels(3, 0, 0, png.data(), 10, nullptr, 0, nullptr, 0, nullptr, 0, &px, &w, &h));
  EXPECT_FALSE(VectorFill_DecodePixels(1, 0, 0, png.data(), png.size(), nullptr, 0, nullptr, 0, nullptr, 0, &px, &w, &h));
  EXPECT_FALSE(VectorFill_DecodePixels(10, 2, 1, raw, 8, nullptr, 0, nullptr, 0, nullptr, 0, &px, &w, &h));
}

TEST(VectorFills, RunLengthMasks) {
  CSprite s;
  s.width = 4, s.height = 3;
  // 0x85: 6 solid; 0x05: 6 empty (of which 6 fit); the last run would pass the end.
  const uint8_t a[] = {0x85, 0x05, 0xFF};
  const uint8_t b[] = {0x80, 0x00, 0x81};
  Sprite_SetMasksFromRLE(s, {a, b}, {sizeof a, sizeof b});
  ASSERT_TRUE(s.masksUnpacked);
  ASSERT_EQ(s.masks.size(), 2u);
  EXPECT_EQ(s.masks[0], std::vector<uint8_t>({1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s.masks[1], std::vector<uint8_t>({1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A sprite that is not precise keeps no masks.
  s.precise = false;
  Sprite_SetMasksFromRLE(s, {a}, {sizeof a});
  EXPECT_TRUE(s.masks.empty());
  EXPECT_FALSE(s.masksUnpacked);
}

// ---- Reading -------------------------------------------------------------------------------

TEST_F(VectorTest, ABlockReadsBackAsWritten) {
  VectorItemDesc bmp;
  bmp.kind = 2, bmp.id = 7, bmp.bitmapKind = 6, bmp.width = 2, bmp.height = 1;
  bmp.data = {1, 2, 3, 4, 5, 6, 7, 8};
  VectorFillDesc grad;
  grad.type = 2, grad.kind = 1;
  grad.matrix[0] = 2, grad.matrix[2] = 5, grad.matrix[4] = 3, grad.matrix[5] = 6;
  grad.stops = {{0, kRed}, {255, kWhite}};
  VectorFillDesc bfill;
  bfill.type = 3, bfill.kind = 1, bfill.bitmapId = 7;
  VectorFillDesc missing;
  missing.type = 3, missing.bitmapId = 99;
  VectorFillDesc absent;
  absent.type = 9;
  VectorItemDesc shape = vectorRect(3, 0, 0, 200, 100, grad, true);
  shape.groups[0].fills.push_back(bfill);
  shape.groups[0].fills.push_back(missing);
  shape.groups[0].fills.push_back(absent);
  shape.groups[0].lineColours = {0x11223344u};
  VectorItemDesc other;
  other.kind = 5, other.id = 8;
  VectorDesc v = oneFrame({bmp, shape, other}, 7);
  v.jpegTables = {0xFF, 0xD8, 0xFF};  // three bytes: padded to a word
  v.frames[0].objects[1].mul[0] = 128, v.frames[0].objects[1].add[0] = 10, v.frames[0].objects[1].add[2] = 30;
  v.frames[0].objects[1].matrix[2] = 60;
  v.frames.push_back(v.frames[0]);
  v.frames[1].objects[0].visible = 0;
  ASSERT_TRUE(Load(v, 5, 6));

  ASSERT_NE(sprite_.vector, nullptr);
  const VectorData& d = *sprite_.vector;
  EXPECT_EQ(d.version, 7);
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(sprite_.vectorShapeCount, 3);
  EXPECT_EQ(d.items[0].kind, 2);
  EXPECT_EQ(d.items[0].textureWidth, 2);
  ASSERT_TRUE(madeTextures().count(d.items[0].textureId));
  EXPECT_EQ(madeTextures()[d.items[0].textureId][1], 0x08050607u);
  const VectorStyleGroup& g = d.items[1].groups.at(0);
  ASSERT_EQ(g.fillStyles.size(), 4u);
  const VectorFillStyle& gf = g.fillStyles[0];
  EXPECT_EQ(gf.type, 2);
  EXPECT_EQ(gf.pageIndex, -1);  // before version 8
  EXPECT_EQ(gf.matrix[0], 2.0f);
  EXPECT_EQ(gf.matrix[12], 5.0f);
  EXPECT_EQ(gf.matrix[5], 3.0f);
  EXPECT_EQ(gf.matrix[13], 6.0f);
  EXPECT_EQ(gf.matrix[15], 1.0f);
  ASSERT_TRUE(madeTextures().count(gf.textureId));
  EXPECT_EQ(madeTextures()[gf.textureId].size(), 64u * 64u);
  EXPECT_EQ(g.fillStyles[1].bitmapItem, 0);
  EXPECT_EQ(g.fillStyles[2].bitmapItem, -1);
  EXPECT_EQ(g.fillStyles[3].type, 0);
  EXPECT_EQ(g.lineColours, std::vector<uint32_t>({0x11223344u}));
  const VectorSubshape& u = g.subshapes.at(0);
  EXPECT_EQ(u.fillVertexCount, 4u);
  EXPECT_EQ(u.fillTriangles, std::vector<uint16_t>({0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(u.fillFringeEdgeCount, 4u);
  EXPECT_EQ(u.fillFringeOffsets.size(), 8u);
  EXPECT_EQ(d.items[2].kind, 5);
  EXPECT_EQ(d.items[2].id, 8);
  // Bounds in pixels; colour transforms in channel order with the fringe addends' red at 0.
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_EQ(d.frames[0].bounds[1], 19.0f);
  const VectorObject& o = d.frames[0].objects[1];
  EXPECT_EQ(o.mul[0], 128);
  EXPECT_EQ(o.add[0], 10);
  EXPECT_EQ(o.add[2], 30);
  EXPECT_EQ(o.fringeAdd[0], 0);
  EXPECT_EQ(o.fringeAdd[2], 30);
  EXPECT_EQ(o.matrix[12], 60.0f);
  EXPECT_EQ(d.frames[1].objects[0].visible, 0);
  // Without masks and record: size from the bounds, not precise, box and origin from the call.
  EXPECT_EQ(sprite_.width, 20);
  EXPECT_EQ(sprite_.height, 10);
  EXPECT_FALSE(sprite_.precise);
  EXPECT_EQ(sprite_.frameCount, 2);
  EXPECT_EQ(sprite_.bboxRight, 20);
  EXPECT_EQ(sprite_.bboxBottom, 10);
  EXPECT_EQ(sprite_.xOrigin, 5);
  EXPECT_EQ(sprite_.boundingRadius, 16);  // corner (20, 0) from (5, 6): 16.16, truncated
  int32_t fb[4];
  sprite_.type = SPRITE_VECTOR;
  sprite_.GetFrameBounds(0, fb);
  EXPECT_EQ(fb[0], 1);
  EXPECT_EQ(fb[1], 2);
  EXPECT_EQ(fb[2], 19);
  EXPECT_EQ(fb[3], 9);
  // Clearing frees every texture the read made.
  sprite_.Clear();
  EXPECT_TRUE(madeTextures().empty());
}

TEST_F(VectorTest, VersionFourHasShortSubshapesAndMasksSetTheSize) {
  VectorItemDesc a = vectorRect(1, 0, 0, 20, 20, solid(kRed), false);
  VectorItemDesc b = vectorRect(2, 5, 5, 10, 10, solid(kWhite), false);
  VectorDesc v = oneFrame({a, b}, 4);
  v.maskWidth = 3, v.maskHeight = 2;
  v.masks = {{1, 0, 1, 0, 1, 1}};
  ASSERT_TRUE(Load(v));
  // Header word 0: version 4, eight-word subshape headers; the second item reads correctly.
  EXPECT_EQ(sprite_.vector->version, 4);
  ASSERT_EQ(sprite_.vector->items.size(), 2u);
  EXPECT_EQ(sprite_.vector->items[1].groups[0].subshapes[0].fillVertices[0], 5.0f);
  EXPECT_EQ(sprite_.width, 3);
  EXPECT_EQ(sprite_.height, 2);
  EXPECT_TRUE(sprite_.precise);
  ASSERT_EQ(sprite_.masks.size(), 1u);
  EXPECT_EQ(sprite_.masks[0], std::vector<uint8_t>({1, 0, 1, 0, 1, 1}));
  EXPECT_TRUE(Sprite_LoadVectorData(sprite_, block_.data(), block_.size(), 0, 0) && sprite_.vector);
  EXPECT_FALSE(Sprite_LoadVectorData(sprite_, nullptr, 0, 0, 0));
}

TEST_F(VectorTest, DamagedBlocksNameTheChunkAndOffset) {
  VectorItemDesc a = vectorRect(1, 0, 0, 20, 20, solid(kRed), true);
  VectorDesc v = oneFrame({a}, 8);
  v.maskWidth = 2, v.maskHeight = 2;
  v.masks = {{1, 1, 0, 0}};
  const std::vector<uint8_t> good = vectorBlock(v);
  auto word = [](std::vector<uint8_t> b, size_t at, uint32_t value) {
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  // Offsets in the block: 0 header, 4 version, 8 item count, 12 kind, 16 id, 20 bounds,
  // 36 group count, 40 fill count, 44 line count, 48 subshape count, 52 fill type, 56 colour,
  // 60 subshape header (12 words from version 6), 108 arrays.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t offset;
  } cases[] = {
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 100), 100},
      {"huge item count", word(good, 8, 0x10000000u), 8},
      {"huge group count", word(good, 36, 0xFFFFFFFFu), 36},
      {"huge subshape count", word(good, 48, 5000), 40},
      {"huge vertex count", word(good, 60 + 12, 0x40000000u), 60},
      {"huge JPEG tables", word(good, 0, 0x80000000u | 0x7FFFFFF0u), 8},
  };
  for (const Case& c : cases) {
    CSprite s;
    try {
      Sprite_LoadVectorData(s, c.bytes.data(), c.bytes.size(), 0, 0, "SPRT", 1000);
      ADD_FAILURE() << c.what << ": read without a fault";
    } catch (const WadError& e) {
      EXPECT_EQ(e.chunk, "SPRT") << c.what;
      EXPECT_EQ(e.offset, 1000 + c.offset) << c.what << ": " << e.what();
    }
  }
  // Masks larger than the block could ever describe are refused before anything is allocated.
  CSprite s;
  VectorDesc big = v;
  big.masks.clear();
  std::vector<uint8_t> b = vectorBlock(big);
  size_t maskWords = b.size() - (4 + 16 + 100) - 12;  // the timeline's M, width, height before the frame
  b = word(b, maskWords, 1);
  b = word(b, maskWords + 4, 0x8000);
  b = word(b, maskWords + 8, 0x8000);
  EXPECT_THROW(Sprite_LoadVectorData(s, b.data(), b.size(), 0, 0), WadError);
}

class VectorChunkTest : public VectorTest {
 protected:
  void TearDown() override {
    SpriteTable_Clear();
    VectorTest::TearDown();
  }
};

TEST_F(VectorChunkTest, SpriteRecordsOfTypeOneReadTheirVectorData) {
  WadBuilder b;
  Gen8Fields h;
  h.majorVersion = 2;
  writeGen8(b, h);
  auto pages = Wad_WritePages(b, {{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0}});
  SpriteDesc s;
  s.name = "spr_vec";
  s.type = 1;
  s.width = 1, s.height = 1;
  s.xOrigin = 3, s.yOrigin = 4;
  s.collisionKind = 1;
  s.vector = oneFrame({vectorRect(1, 0, 0, 200, 100, solid(kRed), false)});
  s.vector.maskWidth = 2, s.vector.maskHeight = 1;
  s.vector.masks = {{0, 1}};
  s.frames = {pages[0]};
  SpriteDesc after;
  after.name = "spr_after";
  after.frames = {pages[0]};
  writeSprt(b, {s, after});
  Wad_Load(b.build());
  uint32_t body, length;
  ASSERT_TRUE(Wad_Chunk("SPRT", &body, &length));
  SpriteTable_Load(body, length);
  CSprite* v = SpriteTable_At(SpriteTable_Find("spr_vec"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, SPRITE_VECTOR);
  EXPECT_TRUE(v->vectorLoaded);
  ASSERT_NE(v->vector, nullptr);
  EXPECT_EQ(v->vector->items.size(), 1u);
  EXPECT_NE(v->PageEntry(0), nullptr);
  // The record's flags stand; the masks give the size and, being precise, the box and origin.
  EXPECT_EQ(v->width, 2);
  EXPECT_EQ(v->height, 1);
  EXPECT_TRUE(v->precise);
  EXPECT_EQ(v->bboxRight, 20);
  EXPECT_EQ(v->xOrigin, 3);
  EXPECT_EQ(v->frameCount, 1);
  EXPECT_EQ(v->GetFrameTexture(0), -1);
  ASSERT_EQ(v->masks.size(), 1u);
  EXPECT_EQ(v->masks[0], std::vector<uint8_t>({0, 1}));
  // The record after a vector sprite still reads.
  EXPECT_NE(SpriteTable_At(SpriteTable_Find("spr_after")), nullptr);
}

TEST_F(VectorChunkTest, VectorFilesLoadThroughSpriteAdd) {
  static std::vector<uint8_t> file;
  file = vectorBlock(oneFrame({vectorRect(1, 0, 0, 100, 100, solid(kRed), false)}));
  auto keep = Sprite_ReadFile;
  Sprite_ReadFile = [](const char* name, std::vector<uint8_t>* out) {
    if (std::string(name) == "cut.VXS") {
      *out = std::vector<uint8_t>(file.begin(), file.begin() + 40);
      return true;
    }
    if (std::string(name) != "shape.VxS") return false;
    *out = file;
    return true;
  };
  int32_t id = Sprite_Add("shape.VxS", 1, false, false, false, false, 2, 2);
  ASSERT_GE(id, 0);
  CSprite* s = SpriteTable_At(id);
  EXPECT_EQ(s->type, SPRITE_VECTOR);
  EXPECT_FALSE(s->vectorLoaded);
  EXPECT_FALSE(s->precise);
  EXPECT_EQ(s->width, 20);
  EXPECT_EQ(s->xOrigin, 2);
  TErrStreamConsole capture;
  tagIConsole* keepConsole = DebugConsole;
  DebugConsole = &capture;
  const int32_t count = SpriteTable_Count();
  EXPECT_EQ(Sprite_Add("cut.VXS", 1, false, false, false, false, 0, 0), -1);
  DebugConsole = keepConsole;
  EXPECT_EQ(SpriteTable_Count(), count);
  EXPECT_NE(std::string(capture.Text()).find("cut.VXS"), std::string::npos);
  Sprite_ReadFile = keep;
}

// ---- Drawing one shape ---------------------------------------------------------------------

TEST_F(VectorTest, SolidFillColoursAndTheFringe) {
  ASSERT_TRUE(Load(oneFrame({vectorRect(1, 0, 0, 10, 10, solid(kRed), true)}, 5)));
  const VectorItem& item = sprite_.vector->items[0];
  VectorShapeDraw d = Plain();
  d.inner[0] = d.inner[1] = d.inner[2] = 255, d.inner[3] = 128;
  d.outer[0] = d.outer[1] = d.outer[2] = 255, d.outer[3] = 0;
  d.fringe = true;
  d.fringeScale = 2;
  Sprite_RenderVectorShape(sprite_, item, d);
  ASSERT_EQ(rec.batches.size(), 2u);
  const RecordedBatch& e = rec.batches[0];
  EXPECT_EQ(e.stride, 16);
  EXPECT_EQ(e.texture, kWhiteTexture);
  ASSERT_EQ(e.count, 24);  // four edges, two triangles each
  EXPECT_EQ(e.colour(0), 0x7F0000FEu);  // red 255 x 255 >> 8, alpha 255 x 128 >> 8
  EXPECT_EQ(e.colour(2), 0x000000FEu);  // a fringe point: outer alpha 0
  EXPECT_FLOAT_EQ(e.x(2), -2.0f);       // vertex 0 pushed out by the offset times the scale
  EXPECT_FLOAT_EQ(e.y(2), -2.0f);
  EXPECT_EQ(rec.batches[1].count, 6);
  EXPECT_EQ(rec.batches[1].colour(5), 0x7F0000FEu);
  // Fringe off: the fringe arrays are read but only the triangles are drawn.
  rec.batches.clear();
  d.fringe = false;
  Sprite_RenderVectorShape(sprite_, item, d);
  ASSERT_EQ(rec.batches.size(), 1u);
  EXPECT_EQ(rec.batches[0].count, 6);
  // Textured: 24-byte vertices at the given texel, with the object's transform on top.
  rec.batches.clear();
  d.textured = true, d.texture = 5, d.u = 0.25f, d.v = 0.5f;
  int32_t mul[4] = {256, 256, 256, 512}, add[4] = {0, 40, 0, 0};
  d.mul = mul, d.add = add;
  Sprite_RenderVectorShape(sprite_, item, d);
  ASSERT_EQ(rec.batches.size(), 1u);
  EXPECT_EQ(rec.batches[0].stride, 24);
  EXPECT_EQ(rec.batches[0].texture, 5);
  EXPECT_EQ(rec.batches[0].v24(0).u, 0.25f);
  EXPECT_EQ(rec.batches[0].colour(0), 0xFE0028FEu);  // alpha 127 x 2, green 0 + 40
}

TEST_F(VectorTest, SubshapesPastThePointTablesAndBadIndices) {
  VectorItemDesc big = vectorRect(1, 0, 0, 10, 10, solid(kRed), false);
  auto& u = big.groups[0].subshapes[0];
  u.vertices.resize(65536 * 2, 1.0f);
  VectorItemDesc over = big;
  over.groups[0].subshapes[0].vertices.resize(65537 * 2, 1.0f);
  VectorItemDesc bad = vectorRect(3, 0, 0, 10, 10, solid(kRed), false);
  bad.groups[0].subshapes[0].triangles = {0, 1, 2, 0, 2, 4};  // vertex 4 does not exist
  VectorItemDesc badStyle = vectorRect(4, 0, 0, 10, 10, solid(kRed), false);
  badStyle.groups[0].subshapes[0].fill = 3;
  ASSERT_TRUE(Load(oneFrame({big, over, bad, badStyle})));
  const auto& items = sprite_.vector->items;
  TErrStreamConsole capture;
  tagIConsole* keep = DebugConsole;
  DebugConsole = &capture;
  Sprite_RenderVectorShape(sprite_, items[0], Plain());
  EXPECT_EQ(VertexCount(), 6);
  Sprite_RenderVectorShape(sprite_, items[1], Plain());
  DebugConsole = keep;
  EXPECT_EQ(VertexCount(), 6);
  EXPECT_EQ(std::string(capture.Text()), "SWF subshape has too many verts!!\n");
  rec.batches.clear();
  Sprite_RenderVectorShape(sprite_, items[2], Plain());
  ASSERT_EQ(rec.batches.size(), 1u);
  EXPECT_EQ(rec.batches[0].colour(3), 0u);  // the second triangle covers nothing
  EXPECT_EQ(rec.batches[0].x(4), rec.batches[0].x(5));
  rec.batches.clear();
  Sprite_RenderVectorShape(sprite_, items[3], Plain());
  EXPECT_TRUE(rec.batches.empty());
}

TEST_F(VectorTest, TexturedFillsSetAddressingAndTexels) {
  VectorItemDesc bmp;
  bmp.kind = 2, bmp.id = 9, bmp.bitmapKind = 7, bmp.width = 4, bmp.height = 2;
  bmp.data.assign(32, 0xFF);
  VectorFillDesc clipped;
  clipped.type = 3, clipped.kind = 1, clipped.bitmapId = 9;
  clipped.matrix[0] = 0.5f, clipped.matrix[2] = 1;  // u = 0.5 x + 1
  VectorFillDesc repeating = clipped;
  repeating.kind = 2;
  VectorFillDesc ramp;
  ramp.type = 2, ramp.kind = 0;
  ramp.stops = {{0, kBlack}, {255, kWhite}};
  ramp.matrix[0] = 32768.0f / 20.0f;
  ASSERT_TRUE(Load(oneFrame({bmp, vectorRect(1, 0, 0, 8, 2, clipped, false), vectorRect(2, 0, 0, 8, 2, repeating, false),
                             vectorRect(3, -10, 0, 10, 2, ramp, false)},
                            7)));
  const auto& items = sprite_.vector->items;
  rec.validTextures = {items[0].textureId, items[3].groups[0].fillStyles[0].textureId};
  VectorShapeDraw d = Plain();
  d.inner[3] = 128;
  Sprite_RenderVectorShape(sprite_, items[1], d);
  ASSERT_EQ(rec.batches.size(), 1u);
  EXPECT_EQ(rec.batches[0].texture, items[0].textureId);
  EXPECT_EQ(rec.batches[0].stride, 24);
  // Vertex (8, 0): u = (0.5 x 8 + 1) / width 4.
  EXPECT_FLOAT_EQ(rec.batches[0].v24(1).u, 1.25f);
  EXPECT_EQ(rec.batches[0].colour(0), 0x80FFFFFFu);  // the fill colour takes no part
  EXPECT_EQ(RenderState_GetSampler(g_RenderStates, 0, SS_ADDRESSU), 1u);
  EXPECT_EQ(RenderState_GetSampler(g_RenderStates, 0, SS_ADDRESSV), 1u);
  Sprite_RenderVectorShape(sprite_, items[2], d);
  EXPECT_EQ(RenderState_GetSampler(g_RenderStates, 0, SS_ADDRESSU), 0u);
  // A gradient spans the base: x = -10 .. 10 twips maps to u 0 .. 1, clamped at the ends.
  rec.batches.clear();
  Sprite_RenderVectorShape(sprite_, items[3], d);
  ASSERT_EQ(rec.batches.size(), 1u);
  EXPECT_FLOAT_EQ(rec.batches[0].v24(0).u, 0.0f);
  EXPECT_FLOAT_EQ(rec.batches[0].v24(1).u, 1.0f);
  EXPECT_EQ(RenderState_GetSampler(g_RenderStates, 0, SS_ADDRESSU), 1u);
  // Without a texture the fill draws nothing.
  rec.validTextures.clear();
  rec.batches.clear();
  Sprite_RenderVectorShape(sprite_, items[1], d);
  Sprite_RenderVectorShape(sprite_, items[3], d);
  EXPECT_TRUE(rec.batches.empty());
}

TEST_F(VectorTest, FillsOnTheSpritesPageEntries) {
  // Version 8: the ramp and the bitmap live on the sprite's page entry 0 (texture 7, 256 x 128).
  VectorFillDesc ramp;
  ramp.type = 2, ramp.kind = 0, ramp.pageIndex = 0;
  ramp.stops = {{0, kBlack}, {255, kWhite}};
  VectorItemDesc bmp;
  bmp.kind = 2, bmp.id = 4, bmp.pageIndex = 0;
  VectorFillDesc tiled;
  tiled.type = 3, tiled.kind = 0, tiled.bitmapId = 4;
  ASSERT_TRUE(Load(oneFrame({vectorRect(1, 0, 0, 16384, 1, ramp, false), bmp, vectorRect(2, 0, 0, 32, 1, tiled, false)})));
  TexturePageRect page{16, 8, 33, 17, 0, 0, 33, 17, 33, 17, 7};
  sprite_.hasPageArray = true;
  sprite_.pages = {&page};
  rec.validTextures = {7};
  const auto& items = sprite_.vector->items;
  Sprite_RenderVectorShape(sprite_, items[0], Plain());
  ASSERT_EQ(rec.batches.size(), 1u);
  EXPECT_EQ(rec.batches[0].texture, 7);
  // Base u 0.5 .. 1 scaled by (33 - 1) / 256 and moved by 16 / 256.
  EXPECT_FLOAT_EQ(rec.batches[0].v24(0).u, 0.125f);
  EXPECT_FLOAT_EQ(rec.batches[0].v24(1).u, 0.1875f);
  EXPECT_FLOAT_EQ(rec.batches[0].v24(0).v, 0.5f * 16 / 128 + 8.0f / 128);
  Sprite_RenderVectorShape(sprite_, items[2], Plain());
  ASSERT_EQ(rec.batches.size(), 2u);
  EXPECT_EQ(rec.batches[1].texture, 7);
  EXPECT_FLOAT_EQ(rec.batches[1].v24(0).u, 16.0f / 256);
  EXPECT_FLOAT_EQ(rec.batches[1].v24(1).u, 48.0f / 256);
  EXPECT_EQ(RenderState_GetSampler(g_RenderStates, 0, SS_ADDRESSU), 0u);  // repeating
  // An invalid page texture draws nothing.
  rec.validTextures.clear();
  rec.batches.clear();
  Sprite_RenderVectorShape(sprite_, items[0], Plain());
  Sprite_RenderVectorShape(sprite_, items[2], Plain());
  EXPECT_TRUE(rec.batches.empty());
  sprite_.pages.clear();
  sprite_.hasPageArray = false;
}

TEST_F(VectorTest, DrawingFormsPlaceTheFrame) {
  // A 20 x 10 pixel frame: x 0 .. 400 twips, origin (10, 5); frame 1 is placed 100 twips right.
  VectorDesc v = oneFrame({vectorRect(1, 0, 0, 400, 200, solid(kRed), false)});
  v.frames.push_back(v.frames[0]);
  v.frames[1].objects[0].matrix[2] = 100;
  ASSERT_TRUE(Load(v, 10, 5));
  sprite_.type = SPRITE_VECTOR;
  auto firstX = [&](size_t batch) { return rec.batches.at(batch).x(0); };
  // Frame -1 wraps to 1; the origin moves to (x, y); the scale doubles from there.
  Sprite_RenderTransformed(sprite_, -1, 50, 50, 2, 1, 0, 0xFFFFFF, 1);
  EXPECT_FLOAT_EQ(firstX(0), 50 + (5 - 10) * 2.0f);
  EXPECT_FLOAT_EQ(rec.batches[0].y(0), 45);
  // Plain: white, scale 1; the draw colour and alpha do not reach it.
  Sprite_RenderPlain(sprite_, 0, 50, 50);
  EXPECT_FLOAT_EQ(firstX(1), 40);
  EXPECT_EQ(rec.batches[1].colour(0), 0xFE0000FEu);
  // Stretched: from the top-left corner, 40 pixels wide.
  Sprite_RenderStretched(sprite_, 0, 7, 8, 40, 10, 0xFFFFFF, 1);
  EXPECT_FLOAT_EQ(firstX(2), 7);
  EXPECT_FLOAT_EQ(rec.batches[2].x(1), 47);
  Sprite_RenderStretched(sprite_, 0, 7, 8, 0, 10, 0xFFFFFF, 1);
  EXPECT_EQ(rec.batches.size(), 3u);
  // Tiled across a 40-pixel area: ceil(40 / 20) + 1 copies, the first starting left of it.
  rec.batches.clear();
  Sprite_RenderTiled(sprite_, 0, 15, 0, 1, 1, true, false, 0, 0, 40, 40, 0xFFFFFF, 1);
  ASSERT_EQ(rec.batches.size(), 3u);
  EXPECT_FLOAT_EQ(firstX(0), -15);
  EXPECT_FLOAT_EQ(firstX(1), 5);
  EXPECT_FLOAT_EQ(firstX(2), 25);
  rec.batches.clear();
  Sprite_RenderTiled(sprite_, 0, 15, 0, 0, 1, true, true, 0, 0, 40, 40, 0xFFFFFF, 1);
  EXPECT_TRUE(rec.batches.empty());
}

}  // namespace
