/*
 * Serialises sprite, font, background, embedded image and texture group descriptions into the
 * chunks of a WadBuilder. Apart from embedded images, which sit inline, a writer reserves a label
 * per record, lists references to the labels at the front, and binds each label when its record is
 * written, so the list can point forward. Vector shapes take a longer path: vectorBlock assembles
 * them in a byte buffer of its own, with vectorMaskRuns packing the masks, and writeSprt copies
 * the result into the chunk. skeletonBlob also returns finished bytes. vectorRect and
 * spriteFromFrames work a step earlier and fill descriptions from plain geometry or pixels.
 */
#include "wadbuild/draw_chunks.h"

#include <algorithm>
#include <cstring>

namespace wadbuild {

namespace {

// Count, then one label per present record (offset 0 for holes).
template <class T>
std::vector<Label> recordList(WadBuilder& b, Chunk& c, const std::vector<T>& items) {
  // Holes are counted too, so a record's place in the list stays its index in items: three items
  // with an empty name in the middle give a count of 3 and a zero second entry.
  c.u32(static_cast<uint32_t>(items.size()));
  std::vector<Label> labels;
  for (const auto& it : items) {
    // The returned vector runs parallel to items. The caller has to bind every non-empty label and
    // skip the empty ones, as writeSprt, writeFont and writeBgnd do.
    labels.push_back(it.name.empty() ? Label{} : b.newLabel());
    c.ref(labels.back());
  }
  return labels;
}

// Copies the bit pattern through memcpy, because reading a float through an integer pointer would
// break the aliasing rules.
uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace

// Writes one record per named sprite: a fixed head, then either the plain frame and mask lists or
// an extended part chosen by type. Types 1 and 2 finish inside their own branches and never reach
// the frame and mask code at the bottom of the loop.
void writeSprt(WadBuilder& b, const std::vector<SpriteDesc>& sprites, bool format2) {
  Chunk& c = b.add("SPRT");
  std::vector<Label> labels = recordList(b, c, sprites);
  for (size_t i = 0; i < sprites.size(); ++i) {
    if (!labels[i]) continue;
    const SpriteDesc& s = sprites[i];
    // No masks at all is also accepted. A sprite with 4 frames may therefore carry 0, 1 or 4
    // masks; 2 or 3 would leave no rule for which frame uses which.
    if (!s.masks.empty() && s.masks.size() != 1 && s.masks.size() != s.frames.size())
      throw BuildError("SPRT " + s.name + ": one mask or one per frame");
    c.bind(labels[i]);
    c.text(s.name);
    c.i32(s.width);
    c.i32(s.height);
    c.i32(s.bboxLeft);
    c.i32(s.bboxRight);
    c.i32(s.bboxBottom);
    c.i32(s.bboxTop);
    c.u32(s.transparent);
    c.u32(s.smooth);
    c.u32(s.preload);
    c.i32(s.bboxMode);
    c.i32(s.collisionKind);
    c.i32(s.xOrigin);
    c.i32(s.yOrigin);
    if (s.extended) {
      // A plain sprite has its frame count in this position. A count cannot be negative, so -1
      // tells the two layouts apart.
      c.i32(-1);
      c.i32(s.version);
      c.i32(s.type);
      if (format2) {
        c.f32(s.speed);
        c.i32(s.speedType);
        if (s.version > 1) c.ref(s.sequence);
      }
      if (s.type == 1) {
        c.i32(s.vector.version);
        // From version 8 the vector data refers to bitmaps by page index, so the sprite has to
        // list its page entries here; vectorBlock tests the same version when it writes those
        // indices.
        if (s.vector.version >= 8) {
          c.i32(static_cast<int32_t>(s.frames.size()));
          for (Label f : s.frames) c.ref(f);
        }
        // The block is built completely before it is copied, so a BuildError from vectorBlock
        // leaves no part of it in the chunk.
        std::vector<uint8_t> block = vectorBlock(s.vector);
        c.bytes(block.data(), block.size());
        c.align(4);
        continue;
      }
      if (s.type == 2) {
        c.bytes(s.skeletonBlob.data(), s.skeletonBlob.size());
        c.align(4);
        continue;
      }
      if (format2) c.i32(static_cast<int32_t>(s.frames.size()));
    } else {
      c.i32(static_cast<int32_t>(s.frames.size()));
    }
    for (Label f : s.frames) c.ref(f);
    c.i32(static_cast<int32_t>(s.masks.size()));
    // Mask rows are packed one bit per pixel and rounded up to whole bytes, so each row starts on
    // a fresh byte. A width of 10 gives 2 bytes per row, with 6 spare bits left zero.
    const size_t rowBytes = (static_cast<size_t>(s.width) + 7) / 8;
    for (const auto& m : s.masks) {
      if (m.size() != static_cast<size_t>(s.width) * static_cast<size_t>(s.height))
        throw BuildError("SPRT " + s.name + ": a mask needs width * height bytes");
      for (int32_t y = 0; y < s.height; ++y) {
        std::vector<uint8_t> row(rowBytes, 0);
        // The leftmost pixel takes the highest bit. For x = 9 the byte is 9 >> 3 = 1 and the bit
        // is 0x80 >> 1 = 0x40.
        for (int32_t x = 0; x < s.width; ++x)
          if (m[static_cast<size_t>(y) * s.width + x]) row[static_cast<size_t>(x) >> 3] |= uint8_t(0x80 >> (x & 7));
        c.bytes(row.data(), row.size());
      }
    }
    c.align(4);
  }
}

namespace {

// A growing byte buffer for data that is built apart from a chunk. Numbers are appended in
// little-endian order whatever the host uses, and it holds plain values only, no labels, so its
// bytes can be copied anywhere.
struct Block {
  std::vector<uint8_t> b;
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float f) { u32(floatBits(f)); }
  // Pads with zeros to a multiple of 4 counted from the start of this buffer; a length already
  // divisible by 4 gets nothing.
  void pad() {
    while (b.size() % 4) b.push_back(0);
  }
  void bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
  // Six stored values grow to nine on output: the constant last row 0, 0, 1 completes a 3 by 3
  // matrix.
  void matrix(const float m[6]) {
    for (int i = 0; i < 6; ++i) f32(m[i]);
    f32(0), f32(0), f32(1);
  }
  void bounds(const float v[4]) {
    for (int i = 0; i < 4; ++i) f32(v[i]);
  }
};

// Index lists are flat, and the counts written later are size divided by per. A remainder would
// vanish in that division while its indices were still written, so everything after them would be
// misread.
void checkGroups(const std::vector<uint32_t>& v, size_t per, const char* what) {
  if (v.size() % per) throw BuildError(std::string("vector subshape: ") + what + " come in groups of " + std::to_string(per));
}

}  // namespace

// Run-length codes a mask: the top bit of each byte is the pixel state and the low seven bits are
// the run length minus one. The mask 1 1 1 0 0 becomes 0x82 0x01. Any non-zero byte counts as set,
// rows are ignored so a run may cross a row end, and an empty mask gives no bytes.
std::vector<uint8_t> vectorMaskRuns(const std::vector<uint8_t>& mask) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < mask.size();) {
    const bool v = mask[i] != 0;
    // The length stops at 128 because 127 is the largest value seven bits hold. A run of 300 set
    // pixels comes out as 128, 128 and 44, that is 0xFF 0xFF 0xAB.
    size_t n = 1;
    while (n < 128 && i + n < mask.size() && (mask[i + n] != 0) == v) ++n;
    out.push_back(static_cast<uint8_t>((v ? 0x80 : 0) | (n - 1)));
    i += n;
  }
  return out;
}

