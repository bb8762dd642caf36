// The Steam layer's own interface to the store library: the eleven entry points the loader
// resolves, the interfaces asked for by version text, the callback objects and the result
// records the engine reads. Written for this engine from what it calls; a library serving them
// (none is installed here; the tests build one) implements these classes. Every interface call
// has a default body that answers "nothing", so a library overrides only what it serves.
#pragma once

#include <cstdint>

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using SteamAPICall_t = uint64_t;
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using PublishedFileId_t = uint64_t;
using UGCHandle_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using ScreenshotHandle = uint32_t;
using AppId_t = uint32_t;

// No call is under way. The request methods below answer 0 by default, so an unserved request
// gives this value, and SteamCallResult::Unbind skips the unregistration when it finds it.
constexpr SteamAPICall_t k_uAPICallInvalid = 0;

// A registered callback or a call result bound to one API call.
class CCallbackBase {
 public:
  // Virtual because SteamCallResult deletes itself after its result, and the derived handler's
  // destructor has to run too. The library calls these objects through their vtable, so the order
  // of the virtual functions is a contract with it; a new or moved one shifts the slots.
  virtual ~CCallbackBase() = default;
  // SteamCallResult forwards this form to the longer one with ioFailure false and the call it is
  // bound to.
  virtual void Run(void* param) = 0;
  // ioFailure tells that the request itself failed, in which case the record at param holds no
  // usable answer. SteamCallResult passes the flag on to OnResult; SteamCallback ignores it.
  virtual void Run(void* param, bool ioFailure, SteamAPICall_t call) = 0;
  // Both templates answer sizeof(T), so a record's size and layout must be the same here and in
  // the library.
  virtual int GetCallbackSizeBytes() = 0;
  uint8_t callbackFlags = 0;
  // Filled from T::kId in the constructors of both templates; SteamCallback does so before it
  // registers.
  int callbackId = 0;
};

