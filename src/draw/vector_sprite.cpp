// Vector sprites: the reader of vector blocks (data-file records and vector sprite files) and the
// renderer of one shape item into the batch.
#include "draw/vector_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "draw/draw_batch.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_runtime.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "script/builtins_matrix.h"
#include "world/game_wad.h"

namespace {

// Parses a vector block into a sprite's items, frames and masks, and draws its frames as coloured
// or textured triangles. Loading goes through a BlockReader, which throws WadError on a bad
// length; Sprite_LoadVectorFile turns that into a console message, while direct callers of
// Sprite_LoadVectorData receive it. Drawing starts at Sprite_RenderVector, which picks a frame,
// composes each object's matrix and hands the item to Sprite_RenderVectorShape, which transforms
// points into static tables and emits triangles through a Sink. Clip masks are kept as counts in
// the stencil buffer. The point tables and the mask list are shared by all draws, so drawing must
// not be re-entered or run on two threads.
constexpr uint32_t kPointTableSize = 65536;

// Bounds-checked reads over one block; every fault names the chunk and the absolute offset.
class BlockReader {
 public:
  // Keeps the pointer without copying the bytes, so the block must outlive the reader. A null wad
  // turns the work limit off; base only shifts the offsets that faults report.
  BlockReader(const uint8_t* p, size_t n, const std::string& chunk, uint64_t base, GameWad* wad)
      : p_(p), n_(n), chunk_(chunk), base_(base), wad_(wad) {}

  size_t pos() const { return pos_; }
  // pos_ never passes n_: reads call need first and Pad stops at the end. That keeps this unsigned
  // subtraction from wrapping, and the bounds checks rest on it.
  size_t left() const { return n_ - pos_; }
  const uint8_t* at() const { return p_ + pos_; }

