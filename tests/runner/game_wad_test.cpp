/*
 * Builds small data files in memory and checks what the loader makes of them, for good input and
 * for malformed input. A test fills chunks through WadBuilder and the write helpers, passes the
 * bytes to load(), and then reads the result through global accessors such as GameHeader(),
 * GameOptions() and Language_Table(). Since that state is global, a test that calls load() more
 * than once calls Runner_Shutdown() in between. Damage to the container or to a count is expected
 * as a WadError, while an unknown chunk only makes load() return false. The debug file has its own
 * entry point and needs no header chunk.
 */
#include "runner/game_load.h"

#include <cstring>

#include "runner/game_setup.h"
#include "runner/runner_fixture.h"
#include "world/room_table.h"

namespace {

using namespace wadbuild;

// The smallest file used here: the form header in bytes 0 to 7, the GEN8 tag at 8, its length at
// 12 and its body from 16. The offsets patched below rely on this layout.
std::vector<uint8_t> withHeader(const Gen8Fields& h = DefaultHeader()) {
  WadBuilder b;
  writeGen8(b, h);
  return b.build();
}

// Overwrites four bytes in place, so at + 4 must not pass the end of the vector.
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  std::memcpy(f.data() + at, &v, 4);
}

class GameWadTest : public RunnerTest {};

// Each case damages one thing in an otherwise good file, so the chunk named in the error shows
// which check refused it.
TEST_F(GameWadTest, MalformedContainersAreRejectedWithChunkAndOffset) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* chunk;
  };
  std::vector<Case> cases;
  {
    auto f = withHeader();
    put32(f, 4, static_cast<uint32_t>(f.size()));  // form length one chunk header too long
    cases.push_back({"form length", f, "FORM"});
  }
  {
    auto f = withHeader();
    put32(f, 12, 0x7fffffff);  // GEN8 body length past the end
    cases.push_back({"chunk length", f, "GEN8"});
  }
  {
    auto f = withHeader();
    f.insert(f.end(), {'A', 'B', 'C'});
    // The form length is brought up to date to cover the three stray bytes. Without this the form
    // length would disagree with the file, and the case would not get as far as the incomplete
    // 8-byte chunk header.
    put32(f, 4, static_cast<uint32_t>(f.size() - 8));
    cases.push_back({"truncated chunk header", f, "FORM"});
  }
  {
    auto f = withHeader();
    // The body starts at 16 and the text offset is 8 bytes into it. The new value points 100 bytes
    // past the end of the file.
    put32(f, 16 + 8, static_cast<uint32_t>(f.size() + 100));  // configuration-name text offset
    cases.push_back({"text offset", f, "GEN8"});
  }
  cases.push_back({"too short", {'F', 'O', 'R'}, "FORM"});
  for (const Case& c : cases) {
    GameWad_SetData(c.bytes);
    try {
      // Only the header read runs here, so the damage has to be found before any later stage of
      // loading.
      GameWad_ReadHeader();
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const WadError& e) {
      EXPECT_EQ(e.chunk, c.chunk) << c.what;
      EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << c.what;
    }
  }
}

// A second chunk of a kind is refused: its reader would drop (and leak) what the first one made.
TEST_F(GameWadTest, RepeatedChunksAreRejected) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* chunk;
  };
  std::vector<Case> cases;
  {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    std::vector<ObjectDesc> o(1);
    o[0].name = "a";
    // Both object chunks are well formed, so the repetition is the only ground for refusing the
    // second.
    writeObjt(b, 17, o);
    writeObjt(b, 17, o);
    cases.push_back({"two object chunks", b.build(), "OBJT"});
  }
  {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    // GENL counts as the same kind of chunk as GEN8. Its body is a single word, yet the expected
    // message is about repetition, so that check has to come before the body is read.
    b.add("GENL").u32(0);
    cases.push_back({"two header forms", b.build(), "GENL"});
  }
  for (const Case& c : cases) {
    try {
      load(c.bytes);
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const WadError& e) {
      EXPECT_EQ(e.chunk, c.chunk) << c.what;
      EXPECT_NE(std::string(e.what()).find("repeated chunk"), std::string::npos) << c.what;
    }
    // The load stopped part way, and the shutdown drops what it had already made before the next
    // case loads.
    Runner_Shutdown();
  }
}

TEST_F(GameWadTest, UnknownChunkFailsTheLoadButTheRestIsRead) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  b.add("ZZZZ").u32(1);
  b.add("LANG");  // length 0: logged, not dispatched
  // GLOB stands after the unknown chunk on purpose: its indices arrive only if the loader goes on
  // past ZZZZ.
  writeCodeIndexList(b, "GLOB", {3, 4});
  EXPECT_FALSE(load(b.build()));
  EXPECT_TRUE(logHas("D:unknown Chunk ZZZZ:"));
  EXPECT_TRUE(logHas("T:Process Chunk: LANG   0\n"));
  EXPECT_EQ(TheGameWad().globalScripts, (std::vector<int32_t>{3, 4}));
}

