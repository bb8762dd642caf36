/*
 * Writes the texture page entries, the texture pages and the shaders of a wad, and prepares the
 * bytes they carry. Images are packed onto pages first, which fills in the page entries they point
 * to, so packing must run before those entries are written. Chunk writers list references first
 * and bind the records and data later through labels. The raw page and shader blobs instead hold
 * plain offsets counted from their own start.
 */
#include "wadbuild/gfx_chunks.h"

#include <algorithm>
#include <cstring>

namespace wadbuild {

namespace {

// Overwrites four bytes in place, in the byte order of the host, and never grows the vector, so
// the caller must have sized it past at + 4. The memcpy lets at be unaligned.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  std::memcpy(v.data() + at, &x, 4);
}

}  // namespace

void writeTpag(WadBuilder& b, const std::vector<PageEntryDesc>& entries) {
  Chunk& c = b.add("TPAG");
  c.u32(static_cast<uint32_t>(entries.size()));
  std::vector<Label> labels;
  for (const auto& e : entries) {
    // An entry that already has a label keeps it, so references made elsewhere through that label
    // land on this record; the others get a fresh one just for the table.
    labels.push_back(e.label ? e.label : b.newLabel());
    c.ref(labels.back());
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const PageEntryDesc& e = entries[i];
    c.bind(labels[i]);
    for (int16_t v : {e.srcX, e.srcY, e.srcW, e.srcH, e.tgtX, e.tgtY, e.tgtW, e.tgtH, e.frameW, e.frameH, e.page})
      c.i16(v);
  }
}

void writeTxtr(WadBuilder& b, const std::vector<TexturePageDesc>& pages, bool format2) {
  Chunk& c = b.add("TXTR");
  c.u32(static_cast<uint32_t>(pages.size()));
  // Each page needs two labels: one for its record, which the table refers to, and one for its
  // image bytes, which the record refers to. The bytes follow after all records.
  std::vector<Label> entries, data;
  for (size_t i = 0; i < pages.size(); ++i) {
    entries.push_back(b.newLabel());
    data.push_back(b.newLabel());
    c.ref(entries.back());
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    c.bind(entries[i]);
    c.u32(pages[i].scalable ? 1 : 0);
    if (format2) c.u32(pages[i].mipLevels);
    c.ref(data[i]);
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    // Align before binding, or the label would point at the padding instead of the first byte of
    // the image.
    c.align(4);
    c.bind(data[i]);
    c.bytes(pages[i].bytes.data(), pages[i].bytes.size());
  }
}

// Layout is a 16-byte header (tag, width, height, zero) and then the pixels, 4 bytes each. A 2 by
// 3 page takes 16 + 6 * 4 = 40 bytes.
std::vector<uint8_t> rawPage(int32_t width, int32_t height, const std::vector<uint32_t>& rgba) {
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height))
    throw BuildError("raw page: pixel count does not match its size");
  std::vector<uint8_t> out(16 + rgba.size() * 4);
  std::memcpy(out.data(), "RAW ", 4);
  put32(out, 4, uint32_t(width));
  put32(out, 8, uint32_t(height));
  put32(out, 12, 0);
  std::memcpy(out.data() + 16, rgba.data(), rgba.size() * 4);
  return out;
}

