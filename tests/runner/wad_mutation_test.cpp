// Damaged data files: every load either succeeds with consistent tables or reports the damage
// and where it is; none reads outside the file (the sanitizers watch).
#include <random>
#include <cctype>
#include <cstring>

#include "chunk_path.h"
#include "core/runtime_error.h"
#include "draw/draw_install.h"
#include "ext/ext_install.h"
#include "gfx/gfx_install.h"
#include "room/room_install.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "script/variable_names.h"
#include "timeline/sequence.h"
#include "timeline/timeline_install.h"
#include "wadbuild/chunk_tags.h"
#include "wadbuild/draw_chunks.h"
#include "wadbuild/ext_chunks.h"
#include "wadbuild/gfx_chunks.h"
#include "wadbuild/timeline_chunks.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

using namespace wadbuild;

// The header, options and language chunks both samples open with.
void writeOpening(WadBuilder& b) {
  Gen8Fields h;
  // Refers to room 0, which writeObjectsAndRoom adds later, so a sample needs both helpers.
  h.roomOrder = {0};
  writeGen8(b, h);
  writeOptn(b, OptnDesc{{}, 0x14, 0xffffff, 0, 0, 0, {}, {{"A", "1"}}});
  LangDesc l;
  l.keys = {"k"};
  l.languages = {{"en", "GB", {"v"}}};
  writeLang(b, l);
}

// Objects a and its child b with a shape, both placed in one room with a view and the given
// drawing layers.
void writeObjectsAndRoom(WadBuilder& b, std::vector<RoomDrawLayerDesc> drawLayers = {}) {
  std::vector<ObjectDesc> o(2);
  o[0].name = "a";
  // Events of two different kinds give object a two separate event lists; a later case points both
  // kinds at one list.
  o[0].events = {{3, 0, 0}, {4, 1, 0}};
  o[1].name = "b";
  o[1].parent = 0;
  o[1].points = {{1, 2}, {3, 4}};
  writeObjt(b, 17, o);
  std::vector<RoomDesc> rooms(1);
  rooms[0].name = "r";
  // The ids given here are the ones the layer lists below, so the layer's instances can be found
  // in the room.
  rooms[0].instances = {{1, 2, 0, 100001}, {3, 4, 1, 100002}};
  rooms[0].layers = {{"L", 1, 2, 0, {100001, 100002}}};
  rooms[0].views = {RoomViewDesc{}};
  rooms[0].drawLayers = std::move(drawLayers);
  writeRoom(b, rooms);
}

std::vector<uint8_t> sample() {
  WadBuilder b;
  writeOpening(b);
  writeObjectsAndRoom(b);
  CodeSection code(17);
  // The function is referred to at word 0 and the variable at word 2. These give FUNC and VARI one
  // occurrence each, which the chain and count cases then damage.
  code.writeCode(b, {{"e", {1, 0, 2, 0}, {{0, "room_goto"}}, {{2, "v"}}}});
  code.writeFunc(b);
  code.writeVari(b, {{"v", -1, 0}}, 0, 1, 0);
  writeCodeIndexList(b, "GLOB", {0});
  return b.build();
}