// ---- result records ----
struct GameOverlayActivated_t {
  // The id picks the record type: SteamCallback<T> registers under T::kId and then casts the
  // untyped pointer to T, so a wrong id would have the handler read some other record's bytes.
  static constexpr int kId = 331;
  uint8_t active;
};
struct UserStatsReceived_t {
  static constexpr int kId = 1101;
  uint64_t gameId;
  int32_t result;
};
struct UserStatsStored_t {
  static constexpr int kId = 1102;
  uint64_t gameId;
  int32_t result;
};
struct UserAchievementStored_t {
  static constexpr int kId = 1103;
  uint64_t gameId;
};
struct LeaderboardFindResult_t {
  static constexpr int kId = 1104;
  SteamLeaderboard_t handle;
  // Nonzero when the board exists; handle is meaningful just in that case.
  uint8_t found;
};
struct LeaderboardScoresDownloaded_t {
  static constexpr int kId = 1105;
  SteamLeaderboard_t handle;
  // A handle, not the rows themselves: each row is fetched with GetDownloadedLeaderboardEntry,
  // index 0 to entryCount - 1.
  SteamLeaderboardEntries_t entries;
  int32_t entryCount;
};
struct LeaderboardScoreUploaded_t {
  static constexpr int kId = 1106;
  // The byte is followed by padding. With 8-byte alignment for uint64_t, handle sits at offset 8,
  // score at 16, scoreChanged at 20 and newRank at 24, so both sides must be built with the same
  // packing.
  uint8_t success;
  SteamLeaderboard_t handle;
  int32_t score;
  uint8_t scoreChanged;
  int32_t newRank;
  int32_t previousRank;
};
struct LeaderboardEntry_t {
  uint64_t steamId;
  int32_t globalRank;
  int32_t score;
  int32_t detailCount;
  UGCHandle_t content;
};
struct RemoteStorageFileShareResult_t {
  static constexpr int kId = 1307;
  int32_t result;
  UGCHandle_t handle;
  // Room for 259 characters and the terminator.
  char fileName[260];
};
struct RemoteStorageSubscribePublishedFileResult_t {
  static constexpr int kId = 1313;
  int32_t result;
  PublishedFileId_t fileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
  static constexpr int kId = 1315;
  int32_t result;
  PublishedFileId_t fileId;
};
struct RemoteStorageDownloadUGCResult_t {
  static constexpr int kId = 1317;
  int32_t result;
  UGCHandle_t handle;
  AppId_t appId;
  int32_t size;
  char fileName[260];
  uint64_t owner;
};
struct RemoteStoragePublishedFileSubscribed_t {
  static constexpr int kId = 1321;
  PublishedFileId_t fileId;
  AppId_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
  static constexpr int kId = 1322;
  PublishedFileId_t fileId;
  AppId_t appId;
};
// The arrival is the whole message. An empty struct still has size 1 in C++, so
// GetCallbackSizeBytes answers 1 for it.
struct ScreenshotRequested_t {
  static constexpr int kId = 2302;
};
// Filled in place by GetQueryUGCResult. All texts are inline arrays, 9670 bytes together, so a
// copy stands alone after the query is released, but it is a large object to keep on the stack.
struct SteamUGCDetails_t {
  PublishedFileId_t fileId;
  int32_t result;
  int32_t fileType;
  AppId_t creatorApp;
  AppId_t consumerApp;
  char title[129];
  char description[8000];
  uint64_t owner;
  uint32_t timeCreated, timeUpdated, timeAddedToUserList;
  int32_t visibility;
  bool banned, acceptedForUse, tagsTruncated;
  // One comma-separated list; tagsTruncated is set when the item's tags did not fit.
  char tags[1025];
  UGCHandle_t file, previewFile;
  char fileName[260];
  int32_t fileSize, previewFileSize;
  char url[256];
  uint32_t votesUp, votesDown;
  float score;
  uint32_t numChildren;
};
struct SteamUGCQueryCompleted_t {
  static constexpr int kId = 3401;
  UGCQueryHandle_t handle;
  int32_t result;
  // The bound for the index given to GetQueryUGCResult. totalMatching counts matches over all
  // pages and can be larger, so it must not be used as that bound.
  uint32_t resultsReturned;
  uint32_t totalMatching;
  uint8_t cachedData;
};
struct SteamUGCRequestUGCDetailsResult_t {
  static constexpr int kId = 3402;
  SteamUGCDetails_t details;
  uint8_t cachedData;
};
struct CreateItemResult_t {
  static constexpr int kId = 3403;
  int32_t result;
  PublishedFileId_t fileId;
  uint8_t legalAgreementRequired;
};
struct SubmitItemUpdateResult_t {
  static constexpr int kId = 3404;
  int32_t result;
  uint8_t legalAgreementRequired;
};
struct ItemInstalled_t {
  static constexpr int kId = 3405;
  AppId_t appId;
  PublishedFileId_t fileId;
};
// Owns nothing: whoever fills it keeps the pointer array and the strings alive during the
// SetItemTags call.
struct SteamParamStringArray_t {
  const char** strings;
  int32_t count;
};

// ---- interfaces ----
class ISteamUser {
 public:
  virtual ~ISteamUser() = default;
  virtual bool BLoggedOn() { return false; }
  virtual uint64_t GetSteamID() { return 0; }
};

class ISteamFriends {
 public:
  virtual ~ISteamFriends() = default;
  // The defaults for names are empty texts rather than null, so callers can hand the answer
  // straight to a string built-in.
  virtual const char* GetPersonaName() { return ""; }
  virtual const char* GetFriendPersonaName(uint64_t) { return ""; }
  // True means the data is still being fetched, false that it is already at hand. The default
  // false therefore sends F_SteamGetUserPersonaName straight on to its event, with the empty
  // default name.
  virtual bool RequestUserInformation(uint64_t, bool) { return false; }
  virtual void ActivateGameOverlay(const char*) {}
  virtual void ActivateGameOverlayToWebPage(const char*) {}
  virtual void ActivateGameOverlayToStore(AppId_t, int32_t) {}
  virtual void ActivateGameOverlayToUser(const char*, uint64_t) {}
};

class ISteamUtils {
 public:
  virtual ~ISteamUtils() = default;
  virtual AppId_t GetAppID() { return 0; }
  virtual bool IsOverlayEnabled() { return false; }
};