// Versions 0 and 1 keep the size and dimensions of their single page in the header, ahead of the
// texts. Version 2 stores a page count there and puts dimensions and size in front of each page's
// bytes.
std::vector<uint8_t> skeletonBlob(int32_t version, const std::string& json, const std::string& atlas,
                                  const std::vector<SkeletonPage>& pages) {
  if (version < 0 || version > 2) throw BuildError("skeleton blob version must be 0, 1 or 2");
  if (version < 2 && pages.size() != 1) throw BuildError("a version 0/1 skeleton blob holds one page");
  Block o;
  auto scrambled = [&](const std::string& t) {
    // The key starts again from the seed for each text, so json and atlas can be decoded
    // separately. Addition and key update both wrap at 8 bits: a key of 12 is followed by 12 * 13
    // = 156, and that by 24492 mod 256 = 172.
    uint8_t key = kSkeletonScrambleSeed;
    for (char ch : t) {
      o.b.push_back(static_cast<uint8_t>(static_cast<uint8_t>(ch) + key));
      key = static_cast<uint8_t>(key * (key + 1));
    }
  };
  o.u32(static_cast<uint32_t>(version));
  o.u32(static_cast<uint32_t>(json.size()));
  o.u32(static_cast<uint32_t>(atlas.size()));
  if (version < 2) {
    o.u32(static_cast<uint32_t>(pages[0].bytes.size()));
    o.u32(static_cast<uint32_t>(pages[0].width));
    o.u32(static_cast<uint32_t>(pages[0].height));
    scrambled(json);
    scrambled(atlas);
    o.bytes(pages[0].bytes);
    return o.b;
  }
  o.u32(static_cast<uint32_t>(pages.size()));
  scrambled(json);
  scrambled(atlas);
  for (const SkeletonPage& p : pages) {
    o.u32(static_cast<uint32_t>(p.width));
    o.u32(static_cast<uint32_t>(p.height));
    o.u32(static_cast<uint32_t>(p.bytes.size()));
    o.bytes(p.bytes);
  }
  return o.b;
}

