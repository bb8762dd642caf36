// The achievement, leaderboard, challenge and cloud built-ins of the platform family.
#include <cstdio>
#include <string>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "ext/social.h"
#include "platform/sandbox.h"
#include "script/builtins_rows.h"
#include "world/runner_log.h"

namespace {

SocialBackEnd g_hooks;  // a copy the built-ins read (Social_SetBackEnd keeps it in step)

#define SOCIAL_BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// Reads the arguments a hook would get: 't' text, 'i' integer, in order; the getters raise the
// standard argument errors.
void readArgs(const char* shape, int argc, RValue* args) {
  for (int i = 0; shape[i] && i < argc; ++i) {
    if (shape[i] == 't')
      (void)RValue_ArgString(args, i);
    else
      (void)RValue_ArgInt32(args, i);
  }
}

// Name (a string) and value (a real exactly); false after raising the argument error.
bool submissionArgs(int argc, RValue* args) {
  if (argc != 2) {
    Runtime_FatalError("Illegal argument count");
    return false;
  }
  if ((args[0].kind & KIND_MASK) != VALUE_STRING || (args[1].kind & KIND_MASK) != VALUE_REAL) {
    Runtime_FatalError("Illegal argument type");
    return false;
  }
  return true;
}

bool cloudArgs(int argc, RValue* args) {
  if (argc != 2) {
    Runtime_FatalError("Illegal argument count");
    return false;
  }
  if ((args[0].kind & KIND_MASK) != VALUE_STRING && (args[1].kind & KIND_MASK) != VALUE_STRING) {
    Runtime_FatalError("Illegal argument type");
    return false;
  }
  return true;
}

SOCIAL_BUILTIN(F_AchievementAvailable) { Builtin_SetReal(result, SocialQueue.available ? 1 : 0); }

SOCIAL_BUILTIN(F_AchievementPost) {
  Builtin_SetReal(result, 0);
  if (!submissionArgs(argc, args)) return;
  if (SocialQueue.available && g_hooks.postAchievement)
    g_hooks.postAchievement(RValue_StringText(&args[0]), float(args[1].real));
}
SOCIAL_BUILTIN(F_AchievementIncrement) {
  Builtin_SetReal(result, 0);
  if (!submissionArgs(argc, args)) return;
  if (SocialQueue.available && g_hooks.incrementAchievement)
    g_hooks.incrementAchievement(RValue_StringText(&args[0]), float(args[1].real));
}
SOCIAL_BUILTIN(F_AchievementPostScore) {
  Builtin_SetReal(result, 0);
  if (!submissionArgs(argc, args)) return;
  if (SocialQueue.available && g_hooks.postScore)
    g_hooks.postScore(RValue_StringText(&args[0]), RValue_ArgInt32(args, 1));
}

SOCIAL_BUILTIN(F_CloudFileSave) {
  Builtin_SetReal(result, 0);
  if (!cloudArgs(argc, args)) return;
  const std::string name(Builtin_ArgText(args, 0));
  const std::string description(Builtin_ArgText(args, 1));
  std::string path;
  if (LoadSave_Lookup(name.c_str(), &path, 1024) == LookupRoot::None) {
    RUN_DEBUG("ERROR!!! :: Failed to open file: %s\n", name.c_str());
    return;
  }
  std::FILE* f = LoadSave_OpenReadStream(path);
  if (!f) {
    RUN_DEBUG("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  std::string content;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) content.append(chunk, got);
  std::fclose(f);
  const int32_t id = AsyncRequest_PeekId();
  if (g_hooks.cloudSave) g_hooks.cloudSave(content.c_str(), content.size(), description.c_str(), CloudFuncAsync);
  Builtin_SetReal(result, id);
}

SOCIAL_BUILTIN(F_CloudStringSave) {
  Builtin_SetReal(result, 0);
  if (!cloudArgs(argc, args)) return;
  const std::string content(Builtin_ArgText(args, 0));
  const std::string description(Builtin_ArgText(args, 1));
  const int32_t id = AsyncRequest_PeekId();
  if (g_hooks.cloudSave) g_hooks.cloudSave(content.c_str(), content.size(), description.c_str(), CloudFuncAsync);
  Builtin_SetReal(result, id);
}

SOCIAL_BUILTIN(F_CloudSynchronise) {
  Builtin_SetReal(result, 0);
  const int32_t id = AsyncRequest_PeekId();
  if (g_hooks.cloudSynchronise) g_hooks.cloudSynchronise(CloudFuncAsync);
  Builtin_SetReal(result, id);
}

// Built-ins whose hooks are empty here: they read their arguments and give a fixed answer.
#define READING(fn, shape, answer)   \
  SOCIAL_BUILTIN(fn) {               \
    readArgs(shape, argc, args);     \
    answer;                          \
  }
#define UNDEFINED (void)result
#define ZERO Builtin_SetReal(result, 0)

READING(F_AchievementLogin, "", UNDEFINED)
READING(F_AchievementLogout, "", UNDEFINED)
READING(F_AchievementReset, "", UNDEFINED)
READING(F_AchievementShowAchievements, "", UNDEFINED)
READING(F_AchievementShowLeaderboards, "", UNDEFINED)
READING(F_AchievementLoadFriends, "", UNDEFINED)
READING(F_AchievementGetChallenges, "", UNDEFINED)
READING(F_AchievementLoadProgress, "", ZERO)
READING(F_AchievementGetInfo, "t", ZERO)
READING(F_AchievementGetPic, "t", UNDEFINED)
READING(F_AchievementLoadLeaderboard, "tiii", ZERO)
READING(F_AchievementSendChallenge, "ttiit", ZERO)
READING(F_AchievementShow, "iti", UNDEFINED)
READING(F_AchievementShowChallengeNotifications, "iii", UNDEFINED)
READING(F_AchievementLoginStatus, "", ZERO)
READING(F_AchievementMapAchievement, "tt", UNDEFINED)
READING(F_OpenFeintStart, "", UNDEFINED)
READING(F_OpenFeintSendChallenge, "ttt", UNDEFINED)
READING(F_OpenFeintSendInvite, "t", UNDEFINED)
READING(F_OpenFeintSendSocial, "ttt", UNDEFINED)
READING(F_OpenFeintSetUrl, "t", UNDEFINED)
READING(F_OpenFeintSendResult, "it", UNDEFINED)
READING(F_OpenFeintAcceptChallenge, "", Builtin_SetString(result, ""))

SOCIAL_BUILTIN(F_AchievementEvent) {
  RUN_RELEASE("Calling F_Vexa_AchievementEvent\n");
  readArgs("t", argc, args);
  Builtin_SetReal(result, 0);
}

// The third argument is read only when given.
SOCIAL_BUILTIN(F_AchievementMapLeaderboard) { readArgs(argc == 3 ? "tti" : "tt", argc, args); }

const BuiltinRow kRows[] = {
    {"achievement_available", F_AchievementAvailable, 0},
    {"Vexa_AchievementsAvailable", F_AchievementAvailable, 0},
    {"achievement_post", F_AchievementPost, 2},
    {"Vexa_PostAchievement", F_AchievementPost, 2},
    {"achievement_increment", F_AchievementIncrement, 2},
    {"achievement_post_score", F_AchievementPostScore, 2},
    {"Vexa_PostScore", F_AchievementPostScore, 2},
    {"cloud_file_save", F_CloudFileSave, 2},
    {"cloud_string_save", F_CloudStringSave, 2},
    {"cloud_synchronise", F_CloudSynchronise, 0},
    {"achievement_login", F_AchievementLogin, 0},
    {"Vexa_LoginAchievements", F_AchievementLogin, 0},
    {"achievement_logout", F_AchievementLogout, 0},
    {"Vexa_LogoutAchievements", F_AchievementLogout, 0},
    {"achievement_reset", F_AchievementReset, 0},
    {"achievement_show_achievements", F_AchievementShowAchievements, 0},
    {"achievement_show_leaderboards", F_AchievementShowLeaderboards, 0},
    {"achievement_load_friends", F_AchievementLoadFriends, 0},
    {"achievement_get_challenges", F_AchievementGetChallenges, 0},
    {"achievement_load_progress", F_AchievementLoadProgress, 0},
    {"achievement_event", F_AchievementEvent, 1},
    {"achievement_get_info", F_AchievementGetInfo, 1},
    {"achievement_get_pic", F_AchievementGetPic, 1},
    {"achievement_load_leaderboard", F_AchievementLoadLeaderboard, 4},
    {"achievement_send_challenge", F_AchievementSendChallenge, 5},
    {"achievement_show", F_AchievementShow, 3},
    {"achievement_show_challenge_notifications", F_AchievementShowChallengeNotifications, 3},
    {"achievement_login_status", F_AchievementLoginStatus, 0},
    {"Vexa_OF_IsOnline", F_AchievementLoginStatus, 0},
    {"achievement_map_achievement", F_AchievementMapAchievement, 2},
    {"Vexa_OF_AddAchievement", F_AchievementMapAchievement, 2},
    {"achievement_map_leaderboard", F_AchievementMapLeaderboard, -1},
    {"Vexa_OF_AddLeaderboard", F_AchievementMapLeaderboard, -1},
    {"openfeint_start", F_OpenFeintStart, 0},
    {"Vexa_OF_StartDashboard", F_OpenFeintStart, 0},
    {"openfeint_send_challenge", F_OpenFeintSendChallenge, 3},
    {"Vexa_OF_SendChallenge", F_OpenFeintSendChallenge, 3},
    {"openfeint_send_invite", F_OpenFeintSendInvite, 1},
    {"Vexa_OF_SendInvite", F_OpenFeintSendInvite, 1},
    {"openfeint_send_social", F_OpenFeintSendSocial, 3},
    {"Vexa_OF_SendSocial", F_OpenFeintSendSocial, 3},
    {"openfeint_set_url", F_OpenFeintSetUrl, 1},
    {"Vexa_OF_SetURL", F_OpenFeintSetUrl, 1},
    {"openfeint_send_result", F_OpenFeintSendResult, 2},
    {"Vexa_OF_SendChallengeResult", F_OpenFeintSendResult, 2},
    {"openfeint_accept_challenge", F_OpenFeintAcceptChallenge, 0},
    {"Vexa_OF_AcceptChallenge", F_OpenFeintAcceptChallenge, 0},
};

}  // namespace

void Social_UseHooks(const SocialBackEnd& hooks) { g_hooks = hooks; }

const BuiltinRow* Social_BuiltinRows(size_t* count) {
  *count = sizeof kRows / sizeof kRows[0];
  return kRows;
}

void Social_ProvideBuiltins() {
  for (const BuiltinRow& r : kRows) Builtin_Provide(r.name, r.implementation);
}
