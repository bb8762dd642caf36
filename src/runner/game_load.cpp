/*
 * Brings a game file from disk into the shared GameWad and turns its chunks into run-time tables.
 * RunnerLoadGame must come first, since it settles the path and installs the bytes.
 * GameWad_ReadHeader then walks the chunks once for the header and the variable, string and code
 * lists, and GameWad_ProcessChunks walks them again and hands each non-empty chunk to its reader.
 * Readers receive offsets and lengths, not pointers, and fetch values through the wad's checked
 * accessors. An optional debug file goes through the same chunk walk into a table of its own.
 */
#include "runner/game_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "runner/code_chunks.h"
#include "runner/engine_wiring.h"
#include "runner/game_setup.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "runner/wad_link.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/room_table.h"
#include "world/runner_log.h"

namespace {

LanguageTable g_languages;
DebugWad g_debug;

uint32_t tagNumber(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The body is a count followed by that many 32-bit values, so a count of 3 needs 16 bytes.
void readGlobList(std::vector<int32_t>& out, uint32_t body, uint32_t length) {
  out.clear();
  const GameWad& w = TheGameWad();
  uint32_t n = w.U32(body);
  // The sum is done in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
  // Checking before the reserve also keeps a bad count from asking for a huge allocation.
  if (uint64_t(n) * 4 + 4 > length) w.Fail(body, "code index list longer than its chunk");
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) out.push_back(w.I32(body + 4 + 4ull * i));
}

// Checks that each record has its 22 bytes, because TXTR_Load later reads and rewrites bytes 20
// and 21 of each. Zero offsets are empty slots and are passed over. The list is published only
// once all records have passed.
void readTpag(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  uint32_t n = w.U32(body);
  if (uint64_t(n) * 4 + 4 > length) w.Fail(body, "texture-page list longer than its chunk");
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t rec = w.U32(body + 4 + 4ull * i);
    if (rec) w.need(rec, 22);
  }
  TheGameWad().tpagBody = body;
  TheGameWad().tpagSeen = true;
}

using Reader = ChunkReader;

struct DispatchRow {
  const char* tag;
  Reader reader;  // null: a known chunk whose reader is not part of this build, or passed over
};

// Chunk readers report bad input by throwing; a result some of them return is not needed here.
template <auto Load>
void read(uint32_t body, uint32_t length) {
  Load(body, length);
}

// GEN7 and GENL share the GEN8 loader; the format level is set first so that it is in place while
// that loader runs.
void readGen7(uint32_t body, uint32_t length) {
  TheGameWad().formatLevel = 700;
  GEN8_Load(body, length);
}
// Chunks are dispatched in file order, so the flag is seen as it stands when this chunk is
// reached.
void readAgrp(uint32_t body, uint32_t length) {
  // Audio groups are read only when the options chunk switched the audio mode on.
  if (GameOptions().audioFlag) WadLink_ReadAudioGroups(body, length);
}
void readGlob(uint32_t body, uint32_t length) {
  readGlobList(TheGameWad().globalScripts, body, length);
}
void readAden(uint32_t body, uint32_t length) {
  readGlobList(TheGameWad().gameEndScripts, body, length);
}
void readNine(uint32_t, uint32_t) {
  RUN_DEBUG("Nine-slice resource type not handled yet\n");
}

