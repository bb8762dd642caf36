// Damaged data files: every load either succeeds with consistent tables or reports the damage
// and where it is; none reads outside the file (the sanitizers watch).
#include <random>
#include <cctype>
#include <cstring>

#include "core/runtime_error.h"
#include "runner/runner_fixture.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

using namespace wadbuild;

std::vector<uint8_t> sample() {
  WadBuilder b;
  Gen8Spec h;
  h.roomOrder = {0};
  writeGen8(b, h);
  writeOptn(b, OptnDesc{{}, 0x14, 0xffffff, 0, 0, 0, {}, {{"A", "1"}}});
  LangDesc l;
  l.keys = {"k"};
  l.languages = {{"en", "GB", {"v"}}};
  writeLang(b, l);
  std::vector<ObjectDesc> o(2);
  o[0].name = "a";
  o[0].events = {{3, 0, 0}, {4, 1, 0}};
  o[1].name = "b";
  o[1].parent = 0;
  o[1].points = {{1, 2}, {3, 4}};
  writeObjt(b, 17, o);
  std::vector<RoomDesc> rooms(1);
  rooms[0].name = "r";
  rooms[0].instances = {{1, 2, 0, 100001}, {3, 4, 1, 100002}};
  rooms[0].layers = {{"L", 1, 2, 0, {100001, 100002}}};
  rooms[0].views = {RoomViewDesc{}};
  writeRoom(b, rooms);
  CodeSection code(17);
  code.writeCode(b, {{"e", {1, 0, 2, 0}, {{0, "room_goto"}}, {{2, "v"}}}});
  code.writeFunc(b);
  code.writeVari(b, {{"v", -1, 0}}, 0, 1, 0);
  writeCodeIndexList(b, "GLOB", {0});
  return b.build();
}

// What an accepted file must leave: every link between the tables it made points inside them.
void ExpectConsistentTables(int round) {
  const int32_t objects = ObjectTable_Count();
  for (int32_t i = 0; i < objects; ++i) {
    if (!ObjectTable_Has(i)) continue;
    const CObjectType* type = ObjectTable_Get(i);
    EXPECT_EQ(type->objectIndex, i) << "round " << round;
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
  const std::string head = "data file: chunk ";
  if (m.rfind(head, 0) != 0) return false;
  size_t at = head.size();
  for (int unit = 0; unit < 4; ++unit) {  // a printable byte or an escaped one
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
  const size_t digits = at;
  while (at < m.size() && std::isdigit(static_cast<unsigned char>(m[at]))) ++at;
  return at > digits && m.compare(at, 2, ": ") == 0 && m.size() > at + 2;
}

void ExpectRefusalNamesItsPlace(const std::string& message, int round) {
  EXPECT_TRUE(NamesChunkAndOffset(message)) << "round " << round << ": " << message;
}

class WadMutation : public RunnerTest {};

TEST_F(WadMutation, DamagedFilesAreRejectedOrRead) {
  const std::vector<uint8_t> good = sample();
  ASSERT_TRUE(load(good));
  Runner_Shutdown();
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
          if (at + 4 <= f.size())
            for (int k = 0; k < 4; ++k) f[at + k] = static_cast<uint8_t>(rng() % 2 ? 0xff : 0x7f);
          break;
      }
    }
    log.clear();
    try {
      if (load(std::move(f))) {
        ++accepted;
        ExpectConsistentTables(round);
      } else {
        ++rejected;
        EXPECT_NE(log.find("unknown Chunk "), std::string::npos) << "round " << round << ": " << log;
      }
    } catch (const WadError& e) {
      ++rejected;
      ExpectRefusalNamesItsPlace(e.what(), round);
    } catch (const VXARSException& e) {
      ++rejected;
      EXPECT_EQ(e.message.rfind("Error on load\nUnable to find ", 0), 0u) << "round " << round << ": " << e.message;
    } catch (const RunnerExit& e) {
      ADD_FAILURE() << "round " << round << " ended the process with " << e.code << ": " << log;
    }
    Runner_Shutdown();
  }
  // Both outcomes are common, so both kinds of check ran.
  EXPECT_GT(rejected, 100);
  EXPECT_GT(accepted, 100);
}