// The sample with one of every chunk the areas read, each holding a record or two: sprite, font,
// background, page entry and page, path, timeline, curve, sequence, shader, extension, scripts,
// tags, a tile layer, the game-end list and two variables.
std::vector<uint8_t> fullSample() {
  WadBuilder b;
  writeOpening(b);
  // One label stands for the single page entry, and the sprite, font, background and embedded
  // image all point to it.
  const Label entry = b.newLabel();
  PageEntryDesc page;
  page.label = entry;
  page.srcW = page.srcH = page.tgtW = page.tgtH = page.frameW = page.frameH = 1;
  // TPAG has to come before TXTR: the loader refuses a TXTR that no TPAG precedes, which a later
  // case checks by renaming the chunk.
  writeTpag(b, {page});
  writeTxtr(b, {TexturePageDesc{false, 0, rawPage(1, 1, {0xFFFFFFFFu})}});
  SpriteDesc sprite;
  sprite.name = "spr";
  sprite.frames = {entry};
  sprite.masks = {{1}};
  SpriteDesc vec;
  vec.name = "vec";
  vec.width = vec.height = 20;
  vec.type = 1;
  vec.vector.version = 6;
  VectorFillDesc solid;
  solid.colour = 0xFF0000FFu;
  VectorItemDesc bitmap;
  bitmap.kind = 2;
  bitmap.id = 2;
  bitmap.width = bitmap.height = 1;
  bitmap.data = {0xFF, 0, 0, 0xFF};
  vec.vector.items = {vectorRect(1, 0, 0, 400, 400, solid, true), bitmap};
  vec.vector.bounds[1] = vec.vector.bounds[3] = 400;
  VectorFrameDesc frame;
  VectorObjectDesc placed;
  frame.objects = {placed};
  vec.vector.frames = {frame};
  // The mask size and data go together: 2 by 1 gives the two bytes listed.
  vec.vector.maskWidth = 2;
  vec.vector.maskHeight = 1;
  vec.vector.masks = {{1, 0}};
  writeSprt(b, {sprite, vec});
  FontDesc font;
  font.name = font.displayName = "fnt";
  font.page = entry;
  font.glyphs = {{65, 0, 0, 1, 1, 1, 0, {{66, 1}}}};
  writeFont(b, {font});
  BackgroundDesc bg;
  bg.name = "bg";
  bg.page = entry;
  bg.tileWidth = bg.tileHeight = 1;
  bg.frameList = {0};
  writeBgnd(b, {bg});
  writeEmbi(b, {{"img", entry}});
  writeTgin(b, {{"grp", {0}, {0}, {}, {0}, {0}}});
  writePath(b, {{"pth", 0, true, 4, {{0, 0, 100}, {1, 1, 100}}}});
  writeTmln(b, {{"tl", {{0, 0}, {5, -1}}}});
  writeAcrv(b, {{"crv", {{"x", 0, 16, {{0, 0}, {1, 1}}}}}});
  SequenceDesc seq;
  seq.name = "seq";
  SeqTrackDesc track;
  track.type = 11;
  track.name = "t";
  seq.tracks = {track};
  writeSeqn(b, {seq});
  ShaderDesc shader;
  shader.name = "sh";
  shader.attributes = {"in_Position"};
  writeShdr(b, {shader});
  ExtPackageDesc ext;
  ext.name = "ext";
  ExtFileDesc file;
  file.fileName = "none.so";
  file.functions = {ExtFunctionDesc{"fn", "fn", 1, 1, 2, {2}}};
  ext.files = {file};
  writeExtn(b, {ext});
  RoomDrawLayerDesc tiles;
  tiles.name = "T";
  tiles.id = 2;
  tiles.type = 4;
  tiles.width = 2;
  tiles.height = 1;
  // One cell for each position of the 2 by 1 layer.
  tiles.cells = {0, 0};
  writeObjectsAndRoom(b, {tiles});
  writeScpt(b, {{"scr", 0}});
  writeTags(b, {"t"}, {{1, 0, {"t"}}});
  CodeSection code(17);
  // Compared with the small sample, w at word 4 adds a second variable record, which the case
  // about occurrence counts taken together needs.
  code.writeCode(b, {{"e", {1, 0, 2, 0, 3, 0}, {{0, "room_goto"}}, {{2, "v"}, {4, "w"}}}});
  code.writeFunc(b);
  code.writeVari(b, {{"v", -1, 0}, {"w", -1, 1}}, 0, 2, 0);
  writeCodeIndexList(b, "GLOB", {0});
  writeCodeIndexList(b, "ADEN", {0});
  return b.build();
}

// What an accepted file must leave: every link between the tables it made points inside them.
void ExpectConsistentTables(int round) {
  const int32_t objects = ObjectTable_Count();
  for (int32_t i = 0; i < objects; ++i) {
    // Gaps in the table are allowed, so an empty slot is passed over and not counted against the
    // file.
    if (!ObjectTable_Has(i)) continue;
    const CObjectType* type = ObjectTable_Get(i);
    EXPECT_EQ(type->objectIndex, i) << "round " << round;
    // The parent is held both as a pointer and as an index, and the two must name the same object;
    // otherwise a damaged index could leave a pointer to something else.
    if (type->parent != nullptr) {
      EXPECT_TRUE(ObjectTable_Has(type->parentIndex)) << "round " << round << " object " << i;
      EXPECT_EQ(type->parent, ObjectTable_Get(type->parentIndex)) << "round " << round << " object " << i;
    }
    for (const CObjectEvent* event : type->ownEvents) {
      ASSERT_NE(event, nullptr) << "round " << round;
      EXPECT_TRUE(event->owner == i) << "round " << round << " object " << i;
    }
  }
  for (int32_t r = 0; r < RoomTable_Count(); ++r) {
    if (!RoomTable_Has(r)) continue;
    EXPECT_EQ(std::string(RoomTable_Name(r)), RoomTable_Get(r)->name) << "round " << round << " room " << r;
  }
}