// The same field values are written for each version, and the expectations say from which version
// a field is read and what stands in for it before that.
TEST_F(GameWadTest, HeaderRoundTripAcrossFormatVersions) {
  struct Case {
    uint8_t version;
    int32_t major;
    // The speed needs both format 14 or later and major version 2: {17, 2} has it, while {17, 1}
    // and {13, 2} read 0.
    bool hasSpeed;
  } cases[] = {{9, 1, false}, {11, 1, false}, {13, 2, false}, {14, 2, true}, {17, 2, true}, {17, 1, false}};
  for (const Case& c : cases) {
    Gen8Fields h;
    h.version = c.version;
    h.majorVersion = c.major;
    h.gameName = "fish";
    h.displayName = "Fishing";
    h.windowWidth = 320;
    h.windowHeight = 256;
    // 0x8000 is the bit behind scriptObjectLibrary(), which is expected to be set for all the
    // versions in the table.
    h.optionFlags = 0x8001;
    h.lastInstanceId = 100500;
    h.roomOrder = {3, 1, 2};
    h.gameSpeed = 50;
    h.steamId = 77;
    EXPECT_TRUE(load(withHeader(h))) << int(c.version);
    const GameHeaderInfo& g = GameHeader();
    EXPECT_EQ(g.version, c.version);
    EXPECT_EQ(g.majorVersion, c.major);
    EXPECT_EQ(g.gameName, "fish");
    // The display name is read from format 10 on. For version 9 the game name takes its place.
    EXPECT_EQ(g.displayName, c.version >= 10 ? "Fishing" : "fish");
    EXPECT_EQ(g.windowWidth, 320);
    EXPECT_EQ(g.windowHeight, 256);
    EXPECT_TRUE(g.scriptObjectLibrary());
    EXPECT_EQ(g.steamId, c.version >= 13 ? 77 : 0);
    EXPECT_EQ(g.lastInstanceId, 100500);
    EXPECT_EQ(RoomOrder_Count(), 3);
    EXPECT_EQ(RoomOrder_First(), 3);
    EXPECT_EQ(RoomOrder_Next(1), 2);
    EXPECT_EQ(g.gameSpeed, c.hasSpeed ? 50.0f : 0.0f) << int(c.version);
    Runner_Shutdown();
  }
}

// Before format 8 the flags word at 68 still gives the Steam and object-library bits; the
// rest of it is not a flags word there (the room order may run across it).
TEST_F(GameWadTest, OldFormatsReadOnlyTheSteamAndObjectLibraryBits) {
  Gen8Fields h;
  h.version = 7;
  // Entries are four bytes wide, so the five zeros fill 48 to 67 and 0x9001 lands at 68. Of that
  // value only 0x1000 and 0x8000 are kept, giving 0x9000, and the low bit is dropped.
  h.roomOrder = {0, 0, 0, 0, 0, 0x9001};  // the sixth entry sits at offset 68
  EXPECT_TRUE(load(withHeader(h)));
  EXPECT_EQ(GameHeader().optionFlags, 0x9000u);
  EXPECT_TRUE(GameHeader().scriptObjectLibrary());
}

TEST_F(GameWadTest, InAWindowClearsFullScreenAndGen7SetsFormatLevel) {
  // The option has to be set before load(), which applies it while it reads the header and the
  // options.
  Runner_Options().inAWindow = true;
  Gen8Fields h;
  h.tag = "GEN7";
  // Full screen is the low bit, set here in the header and again in the options chunk. Both have
  // to be cleared, and 0x1000 has to survive: 0x1001 becomes 0x1000.
  h.optionFlags = 0x1001;
  WadBuilder b;
  writeGen8(b, h);
  OptnDesc o;
  o.flags |= 1;
  writeOptn(b, o);
  EXPECT_TRUE(load(b.build()));
  EXPECT_EQ(TheGameWad().formatLevel, 700);
  EXPECT_EQ(GameHeader().optionFlags, 0x1000u);
  EXPECT_FALSE(GameOptions().fullScreen);
}