// One damaged word per row, placed from the start of a chunk's body: the refusal names the chunk
// it was found in, an offset, and what is wrong.
TEST_F(WadMutation, EachDamageIsRefusedWithItsChunkAndMessage) {
  struct Case {
    const char* chunk;
    uint32_t bodyOffset;
    uint32_t word;
    const char* refusedIn;
    const char* message;
  } cases[] = {
      {"CODE", 0, 0xFFFFFFFFu, "CODE", "code list longer than its chunk"},
      {"CODE", 1, 0x00000000u, "CODE", "bytes past the end of the file"},
      {"FUNC", 0, 0xFFFFFFFFu, "FUNC", "function list longer than its chunk"},
      {"FUNC", 0, 0x00000000u, "FUNC", "malformed code-locals table"},
      {"FUNC", 7, 0x00010000u, "FUNC", "occurrence chain does not advance"},
      {"FUNC", 6, 0x80000000u, "FUNC", "occurrence count larger than the file"},
      {"GEN8", 127, 0x000003E8u, "GEN8", "game speed past the end of its chunk"},
      {"GEN8", 125, 0xFFFFFFFFu, "GEN8", "room order longer than its chunk"},
      {"GEN8", 5, 0xFFFFFFFFu, "GEN8", "bytes past the end of the file"},
      {"GLOB", 0, 0xFFFFFFFFu, "GLOB", "code index list longer than its chunk"},
      {"LANG", 1, 0xFFFFFFFFu, "LANG", "language counts larger than their chunk"},
      {"LANG", 3, 0x000003E8u, "LANG", "language table longer than its chunk"},
      {"OBJT", 76, 0xFFFFFFFFu, "OBJT", "negative physics point count"},
      {"OBJT", 36, 0x00000000u, "OBJT", "object a is its own ancestor"},
      {"OBJT", 0, 0xFFFFFFFFu, "OBJT", "object list longer than its chunk"},
      {"OPTN", 137, 0xFFFFFFFFu, "OPTN", "constant list longer than its chunk"},
      {"OPTN", 142, 0x80000000u, "OPTN", "bytes past the end of the file"},
      {"ROOM", 0, 0xFFFFFFFFu, "ROOM", "room list longer than its chunk"},
      {"ROOM", 1, 0x80000000u, "ROOM", "bytes past the end of the file"},
      {"STRG", 0, 0xFFFFFFFFu, "STRG", "string list longer than its chunk"},
      {"STRG", 159, 0xFFFFFFFFu, "FUNC", "text without a terminating zero"},
      {"VARI", 0, 0xFFFFFFFFu, "VARI", "variable count -1 out of range"},
      {"VARI", 0, 0x7FFFFFFFu, "VARI", "variable count 2147483647 out of range"},
      {"VARI", 20, 0x80000000u, "VARI", "variable id -2147483648 out of range"},
      {"VARI", 21, 0x80000000u, "VARI", "occurrence chain does not advance"},
      {"VARI", 22, 0xFFFFFFFFu, "VARI", "occurrence count larger than the file"},
  };
  const std::vector<uint8_t> good = sample();
  GameWad_SetData(good);
  const std::vector<WadChunk> chunks = GameWad_Chunks(TheGameWad());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chunk) + " +" + std::to_string(c.bodyOffset) + ": " + c.message);
    const WadChunk* chunk = nullptr;
    for (const WadChunk& w : chunks)
      if (w.tag == c.chunk) chunk = &w;
    ASSERT_NE(chunk, nullptr);
    std::vector<uint8_t> f = good;
    ASSERT_LE(chunk->body + c.bodyOffset + 4, f.size());
    std::memcpy(f.data() + chunk->body + c.bodyOffset, &c.word, 4);
    try {
      load(std::move(f));
      ADD_FAILURE() << "accepted";
    } catch (const WadError& e) {
      EXPECT_EQ(e.chunk, c.refusedIn);
      EXPECT_TRUE(NamesChunkAndOffset(e.what())) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    Runner_Shutdown();
  }
}

}  // namespace