// Lays out the whole vector shape: header, items, then frames and masks. The counts come before
// the data they describe, and several fields exist only from a certain version on, so a change in
// one place must keep the version tests in step.
std::vector<uint8_t> vectorBlock(const VectorDesc& v) {
  Block o;
  const uint32_t t = static_cast<uint32_t>(v.jpegTables.size());
  // Version 4 starts with the bare table length. Other versions set the top bit of that length to
  // announce that a version number follows, so version 6 with no tables starts with 0x80000000 and
  // then 6.
  if (v.version == 4) {
    o.u32(t);
  } else {
    o.u32(0x80000000u | t);
    o.i32(v.version);
  }
  o.bytes(v.jpegTables);
  o.pad();
  o.u32(static_cast<uint32_t>(v.items.size()));
  for (const VectorItemDesc& it : v.items) {
    o.i32(it.kind);
    o.i32(it.id);
    if (it.kind == 1) {
      o.bounds(it.bounds);
      o.u32(static_cast<uint32_t>(it.groups.size()));
      for (const VectorGroupDesc& g : it.groups) {
        o.u32(static_cast<uint32_t>(g.fills.size()));
        o.u32(static_cast<uint32_t>(g.lineColours.size()));
        o.u32(static_cast<uint32_t>(g.subshapes.size()));
        for (const VectorFillDesc& f : g.fills) {
          o.i32(f.type);
          if (f.type == 1) {
            o.u32(f.colour);
          } else if (f.type == 2) {
            o.i32(f.kind);
            if (v.version >= 8) o.i32(f.pageIndex);
            o.matrix(f.matrix);
            o.u32(static_cast<uint32_t>(f.stops.size()));
            for (const auto& st : f.stops) o.i32(st.first), o.u32(st.second);
          } else if (f.type == 3) {
            o.i32(f.kind);
            o.i32(f.bitmapId);
            o.matrix(f.matrix);
          }
        }
        for (uint32_t c : g.lineColours) o.u32(c);
        for (const VectorSubshapeDesc& u : g.subshapes) {
          checkGroups(u.triangles, 3, "triangles");
          checkGroups(u.lineTriangles, 3, "line triangles");
          checkGroups(u.fringeEdges, 2, "fringe edges");
          checkGroups(u.lineFringeEdges, 2, "line fringe edges");
          // The fringe counts below are written only from version 5 or 6, but the data loops run
          // for every version. Without this check an older version would get fringe data with no
          // count in front of it.
          if ((v.version < 5 && (!u.fringeEdges.empty() || !u.fringeOffsets.empty())) ||
              (v.version < 6 && (!u.lineFringeEdges.empty() || !u.lineFringeOffsets.empty())))
            throw BuildError("vector subshape: fringes need version 5 (fills) or 6 (lines)");
          o.i32(0);
          o.i32(u.fill);
          o.i32(u.line);
          o.u32(static_cast<uint32_t>(u.vertices.size() / 2));
          o.u32(0);
          o.u32(static_cast<uint32_t>(u.triangles.size() / 3));
          o.u32(static_cast<uint32_t>(u.lineVertices.size() / 2));
          o.u32(static_cast<uint32_t>(u.lineTriangles.size() / 3));
          if (v.version >= 5) {
            o.u32(static_cast<uint32_t>(u.fringeEdges.size() / 2));
            o.u32(static_cast<uint32_t>(u.fringeOffsets.size() / 2));
          }
          if (v.version >= 6) {
            o.u32(static_cast<uint32_t>(u.lineFringeEdges.size() / 2));
            o.u32(static_cast<uint32_t>(u.lineFringeOffsets.size() / 2));
          }
          for (float f : u.vertices) o.f32(f);
          // The arrays follow in the same order as their counts above, so a reader can find each
          // one's length before reaching it.
          for (uint32_t i : u.triangles) o.u32(i);
          for (float f : u.lineVertices) o.f32(f);
          for (uint32_t i : u.lineTriangles) o.u32(i);
          for (uint32_t i : u.fringeEdges) o.u32(i);
          for (float f : u.fringeOffsets) o.f32(f);
          for (uint32_t i : u.lineFringeEdges) o.u32(i);
          for (float f : u.lineFringeOffsets) o.f32(f);
        }
      }
    } else if (it.kind == 2) {
      o.i32(it.bitmapKind);
      o.i32(it.width);
      o.i32(it.height);
      if (v.version >= 8) {
        o.i32(it.pageIndex);
      } else {
        // Before version 8 the bitmap bytes are stored in the block itself: three lengths first,
        // then the three arrays back to back, with padding only after the last.
        o.u32(static_cast<uint32_t>(it.data.size()));
        o.u32(static_cast<uint32_t>(it.alpha.size()));
        o.u32(static_cast<uint32_t>(it.palette.size()));
        o.bytes(it.data);
        o.bytes(it.alpha);
        o.bytes(it.palette);
        o.pad();
      }
    }
  }
  o.u32(0);
  o.u32(static_cast<uint32_t>(v.frames.size()));
  o.bounds(v.bounds);
  o.u32(static_cast<uint32_t>(v.masks.size()));
  o.i32(v.maskWidth);
  o.i32(v.maskHeight);
  for (const VectorFrameDesc& f : v.frames) {
    o.u32(static_cast<uint32_t>(f.objects.size()));
    o.bounds(f.bounds);
    for (const VectorObjectDesc& ob : f.objects) {
      o.i32(ob.visible);
      o.i32(ob.item);
      o.i32(ob.depth);
      o.i32(ob.clipDepth);
      // Entries 0 and 2 change places and 3 stays, so values a, b, c, d are written as c, b, a, d.
      // The add values below follow the same order.
      for (int k : {2, 1, 0, 3}) o.i32(ob.mul[k]);
      for (int k : {2, 1, 0, 3}) o.i32(ob.add[k]);
      o.bounds(ob.bounds);
      o.matrix(ob.matrix);
    }
  }
  for (const auto& m : v.masks) {
    if (m.size() != static_cast<size_t>(v.maskWidth) * static_cast<size_t>(v.maskHeight))
      throw BuildError("vector mask: width * height bytes each");
    std::vector<uint8_t> runs = vectorMaskRuns(m);
    // The stored length counts the run bytes only. A reader must skip the padding after them to
    // reach the next mask.
    o.u32(static_cast<uint32_t>(runs.size()));
    o.bytes(runs);
    o.pad();
  }
  return o.b;
}

