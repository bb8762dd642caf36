// The social and cloud request queue behind the achievement, leaderboard, challenge and cloud
// built-ins: score and achievement submissions wait in a queue that survives the run in the
// achievement cache file ("<player>achievementcache.dat" in the save area, records back to back:
// int32 kind, name bytes and a zero, 32 raw value bits), a per-frame machine submits the head with
// a 600-frame back-off after a refusal, and finished cloud requests become cloud events (67).
//
// This platform has no service: the null back end reports achievements unavailable and every
// hook does nothing. A back end with a service fills SocialBackEnd.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/async_list.h"

struct SocialRequest {
  SocialRequest* next = nullptr;
  SocialRequest* previous = nullptr;
  int32_t kind = 0;  // 1 integer value (score); 2, 3 float value; others dropped at the head
  char* name = nullptr;
  uint32_t value = 0;  // raw bits
};

enum SocialState : int32_t { kSocialIdle = 0, kSocialSubmitted = 1, kSocialAccepted = 2, kSocialRefused = 3, kSocialWaiting = 4 };

struct SocialQueueState {
  SocialRequest* head = nullptr;
  SocialRequest* tail = nullptr;
  int32_t count = 0;
  int32_t state = kSocialIdle;
  SocialRequest* current = nullptr;
  int32_t wait = 0;
  bool available = false;
  int32_t callbackQueue = -1;  // the script callback queue (none on this platform)
};
extern SocialQueueState SocialQueue;

struct SocialBackEnd {
  // Whether the submission was started.
  bool (*sendInt)(const char* name, int32_t value) = nullptr;
  bool (*sendReal)(const char* name, float value) = nullptr;
  // The player name, or null for none. Null hook: "player".
  const char* (*playerId)() = nullptr;
  void (*postAchievement)(const char* name, float value) = nullptr;
  void (*incrementAchievement)(const char* name, float value) = nullptr;
  void (*postScore)(const char* name, int32_t value) = nullptr;
  // The cloud hooks get the completion routine for the request they create.
  void (*cloudSave)(const char* data, size_t size, const char* description, AsyncCompleteFn done) = nullptr;
  void (*cloudSynchronise)(AsyncCompleteFn done) = nullptr;
};
void Social_SetBackEnd(const SocialBackEnd& backEnd);

void Social_EnqueueRequest(int32_t kind, const char* name, uint32_t value);
void Social_RemoveRequest(SocialRequest* record);
void Social_AppendRequest(SocialRequest* record);
void Social_UnlinkRequest(SocialRequest* record);
void Social_SaveAchievementCache();
void Social_LoadAchievementCache();
// Enqueues the records of a cache file's bytes; a record cut short at the end is dropped.
void Social_ParseAchievementCache(const std::string& data);
void Social_ProcessRequests();
void Social_RunScriptCallbacks();
void Social_SaveAchievementCacheHook();
// Registration: the mutexes, an empty queue, the cache read, achievements unavailable.
void Social_Init();
// Frees every record (shutdown, tests).
void Social_Reset();

// A finished cloud request: the description is the buffer's first offset bytes, the reply the
// rest; builds the cloud event map and returns 67.
struct CloudRequest : HTTP_REQ_CONTEXT {
  CloudRequest(int32_t size, int32_t offset);
  int32_t offset = 0;  // where the description ends in data
};
int32_t CloudFuncAsync(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);

// Hands the built-ins of the social family to the registration.
void Social_ProvideBuiltins();
// The family's rows (name, implementation, argument count), aliases included.
struct BuiltinRow;
const BuiltinRow* Social_BuiltinRows(size_t* count);
// The built-ins' view of the back end (Social_SetBackEnd keeps it in step).
void Social_UseHooks(const SocialBackEnd& hooks);
