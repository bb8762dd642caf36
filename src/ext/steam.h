// The Steam layer: start-up when the data file carries a nonzero application id, the frame tick
// that runs the store library's callbacks, shutdown, the interface record every wrapper uses,
// callback and call-result objects, and the events (kind 69) that results become.
//
// The library is loaded at run time ("libsteam_api.so" beside the executable, else on the search
// path; log texts keep the platform's name for it). None is installed here, so the game takes the
// missing-library path and every steam_* built-in answers its "not initialised" value.
#pragma once

#include <cstdint>
#include <string>

#include "ext/steam_api.h"

struct SteamContext {
  ISteamUser* user = nullptr;
  ISteamFriends* friends = nullptr;
  ISteamUtils* utils = nullptr;
  void* matchmaking = nullptr;
  ISteamUserStats* userStats = nullptr;
  ISteamApps* apps = nullptr;
  void* matchmakingServers = nullptr;
  void* networking = nullptr;
  ISteamRemoteStorage* remoteStorage = nullptr;
  ISteamScreenshots* screenshots = nullptr;
  void* http = nullptr;
  void* unifiedMessages = nullptr;
  void* controller = nullptr;
  ISteamUGC* ugc = nullptr;
  void* appList = nullptr;
  void* music = nullptr;
  void* musicRemote = nullptr;
  void* htmlSurface = nullptr;
  void* inventory = nullptr;
  void* video = nullptr;
};
extern SteamContext* g_SteamContext;
extern bool g_bSteamInitialised;

void Steam_Init(int32_t appId);
bool Steam_IsInitialised();
void Steam_Tick();
void Steam_Shutdown();
// Start-up and registration of the 81 built-ins (the family step).
void InitSteamFunctions();
const char* Steam_LastError();

// Where the library is looked for (tests load their own); empty: the default places.
void Steam_SetLibraryPath(const std::string& path);
// Every start-up flag and state back to the first run's (tests).
void Steam_Reset();

// The loaded library's callback registration.
void Steam_RegisterCallback(CCallbackBase* callback, int id);
void Steam_UnregisterCallback(CCallbackBase* callback);
void Steam_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
void Steam_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
// Call-result handlers still waiting are deleted at shutdown: the library forgets their calls.
void Steam_TrackCallResult(CCallbackBase* handler, bool live);
void Steam_DeleteWaitingCallResults();

// A standing callback of one kind, calling a plain handler.
template <class T>
class SteamCallback final : public CCallbackBase {
 public:
  explicit SteamCallback(void (*handler)(T*)) : handler_(handler) {
    callbackId = T::kId;
    Steam_RegisterCallback(this, T::kId);
  }
  ~SteamCallback() override { Steam_UnregisterCallback(this); }
  void Run(void* param) override { handler_(static_cast<T*>(param)); }
  void Run(void* param, bool, SteamAPICall_t) override { handler_(static_cast<T*>(param)); }
  int GetCallbackSizeBytes() override { return int(sizeof(T)); }

 private:
  void (*handler_)(T*);
};

// A one-shot binding to an API call. OnResult handles the result; unless it called KeepBound
// (it rebound itself to a new call), the handler is unbound and deleted afterwards.
template <class T>
class SteamCallResult : public CCallbackBase {
 public:
  SteamCallResult() {
    callbackId = T::kId;
    Steam_TrackCallResult(this, true);
  }
  ~SteamCallResult() override {
    Unbind();
    Steam_TrackCallResult(this, false);
  }
  void Bind(SteamAPICall_t call) {
    Unbind();
    call_ = call;
    Steam_RegisterCallResult(this, call);
  }
  void Unbind() {
    if (call_ != k_uAPICallInvalid) Steam_UnregisterCallResult(this, call_);
    call_ = k_uAPICallInvalid;
  }
  void Run(void* param) override { Run(param, false, call_); }
  void Run(void* param, bool ioFailure, SteamAPICall_t) override {
    keep_ = false;
    call_ = k_uAPICallInvalid;  // the library drops a call result once it has run
    OnResult(static_cast<T*>(param), ioFailure);
    if (!keep_) delete this;
  }
  int GetCallbackSizeBytes() override { return int(sizeof(T)); }

 protected:
  virtual void OnResult(T* result, bool ioFailure) = 0;
  void KeepBound(SteamAPICall_t call) {
    keep_ = true;
    Bind(call);
  }

 private:
  SteamAPICall_t call_ = k_uAPICallInvalid;
  bool keep_ = false;
};

// Event maps of kind 69: entries (texts or reals), then 64-bit integers.
struct SteamEventEntry {
  const char* key;
  double real;
  const char* text;
};
int32_t Steam_NewEventMap(const SteamEventEntry* entries, int32_t count);
void Steam_PostEvent(int32_t map);

// Feature start-up and shutdown steps.
void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
void Steam_StoreStatsIfPending();
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();
// Every feature's state back to none (tests).
void SteamFeatures_Reset();