  // Puts the word together low byte first, so neither the host's byte order nor the alignment of
  // the block matters. The bytes 01 02 00 00 give 513.
  uint32_t U32() {
    need(4);
    uint32_t v = uint32_t(p_[pos_]) | uint32_t(p_[pos_ + 1]) << 8 | uint32_t(p_[pos_ + 2]) << 16 |
                 uint32_t(p_[pos_ + 3]) << 24;
    pos_ += 4;
    charge(1);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  // Charges one unit per 16 bytes, a quarter of what reading them through U32 costs. The count
  // stays 64-bit until need has passed it, so the cast to size_t can't lose bits.
  void Skip(uint64_t n) {
    need(n);
    pos_ += static_cast<size_t>(n);
    charge(n / 16);
  }
  // Padding to a whole word; a block may end without it.
  void Pad() { pos_ = std::min(n_, (pos_ + 3) & ~size_t(3)); }
  // A count whose entries take at least `each` bytes, checked against the bytes left.
  uint32_t Count(uint64_t each, const char* what) {
    // Saved before the read so that the fault points at the count itself, not at the word after
    // it.
    size_t at = pos_;
    uint32_t n = U32();
    // The product is taken in 64 bits, so a huge count can't wrap and slip by. With 40 bytes left
    // and entries of 8, a count of 5 passes and 6 throws. This bounds the caller's resize by the
    // size of the block.
    if (uint64_t(n) * each > left()) Fail(at, std::string(what) + " count " + std::to_string(n) + " runs past the block");
    return n;
  }
  void need(uint64_t n) {
    if (n > left()) Fail(pos_, "the vector block ends " + std::to_string(n - left()) + " bytes early");
  }
  // The total lives in the wad, so it carries over from one block to the next. A limit of zero
  // means no limit, and then nothing is counted.
  void charge(uint64_t words) {
    if (!wad_ || !wad_->loadWorkLimit) return;
    wad_->loadWork += words;
    if (wad_->loadWork > wad_->loadWorkLimit) Fail(pos_, "the load's work passed its limit in vector data");
  }
  [[noreturn]] void Fail(size_t at, const std::string& what) const { throw WadError(chunk_, base_ + at, what); }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  std::string chunk_;
  uint64_t base_;
  GameWad* wad_;
};

// Rows (a, b, c) and (d, e, f) of a stored 3 x 3 as a row-vector 4 x 4.
void readMatrix(BlockReader& r, float m[16]) {
  // All nine floats are consumed although the last three are dropped; stopping at six would shift
  // everything after the matrix. A point maps to x' = a*x + b*y + c and y' = d*x + e*y + f, which
  // puts the translation in m[12] and m[13].
  float v[9];
  for (float& f : v) f = r.F32();
  std::fill(m, m + 16, 0.0f);
  m[0] = v[0], m[4] = v[1], m[12] = v[2];
  m[1] = v[3], m[5] = v[4], m[13] = v[5];
  m[10] = m[15] = 1.0f;
}

// The order is left, right, top, bottom. Sprite, frame and object bounds are read with a scale of
// 0.05, so 2000 stored units become 100; shape bounds stay in stored units.
void readBounds(BlockReader& r, float out[4], float scale) {
  for (int i = 0; i < 4; ++i) out[i] = r.F32() * scale;
}

// The resize comes before the first read, so the caller must already have checked the count
// against the bytes left. The same holds for readIndices.
void readFloats(BlockReader& r, std::vector<float>& out, uint32_t pairs) {
  out.resize(size_t(pairs) * 2);
  for (float& f : out) f = r.F32();
}
// Each index takes a full word in the block, but only its low 16 bits are kept. Range checks wait
// until drawing, where emitEdges and emitTriangles compare indices with the number of points.
void readIndices(BlockReader& r, std::vector<uint16_t>& out, uint32_t groups, uint32_t per) {
  out.resize(size_t(groups) * per);
  for (uint16_t& i : out) i = static_cast<uint16_t>(r.U32());
}

void readFillStyle(CSprite& s, BlockReader& r, int32_t version, const std::vector<VectorItem>& items,
                   VectorFillStyle& f) {
  f.type = r.I32();
  switch (f.type) {
    case 1:
      f.colour = r.U32();
      break;
    case 2: {
      f.kind = r.I32();
      // Before version 8 the block has no page index here, and -1 makes texturedFill use the
      // fill's own texture.
      f.pageIndex = version >= 8 ? r.I32() : -1;
      readMatrix(r, f.matrix);
      uint32_t c = r.Count(8, "gradient stop");
      f.stops.resize(c);
      for (VectorGradientStop& st : f.stops) {
        st.ratio = r.I32();
        st.colour = r.U32();
      }
      // Charged before the texture is built, so passing the limit throws before that work is done.
      r.charge(f.kind == 1 ? 4096 : 256);
      VectorFill_MakeGradientTexture(s, f);
      break;
    }
    case 3: {
      f.kind = r.I32();
      f.bitmapId = r.I32();
      readMatrix(r, f.matrix);
      // With no match the index stays -1 and texturedFill draws nothing. If ids repeat, the first
      // item wins. The kind of the item isn't looked at here; texturedFill accepts only kind 2.
      f.bitmapItem = -1;
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == f.bitmapId) {
          f.bitmapItem = static_cast<int32_t>(i);
          break;
        }
      break;
    }
    default:
      // Any other type is taken to have no further words, and type 0 makes
      // Sprite_RenderVectorShape leave the fill out.
      f.type = 0;  // absent
      break;
  }
}

// Reads all the counts first and then the arrays in one fixed order. A count added for a new
// version needs its array read in the right place below and its share in the word total.
void readSubshape(BlockReader& r, int32_t version, VectorSubshape& u) {
  size_t at = r.pos();
  u.styleIndex = r.I32();
  u.fillStyle = r.I32();
  u.lineStyle = r.I32();
  u.fillVertexCount = r.U32();
  u.pairCount = r.U32();
  u.fillTriangleCount = r.U32();
  u.lineVertexCount = r.U32();
  u.lineTriangleCount = r.U32();
  // Fill fringes arrive with version 5 and line fringes with version 6. Reading these words from
  // an older block would take array data for counts.
  if (version >= 5) {
    u.fillFringeEdgeCount = r.U32();
    u.fillFringeOffsetCount = r.U32();
  }
  if (version >= 6) {
    u.lineFringeEdgeCount = r.U32();
    u.lineFringeOffsetCount = r.U32();
  }
  // Sums the sizes of all arrays in 64 bits before any of them is resized, as points and edges
  // take two words and triangles three. A plain fill of 3 vertices and 1 triangle is 6 + 3 = 9
  // words, so 36 bytes must be left.
  uint64_t words = 2ull * u.fillVertexCount + 2ull * u.pairCount + 3ull * u.fillTriangleCount +
                   2ull * u.lineVertexCount + 3ull * u.lineTriangleCount + 2ull * u.fillFringeEdgeCount +
                   2ull * u.fillFringeOffsetCount + 2ull * u.lineFringeEdgeCount + 2ull * u.lineFringeOffsetCount;
  if (words * 4 > r.left())
    r.Fail(at, "subshape arrays of " + std::to_string(words) + " words run past the block");
  readFloats(r, u.fillVertices, u.fillVertexCount);
  readIndices(r, u.pairs, u.pairCount, 2);
  readIndices(r, u.fillTriangles, u.fillTriangleCount, 3);
  readFloats(r, u.lineVertices, u.lineVertexCount);
  readIndices(r, u.lineTriangles, u.lineTriangleCount, 3);
  readIndices(r, u.fillFringeEdges, u.fillFringeEdgeCount, 2);
  readFloats(r, u.fillFringeOffsets, u.fillFringeOffsetCount);
  readIndices(r, u.lineFringeEdges, u.lineFringeEdgeCount, 2);
  readFloats(r, u.lineFringeOffsets, u.lineFringeOffsetCount);
}

// Fills the last element of items, which the caller has just appended. For a kind other than 1 or
// 2 only the kind and id are read, and the next item is expected right after them.
void readItem(CSprite& s, BlockReader& r, int32_t version, const uint8_t* tables, size_t tableLength,
              std::vector<VectorItem>& items) {
  VectorItem& it = items.back();
  it.kind = r.I32();
  it.id = r.I32();
  if (it.kind == 1) {
    readBounds(r, it.bounds, 1.0f);
    uint32_t g = r.Count(12, "style group");
    it.groups.resize(g);
    for (VectorStyleGroup& grp : it.groups) {
      uint32_t f = r.U32(), l = r.U32(), n = r.U32();
      // Uses the smallest possible sizes: 4 bytes for a fill style or line colour and 32 for a
      // subshape, whose first eight words exist in every version. One of each needs 40 bytes. The
      // check bounds the three resizes below.
      if ((uint64_t(f) + l) * 4 + uint64_t(n) * 32 > r.left())
        r.Fail(r.pos() - 12, "style group counts " + std::to_string(f) + ", " + std::to_string(l) + ", " +
                                 std::to_string(n) + " run past the block");
      grp.fillStyles.resize(f);
      // Bitmap fills resolve against the items before this one.
      for (VectorFillStyle& fs : grp.fillStyles) readFillStyle(s, r, version, items, fs);
      grp.lineColours.resize(l);
      for (uint32_t& c : grp.lineColours) c = r.U32();
      grp.subshapes.resize(n);
      for (VectorSubshape& u : grp.subshapes) readSubshape(r, version, u);
    }
  } else if (it.kind == 2) {
    it.bitmapKind = r.I32();
    it.width = r.I32();
    it.height = r.I32();
    if (version >= 8) {
      it.pageIndex = r.I32();
    } else {
      // Before version 8 the pixels lie in the block itself: three lengths, then data, alpha and
      // palette back to back, then padding to a whole word.
      it.pageIndex = -1;
      size_t at = r.pos();
      uint32_t a = r.U32(), b = r.U32(), c = r.U32();
      if (uint64_t(a) + b + c > r.left()) r.Fail(at, "bitmap blocks run past the vector block");
      // These point straight into the block, and are formed only after the sum of the lengths has
      // been checked. Skip then passes over all three at once.
      const uint8_t* data = r.at();
      const uint8_t* alpha = data + a;
      const uint8_t* palette = alpha + b;
      r.Skip(uint64_t(a) + b + c);
      r.Pad();
      // Comes on top of what Skip charged and pays for the decoding, one unit per 4 bytes, before
      // it begins. A part of length zero is handed on as null.
      r.charge((uint64_t(a) + b + c) / 4);
      VectorFill_DecodeBitmap(s, it, it.bitmapKind, it.width, it.height, a ? data : nullptr, a, b ? alpha : nullptr, b,
                              c ? palette : nullptr, c, tables, tableLength);
    }
  }
}

int32_t truncated(float f) {
  return GameWad_FloatToInt(f);
}

}  // namespace

