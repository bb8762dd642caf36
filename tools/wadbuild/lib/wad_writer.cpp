/*
 * Collects tagged chunks in memory and serialises them into one little-endian FORM image. Callers
 * add chunks, append values to their bodies and leave zero words where a text or label offset
 * belongs, each recorded as a fixup. Labels and texts live in the builder, so one chunk can refer
 * to a place in another, even before that place is written. build() first computes the position of
 * each body, then writes the bytes and fills the fixups with absolute file offsets.
 */
#include "wadbuild/wad_writer.h"

#include <cstring>
#include <limits>

namespace wadbuild {

namespace {

// Overwrites four existing bytes, lowest first, so 0x01020304 is stored as 04 03 02 01. The caller
// must make sure pos + 4 lies within out.
void storeU32(std::vector<uint8_t>& out, size_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

void appendU32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  storeU32(out, out.size() - 4, v);
}

bool validTag(std::string_view tag) {
  if (tag.size() != 4) return false;
  for (char c : tag) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Returns the body-relative position of the first byte written, which patchU32 accepts later. data
// must not point into this body, because the resize may move it.
size_t Chunk::put(const void* data, size_t n) {
  size_t pos = body_.size();
  body_.resize(pos + n);
  // An empty view may carry a null pointer, which memcpy must not get even for zero bytes.
  if (n) std::memcpy(body_.data() + pos, data, n);
  return pos;
}

size_t Chunk::u16(uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return put(b, 2);
}

size_t Chunk::u32(uint32_t v) {
  size_t pos = body_.size();
  appendU32(body_, v);
  return pos;
}

size_t Chunk::u64(uint64_t v) {
  size_t pos = u32(static_cast<uint32_t>(v));
  u32(static_cast<uint32_t>(v >> 32));
  return pos;
}

size_t Chunk::f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return u32(bits);
}

size_t Chunk::f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return u64(bits);
}

size_t Chunk::zeros(size_t n) {
  size_t pos = body_.size();
  body_.resize(pos + n, 0);
  return pos;
}

size_t Chunk::cstr(std::string_view s) {
  size_t pos = put(s.data(), s.size());
  u8(0);
  return pos;
}

// Pads relative to the start of the body, not the file: a 5-byte body with n = 4 gains 3 zeros.
// The n > 1 test also keeps 0 away from the modulo.
void Chunk::align(size_t n) {
  if (n > 1 && body_.size() % n) zeros(n - body_.size() % n);
}

void Chunk::patchU32(size_t pos, uint32_t v) {
  if (pos + 4 > body_.size()) throw BuildError("patch past the end of chunk " + tag_);
  storeU32(body_, pos, v);
}

// An unset label leaves the word 0 with no fixup. The label may still be unbound here; build()
// checks that.
size_t Chunk::ref(Label l) {
  size_t pos = u32(0);
  if (l) {
    if (l.id > owner_->labels_.size()) throw BuildError("label from another builder in " + tag_);
    fixups_.push_back({pos, FixKind::Label, l.id});
  }
  return pos;
}

size_t Chunk::text(Text t) {
  size_t pos = u32(0);
  if (t) fixups_.push_back({pos, FixKind::Text, t.id});
  return pos;
}

size_t Chunk::text(std::string_view s) { return text(owner_->intern(s)); }

// Names the current end of the body, so bind before writing the data the label stands for.
void Chunk::bind(Label l) {
  if (!l || l.id > owner_->labels_.size()) throw BuildError("binding an unknown label in " + tag_);
  auto& b = owner_->labels_[l.id - 1];
  if (b.chunk >= 0) throw BuildError("label bound twice in " + tag_);
  b.chunk = index_;
  b.pos = body_.size();
}

Label Chunk::mark() {
  Label l = owner_->newLabel();
  bind(l);
  return l;
}

WadBuilder::WadBuilder() = default;

Chunk& WadBuilder::add(std::string_view tag) {
  if (!validTag(tag)) throw BuildError("bad chunk tag '" + std::string(tag) + "'");
  if (tag == "STRG") throw BuildError("STRG is written from the string pool; use placeStrings()");
  int index = static_cast<int>(chunks_.size());
  // Chunks are held by pointer, so the returned reference survives later add() calls.
  chunks_.push_back(std::unique_ptr<Chunk>(new Chunk(std::string(tag), this, index)));
  return *chunks_.back();
}

void WadBuilder::placeStrings() {
  if (stringsIndex_ >= 0) throw BuildError("the string pool is placed twice");
  // Records a slot number: the pool goes before whichever chunk is added next.
  stringsIndex_ = static_cast<int>(chunks_.size());
}

Text WadBuilder::intern(std::string_view s) {
  auto it = textIds_.find(std::string(s));
  if (it != textIds_.end()) return Text{it->second};
  texts_.emplace_back(s);
  // Ids are taken after the insertion and so start at 1; lookups use id - 1. Equal texts share one
  // id.
  uint32_t id = static_cast<uint32_t>(texts_.size());
  textIds_.emplace(texts_.back(), id);
  return Text{id};
}

Label WadBuilder::newLabel() {
  labels_.push_back({});
  return Label{static_cast<uint32_t>(labels_.size())};
}

// Leaves the builder unchanged, keeping padding in local arrays. Both passes must visit pool and
// chunks in the same order, or the computed offsets would miss their targets.
std::vector<uint8_t> WadBuilder::build() const {
  // The string pool's body is independent of every other chunk; its entry offsets are absolute,
  // so it is laid out in two steps: sizes first, offsets once its own position is known.
  const size_t poolSlot = stringsIndex_ >= 0 ? static_cast<size_t>(stringsIndex_) : chunks_.size();
  // The text count, one offset per text, then for each a length word, its bytes and a terminating
  // zero.
  size_t poolSize = 4 + 4 * texts_.size();
  for (const auto& t : texts_) poolSize += 4 + t.size() + 1;

  std::vector<size_t> bodyStart(chunks_.size());
  std::vector<size_t> chunkPad(chunks_.size(), 0);
  size_t poolPad = 0;
  size_t poolStart = 0;
  size_t at = 8;
  int last = -2;  // the element before: -1 the pool, else a chunk slot
  // Runs one slot past the last chunk so that a pool placed at the end is still laid out.
  for (size_t slot = 0; slot <= chunks_.size(); ++slot) {
    if (slot == poolSlot) {
      poolStart = at + 8;
      at += 8 + poolSize;
      last = -1;
    }
    if (slot < chunks_.size()) {
      if (chunks_[slot]->fileAligned_ && (at + 8) % 4 != 0 && last != -2) {
        const size_t pad = 4 - (at + 8) % 4;
        (last == -1 ? poolPad : chunkPad[static_cast<size_t>(last)]) += pad;
        at += pad;
      }
      bodyStart[slot] = at + 8;
      at += 8 + chunks_[slot]->size();
      last = static_cast<int>(slot);
    }
  }
  // Checked before the narrowing casts below, which rely on offsets fitting in 32 bits.
  if (at > std::numeric_limits<uint32_t>::max()) throw BuildError("data file over 4 GiB");

  // Where each text's first byte lands (text id - 1 indexes this).
  std::vector<uint32_t> textAt(texts_.size());
  {
    size_t p = poolStart + 4 + 4 * texts_.size();
    for (size_t i = 0; i < texts_.size(); ++i) {
      // Skips the length word, since fixups point at the characters.
      textAt[i] = static_cast<uint32_t>(p + 4);
      p += 4 + texts_[i].size() + 1;
    }
  }

  std::vector<uint8_t> out;
  out.reserve(at);
  out.insert(out.end(), {'F', 'O', 'R', 'M'});
  appendU32(out, static_cast<uint32_t>(at - 8));

  auto writePool = [&] {
    out.insert(out.end(), {'S', 'T', 'R', 'G'});
    appendU32(out, static_cast<uint32_t>(poolSize + poolPad));
    appendU32(out, static_cast<uint32_t>(texts_.size()));
    // The pool's own table points at the length word instead, four bytes earlier.
    for (uint32_t a : textAt) appendU32(out, a - 4);
    for (const auto& t : texts_) {
      appendU32(out, static_cast<uint32_t>(t.size()));
      out.insert(out.end(), t.begin(), t.end());
      out.push_back(0);
    }
    out.insert(out.end(), poolPad, 0);
  };

  for (size_t slot = 0; slot <= chunks_.size(); ++slot) {
    if (slot == poolSlot) writePool();
    if (slot == chunks_.size()) break;
    const Chunk& c = *chunks_[slot];
    out.insert(out.end(), c.tag_.begin(), c.tag_.end());
    appendU32(out, static_cast<uint32_t>(c.size() + chunkPad[slot]));
    size_t base = out.size();
    out.insert(out.end(), c.body_.begin(), c.body_.end());
    out.insert(out.end(), chunkPad[slot], 0);
    // Applied after the body is copied, so a fixup replaces its placeholder in the output only.
    // Label targets come from bodyStart, which is already complete, so they may lie in later
    // chunks.
    for (const auto& f : c.fixups_) {
      uint32_t value;
      if (f.kind == Chunk::FixKind::Text) {
        value = textAt[f.id - 1];
      } else {
        const Binding& b = labels_[f.id - 1];
        if (b.chunk < 0) throw BuildError("label referenced in " + c.tag_ + " was never bound");
        value = static_cast<uint32_t>(bodyStart[static_cast<size_t>(b.chunk)] + b.pos);
      }
      storeU32(out, base + f.pos, value);
    }
  }
  return out;
}

}  // namespace wadbuild
