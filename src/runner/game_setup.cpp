#include "runner/game_setup.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/ini_file.h"
#include "platform/sandbox.h"
#include "runner/command_line.h"
#include "runner/frame_loop.h"
#include "runner/game_load.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "runner/wad_link.h"
#include "script/constants.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room_table.h"
#include "world/runner_log.h"

namespace {

GameHeaderInfo& g_header = GameHeader_Mutable();
GameOptionsInfo& g_options = GameOptions();
int32_t g_sleepMargin = 10;
bool g_sleepMarginFromIni = false;


// Fields common to both passes.
void readHeaderFields(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  if (length < 48) w.Fail(body, "header chunk too short");
  GameHeaderInfo& h = g_header;
  h.present = true;
  h.debugOff = w.U8(body);
  h.version = w.U8(body + 1);
  h.configName = w.TextOr(w.U32(body + 8), "Default");
  h.lastInstanceId = w.I32(body + 12);
  h.lastTileId = w.I32(body + 16);
  h.gameId = w.I32(body + 20);
  h.gameName = w.TextOr(w.U32(body + 40), "");
  h.majorVersion = h.version >= 8 ? w.I32(body + 44) : 0;
  uint32_t end = body + length;
  auto field = [&](uint32_t off, uint32_t size) {
    if (uint64_t(body) + off + size > end) w.Fail(body + off, "header field past the end of its chunk");
    return body + off;
  };
  if (h.version >= 8) {
    h.windowWidth = w.I32(field(60, 4));
    h.windowHeight = w.I32(field(64, 4));
    h.optionFlags = w.U32(field(68, 4));
  } else {
    // Older files keep only the Steam and script-object-library bits of the flags word.
    h.optionFlags = length >= 72 ? w.U32(body + 68) & (0x1000u | 0x8000u) : 0;
  }
  h.displayName = h.version >= 10 ? w.TextOr(w.U32(field(100, 4)), "") : h.gameName;
  if (h.version >= 12) {
    uint32_t at = field(112, 8);
    h.featureMask = uint64_t(w.U32(at)) | (uint64_t(w.U32(at + 4)) << 32);
  } else {
    h.featureMask = ~0ull;
  }
  h.steamId = h.version >= 13 ? w.I32(field(120, 4)) : 0;
  if (Runner_Options().inAWindow) h.optionFlags &= ~1u;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

}  // namespace

int32_t Runner_SleepMargin() {
  return g_sleepMargin;
}

void GameHeader_ReadHeaderPass(uint32_t body, uint32_t length) {
  g_header = GameHeaderInfo{};
  readHeaderFields(body, length);
  g_sleepMargin = Runner_Options().sleepMarginSet ? Runner_Options().sleepMargin
                  : g_sleepMarginFromIni          ? g_sleepMargin
                                                  : 10;
}

void GEN8_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  TheGameWad().header = body;
  readHeaderFields(body, length);
  SetLastInstanceId(g_header.lastInstanceId);
  SetLastTileId(g_header.lastTileId);
  uint32_t order = body + GameHeader_RoomOrderOffset(g_header.version);
  if (uint64_t(order) + 4 > uint64_t(body) + length) w.Fail(order, "room order past the end of its chunk");
  GEN8_ReadRoomOrder(body, length);
  if (g_header.version >= 14 && g_header.layered()) {
    uint32_t n = w.U32(order);
    uint64_t speedAt = uint64_t(order) + 4 + 4ull * n + 40;
    if (speedAt + 4 > uint64_t(body) + length) w.Fail(speedAt, "game speed past the end of its chunk");
    g_header.gameSpeed = w.F32(speedAt);
    FrameTimer().SetTargetFps(g_header.gameSpeed);
  }
}

void OptionDefaults_Set() {
  Constant_OptionNames.clear();
  g_options = GameOptionsInfo{};
}

bool OPTN_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  GameOptionsInfo& o = g_options;
  uint64_t end = uint64_t(body) + length;
  auto at = [&](uint32_t off) {
    if (uint64_t(body) + off + 4 > end) w.Fail(body + off, "option past the end of its chunk");
    return body + off;
  };
  int32_t first = w.I32(at(0));
  uint32_t countAt;
  if (first < 0) {
    if (w.I32(at(4)) != 2) return true;  // an unknown new-form version: nothing is read
    uint32_t f = w.U32(at(8));
    o.newFormFlags = f;
    o.fullScreen = f & 1;
    o.audioFlag = f & 4;
    o.showCursor = f & 0x10;
    o.windowColour = w.U32(at(20));
    o.displayModeChange = f & 0x80;
    o.colourDepth = w.I32(at(24));
    o.resolution = w.I32(at(28));
    o.frequency = w.I32(at(32));
    o.altEnterFullScreen = f & 0x200;
    o.pauseWhenInactive = f & 0x8000;
    o.allErrorsFatal = f & 0x200000;
    o.sandboxOff = f & 0x10000000;
    countAt = 60;
  } else {
    o.fullScreen = first != 0;
    o.audioFlag = w.U32(at(8)) != 0;
    o.showCursor = w.U32(at(16)) != 0;
    o.windowColour = w.U32(at(32));
    o.displayModeChange = w.U32(at(36)) != 0;
    o.colourDepth = w.I32(at(40));
    o.resolution = w.I32(at(44));
    o.frequency = w.I32(at(48));
    o.altEnterFullScreen = w.U32(at(60)) != 0;
    o.pauseWhenInactive = w.U32(at(88)) != 0;
    o.allErrorsFatal = w.U32(at(128)) != 0;
    countAt = 140;
  }
  if (Runner_Options().inAWindow) o.fullScreen = false;
  Window_SetColour(o.windowColour);

  int32_t count = w.I32(at(countAt));
  if (count < 0 || uint64_t(countAt) + 4 + uint64_t(count) * 8 > length)
    w.Fail(body + countAt, "constant list longer than its chunk");
  o.constants.clear();
  o.constantEntries.clear();
  for (int32_t i = 0; i < count; ++i) {
    uint32_t pair = body + countAt + 4 + 8u * i;
    std::string name = w.TextOr(w.U32(pair), "");
    std::string value = w.TextOr(w.U32(pair + 4), "");
    if (name == "@@SleepMargin") {
      g_sleepMargin = CommandLine_ParseInt(value);
      continue;
    }
    if (name == "@@DrawColour") {
      o.drawColour = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
      o.drawColourSet = true;
      continue;
    }
    if (name == "VersionMajor") o.versionMajor = CommandLine_ParseInt(value);
    if (name == "VersionMinor") o.versionMinor = CommandLine_ParseInt(value);
    o.constants.emplace_back(std::move(name), std::move(value));
    o.constantEntries.push_back(pair);
  }
  // The constant preparation declares the kept names; the texts stay in the options record.
  Constant_OptionNames.clear();
  for (const auto& kv : o.constants) Constant_OptionNames.push_back(kv.first.c_str());
  return true;
}