// A row with a null reader is skipped quietly, while a tag with no row makes GameWad_ProcessChunks
// return false. STRG and VARI are null here because GameWad_ReadHeader has already dealt with
// them.
const DispatchRow kDispatch[] = {
    {"GEN8", read<GEN8_Load>}, {"GEN7", readGen7},        {"GENL", readGen7},
    {"OPTN", read<OPTN_Load>}, {"LANG", read<LANG_Load>}, {"EXTN", nullptr},
    {"SOND", nullptr},         {"AGRP", readAgrp},        {"SPRT", nullptr},
    {"BGND", nullptr},         {"PATH", read<PATH_Load>}, {"SCPT", read<WadLink_ReadScripts>},
    {"GLOB", readGlob},        {"ADEN", readAden},        {"SHDR", nullptr},
    {"FONT", nullptr},         {"TMLN", nullptr},         {"OBJT", read<OBJT_Load>},
    {"ACRV", nullptr},         {"SEQN", nullptr},         {"TAGS", read<WadLink_ReadTags>},
    {"ROOM", read<ROOM_Load>}, {"EMBI", nullptr},         {"TPAG", readTpag},
    {"TGIN", nullptr},         {"CODE", read<CODE_Load>}, {"FUNC", read<FUNC_Load>},
    {"TXTR", read<TXTR_Load>}, {"AUDO", nullptr},         {"NINE", readNine},
    {"STRG", nullptr},         {"VARI", nullptr},         {"DAFL", nullptr},
    {"HELP", nullptr},         {"RASP", nullptr},         {"PSPS", nullptr},
    {"STAT", nullptr},
};

const DispatchRow* findRow(const std::string& tag) {
  for (const auto& r : kDispatch)
    if (tag == r.tag) return &r;
  return nullptr;
}

// A regular file only: opened without waiting (a FIFO would hold the start-up for ever) and
// checked before a byte is read (a folder has no size to read).
int openRegular(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // The check is made on the open descriptor, not the path, so the file tested is the one that
  // will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Not waiting mattered only for the open; the descriptor goes back to ordinary blocking reads.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Sets ok only if as many bytes arrive as fstat reported. An empty file therefore succeeds with
// empty data, and callers that need content test for that themselves.
std::vector<uint8_t> readWholeFile(const std::string& path, bool& ok) {
  ok = false;
  std::vector<uint8_t> data;
  const int fd = openRegular(path);
  if (fd < 0) return data;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size >= 0) {
    try {
      data.resize(static_cast<size_t>(st.st_size));
      size_t got = 0;
      while (got < data.size()) {
        // The leading :: selects the system call; a plain read would name the chunk-reader
        // template above.
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // A zero result means the file became shorter after fstat; got then stays below the size
        // and ok ends up false.
        if (n <= 0) break;
        got += size_t(n);
      }
      ok = got == data.size();
    } catch (const std::bad_alloc&) {
      ok = false;  // more than this process can hold: unreadable like any other
    }
  }
  ::close(fd);
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  if (!ok) std::vector<uint8_t>().swap(data);
  return data;
}

}  // namespace

