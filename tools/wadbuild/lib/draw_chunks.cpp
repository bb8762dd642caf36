#include "wadbuild/draw_chunks.h"

#include <algorithm>
#include <cstring>

namespace wadbuild {

namespace {

// Count, then one label per present record (offset 0 for holes).
template <class T>
std::vector<Label> recordList(WadBuilder& b, Chunk& c, const std::vector<T>& items) {
  c.u32(static_cast<uint32_t>(items.size()));
  std::vector<Label> labels;
  for (const auto& it : items) {
    labels.push_back(it.name.empty() ? Label{} : b.newLabel());
    c.ref(labels.back());
  }
  return labels;
}

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace

void writeSprt(WadBuilder& b, const std::vector<SpriteDesc>& sprites, bool format2) {
  Chunk& c = b.add("SPRT");
  std::vector<Label> labels = recordList(b, c, sprites);
  for (size_t i = 0; i < sprites.size(); ++i) {
    if (!labels[i]) continue;
    const SpriteDesc& s = sprites[i];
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
      c.i32(-1);
      c.i32(s.version);
      c.i32(s.type);
      if (format2) {
        c.f32(s.speed);
        c.i32(s.speedType);
        if (s.version > 1) c.ref(s.sequence);
        c.i32(static_cast<int32_t>(s.frames.size()));
      }
    } else {
      c.i32(static_cast<int32_t>(s.frames.size()));
    }
    for (Label f : s.frames) c.ref(f);
    c.i32(static_cast<int32_t>(s.masks.size()));
    const size_t rowBytes = (static_cast<size_t>(s.width) + 7) / 8;
    for (const auto& m : s.masks) {
      if (m.size() != static_cast<size_t>(s.width) * static_cast<size_t>(s.height))
        throw BuildError("SPRT " + s.name + ": a mask needs width * height bytes");
      for (int32_t y = 0; y < s.height; ++y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int32_t x = 0; x < s.width; ++x)
          if (m[static_cast<size_t>(y) * s.width + x]) row[static_cast<size_t>(x) >> 3] |= uint8_t(0x80 >> (x & 7));
        c.bytes(row.data(), row.size());
      }
    }
    c.align(4);
  }
}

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
  if (!separateMasks && !frames.empty()) s.masks.push_back(std::move(shared));
  if (bboxMode == 1) {
    l = 0, t = 0, r = width - 1, b = height - 1;
  } else if (!any) {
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
    if (bytecodeVersion >= 17 && f.sizeAsFloat) c.u32(floatBits(-f.size));
    else c.i32(static_cast<int32_t>(f.size));
    c.u32(f.bold);
    c.u32(f.italic);
    c.u32(uint32_t(f.first) | (uint32_t(f.charset) << 16) | (uint32_t(f.antialias) << 24));
    c.i32(f.last);
    c.ref(f.page);
    c.f32(f.scaleX);
    c.f32(f.scaleY);
    if (bytecodeVersion >= 17) c.i32(f.yOffset);
    c.u32(static_cast<uint32_t>(f.glyphs.size()));
    std::vector<Label> glyphs;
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