bool Sprite_LoadVectorData(CSprite& s, const uint8_t* block, size_t size, int32_t xOrigin, int32_t yOrigin,
                           const std::string& chunk, uint64_t base) {
  // An empty block returns before anything is freed, so the sprite keeps its old vector data. Past
  // this point the old data is gone, even if the new block then throws.
  if (!block || size == 0) return false;
  Sprite_FreeVectorData(s);
  GameWad* wad = IsInGameWad(block) ? &TheGameWad() : nullptr;
  BlockReader r(block, size, chunk, base, wad);
  auto data = std::make_unique<VectorData>();
  uint32_t h = r.U32();
  uint32_t t = h;
  data->version = 4;
  // The top bit marks a block that gives its version in the next word; the low 31 bits stay the
  // table length. 0x80000010 means a version word and then 16 table bytes, while 0x00000010 means
  // version 4 with the same length.
  if (h & 0x80000000u) {
    data->version = r.I32();
    t = h & 0x7FFFFFFFu;
  }
  const uint8_t* tables = nullptr;
  if (t > 0) {
    tables = r.at();
    r.Skip(t);
    r.Pad();
  }
  // Items go in as they are read so a bitmap fill can find earlier bitmaps, and a fault part way
  // leaves their textures to be freed with the sprite.
  s.vector = std::move(data);
  VectorData& v = *s.vector;
  uint32_t n = r.Count(8, "vector item");
  v.items.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    v.items.emplace_back();
    readItem(s, r, v.version, tables, t, v.items);
  }
  v.timelineWord = r.I32();
  // Remembered because the counts are checked only after more words have been read. fcAt + 20 is
  // the mask count, which follows 4 bytes of frame count and 16 of bounds.
  size_t fcAt = r.pos();
  uint32_t fc = r.U32();
  readBounds(r, v.bounds, 0.05f);
  uint32_t m = r.U32();
  int32_t mw = r.I32(), mh = r.I32();
  // A frame takes at least 20 bytes: its object count and four bounds.
  if (uint64_t(fc) * 20 > r.left()) r.Fail(fcAt, "frame count " + std::to_string(fc) + " runs past the block");
  if (fc > 0x7FFFFFFF) r.Fail(fcAt, "frame count out of range");
  // The order of the tests matters: both sides are held to 32768 first, so the 64-bit product
  // below can't overflow. Each mask needs at least its 4-byte length. All masks together may have
  // 2^28 pixels, so at 1024 x 1024 there can be 256 of them.
  if (m > 0 && (mw <= 0 || mh <= 0 || mw > 0x8000 || mh > 0x8000 || uint64_t(m) * 4 > r.left() ||
                uint64_t(m) * uint64_t(mw) * uint64_t(mh) > (uint64_t(1) << 28)))
    r.Fail(fcAt + 20, "masks " + std::to_string(m) + " of " + std::to_string(mw) + " x " + std::to_string(mh) +
                          " out of range");
  v.frames.resize(fc);
  for (VectorFrame& f : v.frames) {
    uint32_t oc = r.U32();
    readBounds(r, f.bounds, 0.05f);
    // An object is 25 words: 4 integers, 8 colour terms, 4 bounds and 9 matrix values. The
    // position less 20 is that of the count, which was read before the bounds.
    if (uint64_t(oc) * 100 > r.left()) r.Fail(r.pos() - 20, "object count " + std::to_string(oc) + " runs past the block");
    f.objects.resize(oc);
    for (VectorObject& o : f.objects) {
      o.visible = r.I32();
      o.item = r.I32();
      o.depth = r.I32();
      o.clipDepth = r.I32();
      // The stored channel order differs from the one in memory: the first value goes to index 2
      // and the third to index 0. In memory the index matches the byte of a packed colour, with 0
      // the lowest.
      static constexpr int kChannel[4] = {2, 1, 0, 3};
      for (int k : kChannel) o.mul[k] = r.I32();
      for (int k : kChannel) o.add[k] = r.I32();
      std::copy(o.add, o.add + 4, o.fringeAdd);
      o.fringeAdd[0] = 0;
      readBounds(r, o.bounds, 0.05f);
      readMatrix(r, o.matrix);
    }
  }
  // Holds pointers into the block, not copies, so the block must stay in place until
  // Sprite_SetMasksFromRLE has run.
  std::vector<const uint8_t*> rle(m);
  std::vector<size_t> rleSizes(m);
  for (uint32_t i = 0; i < m; ++i) {
    uint32_t sz = r.Count(1, "mask byte");
    rle[i] = r.at();
    rleSizes[i] = sz;
    r.Skip(sz);
    r.Pad();
  }
  s.vectorShapeCount = static_cast<int32_t>(v.items.size());
  // Charged before the masks are decoded, at one unit per 64 mask pixels.
  r.charge(uint64_t(m) * uint64_t(std::max(mw, 0)) * uint64_t(std::max(mh, 0)) / 64);

  if (m > 0) {
    s.width = mw;
    s.height = mh;
    if (!s.vectorLoaded) s.precise = true;
    Sprite_SetMasksFromRLE(s, rle, rleSizes);
  } else {
    s.width = truncated(v.bounds[1]);
    s.height = truncated(v.bounds[3]);
    if (!s.vectorLoaded) s.precise = false;
  }
  // A sprite already marked vectorLoaded keeps its box mode, preload flag and precise flag. Unless
  // it is precise it also keeps its box and origin, and the arguments xOrigin and yOrigin are then
  // ignored.
  if (!s.vectorLoaded) {
    s.bboxMode = BBOX_AUTOMATIC;
    s.preload = true;
  }
  if (!s.vectorLoaded || s.precise) {
    s.bboxLeft = truncated(v.bounds[0]);
    s.bboxTop = truncated(v.bounds[2]);
    s.bboxRight = truncated(v.bounds[1]);
    s.bboxBottom = truncated(v.bounds[3]);
    s.xOrigin = xOrigin;
    s.yOrigin = yOrigin;
  }
  s.frameCount = static_cast<int32_t>(fc);
  s.transparent = true;
  // The radius runs from the origin to the farthest corner of the box: with the origin at (0, 0)
  // and a box from (0, 0) to (30, 40) it is 50. Doubles keep the squares from overflowing, and the
  // result is capped because converting a double beyond the int range is undefined.
  double r2 = 0;
  for (int32_t cx : {s.bboxLeft, s.bboxRight})
    for (int32_t cy : {s.bboxTop, s.bboxBottom}) {
      double dx = double(cx) - s.xOrigin, dy = double(cy) - s.yOrigin;
      r2 = std::max(r2, dx * dx + dy * dy);
    }
  double rad = std::sqrt(r2);
  s.boundingRadius = rad >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(rad);
  return true;
}