bool GameFile_IsReadable(const std::string& path) {
  const int fd = openRegular(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

LanguageTable& Language_Table() {
  return g_languages;
}

void RunnerLoadGame() {
  const char* name = Runner_GameFile();
  RUN_TRACE("RunnerLoadGame: %s\n", name ? name : "(null)");
  WadLink_CompiledCodeLink();
  std::string path;
  if (name && *name) {
    path = name;
  } else {
    char chosen[2048] = {};
    if (!SysPickAnyFile(chosen, int32_t(sizeof chosen)) || !*chosen) {
      RUN_RELEASE("No game file was given and there is no data.win beside the runner\n");
      Runner_Exit(1);
    }
    path = chosen;
  }
  RUN_TRACE("RunnerLoadGame() - %s\n", path.c_str());
  Runner_SetGameFile(path);
  RUN_TRACE("VXG Game launching. Game file: %s\n", path.c_str());

  // Without a slash in the path, no options.ini is looked for; "games/demo/data.win" leads to
  // "games/demo/options.ini".
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos) {
    std::string ini = path.substr(0, slash) + "/options.ini";
    RUN_TRACE("Checking if INIFile exists at %s\n", ini.c_str());
    Options_ReadIniFile(ini);
  }

  std::string debugPath = path;
  auto dot = debugPath.find_last_of('.');
  // The dot must belong to the file name, not a folder: "a.b/game" has its dot before the slash
  // and gets no debug file, while "a/game.win" gives "a/game.vxdebug".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    debugPath = debugPath.substr(0, dot) + ".vxdebug";
    bool debugOk = false;
    auto debugBytes = readWholeFile(debugPath, debugOk);
    // A missing debug file passes silently and a malformed one is only logged; neither stops the
    // game from loading.
    if (debugOk && !DebugWad_ProcessChunks(std::move(debugBytes)))
      RUN_DEBUG("Debug information file %s is malformed; ignored\n", debugPath.c_str());
  }

  RUN_TRACE("Reading File %s\n", path.c_str());
  bool ok = false;
  auto data = readWholeFile(path, ok);
  if (!ok || data.empty()) {
    RUN_RELEASE("FAILED to load File %s\n", path.c_str());
    RUN_RELEASE("Unable to find game!!: %s\n", path.c_str());
    Runner_Exit(1);
  }
  RUN_TRACE("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(data.size()));
  // Worked out before the bytes are moved away. It only decides whether a trace line is written;
  // the data is handed over either way.
  bool iff = data.size() >= 4 &&
             (std::memcmp(data.data(), "FORM", 4) == 0 || std::memcmp(data.data(), "MROF", 4) == 0);
  GameWad_SetData(std::move(data));
  if (iff) RUN_TRACE("IFF wad found\n");
}

// currentChunk follows the walk, so it names the chunk in hand while its fields are read and
// returns to FORM outside any chunk.
void GameWad_ReadHeader() {
  GameWad& w = TheGameWad();
  // A load that threw never reached the EndLoadBudget at the end of GameWad_ProcessChunks, so any
  // earlier budget is ended before a new one begins.
  w.EndLoadBudget();
  w.BeginLoadBudget();  // through to the end of the chunk pass
  w.currentChunk = "FORM";
  for (const WadChunk& c : GameWad_Chunks(w)) {
    if (c.length == 0) continue;
    w.currentChunk = c.tag;
    if (c.tag == "VARI") {
      RUN_TRACE("VARI_Load()\n");
      VARI_Load(c.body, c.length);
      w.variBody = c.body;
      w.variWords = c.length / 4;
    } else if (c.tag == "GEN7" || c.tag == "GEN8" || c.tag == "GENL") {
      RUN_TRACE("Get Header Information\n");
      GameHeader_ReadHeaderPass(c.body, c.length);
      // Has to follow the header pass, since the game name and library flag come from the header
      // just read.
      EngineWiring_AfterHeader(GameHeader().gameName.c_str(), GameHeader().scriptObjectLibrary(),
                               Runner_GameFile());
      RUN_TRACE("InitARSFunctions\n");
      InitARSFunctions();
    } else if (c.tag == "STRG") {
      RUN_TRACE("ID_STRG\n");
      w.stringCount = w.U32(c.body);
      if (uint64_t(w.stringCount) * 4 + 4 > c.length) w.Fail(c.body, "string list longer than its chunk");
      // Steps over the count word, so the list begins at the first string offset; codeList below
      // is set the same way.
      w.stringList = c.body + 4;
    } else if (c.tag == "CODE") {
      RUN_TRACE("Code_Load()\n");
      w.hasCodeChunk = true;
      w.codeCount = w.U32(c.body);
      if (uint64_t(w.codeCount) * 4 + 4 > c.length) w.Fail(c.body, "code list longer than its chunk");
      w.codeList = c.body + 4;
    }
  }
  w.currentChunk = "FORM";
}

bool LoadGameData() {
  RUN_TRACE("LoadGameData()\n");
  return GameWad_ProcessChunks();
}

// Returns false if some chunk had an unknown tag, though the remaining chunks are still read.
// Malformed content leaves by exception instead, which skips the closing steps.
bool GameWad_ProcessChunks() {
  GameWad& w = TheGameWad();
  RUN_TRACE("initialise everything!\n");
  // The tables and option defaults are reset before the walk, because the chunk readers fill them
  // and a later reset would wipe what was loaded.
  Path_Init();
  ObjectTable_Init();
  RoomTable_Reset();
  OptionDefaults_Set();
  WadLink_BeforeChunks();
  Neighbours_RunStage(RunnerStage::BeforeChunks);

  bool ok = true;
  w.BeginLoadBudget();
  w.currentChunk = "FORM";
  for (const WadChunk& c : GameWad_Chunks(w)) {
    w.currentChunk = c.tag;
    RUN_TRACE("Process Chunk: %s   %d\n", c.tag.c_str(), static_cast<int>(c.length));
    // Comes before the lookup, so an empty chunk with an unknown tag does not turn the result
    // false.
    if (c.length == 0) continue;
    // A registered reader wins over the table, even where the table has a reader of its own.
    if (ChunkReader registered = Neighbours_ChunkReader(c.tag.data(), static_cast<uint32_t>(c.tag.size()))) {
      registered(c.body, c.length);
      continue;
    }
    const DispatchRow* row = findRow(c.tag);
    if (!row) {
      RUN_DEBUG("unknown Chunk %s:%u\n", c.tag.c_str(), tagNumber(w.base() + c.offset));
      ok = false;
      continue;
    }
    if (row->reader) row->reader(c.body, c.length);
  }
  w.currentChunk = "FORM";
  WadLink_AfterChunks();
  w.EndLoadBudget();  // reads during play are not the load's
  return ok;
}

// WadLink_Free runs while the wad's bytes still exist. Afterwards pointers from Code_GetDebugInfo
// are no longer valid.
void GameWad_Free() {
  WadLink_Free();
  TheGameWad() = GameWad{};
  g_debug = DebugWad{};
  g_languages = LanguageTable{};
}

// Word 1 is the language count L and word 2 the entry count E; then come E key offsets and, for
// each language, a name, a region and E strings. If either count is below 1, the table is replaced
// by an empty one.
void LANG_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  auto text = [&w](uint32_t offset) -> std::string_view {
    const char* t = w.Text(offset);
    return t ? t : "";
  };
  LanguageTable t;
  int32_t L = w.I32(body + 4);
  int32_t E = w.I32(body + 8);
  if (L >= 1 && E >= 1) {
    // Each count alone must fit the chunk before their product is formed.
    if (uint64_t(L) > length / 4 || uint64_t(E) > length / 4)
      w.Fail(body, "language counts larger than their chunk");
    // With L = 2 and E = 3 this is 12 + 12 + 2 * 5 * 4 = 64 bytes. The limits above keep the
    // product within 64 bits.
    uint64_t need = 12 + 4ull * E + uint64_t(L) * (uint64_t(E) + 2) * 4;
    if (need > length) w.Fail(body, "language table longer than its chunk");
    for (int32_t e = 0; e < E; ++e) t.keys.push_back(text(w.U32(body + 12 + 4ull * e)));
    uint64_t at = body + 12 + 4ull * E;
    for (int32_t l = 0; l < L; ++l) {
      LanguageTable::Language lang;
      lang.name = text(w.U32(at));
      lang.region = text(w.U32(at + 4));
      for (int32_t e = 0; e < E; ++e) lang.strings.push_back(text(w.U32(at + 8 + 4ull * e)));
      t.languages.push_back(std::move(lang));
      at += (uint64_t(E) + 2) * 4;
    }
    t.current = 0;
  }
  // The table is built locally and moved in last, so a failure halfway leaves the previous one
  // untouched.
  g_languages = std::move(t);
}