// Builds a one-group, one-subshape item. Its bounds are ordered x0, x1, y0, y1, unlike the
// parameters.
VectorItemDesc vectorRect(int32_t id, float x0, float y0, float x1, float y1, const VectorFillDesc& fill,
                          bool fringe) {
  VectorItemDesc it;
  it.kind = 1;
  it.id = id;
  it.bounds[0] = x0, it.bounds[1] = x1, it.bounds[2] = y0, it.bounds[3] = y1;
  VectorGroupDesc g;
  g.fills.push_back(fill);
  VectorSubshapeDesc u;
  u.fill = 0;
  // The corners go round the rectangle from (x0, y0), and the two triangles share the diagonal
  // from corner 0 to corner 2.
  u.vertices = {x0, y0, x1, y0, x1, y1, x0, y1};
  u.triangles = {0, 1, 2, 0, 2, 3};
  if (fringe) {
    // Four edges as pairs of corner numbers, then one offset pair per corner pointing away from
    // the rectangle, such as (-1, -1) for corner 0.
    u.fringeEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    u.fringeOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
  }
  g.subshapes.push_back(std::move(u));
  it.groups.push_back(std::move(g));
  return it;
}

// Derives masks and bounding box from the alpha in the top byte of each pixel. A pixel is solid
// when its alpha is greater than tolerance, so tolerance 0 accepts alpha 1 and rejects alpha 0.
// The frame list of the result stays empty for the caller to fill.
SpriteDesc spriteFromFrames(const std::string& name, int32_t width, int32_t height,
                            const std::vector<std::vector<uint32_t>>& frames, int32_t xOrigin, int32_t yOrigin,
                            int32_t bboxMode, bool separateMasks, int32_t tolerance) {
  SpriteDesc s;
  s.name = name;
  s.width = width;
  s.height = height;
  s.xOrigin = xOrigin;
  s.yOrigin = yOrigin;
  s.bboxMode = bboxMode;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The box starts inside out, so the first solid pixel sets all four sides. It covers all frames
  // together and its edges are inclusive: solid columns 2 to 5 give left 2 and right 5.
  int32_t l = width - 1, t = height - 1, r = 0, b = 0;
  bool any = false;
  std::vector<uint8_t> shared(n, 0);
  for (const auto& f : frames) {
    if (f.size() != n) throw BuildError("sprite " + name + ": a frame needs width * height pixels");
    std::vector<uint8_t> mask(n, 0);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        size_t k = static_cast<size_t>(y) * width + x;
        if (static_cast<int32_t>(f[k] >> 24) <= tolerance) continue;
        mask[k] = shared[k] = 1;
        any = true;
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
      }
    if (separateMasks) s.masks.push_back(std::move(mask));
  }
  // The shared mask is the union of all frames: a pixel solid in any one of them is solid here.
  if (!separateMasks && !frames.empty()) s.masks.push_back(std::move(shared));
  if (bboxMode == 1) {
    l = 0, t = 0, r = width - 1, b = height - 1;
  } else if (!any) {
    // With no solid pixel the box would still be inside out, so it collapses to the single point
    // 0, 0.
    l = t = r = b = 0;
  }
  s.bboxLeft = l, s.bboxTop = t, s.bboxRight = r, s.bboxBottom = b;
  return s;
}