// A refusal names where it found the damage: a chunk and an offset, an unknown chunk's tag, or
// the name the link could not find.
bool NamesChunkAndOffset(const std::string& m) {
  // For "data file: chunk GEN8 at offset 12: header chunk too short" the head takes 17 characters,
  // the tag brings at to 21, the middle part to 32 and the digits to 34. There ": " must follow,
  // with at least one more character after it.
  const std::string head = "data file: chunk ";
  if (m.rfind(head, 0) != 0) return false;
  size_t at = head.size();
  for (int unit = 0; unit < 4; ++unit) {  // a printable byte or an escaped one
    // A backslash is always read as the start of an escape such as \xff, four characters for one
    // tag byte, so a bare backslash is turned down although it is printable. The length is tested
    // before the two hex digits are read.
    if (at < m.size() && m[at] == '\\') {
      if (m.compare(at, 2, "\\x") != 0 || at + 4 > m.size() || !std::isxdigit(m[at + 2]) ||
          !std::isxdigit(m[at + 3]))
        return false;
      at += 4;
    } else if (at < m.size() && m[at] >= ' ' && m[at] <= '~') {
      ++at;
    } else {
      return false;
    }
  }
  const std::string mid = " at offset ";
  if (m.compare(at, mid.size(), mid) != 0) return false;
  at += mid.size();
  // Remembers where the number starts so that an offset without a single digit is turned down.
  const size_t digits = at;
  while (at < m.size() && std::isdigit(static_cast<unsigned char>(m[at]))) ++at;
  return at > digits && m.compare(at, 2, ": ") == 0 && m.size() > at + 2;
}

void ExpectRefusalNamesItsPlace(const std::string& message, int round) {
  EXPECT_TRUE(NamesChunkAndOffset(message)) << "round " << round << ": " << message;
}

// The area readers take the chunks the running engine gives them.
class WadMutation : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Neighbours_ResetAll();
    Gfx_Install();
    Draw_Install();
    Room_Install();
    Timeline_Install();
    Ext_Install();
  }
  void TearDown() override {
    RunnerTest::TearDown();
    Neighbours_ResetAll();
    // What the process's exit frees after a run: the sequence prototypes and the member names
    // that curve and sequence records add to the variable-name tables.
    Sequence_FreeAll();
    SeqScript_ForgetPrototypes();
    VarName_Reset();
  }
};

TEST_F(WadMutation, DamagedFilesAreRejectedOrRead) {
  const std::vector<uint8_t> good = sample();
  // The undamaged sample must load first, or the rejections counted below would say nothing about
  // the damage.
  ASSERT_TRUE(load(good));
  Runner_Shutdown();
  // The seed is fixed and the generator's sequence is set by the C++ standard. Taking plain
  // remainders instead of a library distribution keeps the edits the same everywhere, so the round
  // number in a failure is enough to find its file again.
  std::mt19937 rng(12345);
  int rejected = 0, accepted = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> f = good;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = 8 + rng() % (f.size() - 8);  // the form length stays right, so the chunks are read
      switch (rng() % 3) {
        case 0:
          f[at] = static_cast<uint8_t>(rng());
          break;
        case 1:
          f[at] = 0xff;
          break;
        default:
          // Each of the four bytes becomes 0xff or 0x7f, which makes extreme words: ff ff ff 7f
          // reads as 2147483647 and four ff as -1. Near the end of the file, where four bytes do
          // not fit, the edit does nothing.
          if (at + 4 <= f.size())
            for (int k = 0; k < 4; ++k) f[at + k] = static_cast<uint8_t>(rng() % 2 ? 0xff : 0x7f);
          break;
      }
    }
    // The unknown-chunk check searches the log, so text from an earlier round must not be there to
    // satisfy it.
    log.clear();
    try {
      if (load(std::move(f))) {
        ++accepted;
        ExpectConsistentTables(round);
      } else {
        ++rejected;
        // A load that returns false, rather than throwing, is expected for one reason only: a
        // chunk with an unknown tag, as when an edit lands on a tag's bytes.
        EXPECT_NE(log.find("unknown Chunk "), std::string::npos) << "round " << round << ": " << log;
      }
    } catch (const WadError& e) {
      ++rejected;
      ExpectRefusalNamesItsPlace(e.what(), round);
    } catch (const VXARSException& e) {
      ++rejected;
      // Linking failures come as a script exception and not a WadError. They name what could not
      // be found, so the start of the message is checked instead of a chunk and offset.
      EXPECT_EQ(e.message.rfind("Error on load\nUnable to find ", 0), 0u) << "round " << round << ": " << e.message;
    } catch (const RunnerExit& e) {
      ADD_FAILURE() << "round " << round << " ended the process with " << e.code << ": " << log;
    }
    // Runs whatever the outcome, since a load refused halfway may already have filled some tables
    // that the next round would otherwise inherit.
    Runner_Shutdown();
  }
  // Both outcomes are common, so both kinds of check ran.
  EXPECT_GT(rejected, 100);
  EXPECT_GT(accepted, 100);
}

