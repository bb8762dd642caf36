/*
 * Joins the features' row tables into one ordered list, which the count, the indexed lookup and
 * the registration all walk, so they agree on order.
 */
#include "ext/steam_builtins.h"

#include "ext/steam.h"
#include "script/builtins_rows.h"
#include "world/game_header.h"

namespace {

STEAM_BUILTIN(F_SteamInitialised) { Builtin_SetReal(result, g_bSteamInitialised ? 1 : 0); }

const BuiltinRow kStart[] = {{"steam_initialised", F_SteamInitialised, 0}};

struct Family {
  const BuiltinRow* rows;
  // An address, because the value of an extern count is not known when this file is compiled.
  const size_t* count;
};
const size_t kStartCount = 1;
const Family kFamilies[] = {{kStart, &kStartCount},
                            {kSteamUserStatsRows, &kSteamUserStatsRowCount},
                            {kSteamRemoteStorageRows, &kSteamRemoteStorageRowCount},
                            {kSteamUGCRows, &kSteamUGCRowCount},
                            {kSteamFriendsRows, &kSteamFriendsRowCount}};

}  // namespace

size_t SteamBuiltins_Count() {
  size_t n = 0;
  for (const Family& f : kFamilies) n += *f.count;
  return n;
}

// Index 3 loses 1 for kStart and becomes row 2 of the next table. Past the end, the first row is
// the answer.
const BuiltinRow& SteamBuiltins_Row(size_t index) {
  for (const Family& f : kFamilies) {
    if (index < *f.count) return f.rows[index];
    index -= *f.count;
  }
  return kStart[0];
}

void InitSteamFunctions() {
  Steam_Init(GameHeader().steamId);
  // Rows are added whatever Steam_Init achieved.
  for (const Family& f : kFamilies) Builtin_AddRows(f.rows, *f.count);
}

void SteamFeatures_Reset() {
  SteamUserStats_Reset();
  SteamUGC_Reset();
  SteamFriends_Reset();
}