// Shelf packing: images go left to right in rows, tallest first, and a page is added when no row
// fits. The items point into images, so that vector must not be resized while this runs.
std::vector<TexturePageDesc> packPages(std::vector<PackImage>& images, int32_t pageSize, bool trim) {
  struct Item {
    PackImage* image;
    int32_t l, t, w, h;
  };
  std::vector<Item> items;
  for (PackImage& im : images) {
    if (im.width <= 0 || im.height <= 0 || im.pixels.size() != size_t(im.width) * size_t(im.height))
      throw BuildError("pack: image pixels do not match its size");
    int32_t l = 0, t = 0, r = im.width - 1, btm = im.height - 1;
    if (trim) {
      // The bounds start inverted, so the first pixel with a nonzero alpha byte sets all four; r
      // stays at -1 only if there was no such pixel.
      l = im.width, t = im.height, r = -1, btm = -1;
      for (int32_t y = 0; y < im.height; ++y)
        for (int32_t x = 0; x < im.width; ++x)
          if (im.pixels[size_t(y) * im.width + x] >> 24) {
            l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), btm = std::max(btm, y);
          }
      // A fully transparent image keeps one pixel so that it still has an entry to draw.
      if (r < 0) l = t = r = btm = 0;
    }
    // Tested after trimming, so an image with wide clear borders may still fit. It also guarantees
    // that every item fits on a fresh page in the placement loop.
    if (r - l + 1 > pageSize || btm - t + 1 > pageSize) throw BuildError("pack: image larger than a page");
    items.push_back({&im, l, t, r - l + 1, btm - t + 1});
  }
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting by falling height means the first image of a row is its tallest. The stable sort keeps
  // images of equal height in input order, so the same input gives the same pages.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return items[a].h > items[b].h; });
  struct Page {
    int32_t w = 1, h = 1;
    std::vector<uint32_t> px;
  };
  std::vector<Page> pages;
  int32_t x = 0, y = 0, shelf = 0;
  struct Placed {
    size_t item;
    int32_t page, x, y;
  };
  std::vector<Placed> placed;
  for (size_t oi : order) {
    Item& it = items[oi];
    if (pages.empty()) pages.emplace_back();
    // Starts a new row one pixel below the tallest image of the last. With pageSize 64, x = 40 and
    // a width of 30, 70 > 64, so x returns to 0 and a shelf of 20 moves y down by 21.
    if (x + it.w > pageSize) x = 0, y += shelf + 1, shelf = 0;
    if (y + it.h > pageSize) pages.emplace_back(), x = 0, y = 0, shelf = 0;
    Page& p = pages.back();
    placed.push_back({oi, int32_t(pages.size() - 1), x, y});
    // A page grows only to the extent in use, so it may end up smaller than pageSize. The
    // one-pixel gap added to x below is not counted.
    p.w = std::max(p.w, x + it.w);
    p.h = std::max(p.h, y + it.h);
    x += it.w + 1;
    shelf = std::max(shelf, it.h);
  }
  // Pixels are allocated only now because p.w is the row stride of the copy below and is final
  // only once everything is placed.
  for (Page& p : pages) p.px.assign(size_t(p.w) * size_t(p.h), 0);
  for (const Placed& pl : placed) {
    Item& it = items[pl.item];
    Page& p = pages[size_t(pl.page)];
    for (int32_t r = 0; r < it.h; ++r)
      std::memcpy(&p.px[size_t(pl.y + r) * p.w + pl.x], &it.image->pixels[size_t(it.t + r) * it.image->width + it.l],
                  size_t(it.w) * 4);
    // The source rectangle is the place on the page, the target is the trim offset, and the frame
    // is the untrimmed size. A 32 by 32 image whose visible part is 10 by 8 at (5, 6) gets target
    // 5, 6, 10, 8 and frame 32, 32. Images without an entry are only copied.
    if (PageEntryDesc* e = it.image->entry) {
      e->srcX = int16_t(pl.x), e->srcY = int16_t(pl.y), e->srcW = int16_t(it.w), e->srcH = int16_t(it.h);
      e->tgtX = int16_t(it.l), e->tgtY = int16_t(it.t), e->tgtW = int16_t(it.w), e->tgtH = int16_t(it.h);
      e->frameW = int16_t(it.image->width), e->frameH = int16_t(it.image->height);
      e->page = int16_t(pl.page);
    }
  }
  std::vector<TexturePageDesc> out;
  for (Page& p : pages) {
    TexturePageDesc s;
    s.bytes = rawPage(p.w, p.h, p.px);
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<uint8_t> shaderBlob(const ShaderStageDesc& st) {
  // Reserves the 13-word header, which is filled in last, when the table positions are known.
  std::vector<uint8_t> out(52, 0);
  // Pairs the position of a name field with its text. The names are appended after the source, and
  // only then can their offsets be patched in.
  std::vector<std::pair<size_t, std::string>> names;
  auto table = [&](size_t count, size_t entryBytes) {
    while (out.size() % 4) out.push_back(0);
    size_t at = out.size();
    out.resize(at + count * entryBytes, 0);
    return at;
  };
  size_t cb = table(st.buffers.size(), 20);
  for (size_t i = 0; i < st.buffers.size(); ++i) {
    names.emplace_back(cb + i * 20, st.buffers[i].name);
    put32(out, cb + i * 20 + 4, st.buffers[i].slot);
    put32(out, cb + i * 20 + 16, st.buffers[i].size);
  }
  size_t var = table(st.variables.size(), 32);
  for (size_t i = 0; i < st.variables.size(); ++i) {
    const ShaderVariableDesc& v = st.variables[i];
    size_t at = var + i * 32;
    names.emplace_back(at, v.name);
    const uint32_t w[7] = {v.buffer, v.offset, v.size, v.type, v.columns, v.rows, v.elements};
    for (int k = 0; k < 7; ++k) put32(out, at + 4 + 4 * size_t(k), w[k]);
  }
  size_t smp = table(st.samplers.size(), 12);
  for (size_t i = 0; i < st.samplers.size(); ++i) {
    names.emplace_back(smp + i * 12, st.samplers[i].name);
    put32(out, smp + i * 12 + 4, st.samplers[i].slot);
  }
  size_t in = table(st.inputs.size(), 20);
  for (size_t i = 0; i < st.inputs.size(); ++i) {
    names.emplace_back(in + i * 20, st.inputs[i].semantic);
    put32(out, in + i * 20 + 4, st.inputs[i].index);
  }
  // With one buffer, no other table and 10 bytes of source, the buffer table is at 52, the code at
  // 72 and the first name at 82. The source gets no terminator; its length is in the header.
  size_t code = out.size();
  out.insert(out.end(), st.source.begin(), st.source.end());
  for (auto& [at, name] : names) {
    put32(out, at, uint32_t(out.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
  }
  // An empty table is given offset 0, not the position where it would have started.
  const uint32_t head[13] = {st.kind,
                             uint32_t(st.buffers.size()),
                             uint32_t(st.variables.size()),
                             uint32_t(st.samplers.size()),
                             0,
                             uint32_t(st.inputs.size()),
                             uint32_t(st.source.size()),
                             st.buffers.empty() ? 0 : uint32_t(cb),
                             st.variables.empty() ? 0 : uint32_t(var),
                             st.samplers.empty() ? 0 : uint32_t(smp),
                             0,
                             st.inputs.empty() ? 0 : uint32_t(in),
                             uint32_t(code)};
  for (int k = 0; k < 13; ++k) put32(out, 4 * size_t(k), head[k]);
  return out;
}

void writeShdr(WadBuilder& b, const std::vector<ShaderDesc>& shaders) {
  Chunk& c = b.add("SHDR");
  c.u32(static_cast<uint32_t>(shaders.size()));
  std::vector<Label> labels;
  for (const auto& s : shaders) {
    labels.push_back(s.name.empty() ? Label{} : b.newLabel());
    c.ref(labels.back());
  }
  struct Pending {
    Label label;
    std::vector<uint8_t> bytes;
  };
  std::vector<Pending> blobs;
  // Queues the bytes of a stage and returns the label for them, or a null label when it has
  // neither source nor error. An error text wins over the source and is stored zero-terminated in
  // place of the blob.
  auto stage = [&](const ShaderStageDesc& st) {
    if (st.source.empty() && st.error.empty()) return Label{};
    Pending p{b.newLabel(), {}};
    if (!st.error.empty()) {
      p.bytes.assign(st.error.begin(), st.error.end());
      p.bytes.push_back(0);
    } else {
      p.bytes = shaderBlob(st);
    }
    blobs.push_back(std::move(p));
    return blobs.back().label;
  };
  for (size_t i = 0; i < shaders.size(); ++i) {
    if (!labels[i]) continue;
    const ShaderDesc& s = shaders[i];
    c.bind(labels[i]);
    c.text(s.name);
    c.u32(s.kind & 0x7FFFFFFFu);
    for (int k = 0; k < 6; ++k) c.u32(0);
    c.ref(stage(s.vertex));
    c.ref(stage(s.pixel));
    c.u32(static_cast<uint32_t>(s.attributes.size()));
    for (const auto& a : s.attributes) c.text(a);
  }
  // The blobs wait until here so that they do not land in the middle of a shader record, whose
  // fields are written one after another.
  for (auto& p : blobs) {
    c.align(4);
    c.bind(p.label);
    c.bytes(p.bytes.data(), p.bytes.size());
  }
}

}  // namespace wadbuild
