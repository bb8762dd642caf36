// Steam friends, overlay, user, apps and screenshots.
#include <memory>
#include <string>

#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "ext/steam.h"
#include "ext/steam_builtins.h"
#include "io/async_list.h"
#include "platform/sandbox.h"
#include "world/runner_log.h"

namespace {

bool g_overlayActive = false;
bool g_screenshotRequested = false;

// Reached through SteamCallback when the library runs its callbacks. The flag keeps the last
// reported state, so scripts can poll it between events.
void onOverlay(GameOverlayActivated_t* r) {
  g_overlayActive = r->active != 0;
  if (g_overlayActive)
    RUN_DEBUG("Steam overlay now active\n");
  else
    RUN_DEBUG("Steam overlay now inactive\n");
}
// A latch, not a counter: two requests before the next poll are seen as one.
void onScreenshot(ScreenshotRequested_t*) { g_screenshotRequested = true; }

// Existence is registration: the member's constructor registers it with the library and its
// destructor unregisters it.
struct CSteamFriendsCallbacks {
  SteamCallback<GameOverlayActivated_t> overlay{onOverlay};
};
struct ScreenshotCallbacks {
  SteamCallback<ScreenshotRequested_t> requested{onScreenshot};
};
// Held by pointer so that registration waits for the Init step instead of running during static
// initialisation, and so that the address given to the library stays fixed.
std::unique_ptr<CSteamFriendsCallbacks> g_friends;
std::unique_ptr<ScreenshotCallbacks> g_screenshots;

// Scripts pass the position, from 0 for Friends to 5 for Achievements, so the order must not
// change, and a new name also needs the range test in F_SteamActivateOverlay raised.
const char* const kOverlayDialogNames[] = {"Friends",  "Community",         "Players",
                                           "Settings", "OfficialGameGroup", "Achievements"};

// Null both before a context exists and when the library does not serve this interface.
ISteamFriends* friends() { return g_SteamContext ? g_SteamContext->friends : nullptr; }

STEAM_BUILTIN(F_SteamActivateOverlay) {
  // Three answers: -1 when not initialised, 0 for an index outside 0 to 5 or no friends interface,
  // 1 when the overlay was asked for.
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const int32_t index = RValue_ArgInt32(args, 0);
  if (index < 0 || index > 5 || !friends()) {
    Builtin_SetReal(result, 0);
    return;
  }
  friends()->ActivateGameOverlay(kOverlayDialogNames[index]);
  Builtin_SetReal(result, 1);
}
STEAM_BUILTIN(F_SteamActivateOverlayBrowser) {
  Builtin_SetReal(result, 0);
  if (!g_bSteamInitialised) return;
  const std::string url = RValue_ArgString(args, 0);
  if (friends()) friends()->ActivateGameOverlayToWebPage(url.c_str());
  // The 1 tells that the layer is initialised, not that a page opened: it is also the answer when
  // there is no friends interface. The store and user variants do the same.
  Builtin_SetReal(result, 1);
}
STEAM_BUILTIN(F_SteamActivateOverlayStore) {
  Builtin_SetReal(result, 0);
  if (!g_bSteamInitialised) return;
  const AppId_t app = AppId_t(RValue_ArgInt32(args, 0));
  if (friends()) friends()->ActivateGameOverlayToStore(app, 0);
  Builtin_SetReal(result, 1);
}
STEAM_BUILTIN(F_SteamActivateOverlayUser) {
  Builtin_SetReal(result, 0);
  if (!g_bSteamInitialised) return;
  const std::string dialog = RValue_ArgString(args, 0);
  const uint64_t id = uint64_t(RValue_ArgInt64(args, 1));
  if (friends()) friends()->ActivateGameOverlayToUser(dialog.c_str(), id);
  Builtin_SetReal(result, 1);
}
STEAM_BUILTIN(F_SteamIsOverlayEnabled) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  // Relies on g_SteamContext being set whenever the initialised flag is; only the single
  // interfaces are tested for null.
  ISteamUtils* u = g_SteamContext->utils;
  Builtin_SetReal(result, u && u->IsOverlayEnabled() ? 1 : 0);
}
STEAM_BUILTIN(F_SteamIsOverlayActivated) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  Builtin_SetReal(result, g_overlayActive ? 1 : 0);
}
STEAM_BUILTIN(F_SteamGetPersonaName) {
  Builtin_SetString(result, "");
  if (!g_bSteamInitialised) return;
  Builtin_SetString(result, friends() ? friends()->GetPersonaName() : "Unknown");
}
STEAM_BUILTIN(F_SteamGetUserPersonaName) {
  Builtin_SetReal(result, 0);
  if (!g_bSteamInitialised) return;
  const uint64_t id = uint64_t(RValue_ArgInt64(args, 0));
  // The number is taken and returned before the interface is looked at, so the script already
  // holds it when an event with the same "id" arrives.
  const int32_t request = AsyncRequest_TakeId();
  Builtin_SetReal(result, request);
  ISteamFriends* f = friends();
  // Kept as it stands: when the name must be fetched first, no event follows.
  if (!f || f->RequestUserInformation(id, true)) return;
  // An entry with a null text carries its real; the others carry their text and a placeholder 0.
  const SteamEventEntry e[] = {{"id", double(request), nullptr},
                               {"event_type", 0, "user_persona_name"},
                               {"persona_name", 0, f->GetFriendPersonaName(id)}};
  const int32_t map = Steam_NewEventMap(e, 3);
  // Added apart from the entries, whose numbers are doubles. Above 2^53 those skip integers:
  // 76561197960265729 would turn into 76561197960265728, another id.
  DSMap_InsertInt64(map, "steamid", int64_t(id));
  Steam_PostEvent(map);
}
STEAM_BUILTIN(F_SteamGetUserSteamId) {
  // The result is assigned directly here, not through a Builtin_Set call, so whatever it held is
  // released first. The later assignment replaces a plain integer and needs no release.
  RValue_Release(&result);
  result = RValue_Int64(-1);
  if (!g_bSteamInitialised) return;
  ISteamUser* u = g_SteamContext->user;
  result = RValue_Int64(u ? int64_t(u->GetSteamID()) : 0);
}
STEAM_BUILTIN(F_SteamGetUserAccountId) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  ISteamUser* u = g_SteamContext->user;
  // The account id is the low 32 bits of the 64-bit id: 76561197960265729 gives 1. A double holds
  // every such value exactly.
  Builtin_SetReal(result, u ? double(uint32_t(u->GetSteamID())) : 0);
}
STEAM_BUILTIN(F_SteamIsUserLoggedOn) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  ISteamUser* u = g_SteamContext->user;
  Builtin_SetReal(result, u && u->BLoggedOn() ? 1 : 0);
}
STEAM_BUILTIN(F_SteamGetAppId) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  ISteamUtils* u = g_SteamContext->utils;
  Builtin_SetReal(result, u ? double(u->GetAppID()) : 0);
}
STEAM_BUILTIN(F_SteamCurrentGameLanguage) {
  Builtin_SetString(result, "");
  if (!g_bSteamInitialised) return;
  ISteamApps* a = g_SteamContext->apps;
  // Without the interface the empty text set above stays as the answer.
  if (a) Builtin_SetString(result, a->GetCurrentGameLanguage());
}
STEAM_BUILTIN(F_SteamAvailableLanguages) {
  Builtin_SetString(result, "");
  if (!g_bSteamInitialised) return;
  ISteamApps* a = g_SteamContext->apps;
  if (a) Builtin_SetString(result, a->GetAvailableGameLanguages());
}
STEAM_BUILTIN(F_SteamIsScreenshotRequested) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  Builtin_SetReal(result, g_screenshotRequested ? 1 : 0);
  // Reading consumes the request, so a script gets 1 once and must act on it then.
  g_screenshotRequested = false;
}
STEAM_BUILTIN(F_SteamSendScreenshot) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string file = RValue_ArgString(args, 0);
  const int32_t w = RValue_ArgInt32(args, 1), h = RValue_ArgInt32(args, 2);
  std::string path;
  // The library opens the picture itself, so the script's file name is first resolved to a real
  // path. If that fails, or there is no screenshots interface, the answer stays -1.
  if (LoadSave_Lookup(file.c_str(), &path, 1024) == LookupRoot::None) {
    RUN_DEBUG("steam_send_screenshot: failed to find file %s\n", file.c_str());
    return;
  }
  ISteamScreenshots* s = g_SteamContext->screenshots;
  if (!s) return;
  Builtin_SetReal(result, double(s->AddScreenshotToLibrary(path.c_str(), nullptr, w, h)));
}

}  // namespace