TEST_F(GameWadTest, OptionsRoundTripBothFormsWithConsumedConstants) {
  for (bool newForm : {true, false}) {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    OptnDesc o;
    o.newForm = newForm;
    // The new form packs the switches into one mask, where a switch is off when its bit is absent.
    // The old form sets numbered words, so showCursor has to be turned off by the explicit {4, 0}.
    // Both must give the same options.
    if (newForm)
      o.flags = 0x4 | 0x8000 | 0x200000;
    else
      o.oldWords = {{2, 1}, {4, 0}, {22, 1}, {32, 1}};
    // The two names with @@ are settings for the runner and are taken out of the constant list.
    // VersionMajor is also read as a setting but stays in the list, next to the ordinary A.
    o.constants = {{"@@SleepMargin", "3"}, {"A", "1"}, {"@@DrawColour", "0x00ff00"}, {"VersionMajor", "4"}};
    writeOptn(b, o);
    EXPECT_TRUE(load(b.build()));
    const GameOptionsInfo& g = GameOptions();
    EXPECT_TRUE(g.audioFlag);
    EXPECT_TRUE(g.pauseWhenInactive);
    EXPECT_TRUE(g.allErrorsFatal);
    EXPECT_FALSE(g.showCursor);
    EXPECT_EQ(Runner_SleepMargin(), 3);
    EXPECT_EQ(g.drawColour, 0x00ff00u);
    EXPECT_EQ(g.versionMajor, 4);
    EXPECT_EQ(g.constants,
              (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"VersionMajor", "4"}}));
    Runner_Shutdown();
  }
}

TEST_F(GameWadTest, OptionsOfAnUnknownNewVersionKeepTheDefaults) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  Chunk& c = b.add("OPTN");
  c.i32(-1);
  c.i32(3);
  // All bits are set, so reading this mask in spite of the unknown version 3 would turn audioFlag
  // on. It staying false shows that the mask was ignored.
  c.u64(0xffffffff);
  EXPECT_TRUE(load(b.build()));
  EXPECT_TRUE(GameOptions().showCursor);
  EXPECT_FALSE(GameOptions().audioFlag);
}

TEST_F(GameWadTest, SleepMarginFromTheCommandLineIsReplacedByTheOptionsChunk) {
  std::string line = "prog -sleepmargin 4";
  // Parsed before the load, as in a real start. The first file has no options chunk, so the 4
  // remains, while the second file's constant puts 1 in its place.
  Runner_ParseCommandLine(&line);
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  EXPECT_TRUE(load(b.build()));
  EXPECT_EQ(Runner_SleepMargin(), 4);
  Runner_Shutdown();
  WadBuilder b2;
  writeGen8(b2, DefaultHeader());
  OptnDesc o;
  o.constants = {{"@@SleepMargin", "1"}};
  writeOptn(b2, o);
  EXPECT_TRUE(load(b2.build()));
  EXPECT_EQ(Runner_SleepMargin(), 1);
}

TEST_F(GameWadTest, LanguagesRoundTripAndAnEmptyTableHasNoCurrentLanguage) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  LangDesc l;
  l.keys = {"hello", "bye"};
  l.languages = {{"English", "GB", {"Hello", "Bye"}}, {"Deutsch", "DE", {"Hallo", "Tschuess"}}};
  writeLang(b, l);
  EXPECT_TRUE(load(b.build()));
  const LanguageTable& t = Language_Table();
  // With at least one language in the table, the first becomes current.
  EXPECT_EQ(t.current, 0);
  // The keys are turned into std::string for the comparison, because the table's own entries refer
  // to text inside the file.
  EXPECT_EQ(std::vector<std::string>(t.keys.begin(), t.keys.end()), l.keys);
  ASSERT_EQ(t.languages.size(), 2u);
  EXPECT_EQ(t.languages[1].name, "Deutsch");
  EXPECT_EQ(t.languages[1].region, "DE");
  EXPECT_EQ(std::vector<std::string>(t.languages[1].strings.begin(), t.languages[1].strings.end()),
            l.languages[1].strings);
  Runner_Shutdown();

  // Every key and string pointing at one long text share it: the table holds no copies.
  WadBuilder b1;
  writeGen8(b1, DefaultHeader());
  const std::string longText(1000, 'x');
  LangDesc shared;
  shared.keys.assign(200, longText);
  // Ten languages use the text as name, region and all 200 strings. With copies, the 200 keys and
  // 2000 strings alone would take 2.2 million characters.
  shared.languages.assign(10, {longText, longText, shared.keys});
  writeLang(b1, shared);
  EXPECT_TRUE(load(b1.build()));
  const LanguageTable& s = Language_Table();
  ASSERT_EQ(s.languages.size(), 10u);
  EXPECT_EQ(s.keys[199], longText);
  EXPECT_EQ(s.languages[9].strings[199].size(), longText.size());
  // Equal addresses, not just equal text, prove the sharing. The next check shows that the address
  // lies inside the loaded file.
  EXPECT_EQ(s.languages[9].strings[199].data(), s.keys[0].data());
  EXPECT_TRUE(IsInGameWad(s.keys[0].data()));
  Runner_Shutdown();

  WadBuilder b2;
  writeGen8(b2, DefaultHeader());
  writeLang(b2, LangDesc{});
  EXPECT_TRUE(load(b2.build()));
  EXPECT_EQ(Language_Table().current, -1);
}