void TXTR_Load(uint32_t body, uint32_t length) {
  GameWad& w = TheGameWad();
  // Texture-page records are rewritten with the ids given here, so their list must come first.
  if (!w.tpagSeen) w.Fail(body, "TXTR without a preceding TPAG chunk");
  uint32_t n = w.U32(body);
  if (uint64_t(n) * 4 + 4 > length) w.Fail(body, "texture list longer than its chunk");
  // From major version 2 an entry has three words with the data offset at byte 8; before that it
  // has two, with the offset at byte 4.
  bool threeField = GameHeader().majorVersion >= 2;
  w.textureIds.assign(n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t entry = w.U32(body + 4 + 4ull * i);
    w.need(entry, threeField ? 12 : 8);
    uint32_t data = w.U32(entry + (threeField ? 8 : 4));
    if (data) w.need(data, 1);
    // The texture table belongs to the graphics device; until it exists every page takes its index.
    w.textureIds[i] = static_cast<int32_t>(i);
  }
  uint32_t pages = w.U32(w.tpagBody);
  for (uint32_t i = 0; i < pages; ++i) {
    uint32_t rec = w.U32(w.tpagBody + 4 + 4ull * i);
    if (!rec) continue;
    auto idx = static_cast<int16_t>(w.U16(rec + 20));
    // A page index that is negative or past the texture list leaves its record unchanged, and the
    // loop goes on.
    if (idx < 0 || static_cast<uint32_t>(idx) >= n) {
      RUN_DEBUG("what!!!!\n");
      continue;
    }
    int32_t id = w.textureIds[idx];
    // The id is stored low byte first: 300 (0x012C) becomes 0x2C, then 0x01.
    w.bytes[rec + 20] = static_cast<uint8_t>(id);
    w.bytes[rec + 21] = static_cast<uint8_t>(id >> 8);
  }
}