// The file is read before the sprite is cleared, so a missing or empty file leaves the sprite as
// it was. A damaged one leaves it cleared.
bool Sprite_LoadVectorFile(CSprite& s, const char* path, int32_t xOrigin, int32_t yOrigin) {
  std::vector<uint8_t> bytes;
  if (!path || !Sprite_ReadFile || !Sprite_ReadFile(path, &bytes) || bytes.empty()) return false;
  s.Clear();
  try {
    if (!Sprite_LoadVectorData(s, bytes.data(), bytes.size(), xOrigin, yOrigin, path)) return false;
  } catch (const WadError& e) {
    DebugConsole->WriteFormatted("Vector sprite file %s is damaged at offset %llu: %s\n", path,
                                 static_cast<unsigned long long>(e.offset), e.what());
    // The partly read items are already attached to the sprite when the fault is thrown, so it has
    // to be cleared a second time.
    s.Clear();
    return false;
  }
  s.type = SPRITE_VECTOR;
  return true;
}

// The textures go first, because their ids are lost with the data. An id below zero means there is
// no texture, and the free hook may be unset. A second call returns at once, since s.vector is
// then null.
void Sprite_FreeVectorData(CSprite& s) {
  if (!s.vector) return;
  for (VectorItem& it : s.vector->items) {
    if (it.textureId >= 0 && Sprite_TextureFree) Sprite_TextureFree(it.textureId);
    for (VectorStyleGroup& g : it.groups)
      for (VectorFillStyle& f : g.fillStyles)
        if (f.textureId >= 0 && Sprite_TextureFree) Sprite_TextureFree(f.textureId);
  }
  s.vector.reset();
  s.vectorShapeCount = 0;
}

// Maps gradient space to texture space on both axes: -16384 gives 0, 0 gives 0.5 and 16384 gives
// 1.
void Vector_GradientBase(float m[16]) {
  std::fill(m, m + 16, 0.0f);
  m[0] = m[5] = 1.0f / 32768.0f;
  m[12] = m[13] = 0.5f;
  m[10] = m[15] = 1.0f;
}

// ---------------------------------------------------------------------------------------------
// Drawing one shape.

namespace {

// The tables of these are refilled for each subshape and hold current points only up to the count
// just transformed. The emitters are given that count and check indices against it.
struct Pt {
  float x, y;
};
// Transformed points: fill vertices, fill fringe points, line vertices, line fringe points.
Pt g_fillPts[kPointTableSize], g_fillFringe[kPointTableSize], g_linePts[kPointTableSize],
    g_lineFringe[kPointTableSize];

int32_t clampByte(int64_t v) {
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v);
}

uint32_t pack(const int32_t c[4]) {
  return uint32_t(c[3]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[0]);
}

// Solid fills and strokes: the fill colour, then the multiplier, then the object's transform.
uint32_t solidColour(uint32_t colour, const int32_t mulIn[4], const int32_t* mul, const int32_t* add) {
  // A null mul or add stands for the neutral 256 or 0. Each shift drops a fraction: 255 * 255 =
  // 65025 becomes 254, and a multiplier of 256 leaves it at 254.
  int32_t out[4];
  for (int k = 0; k < 4; ++k) {
    int64_t c = (colour >> (8 * k)) & 0xFF;
    int64_t v = ((((c * mulIn[k]) >> 8) * (mul ? mul[k] : 256)) >> 8) + (add ? add[k] : 0);
    out[k] = clampByte(v);
  }
  return pack(out);
}

// Textured fills: the multiplier and the object's transform, the product shifted unsigned.
uint32_t fillColour(const int32_t mulIn[4], const int32_t* mul, const int32_t* add) {
  int32_t out[4];
  for (int k = 0; k < 4; ++k) {
    // There is one shift here against two in solidColour, so a tint of 255 with a multiplier of
    // 256 stays 255. With a multiplier of -256 the product wraps to a large unsigned number and
    // clamps to 255, where solidColour gives 0.
    uint32_t prod = static_cast<uint32_t>(int64_t(mulIn[k]) * (mul ? mul[k] : 256));
    out[k] = clampByte(int64_t(prod >> 8) + (add ? add[k] : 0));
  }
  return pack(out);
}

// The output has no bounds check, so count must not exceed kPointTableSize;
// Sprite_RenderVectorShape skips larger fills and cuts larger strokes.
void transformPoints(const std::vector<float>& src, uint32_t count, const float* m, Pt* out) {
  for (uint32_t i = 0; i < count; ++i) {
    float x = src[2 * size_t(i)], y = src[2 * size_t(i) + 1];
    out[i].x = x * m[0] + y * m[4] + m[12];
    out[i].y = x * m[1] + y * m[5] + m[13];
  }
}

// Offsets are directions, so the translation in m[12] and m[13] is left out; base has been
// transformed already and carries it. Hence transformPoints must run first on the same matrix.
void fringePoints(const Pt* base, const std::vector<float>& offsets, uint32_t count, const float* m, float s, Pt* out) {
  for (uint32_t i = 0; i < count; ++i) {
    float ox = offsets[2 * size_t(i)], oy = offsets[2 * size_t(i) + 1];
    out[i].x = base[i].x + s * (ox * m[0] + oy * m[4]);
    out[i].y = base[i].y + s * (ox * m[1] + oy * m[5]);
  }
}

