// The steam_* built-ins: each feature's rows, registered together by InitSteamFunctions.
#pragma once

#include <cstddef>

#include "core/rvalue.h"
#include "script/builtins_rows.h"

// One signature for every row's function. The object parameters have no name, so a body can reach
// only result, argc and args.
#define STEAM_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, VXObjectBase*, VXObjectBase*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// Namespace-scope const objects are private to their source file by default; the defining file
// must see this extern declaration for the table to link.
extern const BuiltinRow kSteamUserStatsRows[];
extern const size_t kSteamUserStatsRowCount;
extern const BuiltinRow kSteamRemoteStorageRows[];
extern const size_t kSteamRemoteStorageRowCount;
extern const BuiltinRow kSteamUGCRows[];
extern const size_t kSteamUGCRowCount;
extern const BuiltinRow kSteamFriendsRows[];
extern const size_t kSteamFriendsRowCount;

// Every row in registration order (81).
size_t SteamBuiltins_Count();
const BuiltinRow& SteamBuiltins_Row(size_t index);

void SteamUserStats_Reset();
void SteamUGC_Reset();
void SteamFriends_Reset();