void writeFont(WadBuilder& b, const std::vector<FontDesc>& fonts, int32_t bytecodeVersion) {
  Chunk& c = b.add("FONT");
  std::vector<Label> labels = recordList(b, c, fonts);
  for (size_t i = 0; i < fonts.size(); ++i) {
    if (!labels[i]) continue;
    const FontDesc& f = fonts[i];
    c.bind(labels[i]);
    c.text(f.name);
    c.text(f.displayName);
    // A float size is stored negated, which lets its sign bit set it apart from a positive whole
    // number. Otherwise the size is cut to an integer, so 12.5 becomes 12.
    if (bytecodeVersion >= 17 && f.sizeAsFloat) c.u32(floatBits(-f.size));
    else c.i32(static_cast<int32_t>(f.size));
    c.u32(f.bold);
    c.u32(f.italic);
    // Three values share one word: first in the low 16 bits, charset above it, antialias in the
    // top byte. First 32 with charset 1 and antialias 1 gives 0x01010020.
    c.u32(uint32_t(f.first) | (uint32_t(f.charset) << 16) | (uint32_t(f.antialias) << 24));
    c.i32(f.last);
    c.ref(f.page);
    c.f32(f.scaleX);
    c.f32(f.scaleY);
    if (bytecodeVersion >= 17) c.i32(f.yOffset);
    c.u32(static_cast<uint32_t>(f.glyphs.size()));
    std::vector<Label> glyphs;
    // All glyph references must precede the first glyph, hence two passes: one reserves the
    // labels, the next binds them.
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      glyphs.push_back(b.newLabel());
      c.ref(glyphs.back());
    }
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      const GlyphDesc& gl = f.glyphs[g];
      c.bind(glyphs[g]);
      c.u16(gl.code);
      c.i16(gl.x);
      c.i16(gl.y);
      c.i16(gl.w);
      c.i16(gl.h);
      c.i16(gl.advance);
      c.i16(gl.offset);
      c.i16(static_cast<int16_t>(gl.kerning.size()));
      for (auto [other, amount] : gl.kerning) {
        c.i16(other);
        c.i16(amount);
      }
    }
    c.align(4);
  }
}