TEST_F(GameWadTest, CodeIndexListsAndTexturePagesAreChecked) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  Chunk& g = b.add("ADEN");
  // A count of 1000 needs 4000 bytes of indices, and only 4 follow. The count has to be checked
  // against the chunk's size before the list is read.
  g.u32(1000);  // more indices than the chunk holds
  g.u32(1);
  EXPECT_THROW(load(b.build()), WadError);
  Runner_Shutdown();

  WadBuilder b2;
  writeGen8(b2, DefaultHeader());
  Chunk& t = b2.add("TXTR");
  // Even a texture chunk with no entries is refused here, since the page records must have been
  // read first.
  t.u32(0);
  EXPECT_THROW(load(b2.build()), WadError);  // no TPAG before it
}

TEST_F(GameWadTest, TexturePageIndicesAreRewrittenAndBadOnesLogged) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  Chunk& p = b.add("TPAG");
  Label r0 = b.newLabel(), r1 = b.newLabel();
  // The chunk holds a count, one offset for each record and then the records. Each record is ten
  // 16-bit values followed by the texture index: the first names texture 1, the second texture 5.
  p.u32(2);
  p.ref(r0);
  p.ref(r1);
  p.bind(r0);
  for (int i = 0; i < 10; ++i) p.i16(0);
  p.i16(1);
  p.bind(r1);
  for (int i = 0; i < 10; ++i) p.i16(0);
  p.i16(5);
  Chunk& t = b.add("TXTR");
  Label e0 = b.newLabel(), e1 = b.newLabel();
  // Two textures make 0 and 1 the valid indices. The record with 5 gets a log line, and the load
  // still succeeds.
  t.u32(2);
  t.ref(e0);
  t.ref(e1);
  t.bind(e0);
  t.u32(0);
  t.u32(0);
  t.u32(0);
  t.bind(e1);
  t.u32(1);
  t.u32(0);
  t.u32(0);
  EXPECT_TRUE(load(b.build()));
  EXPECT_EQ(TheGameWad().textureIds.size(), 2u);
  EXPECT_TRUE(logHas("D:what!!!!\n"));
}

}  // namespace

namespace {

// The lookup takes two steps, from code index to a mapped entry and from there to a record's
// offset. A null result stands for a failure at either step.
TEST_F(GameWadTest, DebugFileMapsCodeIndicesToRecords) {
  WadBuilder b;
  Chunk& c = b.add("DBGI");
  // n is 4, with the map {0, -1, 5, 1}, and m is 2, with one real offset and one 0. Code 0 goes to
  // entry 0 and its record, while code 3 goes to entry 1, whose offset is 0.
  c.u32(4);
  for (int32_t v : {0, -1, 5, 1}) c.i32(v);
  Label rec = b.newLabel();
  c.u32(2);
  c.ref(rec);
  c.u32(0);
  c.bind(rec);
  c.u32(0xabcd);
  ASSERT_TRUE(DebugWad_ProcessChunks(b.build()));
  const uint8_t* r = Code_GetDebugInfo(0);
  ASSERT_NE(r, nullptr);
  // The word 0xabcd is stored lowest byte first, so the record begins with 0xcd.
  EXPECT_EQ(r[0], 0xcd);
  EXPECT_EQ(Code_GetDebugInfo(1), nullptr);  // mapped entry below 0
  EXPECT_EQ(Code_GetDebugInfo(2), nullptr);  // mapped entry not below m
  EXPECT_EQ(Code_GetDebugInfo(3), nullptr);  // offset 0
  EXPECT_EQ(Code_GetDebugInfo(4), nullptr);  // code index not below n
  EXPECT_EQ(Code_GetDebugInfo(-1), nullptr);

  WadBuilder bad;
  // The chunk claims 1000 entries and holds none. The failed call also has to drop the map of the
  // earlier file, so code 0 no longer finds its record.
  bad.add("DBGI").u32(1000);
  EXPECT_FALSE(DebugWad_ProcessChunks(bad.build()));
  EXPECT_EQ(Code_GetDebugInfo(0), nullptr);
}

}  // namespace

namespace {

TEST_F(GameWadTest, HugeLanguageCountsAreRejected) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  Chunk& c = b.add("LANG");
  c.u32(1);
  // Multiplied in 32 bits, 0x7fffffff times itself wraps to 1, which would look like a tiny table.
  // The counts have to be refused without relying on such a product.
  c.u32(0x7fffffff);
  c.u32(0x7fffffff);
  EXPECT_THROW(load(b.build()), WadError);
}

}  // namespace
