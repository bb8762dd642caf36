// The records of the data file's header (GEN8, or GEN7 / GENL) and of its options chunk (OPTN);
// the runner's start-up reads them (runner/game_setup.h).
//
// GEN8 body (V = byte 1, the format version):
//   0 debug-off byte, 1 V, 8 configuration name, 12 last instance id, 16 last tile id,
//   20 game id (+16 kept bytes), 40 game name, 44 major version (2+: layers, cameras, game
//   speed), V>=8: 60 window width, 64 height, 68 option flags (bit 0 full screen, 0x1000 Steam,
//   0x8000 script object library); V>=10: 100 display name; V>=12: 112 64-bit feature mask;
//   V>=13: 120 Steam id; the room order (count, indices) at 44/100/104/112/120/124/128 for
//   V <8 / 8-9 / 10 / 11 / 12 / 13 / 14+; V>=14 with major >=2: float32 game speed 40 bytes
//   after the room order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameHeaderInfo {
  bool present = false;
  uint8_t debugOff = 1;
  uint8_t version = 0;
  std::string configName = "Default";
  int32_t lastInstanceId = 0;
  int32_t lastTileId = 0;
  int32_t gameId = 0;
  std::string gameName;
  int32_t majorVersion = 0;
  int32_t windowWidth = 0, windowHeight = 0;
  uint32_t optionFlags = 0;
  std::string displayName;
  uint64_t featureMask = ~0ull;
  int32_t steamId = 0;
  float gameSpeed = 0;
  bool newCodeFormat() const { return version >= 15; }
  bool layered() const { return majorVersion >= 2; }
  bool scriptObjectLibrary() const { return (optionFlags & 0x8000) != 0; }
};

// Options chunk values; defaults as set by OptionDefaults_Set.
struct GameOptionsInfo {
  bool fullScreen = false;
  bool audioFlag = false;
  bool showCursor = true;
  uint32_t windowColour = 0xffffff;
  bool displayModeChange = false;
  int32_t colourDepth = 0, resolution = 0, frequency = 0;
  bool altEnterFullScreen = true;
  bool pauseWhenInactive = false;
  bool allErrorsFatal = false;
  bool sandboxOff = false;
  uint32_t newFormFlags = 0;  // kept bits of the new form
  uint32_t drawColour = 0xffffffff;
  bool drawColourSet = false;
  int32_t versionMajor = 0, versionMinor = 0;
  // Constants other than the consumed "@@SleepMargin" and "@@DrawColour", in file order.
  std::vector<std::pair<std::string, std::string>> constants;
  // The file offset of each kept constant's entry, for refusals that name their place.
  std::vector<uint32_t> constantEntries;
};

const GameHeaderInfo& GameHeader();
GameHeaderInfo& GameHeader_Mutable();
GameOptionsInfo& GameOptions();

// Where the room order starts in the header body, by the header's format version.
int32_t GameHeader_RoomOrderOffset(uint8_t formatVersion);