void writeBgnd(WadBuilder& b, const std::vector<BackgroundDesc>& backgrounds) {
  Chunk& c = b.add("BGND");
  std::vector<Label> labels = recordList(b, c, backgrounds);
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    if (!labels[i]) continue;
    const BackgroundDesc& g = backgrounds[i];
    c.bind(labels[i]);
    c.text(g.name);
    c.u32(g.transparent);
    c.u32(g.smooth);
    c.u32(g.preload);
    c.ref(g.page);
    c.i32(g.tilesetVersion);
    c.i32(g.tileWidth);
    c.i32(g.tileHeight);
    c.i32(g.borderX);
    c.i32(g.borderY);
    for (int32_t v : g.further) c.i32(v);
    c.i32(0);  // 52: unused
    c.i64(g.wide);
    // The list goes out without a length of its own; writeDrawAssets puts the number of tiles in
    // further[2].
    for (int32_t v : g.frameList) c.i32(v);
  }
}

void writeEmbi(WadBuilder& b, const std::vector<EmbeddedImageDesc>& images, int32_t version) {
  Chunk& c = b.add("EMBI");
  c.i32(version);
  c.u32(static_cast<uint32_t>(images.size()));
  for (const auto& e : images) {
    c.text(e.name);
    c.ref(e.page);
  }
}

// Uses references on two levels: the chunk lists the groups, and each group lists its five value
// lists. Groups with an empty name are written like the others, since recordList and its holes are
// not used here.
void writeTgin(WadBuilder& b, const std::vector<TextureGroupDesc>& groups, int32_t version) {
  Chunk& c = b.add("TGIN");
  c.i32(version);
  c.u32(static_cast<uint32_t>(groups.size()));
  std::vector<Label> labels;
  for (size_t i = 0; i < groups.size(); ++i) {
    labels.push_back(b.newLabel());
    c.ref(labels.back());
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    const TextureGroupDesc& g = groups[i];
    c.bind(labels[i]);
    // This order is the file order of the five references. An empty list still gets a label and a
    // zero count.
    const std::vector<int32_t>* lists[5] = {&g.pages, &g.sprites, &g.skeletalSprites, &g.fonts, &g.tilesets};
    Label listLabels[5];
    c.text(g.name);
    for (auto& l : listLabels) {
      l = b.newLabel();
      c.ref(l);
    }
    for (int k = 0; k < 5; ++k) {
      c.bind(listLabels[k]);
      c.u32(static_cast<uint32_t>(lists[k]->size()));
      for (int32_t v : *lists[k]) c.i32(v);
    }
  }
}

}  // namespace wadbuild