void Steam_Screenshots_Init() {
  g_screenshots = std::make_unique<ScreenshotCallbacks>();
  // Hooked after the callback object exists, so the first request already has a receiver.
  if (g_SteamContext->screenshots) g_SteamContext->screenshots->HookScreenshots(true);
}
void Steam_Screenshots_Shutdown() { g_screenshots.reset(); }
void Steam_Friends_Init() { g_friends = std::make_unique<CSteamFriendsCallbacks>(); }
void Steam_Friends_Shutdown() { g_friends.reset(); }
// Goes further than the two shutdown steps, which leave both flags as they were.
void SteamFriends_Reset() {
  g_friends.reset();
  g_screenshots.reset();
  g_overlayActive = g_screenshotRequested = false;
}

// The number in each row is the argument count and must cover the highest index its function
// reads: F_SteamSendScreenshot reads args 0 to 2, hence 3.
const BuiltinRow kSteamFriendsRows[] = {
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},
    {"steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1},
    {"steam_activate_overlay_store", F_SteamActivateOverlayStore, 1},
    {"steam_activate_overlay_user", F_SteamActivateOverlayUser, 2},
    {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0},
    {"steam_is_overlay_activated", F_SteamIsOverlayActivated, 0},
    {"steam_get_persona_name", F_SteamGetPersonaName, 0},
    {"steam_get_user_persona_name", F_SteamGetUserPersonaName, 1},
    {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0},
    {"steam_get_user_account_id", F_SteamGetUserAccountId, 0},
    {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0},
    {"steam_get_app_id", F_SteamGetAppId, 0},
    {"steam_current_game_language", F_SteamCurrentGameLanguage, 1},
    {"steam_available_languages", F_SteamAvailableLanguages, 1},
    {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0},
    {"steam_send_screenshot", F_SteamSendScreenshot, 3},
};
// Computed from the table, so a new row is counted and registered without another edit here.
const size_t kSteamFriendsRowCount = sizeof kSteamFriendsRows / sizeof kSteamFriendsRows[0];
