/*
 * Builds data files in memory, through WadBuilder directly or from a JSON manifest, and checks the
 * resulting bytes. The good cases pass the file to walk, which checks the outer framing and
 * returns the chunks; the tests then read words at offsets from a chunk's body and follow them as
 * absolute file offsets. The bad cases expect a BuildError, whichever stage finds the mistake.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace {

// Copies the bytes instead of casting the pointer, as offsets in the file need not be aligned.
// There is no bounds check; the caller must keep at + 4 within the file.
uint32_t rd32(const std::vector<uint8_t>& f, size_t at) {
  uint32_t v;
  std::memcpy(&v, f.data() + at, 4);
  return v;
}

struct ChunkView {
  std::string tag;
  size_t body;  // absolute offset of the body
  uint32_t length;
};

// Walks the container the way the runner does: FORM, length, then tag/length/body records.
std::vector<ChunkView> walk(const std::vector<uint8_t>& f) {
  EXPECT_GE(f.size(), 8u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "FORM");
  // The outer length leaves out its own 8-byte header, the tag and the length word.
  EXPECT_EQ(rd32(f, 4), f.size() - 8);
  std::vector<ChunkView> out;
  size_t at = 8;
  while (at + 8 <= f.size()) {
    ChunkView c{std::string(f.begin() + at, f.begin() + at + 4), at + 8, rd32(f, at + 4)};
    EXPECT_LE(c.body + c.length, f.size()) << c.tag;
    out.push_back(c);
    // The next record starts right after the body, with no padding. A wrong length therefore
    // shifts all later tags, and at then misses the file's size in the check after the loop.
    at = c.body + c.length;
  }
  EXPECT_EQ(at, f.size());
  return out;
}

// off is the absolute offset of the text's first byte, not of its length word, and the text must
// end in a zero byte.
std::string textAt(const std::vector<uint8_t>& f, uint32_t off) {
  return std::string(reinterpret_cast<const char*>(f.data() + off));
}

TEST(Container, ChunksComeBackInOrderWithTheirBodies) {
  wadbuild::WadBuilder b;
  auto& gen = b.add("GEN8");
  gen.u32(0xdeadbeef);
  gen.u16(7);
  b.add("OPTN");  // empty body
  auto& raw = b.add("CODE");
  const uint8_t payload[] = {1, 2, 3, 4, 5};
  raw.bytes(payload, sizeof payload);
  auto f = b.build();

  auto chunks = walk(f);
  // Three chunks were added, and the string pool makes the fourth although no text was used. GEN8
  // is 4 + 2 = 6 bytes long, so bodies are not rounded up.
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].tag, "GEN8");
  EXPECT_EQ(chunks[0].length, 6u);
  EXPECT_EQ(rd32(f, chunks[0].body), 0xdeadbeefu);
  EXPECT_EQ(chunks[1].tag, "OPTN");
  EXPECT_EQ(chunks[1].length, 0u);
  EXPECT_EQ(chunks[2].tag, "CODE");
  EXPECT_EQ(0, std::memcmp(f.data() + chunks[2].body, payload, sizeof payload));
  EXPECT_EQ(chunks[3].tag, "STRG");  // the pool goes last unless placed
}

TEST(Container, TextsAreDeduplicatedAndPointAtTheirFirstByte) {
  wadbuild::WadBuilder b;
  auto& c = b.add("OBJT");
  c.text("obj_fish");
  c.text("obj_angler");
  c.text("obj_fish");
  // A null text writes a plain 0 and takes no place in the pool, unlike the empty text below,
  // which gets an entry of its own.
  c.text(wadbuild::Text{});
  b.placeStrings();
  // Used after the pool's place was fixed, yet still listed in it: placeStrings settles where the
  // pool stands, not what it holds.
  b.add("ROOM").text("");
  auto f = b.build();

  auto chunks = walk(f);
  ASSERT_EQ(chunks.size(), 3u);
  ASSERT_EQ(chunks[1].tag, "STRG");
  size_t o = chunks[0].body;
  uint32_t fish = rd32(f, o), angler = rd32(f, o + 4);
  EXPECT_EQ(textAt(f, fish), "obj_fish");
  EXPECT_EQ(textAt(f, angler), "obj_angler");
  EXPECT_EQ(rd32(f, o + 8), fish);
  EXPECT_EQ(rd32(f, o + 12), 0u);
  EXPECT_EQ(rd32(f, fish - 4), 8u);  // the length word stands before the text

  // The pool lists each entry by the offset of its length word, in order of first use.
  size_t s = chunks[1].body;
  // Three entries from five text calls: the repeated "obj_fish" shares the first one and the null
  // text adds none.
  ASSERT_EQ(rd32(f, s), 3u);
  EXPECT_EQ(rd32(f, s + 4) + 4, fish);
  EXPECT_EQ(rd32(f, s + 8) + 4, angler);
  uint32_t empty = rd32(f, chunks[2].body);
  EXPECT_EQ(rd32(f, s + 12) + 4, empty);
  EXPECT_EQ(rd32(f, empty - 4), 0u);
  EXPECT_EQ(f[empty], 0);
}

TEST(Container, LabelsResolveToAbsoluteOffsetsAcrossChunks) {
  wadbuild::WadBuilder b;
  auto later = b.newLabel();
  auto& list = b.add("SPRT");
  list.u32(1);
  list.ref(later);  // forward, into a chunk that does not exist yet
  // A label that was never made is written as 0, whereas one made by newLabel but left unbound
  // makes the build fail.
  list.ref(wadbuild::Label{});
  auto& pages = b.add("TPAG");
  pages.u16(1);
  pages.bind(later);
  pages.i16(-5);
  auto back = pages.mark();
  // list is still written to after another chunk was added, so the reference returned by add has
  // to stay valid across later adds.
  list.ref(back);  // backward, written after the target
  auto f = b.build();

  auto chunks = walk(f);
  size_t l = chunks[0].body;
  // The u16 takes bytes 0 and 1 of the second body, so later is bound at 2; the i16 fills 2 and 3,
  // which puts back at 4, the end of the body.
  EXPECT_EQ(rd32(f, l + 4), chunks[1].body + 2);
  EXPECT_EQ(rd32(f, l + 8), 0u);
  EXPECT_EQ(rd32(f, l + 12), chunks[1].body + 4);
  int16_t v;
  std::memcpy(&v, f.data() + rd32(f, l + 4), 2);
  EXPECT_EQ(v, -5);
}

TEST(Container, RejectsWhatCannotBeWritten) {
  wadbuild::WadBuilder b;
  EXPECT_THROW(b.add("GEN"), wadbuild::BuildError);
  EXPECT_THROW(b.add("GE N"), wadbuild::BuildError);
  // The pool's tag cannot be added by hand; placeStrings sets its position, and a manifest does so
  // by listing STRG.
  EXPECT_THROW(b.add("STRG"), wadbuild::BuildError);
  auto& c = b.add("PATH");
  auto dangling = b.newLabel();
  c.ref(dangling);
  EXPECT_THROW(b.build(), wadbuild::BuildError);
  // Binding the label after the failed build mends it: the same builder then builds, so a failed
  // build does not use it up.
  c.bind(dangling);
  EXPECT_THROW(c.bind(dangling), wadbuild::BuildError);
  EXPECT_NO_THROW(b.build());
  b.placeStrings();
  EXPECT_THROW(b.placeStrings(), wadbuild::BuildError);
}

TEST(Manifest, BuildsTheChunksItDescribes) {
  const char* json = R"({
    "chunks": [
      { "tag": "GEN8", "items": [ {"u32": 42}, {"text": "fishing"}, {"ref": "tail"}, {"f64": 1.5} ] },
      { "tag": "STRG" },
      { "tag": "DATA", "items": [ {"hex": "0aFF"}, {"align": 4}, {"label": "tail"}, {"cstr": "x"},
                                  {"text": null}, {"i16": -2} ] }
    ]
  })";
  auto f = wadbuild::buildFromManifest(json, ".");
  auto chunks = walk(f);
  ASSERT_EQ(chunks.size(), 3u);
  size_t g = chunks[0].body;
  // Items follow one another without padding: the u32 at 0, the text offset at 4, the ref at 8 and
  // the f64 at 12, hence the memcpy for the double.
  EXPECT_EQ(rd32(f, g), 42u);
  EXPECT_EQ(textAt(f, rd32(f, g + 4)), "fishing");
  EXPECT_EQ(rd32(f, g + 8), chunks[2].body + 4);
  double d;
  std::memcpy(&d, f.data() + g + 12, 8);
  EXPECT_EQ(d, 1.5);
  // The hex pair fills bytes 0 and 1 and the align pads to 4, where tail is set. "x" and its zero
  // byte take 4 and 5, so the null text's word stands unaligned at 6.
  size_t t = chunks[2].body;
  EXPECT_EQ(f[t], 0x0a);
  EXPECT_EQ(f[t + 1], 0xff);
  EXPECT_EQ(textAt(f, static_cast<uint32_t>(t + 4)), "x");
  EXPECT_EQ(rd32(f, t + 6), 0u);
}

TEST(Manifest, ReportsBadInputAsBuildErrors) {
  // One mistake each, from text that does not parse to a value out of range (300 in a u8), an odd
  // number of hex digits and a ref without its label. Parser and file errors must also surface as
  // BuildError.
  const char* bad[] = {
      "not json",
      R"([1, 2])",
      R"({"chunks": [ {"tag": "TOOLONG"} ]})",
      R"({"chunks": [ {"tag": "GEN8", "items": [ {"nope": 1} ]} ]})",
      R"({"chunks": [ {"tag": "GEN8", "items": [ {"hex": "abc"} ]} ]})",
      R"({"chunks": [ {"tag": "GEN8", "items": [ {"u8": 300} ]} ]})",
      R"({"chunks": [ {"tag": "GEN8", "items": [ {"ref": "missing"} ]} ]})",
      R"({"chunks": [ {"tag": "GEN8", "items": [ {"file": "does/not/exist.bin"} ]} ]})",
      R"({"chunks": [ {"items": []} ]})",
  };
  for (const char* m : bad) {
    EXPECT_THROW(wadbuild::buildFromManifest(m, "."), wadbuild::BuildError) << m;
  }
}

}  // namespace