void (*Options_IniLoadedHook)(const IniFile& ini) = nullptr;

void Options_ReadIniFile(const std::string& path) {
  std::string text;
  if (!LoadSave_ReadWholeFile(path, &text)) return;
  RUN_TRACE("INIFile %s Exists, loading....\n", path.c_str());
  std::unique_ptr<IniFile> ini = IniFile::FromText(text.c_str());
  CommandLineOptions& cl = Runner_Options();
  auto key = [&](const char* section, const char* name, std::string* out) {
    const IniFile::Key* k = ini->FindKey(section, name);
    if (k) *out = trim(k->value);
    return k != nullptr;
  };
  std::string value;
  if (key("Windows", "VertexBufferMethod", &value) && !cl.vertexBufferMethodSet) {
    int v = CommandLine_ParseInt(value);
    if (v >= 0 && v <= 2) cl.vertexBufferMethod = v;
  }
  if (key("Windows", "AlternateSyncMethod", &value) && !cl.alternateSyncSet)
    cl.alternateSync = CommandLine_ParseInt(value) != 0;
  if (key("Windows", "SleepMargin", &value) && !cl.sleepMarginSet) {
    int v = CommandLine_ParseInt(value);
    g_sleepMargin = v < 1 ? 0 : v;
    g_sleepMarginFromIni = true;
  }
  if (key("DEFAULT", "Debug", &value)) {
    if (CommandLine_ParseInt(value) != 0) {
      cl.debug = true;
      cl.debugOverlayFlags = 2;
    } else {
      cl.debug = false;
    }
  }
  if (key("DEFAULT", "Trace", &value)) cl.trace = CommandLine_ParseInt(value) != 0;
  // Orientation keys ("Orient...") go to the display-orientation hook, which does nothing here.
  if (Options_IniLoadedHook) Options_IniLoadedHook(*ini);
}

bool Runner_InitGraphics() {
  const GameOptionsInfo& o = g_options;
  if (o.displayModeChange) {
    static const int kW[] = {-1, 320, 640, 800, 1024, 1280, 1600};
    static const int kH[] = {-1, 240, 480, 600, 768, 1024, 1200};
    static const int kHz[] = {-1, 60, 70, 85, 100, 120};
    int r = o.resolution >= 1 && o.resolution <= 6 ? o.resolution : 0;
    int f = o.frequency >= 1 && o.frequency <= 5 ? o.frequency : 0;
    int depth = o.colourDepth == 1 ? 16 : o.colourDepth == 2 ? 32 : -1;
    Display_ChangeSettings(kW[r], kH[r], kHz[f], depth);
  }
  RUN_TRACE("GR_D3D_Init()\n");
  if (!GR_D3D_Init(g_header.windowWidth, g_header.windowHeight, g_header.optionFlags)) return false;
  RUN_TRACE("Background_InitTextures()\n");
  RUN_TRACE("Sprite_InitTextures()\n");
  return true;
}

void Run_InitGameValues() {
  if (g_header.layered()) FrameTimer().SetTargetFps(g_header.gameSpeed);
  GameRunValues& v = Run_GameValues();
  v.lives = -1;
  v.score = 0;
  v.cursorSprite = -1;
  v.transitionKind = 0;
  Window_SetCursor(g_options.showCursor ? 0 : -1);
}

bool PrepareGame() {
  auto fail = [](const char* msg) {
    RUN_RELEASE("%s\n", msg);
    SysMessageBox(msg);
    return false;
  };
  Run_InitGameValues();
  RUN_TRACE("Extension_Prepare() \n");
  Neighbours_RunStage(RunnerStage::PrepareExtensions);
  RUN_TRACE("Code_Constant_Prepare() \n");
  if (!WadLink_PrepareConstants()) return fail("Failed to define the constants.");
  RUN_TRACE("Script_Prepare() \n");
  if (!WadLink_PrepareScripts()) return fail("Failed to compile the scripts.");
  RUN_TRACE("TimeLine_Prepare() \n");
  Neighbours_RunStage(RunnerStage::PrepareTimelines);
  RUN_TRACE("Object_Prepare() \n");
  if (!Object_Prepare()) return fail("Failed to compile the actions in the objects.");
  RUN_TRACE("Room_Prepare() \n");
  if (!Room_Prepare()) return fail("Failed to compile the actions in the objects.");
  RUN_TRACE("InitGraphics() \n");
  Neighbours_RunStage(RunnerStage::PrepareGraphics);
  RUN_TRACE("Finished PrepareGame() \n");
  return true;
}