// Damaging a built file by hand: chunks are found by walking the container.
using Bytes = std::vector<uint8_t>;

// All offsets count from the start of the file: tag is where the four-letter name stands, the
// length word is at tag + 4 and the body at tag + 8.
struct ChunkPlace {
  uint32_t tag = 0, body = 0, length = 0;
};

ChunkPlace ChunkIn(const Bytes& f, const char* tag) {
  // Starts past the container's own 8-byte header and steps over header and body each time. The
  // length is widened before the addition, so a huge damaged one ends the loop instead of wrapping
  // back. Gives the first chunk of that name; a missing one fails the test but still returns
  // zeros.
  for (size_t at = 8; at + 8 <= f.size();) {
    uint32_t length;
    std::memcpy(&length, f.data() + at + 4, 4);
    if (std::memcmp(f.data() + at, tag, 4) == 0) return {uint32_t(at), uint32_t(at + 8), length};
    at += 8 + size_t(length);
  }
  ADD_FAILURE() << "no chunk " << tag;
  return {};
}

uint32_t WordAt(const Bytes& f, size_t at) {
  uint32_t w = 0;
  // Reading past the end gives 0 and does not fail the test, unlike PutWord.
  if (at + 4 <= f.size()) std::memcpy(&w, f.data() + at, 4);
  return w;
}

void PutWord(Bytes& f, size_t at, uint32_t w) {
  // A failed check leaves this function only; the caller carries on with the bytes unchanged.
  ASSERT_LE(at + 4, f.size());
  std::memcpy(f.data() + at, &w, 4);
}

// The chunk keeps its first keep bytes; the rest of its body becomes an unknown chunk, so the
// container stays whole and every offset stays where it was.
Bytes Cut(Bytes f, const char* tag, uint32_t keep) {
  const ChunkPlace c = ChunkIn(f, tag);
  // The new chunk's header takes 8 bytes from the old body. Keeping 40 of L bytes leaves 40 + 8 +
  // (L - 48) = L, so nothing after it moves. With fewer than keep + 8 bytes the subtraction below
  // would wrap.
  EXPECT_GE(c.length, keep + 8);
  PutWord(f, c.tag + 4, keep);
  std::memcpy(f.data() + c.body + keep, "PADX", 4);
  PutWord(f, c.body + keep + 4, c.length - keep - 8);
  return f;
}

// One room with 100 instances, listed 300 times: four bytes a listing, each
// re-reading the whole record.
Bytes RoomListedOverAndOver() {
  WadBuilder b;
  Gen8Fields h;
  h.roomOrder = {0};
  writeGen8(b, h);
  std::vector<ObjectDesc> o(1);
  o[0].name = "a";
  writeObjt(b, 17, o);
  std::vector<RoomDesc> rooms(300);
  rooms[0].name = "r";
  for (int i = 0; i < 100; ++i) rooms[0].instances.push_back({i, i, 0, 100001 + i});
  writeRoom(b, rooms);
  Bytes f = b.build();
  const ChunkPlace room = ChunkIn(f, "ROOM");
  // The list of offsets begins at body + 4, after the count. Entries 1 to 299 are overwritten with
  // entry 0, so a small file asks for 300 times 100 instances, or 30,000 in all.
  for (uint32_t i = 1; i < 300; ++i) PutWord(f, room.body + 4 + 4 * i, WordAt(f, room.body + 4));
  return f;
}

