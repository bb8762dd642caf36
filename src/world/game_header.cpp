/*
 * Keeps the single header and options records that the accessors hand out by reference, and maps a
 * header's format version to where its room order starts.
 */
#include "world/game_header.h"

namespace {

GameHeaderInfo g_header;
GameOptionsInfo g_options;

}  // namespace

const GameHeaderInfo& GameHeader() {
  return g_header;
}
GameHeaderInfo& GameHeader_Mutable() {
  return g_header;
}
GameOptionsInfo& GameOptions() {
  return g_options;
}

int32_t GameHeader_RoomOrderOffset(uint8_t formatVersion) {
  // Version 9 falls through to 100; 14 and above reach 128.
  if (formatVersion < 8) return 44;
  if (formatVersion <= 9) return 100;
  if (formatVersion == 10) return 104;
  if (formatVersion == 11) return 112;
  if (formatVersion == 12) return 120;
  if (formatVersion == 13) return 124;
  return 128;
}