// Where the vertices go and how each one is written.
struct Sink {
  int32_t texture = kWhiteTexture;
  int32_t stride = 16;
  const float* uv = nullptr;  // texel matrix for fills, applied to shape-space positions
  // uv points at this member for textured fills, so a copied Sink would still read the matrix of
  // the original.
  float uvStore[16] = {};
  // One fixed texel given to each vertex when uv is null.
  float u = 0, v = 0;
  float z = 0;
  // Shape-space sources of the points (for the texel matrix).
  const std::vector<float>* verts = nullptr;
  const std::vector<float>* offsets = nullptr;
  float fringeScale = 1;

  // Writes one vertex and moves the cursor on, so calls must follow the order of the triangle
  // corners. The 16-byte layout has no texel, and uv is then ignored.
  void put(uint8_t*& at, Pt p, uint32_t colour, uint32_t index, bool fringe) const {
    if (stride == 16) {
      auto* o = reinterpret_cast<Vertex16*>(at);
      o->x = p.x, o->y = p.y, o->z = z, o->colour = colour;
    } else {
      auto* o = reinterpret_cast<Vertex24*>(at);
      float tu = u, tv = v;
      if (uv) {
        // The texel comes from the untransformed position, so the picture stays fixed to the shape
        // however the shape is moved. Fringe points add the same scaled offset that fringePoints
        // used.
        float sx = (*verts)[2 * size_t(index)], sy = (*verts)[2 * size_t(index) + 1];
        if (fringe) {
          sx += fringeScale * (*offsets)[2 * size_t(index)];
          sy += fringeScale * (*offsets)[2 * size_t(index) + 1];
        }
        tu = sx * uv[0] + sy * uv[4] + uv[12];
        tv = sx * uv[1] + sy * uv[5] + uv[13];
      }
      o->u = tu, o->v = tv, o->colour = colour, o->x = p.x, o->y = p.y, o->z = z;
    }
    at += stride;
  }
  // A triangle that covers nothing, in place of one whose indices are out of range.
  void degenerate(uint8_t*& at) const {
    // Space for the triangle is already allocated, so three vertices must still be written and the
    // cursor moved past them.
    Pt p{0, 0};
    for (int i = 0; i < 3; ++i) {
      if (stride == 16) {
        auto* o = reinterpret_cast<Vertex16*>(at);
        o->x = p.x, o->y = p.y, o->z = z, o->colour = 0;
      } else {
        auto* o = reinterpret_cast<Vertex24*>(at);
        o->u = o->v = 0, o->colour = 0, o->x = p.x, o->y = p.y, o->z = z;
      }
      at += stride;
    }
  }
};

// Fringe edges (two triangles each, inner points in the inner colour, fringe points in the
// outer one), in chunks that fit the batch.
void emitEdges(const Sink& k, const std::vector<uint16_t>& edges, uint32_t count, const Pt* pts, uint32_t nPts,
               const Pt* fringe, uint32_t nFringe, uint32_t inner, uint32_t outer) {
  // Counts whole edges, so the two triangles of an edge are never split between allocations.
  const uint32_t per = static_cast<uint32_t>(VertexBatch_MaxVertices() / 6);
  for (uint32_t done = 0; done < count;) {
    uint32_t n = std::min(per, count - done);
    auto* at = static_cast<uint8_t*>(DrawBatch_Alloc(PRIM_TRIANGLELIST, k.texture, k.stride, int32_t(n * 6)));
    // Without batch space the rest of the list is dropped; chunks already written stay.
    if (!at) return;
    for (uint32_t e = done; e < done + n; ++e) {
      uint32_t i0 = edges[2 * size_t(e)], i1 = edges[2 * size_t(e) + 1];
      // One index picks both an inner point and its fringe partner, so it must lie within both
      // lists. Six vertices were set aside for the edge, hence two empty triangles.
      if (i0 >= nPts || i1 >= nPts || i0 >= nFringe || i1 >= nFringe) {
        k.degenerate(at);
        k.degenerate(at);
        continue;
      }
      k.put(at, pts[i0], inner, i0, false);
      k.put(at, pts[i1], inner, i1, false);
      k.put(at, fringe[i0], outer, i0, true);
      k.put(at, fringe[i0], outer, i0, true);
      k.put(at, pts[i1], inner, i1, false);
      k.put(at, fringe[i1], outer, i1, true);
    }
    done += n;
  }
}

void emitTriangles(const Sink& k, const std::vector<uint16_t>& tris, uint32_t count, const Pt* pts, uint32_t nPts,
                   uint32_t colour) {
  const uint32_t per = static_cast<uint32_t>(VertexBatch_MaxVertices() / 3);
  for (uint32_t done = 0; done < count;) {
    uint32_t n = std::min(per, count - done);
    auto* at = static_cast<uint8_t*>(DrawBatch_Alloc(PRIM_TRIANGLELIST, k.texture, k.stride, int32_t(n * 3)));
    if (!at) return;
    for (uint32_t t = done; t < done + n; ++t) {
      uint32_t a = tris[3 * size_t(t)], b = tris[3 * size_t(t) + 1], c = tris[3 * size_t(t) + 2];
      if (a >= nPts || b >= nPts || c >= nPts) {
        k.degenerate(at);
        continue;
      }
      k.put(at, pts[a], colour, a, false);
      k.put(at, pts[b], colour, b, false);
      k.put(at, pts[c], colour, c, false);
    }
    done += n;
  }
}

// With row vectors, a acts on the point first, then b, then c.
void multiply3(float out[16], const float* a, const float* b, const float* c) {
  float ab[16];
  Matrix_Multiply(ab, a, b);
  Matrix_Multiply(out, ab, c);
}

void scaleMatrix(float m[16], float sx, float sy) {
  Matrix_Identity(m);
  m[0] = sx, m[5] = sy;
}
void translateMatrix(float m[16], float tx, float ty) {
  Matrix_Identity(m);
  m[12] = tx, m[13] = ty;
}

// Returns true only with both sides above zero, so callers can divide by them. It also fails when
// the size hook is unset.
bool pageTexture(const TexturePageRect* e, float* pw, float* ph) {
  if (!e || !DrawBatch_TextureValid(e->texture)) return false;
  if (!DrawBatch.textureSize || !DrawBatch.textureSize(e->texture, pw, ph)) return false;
  return *pw > 0 && *ph > 0;
}