DebugWad& TheDebugWad() {
  return g_debug;
}

// The old table is dropped at once and the new one is built aside, so a malformed file leaves an
// empty table, not a half-filled one.
bool DebugWad_ProcessChunks(std::vector<uint8_t> bytes) {
  g_debug = DebugWad{};
  GameWad view;  // the checked readers, over the debug file's bytes
  view.bytes = std::move(bytes);
  DebugWad d;
  try {
    for (const WadChunk& c : GameWad_Chunks(view)) {
      view.currentChunk = c.tag;
      RUN_TRACE("Process Chunk: %s   %d\n", c.tag.c_str(), static_cast<int>(c.length));
      if (c.length == 0) continue;
      // Reads a count and its values and returns the offset just past them: a list of 3 at 100
      // ends at 116. DBGI relies on this, as its second list starts where the first ends.
      auto list = [&](uint32_t at, auto& out) {
        uint32_t n = view.U32(at);
        view.need(uint64_t(at) + 4, uint64_t(n) * 4);
        out.clear();
        for (uint32_t i = 0; i < n; ++i) out.push_back(view.U32(at + 4 + 4ull * i));
        return at + 4 + 4 * n;
      };
      if (c.tag == "DBGI") {
        uint32_t next = list(c.body, d.codeToEntry);
        list(next, d.records);
      } else if (c.tag == "SCPT") {
        list(c.body, d.scripts);
      } else if (c.tag == "INST") {
        list(c.body, d.instances);
      }
    }
  } catch (const WadError&) {
    return false;
  }
  // Moved only after the walk, which reads through view; the offsets kept in records point into
  // these bytes.
  d.bytes = std::move(view.bytes);
  g_debug = std::move(d);
  return true;
}

// Two lookups lead to the data: if codeToEntry[5] is 2 and records[2] is 640, code 5 gets the
// address of byte 640. An index out of range, a negative entry or a zero offset gives null. The
// pointer lasts only until the debug table is replaced or freed.
const uint8_t* Code_GetDebugInfo(int32_t codeIndex) {
  const DebugWad& d = g_debug;
  if (codeIndex < 0 || static_cast<size_t>(codeIndex) >= d.codeToEntry.size()) return nullptr;
  int32_t entry = d.codeToEntry[codeIndex];
  if (entry < 0 || static_cast<size_t>(entry) >= d.records.size()) return nullptr;
  uint32_t off = d.records[entry];
  if (off == 0 || off >= d.bytes.size()) return nullptr;
  return d.bytes.data() + off;
}