class ISteamUserStats {
 public:
  virtual ~ISteamUserStats() = default;
  virtual bool RequestCurrentStats() { return false; }
  virtual bool GetStat(const char*, int32_t*) { return false; }
  // The pointer type picks the overload, so an integer stat needs an int32_t and a fractional one
  // a float. With SetStat a double argument is ambiguous and does not compile; cast it first.
  virtual bool GetStat(const char*, float*) { return false; }
  virtual bool SetStat(const char*, int32_t) { return false; }
  virtual bool SetStat(const char*, float) { return false; }
  // Takes the amount gained in this session and the session's length; the library keeps the
  // running average.
  virtual bool UpdateAvgRateStat(const char*, float, double) { return false; }
  virtual bool GetAchievement(const char*, bool*) { return false; }
  virtual bool SetAchievement(const char*) { return false; }
  virtual bool ClearAchievement(const char*) { return false; }
  // SetStat and SetAchievement change the local copy; this call sends the changes to the server.
  virtual bool StoreStats() { return false; }
  virtual bool ResetAllStats(bool) { return false; }
  // Like the other methods that return SteamAPICall_t, this only starts the work. The answer comes
  // later as a record, here LeaderboardFindResult_t, to a SteamCallResult bound to the returned
  // call.
  virtual SteamAPICall_t FindOrCreateLeaderboard(const char*, int32_t, int32_t) { return 0; }
  virtual SteamAPICall_t FindLeaderboard(const char*) { return 0; }
  virtual const char* GetLeaderboardName(SteamLeaderboard_t) { return ""; }
  virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t, int32_t, int32_t, int32_t) { return 0; }
  // The last two parameters are a buffer for the score's details and its capacity in integers. The
  // default returns false without writing the entry, so the output is valid only after true.
  virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t, int32_t, LeaderboardEntry_t*, int32_t*,
                                             int32_t) {
    return false;
  }
  virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t, int32_t, int32_t, const int32_t*, int32_t) {
    return 0;
  }
};

class ISteamApps {
 public:
  virtual ~ISteamApps() = default;
  virtual const char* GetCurrentGameLanguage() { return ""; }
  virtual const char* GetAvailableGameLanguages() { return ""; }
};

class ISteamRemoteStorage {
 public:
  virtual ~ISteamRemoteStorage() = default;
  virtual bool FileWrite(const char*, const void*, int32_t) { return false; }
  // Answers the number of bytes read, so the default 0 looks the same as reading an empty file.
  virtual int32_t FileRead(const char*, void*, int32_t) { return 0; }
  // Drops the file from the cloud but keeps the local copy, whereas FileDelete removes both.
  virtual bool FileForget(const char*) { return false; }
  virtual bool FileDelete(const char*) { return false; }
  virtual SteamAPICall_t FileShare(const char*) { return 0; }
  virtual bool SetSyncPlatforms(const char*, int32_t) { return false; }
  virtual bool FileExists(const char*) { return false; }
  virtual bool FilePersisted(const char*) { return false; }
  virtual int32_t GetFileSize(const char*) { return 0; }
  // On false the two outputs are left unwritten by the default body, so a caller must test the
  // answer or preset them.
  virtual bool GetQuota(uint64_t*, uint64_t*) { return false; }
  virtual bool IsCloudEnabledForAccount() { return false; }
  virtual bool IsCloudEnabledForApp() { return false; }
  virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t, const char*, uint32_t) { return 0; }
};

class ISteamScreenshots {
 public:
  virtual ~ISteamScreenshots() = default;
  // Takes the picture's path, a thumbnail path that may be null, then width and height. 0 is the
  // invalid handle.
  virtual ScreenshotHandle AddScreenshotToLibrary(const char*, const char*, int32_t, int32_t) { return 0; }
  // With true the library stops taking the picture itself and sends ScreenshotRequested_t, leaving
  // the game to supply one.
  virtual void HookScreenshots(bool) {}
};