// The texture and texel matrix of a gradient or bitmap fill; false when it draws nothing.
bool texturedFill(const CSprite& s, const VectorFillStyle& f, const VectorShapeDraw& d, int32_t* texture, float uv[16]) {
  if (f.type == 2) {
    float fb[16];
    Matrix_Multiply(fb, f.matrix, d.gradientBase);
    if (f.pageIndex < 0) {
      if (!DrawBatch_TextureValid(f.textureId)) return false;
      *texture = f.textureId;
      std::copy(fb, fb + 16, uv);
    } else {
      const TexturePageRect* e = s.PageEntry(f.pageIndex);
      float pw, ph;
      if (!pageTexture(e, &pw, &ph)) return false;
      *texture = e->texture;
      float sc[16], tr[16];
      // Squeezes 0..1 into the gradient's rectangle on the page, ending on its last texel. With
      // srcX 128, srcW 256 and a page 1024 wide, 0 maps to 128/1024 and 1 to 383/1024, so
      // neighbouring images aren't reached.
      scaleMatrix(sc, float(e->srcW - 1) / pw, float(e->srcH - 1) / ph);
      translateMatrix(tr, float(e->srcX) / pw, float(e->srcY) / ph);
      multiply3(uv, fb, sc, tr);
    }
    RenderState_SetSampler(g_RenderStates, 0, SS_ADDRESSU, 1);
    RenderState_SetSampler(g_RenderStates, 0, SS_ADDRESSV, 1);
    return true;
  }
  const auto& items = s.vector->items;
  if (f.bitmapItem < 0 || size_t(f.bitmapItem) >= items.size() || items[size_t(f.bitmapItem)].kind != 2) return false;
  const VectorItem& b = items[size_t(f.bitmapItem)];
  if (b.pageIndex >= 0) {
    const TexturePageRect* e = s.PageEntry(b.pageIndex);
    float pw, ph;
    if (!pageTexture(e, &pw, &ph) || e->srcW <= 0 || e->srcH <= 0 || e->frameW <= 0 || e->frameH <= 0) return false;
    *texture = e->texture;
    float tr[16], sc[16];
    // The bitmap may be stored on the page at another size than its frame, so the page offset is
    // first expressed in frame units and then scaled together with the point. With frameW 200,
    // srcW 100, srcX 50 and pw 1000, x = 200 gives (200 + 100) * 0.5 / 1000 = 0.15, which is texel
    // 150.
    translateMatrix(tr, float(e->srcX) * e->frameW / e->srcW, float(e->srcY) * e->frameH / e->srcH);
    scaleMatrix(sc, float(e->srcW) / e->frameW / pw, float(e->srcH) / e->frameH / ph);
    multiply3(uv, f.matrix, tr, sc);
  } else {
    if (!DrawBatch_TextureValid(b.textureId) || b.textureWidth <= 0 || b.textureHeight <= 0) return false;
    *texture = b.textureId;
    float sc[16];
    scaleMatrix(sc, 1.0f / float(b.textureWidth), 1.0f / float(b.textureHeight));
    Matrix_Multiply(uv, f.matrix, sc);
  }
  uint32_t mode = (f.kind == 1 || f.kind == 3) ? 1 : 0;
  // Samplers are changed here and not put back; Sprite_RenderVector saves both modes and restores
  // them after the whole frame.
  RenderState_SetSampler(g_RenderStates, 0, SS_ADDRESSU, mode);
  RenderState_SetSampler(g_RenderStates, 0, SS_ADDRESSV, mode);
  return true;
}

// A textured solid shape samples one fixed point for all its vertices. Sprite_RenderVector asks
// for this when a shader is active and page entry 0 has a usable texture.
void solidSink(Sink& k, const VectorShapeDraw& d) {
  if (d.textured) {
    k.texture = d.texture, k.stride = 24, k.u = d.u, k.v = d.v;
  } else {
    k.texture = kWhiteTexture, k.stride = 16;
  }
}

}  // namespace