// 400 constants whose values are one 20,000-byte text.
Bytes OneLongTextReadOverAndOver() {
  WadBuilder b;
  writeGen8(b, Gen8Fields{});
  OptnDesc options{{}, 0x14, 0xffffff, 0, 0, 0, {}, {}};
  // Reading every value means 400 times 20,000, or 8,000,000 bytes of text, out of a file that
  // holds the text once.
  for (int i = 0; i < 400; ++i) options.constants.push_back({"A", std::string(20000, 'x')});
  writeOptn(b, options);
  return b.build();
}

// Sub-tracks seventy deep.
Bytes DeepTracks() {
  SeqTrackDesc track;
  track.type = 11;
  // Builds from the inside out: each pass wraps the chain so far in a new outer track, so the
  // first track ends up seventy levels below the top one.
  for (int depth = 0; depth < 70; ++depth) {
    SeqTrackDesc outer;
    outer.type = 11;
    outer.subTracks = {track};
    track = outer;
  }
  SequenceDesc seq;
  seq.name = "deep";
  seq.tracks = {track};
  WadBuilder b;
  writeGen8(b, Gen8Fields{});
  writeSeqn(b, {seq});
  return b.build();
}

// Each refusal the loader gives, from a damage that reaches it: the refusal names the chunk it
// was reading, the offset where it found the damage, and what is wrong.
TEST_F(WadMutation, EachDamageIsRefusedWithItsChunkOffsetAndMessage) {
  struct Case {
    std::string damage;
    Bytes file;
    std::string refusedIn;
    int64_t at;  // the offset named, or kAnywhere where it is wherever a bad offset led the read
    std::string message;
  };
  // A value no offset can have, so it cannot be mistaken for a real expectation.
  constexpr int64_t kAnywhere = INT64_MIN;
  const Bytes small = sample();
  const Bytes full = fullSample();
  std::vector<Case> cases;
  // One word set at a chunk-body offset; at is counted from the refusing chunk's body.
  auto word = [&cases](const Bytes& good, const char* chunk, uint32_t bodyOffset, uint32_t w,
                       const char* refusedIn, int64_t at, const char* message) {
    Bytes f = good;
    PutWord(f, ChunkIn(f, chunk).body + bodyOffset, w);
    // The offset is worked out in the undamaged file and stored counted from the file's start,
    // like those of the cases pushed directly. A negative at is a place before the refusing
    // chunk's body, such as the code words that FUNC's occurrence chain leads back to.
    cases.push_back({std::string(chunk) + " +" + std::to_string(bodyOffset) + " = " + std::to_string(w), f,
                     refusedIn, at == kAnywhere ? kAnywhere : int64_t(ChunkIn(good, refusedIn).body) + at,
                     message});
  };
  // The container.
  cases.push_back(
      {"four bytes", Bytes(small.begin(), small.begin() + 4), "FORM", 0, "file too short for a container"});
  {
    Bytes f = small;
    // The right value is the file size less the 8 bytes of the container header, so writing the
    // whole size is off by exactly 8.
    PutWord(f, 4, uint32_t(f.size()));
    cases.push_back({"form length off by 8", f, "FORM", 4, "does not match the file size"});
    f = small;
    f.resize(f.size() + 4);
    // The form length is corrected to match the longer file, so the walk gets as far as the four
    // spare bytes, too few for a chunk header, and is refused at the old end of the file.
    PutWord(f, 4, uint32_t(f.size() - 8));
    cases.push_back(
        {"four bytes after the last chunk", f, "FORM", int64_t(small.size()), "truncated chunk header"});
    f = small;
    PutWord(f, ChunkIn(f, "GEN8").tag + 4, 0x00FFFFFFu);
    cases.push_back({"header length past the file", f, "GEN8", ChunkIn(f, "GEN8").tag + 4,
                     "body length 16777215 runs past the end of the file"});
    f = small;
    const uint32_t lang = ChunkIn(f, "LANG").tag;
    std::memcpy(f.data() + lang, "OPTN", 4);
    cases.push_back(
        {"LANG renamed OPTN", f, "OPTN", lang,
         "repeated chunk (the first is at offset " + std::to_string(ChunkIn(small, "OPTN").tag) + ")"});
  }
  // The header and options.
  const uint32_t gen8 = ChunkIn(small, "GEN8").body;
  // In these cuts the container itself stays whole, so the refusal comes from the header's reader.
  // Below the minimum it names the body's start; past that it names the first byte no longer kept.
  cases.push_back({"header cut to 40 bytes", Cut(small, "GEN8", 40), "GEN8", gen8, "header chunk too short"});
  cases.push_back({"header cut to 60 bytes", Cut(small, "GEN8", 60), "GEN8", gen8 + 60,
                   "header field past the end of its chunk"});
  cases.push_back({"header cut before the room order", Cut(small, "GEN8", 128), "GEN8", gen8 + 128,
                   "room order past the end of its chunk"});
  // Many offsets are deliberately not on a word boundary. Bytes 125 to 128 become ff, and only the
  // last belongs to the room count at 128, which goes from 1 to 255.
  word(small, "GEN8", 125, 0xFFFFFFFFu, "GEN8", 128, "room order longer than its chunk");
  // The bytes e8 03 00 00 land on 127 to 130, so the count at 128 reads 3 instead of 1. The two
  // extra rooms push the later fields on by 8 bytes, and the game speed falls outside the chunk.
  word(small, "GEN8", 127, 0x000003E8u, "GEN8", 184, "game speed past the end of its chunk");
  word(small, "GEN8", 5, 0xFFFFFFFFu, "GEN8", kAnywhere, "bytes past the end of the file");
  cases.push_back({"options cut to 16 bytes", Cut(small, "OPTN", 16), "OPTN",
                   ChunkIn(small, "OPTN").body + 16, "option past the end of its chunk"});
  word(small, "OPTN", 137, 0xFFFFFFFFu, "OPTN", 140, "constant list longer than its chunk");
  word(small, "OPTN", 142, 0x80000000u, "OPTN", kAnywhere, "bytes past the end of the file");
  const Bytes text = OneLongTextReadOverAndOver();
  // The constant count is at 140, the first name at 144 and the first value at 148. The word read
  // there is the offset of the shared text, which is where the limit is reported.
  cases.push_back({"one long text read by 400 constants", text, "OPTN",
                   int64_t(WordAt(text, ChunkIn(text, "OPTN").body + 148)),
                   "the load's work passed its limit in texts"});
  word(small, "LANG", 1, 0xFFFFFFFFu, "LANG", 0, "language counts larger than their chunk");
  word(small, "LANG", 3, 0x000003E8u, "LANG", 0, "language table longer than its chunk");
  // Code, functions, variables, strings and the code index lists.
  word(small, "CODE", 0, 0xFFFFFFFFu, "CODE", 0, "code list longer than its chunk");
  // Of the four bytes cleared, three are already zero in the count; the fourth is the low byte of
  // the first entry's offset. The entry is then read from an earlier place in the file, so where
  // it fails is left open.
  word(small, "CODE", 1, 0x00000000u, "CODE", kAnywhere, "bytes past the end of the file");
  word(small, "FUNC", 0, 0xFFFFFFFFu, "FUNC", 0, "function list longer than its chunk");
  // With no functions, the reader takes the word at 4, in truth the first function's name, as the
  // start of the code-locals table.
  word(small, "FUNC", 0, 0x00000000u, "FUNC", 4, "malformed code-locals table");
  // The bytes on 8 to 10 become 00 01 00, so the occurrence count reads 256 where there is one.
  // Following the chain past its real end leads to a step that does not advance.
  word(small, "FUNC", 7, 0x00010000u, "FUNC", -20, "occurrence chain does not advance");
  word(small, "FUNC", 6, 0x80000000u, "FUNC", 8, "occurrence count larger than the file");
  word(small, "VARI", 0, 0xFFFFFFFFu, "VARI", 0, "variable count -1 out of range");
  word(small, "VARI", 0, 0x7FFFFFFFu, "VARI", 0, "variable count 2147483647 out of range");
  word(small, "VARI", 20, 0x80000000u, "VARI", 20, "variable id -2147483648 out of range");
  word(small, "VARI", 21, 0x80000000u, "VARI", -40, "occurrence chain does not advance");
  word(small, "VARI", 22, 0xFFFFFFFFu, "VARI", 24, "occurrence count larger than the file");
  {
    // The second variable's count alone fits the file; with the first one's it does not.
    Bytes f = full;
    const uint32_t vari = ChunkIn(f, "VARI").body;
    // Records start at 12 and take 20 bytes, so the second begins at 32 and its count stands at
    // 44. A quarter of the file size is the most that fits alone; the first variable's one
    // occurrence takes the sum past it.
    PutWord(f, vari + 44, uint32_t(f.size() / 4));
    cases.push_back({"second variable's count a word a byte", f, "VARI", vari + 44,
                     "occurrence counts together larger than the file"});
  }
  word(small, "STRG", 0, 0xFFFFFFFFu, "STRG", 0, "string list longer than its chunk");
  // The damage is in STRG but comes to light when FUNC reads a name there, so the refusal names
  // FUNC and the offset is counted from FUNC's body.
  word(small, "STRG", 159, 0xFFFFFFFFu, "FUNC", 237, "text without a terminating zero");
  word(small, "GLOB", 0, 0xFFFFFFFFu, "GLOB", 0, "code index list longer than its chunk");
  word(full, "SCPT", 0, 0xFFFFFFFFu, "SCPT", 0, "malformed script list");
  word(full, "TAGS", 1, 0x80000000u, "TAGS", 0, "malformed tag table");
  // Objects.
  word(small, "OBJT", 0, 0xFFFFFFFFu, "OBJT", 0, "object list longer than its chunk");
  word(small, "OBJT", 76, 0xFFFFFFFFu, "OBJT", 92, "negative physics point count");
  // The word at 36 is object a's parent; a is object 0, so writing 0 makes it its own parent.
  word(small, "OBJT", 36, 0x00000000u, "OBJT", 36, "object a is its own ancestor");
  {
    // Object a's list for event kind 4 is its list for kind 3.
    Bytes f = small;
    const uint32_t a = WordAt(f, ChunkIn(f, "OBJT").body + 4);
    // The list offsets stand from a + 84, four bytes a kind: kind 3 is at + 12 and kind 4 at + 16.
    // The refusal is expected at the shared list itself, not at the pointer that repeats it.
    const uint32_t kind3 = WordAt(f, a + 84 + 12);
    PutWord(f, a + 84 + 16, kind3);
    cases.push_back(
        {"two event kinds share one list", f, "OBJT", kind3, "reached through more than one list"});
    WadBuilder b;
    writeGen8(b, Gen8Fields{});
    writeObjt(b, 17, std::vector<ObjectDesc>(100000));
    f = b.build();
    cases.push_back(
        {"100,000 object slots", f, "OBJT", ChunkIn(f, "OBJT").body, "more objects than object indices"});
  }
  // Rooms and paths.
  word(small, "ROOM", 0, 0xFFFFFFFFu, "ROOM", 0, "room list longer than its chunk");
  word(small, "ROOM", 1, 0x80000000u, "ROOM", kAnywhere, "bytes past the end of the file");
  word(full, "ROOM", 384, 0xFFFFFFFFu, "ROOM", 384, "negative tilemap size");
  cases.push_back({"one room listed 300 times", RoomListedOverAndOver(), "ROOM", kAnywhere,
                   "the load's work passed 16 reads a byte of the file"});
  word(full, "PATH", 24, 0xFFFFFFFFu, "PATH", 24, "negative point count");
  // Texture pages.
  word(full, "TPAG", 0, 0xFFFFFFFFu, "TPAG", 0, "texture-page list longer than its chunk");
  word(full, "TXTR", 0, 0xFFFFFFFFu, "TXTR", 0, "texture list longer than its chunk");
  {
    Bytes f = full;
    // The renamed chunk is still stepped over by the container walk, so it is the later TXTR that
    // is refused.
    std::memcpy(f.data() + ChunkIn(f, "TPAG").tag, "XPAG", 4);
    cases.push_back(
        {"TPAG renamed", f, "TXTR", ChunkIn(f, "TXTR").body, "TXTR without a preceding TPAG chunk"});
  }
  // Sprites, bitmap and vector.
  word(full, "SPRT", 0, 0xFFFFFFFFu, "SPRT", 0, "sprite list longer than its chunk");
  // Width is at 16 and height at 20. The value written is 65536, so the height alone is out of
  // range, but the refusal names the offset where the pair starts.
  word(full, "SPRT", 20, 0x00010000u, "SPRT", 16, "sprite size 1 x 65536 out of range");
  word(full, "SPRT", 65, 0x80000000u, "SPRT", 68, "negative frame count");
  word(full, "SPRT", 85, 0x00000000u, "SPRT", 92, "mask count 408 out of range");
  word(full, "SPRT", 182, 0xFFFFFFFFu, "SPRT", 192, "the vector block ends 62853 bytes early");
  word(full, "SPRT", 192, 0x000003E8u, "SPRT", 192, "vector item count 1000 runs past the block");
  word(full, "SPRT", 217, 0xFFFFFFFFu, "SPRT", 220, "style group count 255 runs past the block");
  // Bytes 227 to 230 straddle two counts. The one at 224 keeps its low byte 01 and gains a high
  // ff, giving 0xff000001 or 4278190081; the one at 228 becomes 0x00ffffff or 16777215. The third
  // count is untouched.
  word(full, "SPRT", 227, 0xFFFFFFFFu, "SPRT", 224,
       "style group counts 4278190081, 16777215, 1 run past the block");
  word(full, "SPRT", 221, 0x80000000u, "SPRT", 308, "gradient stop count 1137180672 runs past the block");
  word(full, "SPRT", 263, 0x00010000u, "SPRT", 244, "subshape arrays of 792 words run past the block");
  word(full, "SPRT", 184, 0x00000000u, "SPRT", 212, "bitmap blocks run past the vector block");
  word(full, "SPRT", 74, 0x00010000u, "SPRT", 520, "frame count 256 runs past the block");
  word(full, "SPRT", 481, 0x80000000u, "SPRT", 484, "object count 128 runs past the block");
  word(full, "SPRT", 189, 0x00000000u, "SPRT", 220, "masks 1 of 1 x 0 out of range");
  // Only bytes 604 and 605 belong to the mask byte count, so it reads 0xffff, which is 65535.
  word(full, "SPRT", 602, 0xFFFFFFFFu, "SPRT", 604, "mask byte count 65535 runs past the block");
  // Fonts, backgrounds, embedded images, texture groups.
  word(full, "FONT", 0, 0xFFFFFFFFu, "FONT", 0, "font list longer than its chunk");
  word(full, "FONT", 49, 0xFFFFFFFFu, "FONT", kAnywhere, "negative kerning count");
  word(full, "BGND", 52, 0xFFFFFFFFu, "BGND", 52, "bad tile frame table");
  // This chunk has another word before its count, so the count is at 4. The write leaves that
  // first word as it was and puts 0x80 in the count's low byte, making it 128.
  word(full, "EMBI", 1, 0x80000000u, "EMBI", 4, "embedded image list longer than its chunk");
  word(full, "TGIN", 1, 0xFFFFFFFFu, "TGIN", 4, "texture group list longer than its chunk");
  // Timelines, curves, sequences.
  word(full, "TMLN", 0, 0xFFFFFFFFu, "TMLN", 0, "timeline list longer than its chunk");
  // The zeros cover bytes 18 to 21 and so clear the low half of the word at 20, which then reads
  // as no event at all.
  word(full, "TMLN", 18, 0x00000000u, "TMLN", 20, "timeline moment without an event");
  word(full, "ACRV", 1, 0xFFFFFFFFu, "ACRV", 4, "curve list longer than its chunk");
  word(full, "SEQN", 1, 0xFFFFFFFFu, "SEQN", 4, "sequence list longer than its chunk");
  word(full, "SEQN", 5, 0x00000000u, "SEQN", kAnywhere, "count larger than the file");
  // The byte at 52 is the low byte of the track type; 11 becomes 0, which is no known type.
  word(full, "SEQN", 49, 0x00000000u, "SEQN", 52, "unknown track type");
  cases.push_back(
      {"sub-tracks seventy deep", DeepTracks(), "SEQN", kAnywhere, "sub-tracks nested too deeply"});
  // Shaders and extensions.
  word(full, "SHDR", 0, 0xFFFFFFFFu, "SHDR", 0, "shader list longer than its chunk");
  word(full, "SHDR", 1, 0x80000000u, "SHDR", kAnywhere, "attribute count larger than the file");
  word(full, "EXTN", 56, 0xFFFFFFFFu, "EXTN", 56, "bad extension function id");

  for (const Case& c : cases) {
    // Names the case in each failure below, as the checks themselves do not say which damage they
    // belong to.
    SCOPED_TRACE(c.damage + ": " + c.message);
    try {
      load(c.file);
      ADD_FAILURE() << "accepted";
    } catch (const WadError& e) {
      // Checks the chunk, the message's form, its wording and the offset separately, so a refusal
      // that is right in one but wrong in another still shows up. The wording is searched for as a
      // part, since the chunk and offset stand in front of it.
      EXPECT_EQ(e.chunk, c.refusedIn);
      EXPECT_TRUE(NamesChunkAndOffset(e.what())) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      if (c.at != kAnywhere) {
        EXPECT_EQ(int64_t(e.offset), c.at) << e.what();
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused without naming its place: " << e.what();
    }
    // Clears what a refused load had already read, so that no case depends on the one before it.
    Runner_Shutdown();
  }
}

}  // namespace