class ISteamUGC {
 public:
  virtual ~ISteamUGC() = default;
  virtual UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t, int32_t, int32_t, int32_t, AppId_t, AppId_t,
                                                     uint32_t) {
    return 0;
  }
  virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t, int32_t, AppId_t, AppId_t, uint32_t) { return 0; }
  // A query runs in a fixed order: create, set tags and options, send, read the results once
  // SteamUGCQueryCompleted_t has come, release. Options set after this call have no effect on it,
  // and results cannot be read after the release.
  virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t) { return 0; }
  virtual bool GetQueryUGCResult(UGCQueryHandle_t, uint32_t, SteamUGCDetails_t*) { return false; }
  virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t) { return false; }
  virtual bool AddRequiredTag(UGCQueryHandle_t, const char*) { return false; }
  virtual bool AddExcludedTag(UGCQueryHandle_t, const char*) { return false; }
  virtual bool SetReturnLongDescription(UGCQueryHandle_t, bool) { return false; }
  virtual bool SetReturnTotalOnly(UGCQueryHandle_t, bool) { return false; }
  virtual bool SetAllowCachedResponse(UGCQueryHandle_t, uint32_t) { return false; }
  virtual bool SetCloudFileNameFilter(UGCQueryHandle_t, const char*) { return false; }
  virtual bool SetMatchAnyTag(UGCQueryHandle_t, bool) { return false; }
  virtual bool SetSearchText(UGCQueryHandle_t, const char*) { return false; }
  virtual bool SetRankedByTrendDays(UGCQueryHandle_t, uint32_t) { return false; }
  virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t, uint32_t) { return 0; }
  virtual SteamAPICall_t CreateItem(AppId_t, int32_t) { return 0; }
  // Opens an update handle that the SetItem methods fill in; nothing is uploaded until
  // SubmitItemUpdate, and fields left unset keep their published value.
  virtual UGCUpdateHandle_t StartItemUpdate(AppId_t, PublishedFileId_t) { return 0; }
  virtual bool SetItemTitle(UGCUpdateHandle_t, const char*) { return false; }
  virtual bool SetItemDescription(UGCUpdateHandle_t, const char*) { return false; }
  virtual bool SetItemVisibility(UGCUpdateHandle_t, int32_t) { return false; }
  virtual bool SetItemTags(UGCUpdateHandle_t, const SteamParamStringArray_t*) { return false; }
  virtual bool SetItemContent(UGCUpdateHandle_t, const char*) { return false; }
  virtual bool SetItemPreview(UGCUpdateHandle_t, const char*) { return false; }
  virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t, const char*) { return 0; }
  virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t, uint64_t*, uint64_t*) { return 0; }
  virtual SteamAPICall_t SubscribeItem(PublishedFileId_t) { return 0; }
  virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t) { return 0; }
  virtual uint32_t GetNumSubscribedItems() { return 0; }
  // Fills at most the given number of ids and answers how many were written; GetNumSubscribedItems
  // gives the size to allocate.
  virtual uint32_t GetSubscribedItems(PublishedFileId_t*, uint32_t) { return 0; }
  // A set of bit flags, so test single bits rather than comparing the whole value.
  virtual uint32_t GetItemState(PublishedFileId_t) { return 0; }
  virtual bool GetItemInstallInfo(PublishedFileId_t, uint64_t*, char*, uint32_t, uint32_t*) { return false; }
  virtual bool GetItemDownloadInfo(PublishedFileId_t, uint64_t*, uint64_t*) { return false; }
};

using SteamWarningHook = void (*)(int severity, const char* text);

class ISteamClient {
 public:
  virtual ~ISteamClient() = default;
  // The user-side interfaces by version text (null when not served).
  virtual void* GetISteamGeneric(HSteamUser, HSteamPipe, const char*) { return nullptr; }
  // Takes no user, as the utilities belong to the pipe. The untyped result is cast without any
  // pointer adjustment, so the library must return the address of exactly the interface class that
  // the text asks for.
  virtual void* GetISteamUtils(HSteamPipe, const char*) { return nullptr; }
  virtual void SetWarningMessageHook(SteamWarningHook) {}
};

// The entry points, in the loader's order of resolution.
extern "C" {
using SteamAPI_Init_t = bool (*)();
using SteamAPI_InitSafe_t = bool (*)();
using SteamClient_t = ISteamClient* (*)();
using SteamAPI_RunCallbacks_t = void (*)();
using SteamAPI_Shutdown_t = void (*)();
using SteamAPI_GetHSteamUser_t = HSteamUser (*)();
using SteamAPI_GetHSteamPipe_t = HSteamPipe (*)();
using SteamAPI_RegisterCallback_t = void (*)(CCallbackBase*, int);
using SteamAPI_UnregisterCallback_t = void (*)(CCallbackBase*);
using SteamAPI_RegisterCallResult_t = void (*)(CCallbackBase*, SteamAPICall_t);
using SteamAPI_UnregisterCallResult_t = void (*)(CCallbackBase*, SteamAPICall_t);
}
