/*
 * Holds the bytes of the one loaded data file and gives bounds-checked reads into it.
 * GameWad_SetData installs the bytes, GameWad_Chunks splits them into chunk records, and values
 * are then fetched at absolute offsets. The typed reads and Text go through need, which counts
 * work while a budget is set and throws through Fail when a range leaves the file. Fail names
 * currentChunk, so that tag has to be current for the message to point at the right chunk.
 */
#include "world/game_wad.h"

#include "core/float_int.h"

#include <cstring>

namespace {

GameWad g_wad;

std::string tagText(const uint8_t* p) {
  return std::string(reinterpret_cast<const char*>(p), 4);
}

// A damaged tag may hold any byte: the message shows the others as \xNN so it stays readable.
std::string printableTag(const std::string& tag) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that a byte of 0x80 or more gives a valid index into kHex after the shift.
  for (unsigned char ch : tag) {
    // The backslash is escaped too, so a literal one cannot be mistaken for the start of \xNN.
    if (ch >= ' ' && ch <= '~' && ch != '\\') {
      out += static_cast<char>(ch);
    } else {
      out += "\\x";
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

}  // namespace

WadError::WadError(const std::string& c, uint64_t off, const std::string& what)
    : std::runtime_error("data file: chunk " + printableTag(c) + " at offset " + std::to_string(off) + ": " + what),
      chunk(c),
      offset(off) {}

GameWad& TheGameWad() {
  return g_wad;
}

bool GameWad::contains(const void* p) const {
  auto* b = static_cast<const uint8_t*>(p);
  // The address just past the last byte counts as inside; an empty file contains nothing.
  return !bytes.empty() && b >= bytes.data() && b <= bytes.data() + bytes.size();
}

bool IsInGameWad(const void* p) {
  return g_wad.contains(p);
}

void GameWad::Fail(uint64_t offset, const std::string& what) const {
  throw WadError(currentChunk, offset, what);
}

// Checked reads a load may make per byte of the file (a word read counts once).
constexpr uint64_t kLoadWorkPerByte = 16;

void GameWad::BeginLoadBudget() {
  // A budget already running goes on with its count. The constant part leaves room for tiny files:
  // 1000 bytes allow 16000 + 65536 = 81536 reads.
  if (loadWorkLimit) return;
  loadWork = 0;
  loadWorkLimit = kLoadWorkPerByte * bytes.size() + 65536;
}

void GameWad::need(uint64_t offset, uint64_t length) const {
  if (loadWorkLimit && ++loadWork > loadWorkLimit)
    Fail(offset, "the load's work passed " + std::to_string(kLoadWorkPerByte) + " reads a byte of the file");
  // Compares against the bytes left instead of adding, so a huge offset or length cannot wrap
  // around. With 100 bytes, offset 98 and length 4, 4 > 2 fails.
  if (offset > bytes.size() || length > bytes.size() - offset)
    Fail(offset, "reads " + std::to_string(length) + " bytes past the end of the file (size " +
                     std::to_string(bytes.size()) + ")");
}

uint8_t GameWad::U8(uint64_t offset) const {
  need(offset, 1);
  return bytes[offset];
}

uint16_t GameWad::U16(uint64_t offset) const {
  need(offset, 2);
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

uint32_t GameWad::U32(uint64_t offset) const {
  need(offset, 4);
  uint32_t v;
  // Copied because the offset need not be aligned for a 32-bit load.
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

float GameWad::F32(uint64_t offset) const {
  uint32_t bits = U32(offset);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

const char* GameWad::Text(uint32_t offset) const {
  if (offset == 0) return nullptr;
  // Ensures at least one byte remains, so the subtraction in the search below cannot wrap.
  need(offset, 1);
  const void* end = std::memchr(bytes.data() + offset, 0, bytes.size() - offset);
  if (!end) Fail(offset, "text without a terminating zero");
  if (loadWorkLimit) {
    // The scan costs by length: a 160-byte text adds 10 to the one read that need counted.
    loadWork += uint64_t(static_cast<const uint8_t*>(end) - (bytes.data() + offset)) / 16;
    if (loadWork > loadWorkLimit) Fail(offset, "the load's work passed its limit in texts");
  }
  return reinterpret_cast<const char*>(bytes.data() + offset);
}

std::string GameWad::TextOr(uint32_t offset, const char* fallback) const {
  const char* t = Text(offset);
  // The fallback must not be null, since a std::string is built from it.
  return t ? t : fallback;
}

uint32_t GameWad::ListCount(uint32_t offset, uint32_t entrySize) const {
  if (offset == 0) return 0;
  uint32_t n = U32(offset);
  // Widened to 64 bits: 0x40000000 entries of 4 bytes would wrap to 0 in 32 bits and pass the
  // check.
  need(uint64_t(offset) + 4, uint64_t(n) * entrySize);
  return n;
}

int32_t GameWad_FloatToInt(float f) {
  return Float_ToInt32(f);
}

std::vector<WadChunk> GameWad_Chunks(const GameWad& wad) {
  std::vector<WadChunk> out;
  if (wad.size() < 8) wad.Fail(0, "file too short for a container");
  uint32_t form = wad.U32(4);
  if (uint64_t(form) != wad.size() - 8)
    wad.Fail(4, "form length " + std::to_string(form) + " does not match the file size " +
                    std::to_string(wad.size()));
  uint64_t at = 8;
  while (at < wad.size()) {
    if (wad.size() - at < 8) wad.Fail(at, "truncated chunk header");
    WadChunk c;
    c.tag = tagText(wad.base() + at);
    c.offset = static_cast<uint32_t>(at);
    c.body = static_cast<uint32_t>(at + 8);
    c.length = wad.U32(at + 4);
    // The header check above leaves body at or before the end, so this subtraction cannot wrap.
    if (c.length > wad.size() - c.body) {
      GameWad& w = const_cast<GameWad&>(wad);
      // Set so that the error names this chunk and not the one read before.
      w.currentChunk = c.tag;
      wad.Fail(at + 4, "body length " + std::to_string(c.length) + " runs past the end of the file");
    }
    // Each kind once: a reader of a second one would drop what the first one made. The three
    // header forms are one kind.
    const bool header = c.tag == "GEN7" || c.tag == "GEN8" || c.tag == "GENL";
    for (const WadChunk& seen : out) {
      const bool seenHeader = seen.tag == "GEN7" || seen.tag == "GEN8" || seen.tag == "GENL";
      if (seen.tag == c.tag || (header && seenHeader)) {
        GameWad& w = const_cast<GameWad&>(wad);
        w.currentChunk = c.tag;
        wad.Fail(at, "repeated chunk (the first is at offset " + std::to_string(seen.offset) + ")");
      }
    }
    out.push_back(c);
    // Moves on by at least the 8 header bytes, so the walk ends even with empty bodies.
    at = uint64_t(c.body) + c.length;
  }
  return out;
}

void GameWad_SetData(std::vector<uint8_t> bytes) {
  // Starts from a fresh record so that no offset, count or budget of the former file survives.
  // Pointers that Text gave into the old bytes are invalid from here on.
  g_wad = GameWad{};
  g_wad.bytes = std::move(bytes);
}

