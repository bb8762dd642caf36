// The sign-in and leaderboard managers: they start the two online libraries with the game's
// registration (from the settings) and feed them the step and the asynchronous results.
#include "game/online/online.h"

using namespace game;
using namespace game::online;

GAME_ENTRY(ars_Object_obj_kp36_oauth_PreCreate_0) {
  GAME_BEGIN(ars_Object_obj_kp36_oauth_PreCreate_0);
  inherited(c);
  return result;
}

GAME_ENTRY(ars_Object_obj_kp36_oauth_Create_0) {
  GAME_BEGIN(ars_Object_obj_kp36_oauth_Create_0);
  // Must come before settings() is read for the id and secret passed below.
  loadSettings(c);
  callScript(c, ars_Script_kp36_oauth2_init,
             {Val(settings().clientId.c_str()), Val(settings().clientSecret.c_str())});
  return result;
}

// Runs once per step for as long as the instance lives.
GAME_ENTRY(ars_Object_obj_kp36_oauth_Step_0) {
  GAME_BEGIN(ars_Object_obj_kp36_oauth_Step_0);
  callScript(c, ars_Script_kp36_oauth2_keepalive);
  return result;
}

// GameMaker raises the asynchronous HTTP event in every instance that handles it, so this handler
// and the leaderboard's both run for a reply to either library.
GAME_ENTRY(ars_Object_obj_kp36_oauth_Other_62) {
  GAME_BEGIN(ars_Object_obj_kp36_oauth_Other_62);
  callScript(c, ars_Script_kp36_oauth2_http);
  return result;
}

// The asynchronous networking event, which only the sign-in manager handles here.
GAME_ENTRY(ars_Object_obj_kp36_oauth_Other_68) {
  GAME_BEGIN(ars_Object_obj_kp36_oauth_Other_68);
  callScript(c, ars_Script_kp36_oauth2_networking);
  return result;
}

GAME_ENTRY(ars_Object_obj_kp36_leaderboard_PreCreate_0) {
  GAME_BEGIN(ars_Object_obj_kp36_leaderboard_PreCreate_0);
  inherited(c);
  return result;
}

GAME_ENTRY(ars_Object_obj_kp36_leaderboard_Create_0) {
  GAME_BEGIN(ars_Object_obj_kp36_leaderboard_Create_0);
  // Loaded here as well, so this manager does not depend on the sign-in manager having been
  // created first.
  loadSettings(c);
  set(self, VR_leaderboardId, 16);
  set(self, VR_gameApiToken, Val(settings().gameApiToken.c_str()));
  // The token is handed over before the leaderboard library is started.
  callScript(c, ars_Script_kp36_set_game_api_token, {get(self, VR_gameApiToken)});
  callScript(c, ars_Script_kp36_leaderboards_init, {Val()});
  return result;
}

GAME_ENTRY(ars_Object_obj_kp36_leaderboard_Other_62) {
  GAME_BEGIN(ars_Object_obj_kp36_leaderboard_Other_62);
  callScript(c, ars_Script_kp36_leaderboards_http);
  return result;
}