void Sprite_RenderVectorShape(const CSprite& s, const VectorItem& item, const VectorShapeDraw& d) {
  // Only kind 1 has shapes to draw; a bitmap item shows up through the fills that refer to it.
  if (item.kind != 1 || !s.vector) return;
  const float* m = d.matrix;
  const float z = DrawState.depth;
  for (const VectorStyleGroup& g : item.groups) {
    for (const VectorSubshape& u : g.subshapes) {
      if (u.fillStyle >= 0 && u.fillTriangleCount > 0) {
        // A fill that is too large is left out whole, and the continue skips the stroke of the
        // same subshape too.
        if (u.fillVertexCount > kPointTableSize) {
          DebugConsole->WriteFormatted("SWF subshape has too many verts!!\n");
          continue;
        }
        transformPoints(u.fillVertices, u.fillVertexCount, m, g_fillPts);
        const bool fringe = d.fringe && u.fillFringeOffsetCount > 0;
        uint32_t nFringe = 0;
        if (fringe) {
          if (u.fillFringeOffsetCount > kPointTableSize) {
            DebugConsole->WriteFormatted("SWF subshape has too many aa verts!!\n");
            continue;
          }
          // Each fringe point is built on the vertex with the same index, so offsets beyond the
          // vertex count have no base and are dropped.
          nFringe = std::min(u.fillFringeOffsetCount, u.fillVertexCount);
          fringePoints(g_fillPts, u.fillFringeOffsets, nFringe, m, d.fringeScale, g_fillFringe);
        }
        if (size_t(u.fillStyle) < g.fillStyles.size()) {
          const VectorFillStyle& f = g.fillStyles[size_t(u.fillStyle)];
          Sink k;
          k.z = z;
          uint32_t inner = 0, outer = 0;
          bool draw = true;
          if (f.type == 1) {
            solidSink(k, d);
            inner = solidColour(f.colour, d.inner, d.mul, d.add);
            outer = solidColour(f.colour, d.outer, d.mul, d.fringeAdd);
          } else if (f.type == 2 || f.type == 3) {
            float uv[16];
            draw = texturedFill(s, f, d, &k.texture, uv);
            k.stride = 24;
            std::copy(uv, uv + 16, k.uvStore);
            k.uv = k.uvStore;
            k.verts = &u.fillVertices;
            k.offsets = &u.fillFringeOffsets;
            k.fringeScale = d.fringeScale;
            inner = fillColour(d.inner, d.mul, d.add);
            outer = fillColour(d.outer, d.mul, d.fringeAdd);
          } else {
            draw = false;
          }
          if (draw) {
            if (fringe)
              emitEdges(k, u.fillFringeEdges, u.fillFringeEdgeCount, g_fillPts, u.fillVertexCount, g_fillFringe, nFringe,
                        inner, outer);
            emitTriangles(k, u.fillTriangles, u.fillTriangleCount, g_fillPts, u.fillVertexCount, inner);
          }
        }
      }
      if (u.lineStyle >= 0 && u.lineTriangleCount > 0) {
        // Indices have 16 bits, so no triangle can refer to a vertex past the first 65536, and
        // cutting the list there loses nothing.
        const uint32_t nv = std::min(u.lineVertexCount, kPointTableSize);
        transformPoints(u.lineVertices, nv, m, g_linePts);
        const bool fringe = d.fringe && u.lineFringeOffsetCount > 0;
        uint32_t nFringe = 0;
        if (fringe) {
          nFringe = std::min({u.lineFringeOffsetCount, kPointTableSize, nv});
          fringePoints(g_linePts, u.lineFringeOffsets, nFringe, m, d.fringeScale, g_lineFringe);
        }
        if (size_t(u.lineStyle) < g.lineColours.size()) {
          const uint32_t c = g.lineColours[size_t(u.lineStyle)];
          Sink k;
          k.z = z;
          solidSink(k, d);
          uint32_t inner = solidColour(c, d.inner, d.mul, d.add);
          uint32_t outer = solidColour(c, d.outer, d.mul, d.fringeAdd);
          if (fringe)
            emitEdges(k, u.lineFringeEdges, u.lineFringeEdgeCount, g_linePts, nv, g_lineFringe, nFringe, inner, outer);
          emitTriangles(k, u.lineTriangles, u.lineTriangleCount, g_linePts, nv, inner);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The frame renderer.

namespace {

// Render states the frame renderer changes: stencil reference, enable, function, pass
// operation, colour write mask, depth write.
constexpr int32_t kSavedStates[6] = {RS_STENCILREF, RS_STENCILENABLE, RS_STENCILFUNC, RS_STENCILPASS,
                                     RS_COLORWRITEENABLE, RS_ZWRITEENABLE};
constexpr uint32_t kCmpEqual = 3, kCmpAlways = 8, kOpKeep = 1, kOpIncr = 7, kOpDecr = 8;

// Shape units of one pixel of fringe under the item's transform and the pipeline matrices.
float antialiasScale(const float item[16]) {
  float w[16], v[16], p[16], a[16], b[16], c[16];
  Gfx_GetMatrix(2, w);
  Gfx_GetMatrix(0, v);
  Gfx_GetMatrix(1, p);
  Matrix_Multiply(a, item, w);
  Matrix_Multiply(b, a, v);
  Matrix_Multiply(c, b, p);
  const GfxViewport& vp = Gfx_Viewport();
  const float z = DrawState.depth;
  float out[3][2];
  const float pts[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  // Projects the shape's origin and one unit step along each axis, to see how far a unit moves on
  // the screen.
  for (int i = 0; i < 3; ++i) {
    float x = pts[i][0], y = pts[i][1];
    float cx = x * c[0] + y * c[4] + z * c[8] + c[12];
    float cy = x * c[1] + y * c[5] + z * c[9] + c[13];
    float cw = x * c[3] + y * c[7] + z * c[11] + c[15];
    if (cw == 0) cw = 1;
    out[i][0] = cx / cw * static_cast<float>(vp.w);
    out[i][1] = cy / cw * static_cast<float>(vp.h);
  }
  float l = std::hypot(out[1][0] - out[0][0], out[1][1] - out[0][1]);
  float m = std::hypot(out[2][0] - out[0][0], out[2][1] - out[0][1]);
  // Clip space is 2 wide, so the distances scaled by the viewport are halved to get pixels. If a
  // unit covers 0.05 pixels on the longer axis, n is 0.05 and the fringe is 20 units times the
  // antialias level. A shape collapsed to a point falls back to 1.
  float n = std::max(l, m) / 2;
  return (n > 0 ? 1.0f / n : 1.0f) * DrawState.vectorAntialiasLevel;
}

struct FrameDraw {
  CSprite* s;
  float transform[16];
  int32_t tint[4], tint0[4];
  int32_t texture = -1;
  float u = 0, v = 0;
  bool textured = false;

  void item(const VectorObject& o, bool antialias) const {
    const auto& items = s->vector->items;
    // The item index comes from the block and isn't checked while loading, so this is where a bad
    // one is turned away.
    if (o.item < 0 || size_t(o.item) >= items.size()) return;
    VectorShapeDraw d;
    // The object's own matrix acts first, then the sprite's placement, which also brings stored
    // units to pixels.
    Matrix_Multiply(d.matrix, o.matrix, transform);
    d.fringe = antialias && DrawState.vectorAntialias;
    d.fringeScale = d.fringe ? antialiasScale(d.matrix) : 1.0f;
    d.textured = textured;
    Vector_GradientBase(d.gradientBase);
    std::copy(tint, tint + 4, d.inner);
    std::copy(tint0, tint0 + 4, d.outer);
    d.mul = o.mul, d.add = o.add, d.fringeAdd = o.fringeAdd;
    d.texture = texture, d.u = u, d.v = v;
    Sprite_RenderVectorShape(*s, items[size_t(o.item)], d);
  }
};

// Every pixel covered changes its count, whatever value it holds, while colour and depth stay
// untouched. The same mask drawn with kOpIncr and later with kOpDecr thus cancels out.
void stencilBuild(uint32_t op) {
  RenderState_Set(g_RenderStates, RS_STENCILFUNC, kCmpAlways);
  RenderState_Set(g_RenderStates, RS_STENCILPASS, op);
  RenderState_Set(g_RenderStates, RS_COLORWRITEENABLE, 0);
  RenderState_Set(g_RenderStates, RS_ZWRITEENABLE, 0);
}

// A pixel passes only when its count equals the number of active masks, so it must lie in all of
// them. With two masks, a pixel under just one holds 1 and fails against 2. This relies on counts
// that start at zero.
void stencilTest(int32_t level, uint32_t colourWrite, uint32_t depthWrite) {
  RenderState_Set(g_RenderStates, RS_STENCILREF, static_cast<uint32_t>(level));
  RenderState_Set(g_RenderStates, RS_STENCILFUNC, kCmpEqual);
  RenderState_Set(g_RenderStates, RS_STENCILPASS, kOpKeep);
  RenderState_Set(g_RenderStates, RS_COLORWRITEENABLE, colourWrite);
  RenderState_Set(g_RenderStates, RS_ZWRITEENABLE, depthWrite);
}

// Active masks of the frame being drawn; kept between calls so drawing does not allocate.
std::vector<const VectorObject*> g_masks;

}  // namespace

void Sprite_RenderVector(CSprite& s, int32_t frame, int32_t xOrigin, int32_t yOrigin, float x, float y, float xs,
                         float ys, float angle, uint32_t colour, float alpha) {
  if (!s.vector || s.vector->items.empty() || s.vector->frames.empty()) return;
  RenderStateCache& rs = g_RenderStates;
  uint32_t saved[6];
  for (int i = 0; i < 6; ++i) saved[i] = RenderState_Get(rs, kSavedStates[i]);
  const uint32_t savedU = RenderState_GetSampler(rs, 0, SS_ADDRESSU), savedV = RenderState_GetSampler(rs, 0, SS_ADDRESSV);
  // Positions 4 and 5 follow the order of kSavedStates, so reordering that table breaks these.
  // stencilTest puts these values back after each mask pass has switched both writes off.
  const uint32_t colourWrite = saved[4], depthWrite = saved[5];

  const int32_t n = static_cast<int32_t>(s.vector->frames.size());
  // The remainder keeps the sign of frame, so -1 of 5 frames gives -1 and becomes 4.
  int32_t f = frame % n;
  if (f < 0) f += n;
  const VectorFrame& vf = s.vector->frames[size_t(f)];

  FrameDraw fd;
  fd.s = &s;
  float a255 = alpha * 255.0f;
  // Clamped before the cast, which drops the fraction: an alpha of 0.5 gives 127.5 and then 127.
  int32_t ab = a255 > 255.0f ? 255 : a255 < 0.0f ? 0 : static_cast<int32_t>(a255);
  fd.tint[0] = fd.tint0[0] = int32_t(colour & 0xFF);
  fd.tint[1] = fd.tint0[1] = int32_t((colour >> 8) & 0xFF);
  fd.tint[2] = fd.tint0[2] = int32_t((colour >> 16) & 0xFF);
  fd.tint[3] = ab;
  // The outer tint has zero alpha, so the tint takes the alpha of the fringe's far points to zero
  // before any add term.
  fd.tint0[3] = 0;
  {
    float t1[16], sc[16], rot[16], t2[16], a[16], b[16];
    // The origin is in pixels and the points are in units of 0.05 pixel, so it is divided first
    // and scaled back with the shape. An origin of 10 moves points by -200 units, which is -10 *
    // xs pixels after scaling. Rotation then turns about the origin, and only the last step moves
    // it to (x, y).
    translateMatrix(t1, -static_cast<float>(xOrigin) / 0.05f, -static_cast<float>(yOrigin) / 0.05f);
    scaleMatrix(sc, 0.05f * xs, 0.05f * ys);
    Matrix_RotationZ(rot, angle);
    translateMatrix(t2, x, y);
    Matrix_Multiply(a, t1, sc);
    Matrix_Multiply(b, a, rot);
    Matrix_Multiply(fd.transform, b, t2);
  }
  if (const TexturePageRect* e = s.PageEntry(0)) {
    float pw, ph;
    if (pageTexture(e, &pw, &ph)) {
      fd.texture = e->texture;
      fd.u = float(e->srcX) / pw;
      fd.v = float(e->srcY) / ph;
      fd.textured = Shader_Current() != nullptr;
    }
  }

  g_masks.clear();
  int32_t level = 0;
  for (const VectorObject& o : vf.objects) {
    bool removed = false;
    // A mask ends at the first object deeper than its clipDepth, and drawing it again with a
    // decrement takes its counts back. After an erase i stays put, as the next mask has moved into
    // that slot. This runs before the visibility test, so hidden objects end masks too.
    for (size_t i = 0; i < g_masks.size();) {
      if (g_masks[i]->clipDepth < o.depth) {
        stencilBuild(kOpDecr);
        fd.item(*g_masks[i], false);
        g_masks.erase(g_masks.begin() + std::ptrdiff_t(i));
        --level;
        removed = true;
      } else {
        ++i;
      }
    }
    if (removed) stencilTest(level, colourWrite, depthWrite);
    if (!o.visible) continue;
    const bool mask = o.clipDepth > 0;
    if (mask) {
      // The list holds pointers into the frame's objects, so the frame must not change until the
      // list is cleared.
      g_masks.push_back(&o);
      RenderState_Set(rs, RS_STENCILENABLE, 1);
      stencilBuild(kOpIncr);
      ++level;
    }
    if (g_masks.empty()) RenderState_Set(rs, RS_STENCILENABLE, 0);
    // Masks are drawn without a fringe, whose extra triangles would also be counted and widen the
    // mask. The passes that remove a mask use the same setting, so they cover the same pixels.
    fd.item(o, !mask);
    if (mask) stencilTest(level, colourWrite, depthWrite);
  }
  // Masks still open at the end are drawn once more to take their counts back, so the next sprite
  // doesn't inherit them. This must come before the restore below, since it needs the stencil
  // still enabled.
  if (!g_masks.empty()) {
    stencilBuild(kOpDecr);
    for (const VectorObject* m : g_masks) fd.item(*m, false);
    g_masks.clear();
  }
  for (int i = 0; i < 6; ++i) RenderState_Set(rs, kSavedStates[i], saved[i]);
  RenderState_SetSampler(rs, 0, SS_ADDRESSU, savedU);
  RenderState_SetSampler(rs, 0, SS_ADDRESSV, savedV);
}
