// Steam stats, achievements and leaderboards.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/value_ops.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "ext/steam.h"
#include "ext/steam_builtins.h"
#include "io/async_list.h"
#include "script/builtins_rows.h"
#include "world/runner_log.h"

namespace {

// Becomes true when Steam delivers the current stats. Until then the achievement and stat builtins
// answer 0 without asking Steam.
bool g_statsReceived = false;
// Raised by each successful change and lowered when Steam accepts a store, so many changes in one
// frame cost a single StoreStats.
bool g_storePending = false;
// The next upload's id, returned to the script and repeated as post_id in the event. It is a
// separate sequence from the download ids, so the two can overlap.
int32_t g_postId = 1;

// Declared ahead because the callback struct names them in its member initialisers, above their
// bodies.
void onStatsStored(UserStatsStored_t* r);
void onAchievementStored(UserAchievementStored_t* r);
void onStatsReceived(UserStatsReceived_t* r);

// False when the app id cannot be read, so callbacks are dropped rather than credited to this
// game.
bool ourGame(uint64_t gameId) {
  return g_SteamContext && g_SteamContext->utils && gameId == g_SteamContext->utils->GetAppID();
}

struct UserStatCallbacks {
  SteamCallback<UserStatsStored_t> stored{onStatsStored};
  SteamCallback<UserAchievementStored_t> achievement{onAchievementStored};
  SteamCallback<UserStatsReceived_t> received{onStatsReceived};
};
std::unique_ptr<UserStatCallbacks> g_callbacks;

void onStatsReceived(UserStatsReceived_t* r) {
  if (!ourGame(r->gameId)) return;
  if (r->result == 1) {
    RUN_DEBUG("Received stats and achievements from Steam\n");
    g_statsReceived = true;
  } else {
    // A failure leaves g_statsReceived as it was, so after a first failed request the stat
    // builtins keep answering 0.
    RUN_DEBUG("RequestStats - failed: %d\n", r->result);
  }
}
// Only logs. g_storePending was settled when StoreStats accepted the request, and a failure told
// here does not raise it again.
void onStatsStored(UserStatsStored_t* r) {
  if (!ourGame(r->gameId)) return;
  if (r->result == 1)
    RUN_DEBUG("StoreStats - success\n");
  else if (r->result == 8)
    RUN_DEBUG("StoreStats - some failed to validate\n");
  else
    RUN_DEBUG("Error storing stats\n");
}
void onAchievementStored(UserAchievementStored_t* r) {
  if (!ourGame(r->gameId)) return;
  RUN_DEBUG("achievement store SUCCESS\n");
}

// ---- leaderboards ----

struct LeaderboardEntry {
  SteamLeaderboard_t handle = 0;
  // 128 characters and a terminator. Longer names are cut by copyName, and findBoard compares the
  // same 128.
  char name[129] = {};
  // False while the find is under way. handle has meaning only once this is true.
  bool found = false;
  // Stops a second create call for the same name. A plain find leaves it false, so a create can
  // still be started beside it.
  bool createInFlight = false;
};
// Only the first count rows are live. Dropping a board lowers count but does not shrink entries,
// so stale rows can follow the live ones and must not be searched.
struct LeaderboardTable {
  std::vector<LeaderboardEntry> entries;
  int32_t count = 0;
  int32_t room = 0;
};
// Exists between init and shutdown. findBoard copes with null, but addBoard does not.
std::unique_ptr<LeaderboardTable> g_boards;

// A score upload or download that waits until its board's handle is known. It sits in g_queue
// until sendQueue sends it or dropRequests gives it up.
struct LeaderboardRequest {
  char name[129] = {};
  bool isUpload = false;
  int32_t requestType = 0;
  int32_t score = 0;
  int32_t rangeStart = 0, rangeEnd = 0;
  // The async record of a download, null for uploads. It is borrowed, and freeRequest does not
  // delete it.
  HTTP_REQ_CONTEXT* record = nullptr;
  LeaderboardRequest* next = nullptr;
  int32_t postId = 0;
  // Steam's upload methods: 1 keeps the better score, 2 overwrites it.
  int32_t uploadMethod = 1;
  // Owned by the request and freed with it. Null when the upload has no extra data.
  int32_t* details = nullptr;
  int32_t detailCount = 0;
};
// New requests go in at the head, so the queue is walked from newest to oldest.
LeaderboardRequest* g_queue = nullptr;

void freeRequest(LeaderboardRequest* r) {
  delete[] r->details;
  delete r;
}

void copyName(char (&out)[129], const char* name) {
  // strncpy adds no terminator when the name has 128 characters or more, so the next line sets it.
  // A null name becomes empty.
  std::strncpy(out, name ? name : "", 128);
  out[128] = '\0';
}

// Compares as many characters as copyName keeps, so an overlong name still finds its row. Use the
// pointer at once, since adding or dropping a board can move the rows.
LeaderboardEntry* findBoard(const char* name) {
  if (!g_boards) return nullptr;
  for (int32_t i = 0; i < g_boards->count; ++i)
    if (std::strncmp(g_boards->entries[size_t(i)].name, name, 128) == 0) return &g_boards->entries[size_t(i)];
  return nullptr;
}

LeaderboardEntry* addBoard(const char* name, bool createInFlight) {
  LeaderboardTable& t = *g_boards;
  // After a board was dropped, the vector may already have a spare row at this index. It grows
  // only when there is none.
  if (size_t(t.count) >= t.entries.size()) t.entries.resize(size_t(t.count) + 1);
  LeaderboardEntry& e = t.entries[size_t(t.count)];
  // Wipes what a dropped board may have left in the row, above all a true found flag.
  e = LeaderboardEntry{};
  copyName(e.name, name);
  e.createInFlight = createInFlight;
  ++t.count;
  if (t.count >= t.room) {
    t.room += 64;
    t.entries.reserve(size_t(t.room));
  }
  return &e;
}

// The layout laid over a download record's data area. downloadScores allocates exactly this size,
// the download handler fills it and leaderboardDownloadEvent reads it.
struct LeaderboardDownloadBlock {
  uint64_t handle;
  char name[128];
  int32_t count;
  LeaderboardEntry_t entries[100];
  struct {
    int32_t count;
    // 64 is the most detail values Steam keeps with a score.
    int32_t details[64];
  } details[100];
};

void sendQueue(SteamLeaderboard_t handle);

class CLeaderboardFindHandler final : public SteamCallResult<LeaderboardFindResult_t> {
 public:
  // A copy, because the caller's string is gone when the answer arrives.
  char name[129] = {};
  // Tells a retry which of the two Steam calls to repeat. The sort and display values matter only
  // when this is true.
  bool create = false;
  int32_t sortMethod = 0, displayType = 0;

 protected:
  void OnResult(LeaderboardFindResult_t* r, bool ioFailure) override;
};

void dropRequests(const char* name) {
  // Holding the address of the link, not the node, lets the head and a middle request be unlinked
  // in the same way.
  LeaderboardRequest** link = &g_queue;
  while (*link) {
    LeaderboardRequest* r = *link;
    if (std::strncmp(r->name, name, 128) != 0) {
      link = &r->next;
      continue;
    }
    *link = r->next;
    // A waiting download is finished with status -1, which becomes a failure event for the script.
    // A waiting upload is dropped without an event.
    if (!r->isUpload && r->record) {
      r->record->httpStatus = -1;
      r->record->state = kAsyncFinished;
    }
    freeRequest(r);
  }
}

void CLeaderboardFindHandler::OnResult(LeaderboardFindResult_t* r, bool ioFailure) {
  // The row is looked up by name and not kept as a pointer, since rows move. It can be gone if
  // another find for the same name has failed first or the tables were shut down.
  LeaderboardEntry* e = findBoard(name);
  if (!e) {
    RUN_DEBUG("ERROR: failed to find entry for leaderboard: %s\n", name);
    return;
  }
  ISteamUserStats* stats = g_SteamContext ? g_SteamContext->userStats : nullptr;
  if (ioFailure) {
    RUN_DEBUG("IO Error finding leaderboard \"%s\" - retrying\n", name);
    if (!stats) return;
    // Repeats the same call with this handler. The row stays with found false, so requests made
    // meanwhile keep joining the queue.
    KeepBound(create ? stats->FindOrCreateLeaderboard(name, sortMethod, displayType) : stats->FindLeaderboard(name));
    return;
  }
  if (r->found) {
    RUN_DEBUG("found leaderboard: %s\n", name);
    // handle and found have to be set before sendQueue, which sends only those requests whose
    // board is marked found.
    e->handle = r->handle;
    e->found = true;
    sendQueue(r->handle);
    return;
  }
  RUN_DEBUG("Failed to find leaderboard \"%s\"\n", name);
  dropRequests(name);
  // The last row is moved into the gap: dropping A from A, B, C leaves C, B. With the row gone,
  // the next use of the name starts a new find.
  LeaderboardTable& t = *g_boards;
  *e = t.entries[size_t(t.count - 1)];
  --t.count;
}

class CLeaderboardDownloadHandler final : public SteamCallResult<LeaderboardScoresDownloaded_t> {
 public:
  // The record's id and not a pointer to it, because the record may have left the async list
  // before Steam answers.
  int32_t requestId = 0;

 protected:
  void OnResult(LeaderboardScoresDownloaded_t* r, bool ioFailure) override {
    HTTP_REQ_CONTEXT* record = nullptr;
    for (HTTP_REQ_CONTEXT* p = AsyncList_Head(); p; p = p->next)
      if (p->id == requestId) record = p;
    if (!record) {
      RUN_DEBUG("ERROR: failed to identify context for leaderboard download result\n");
      return;
    }
    if (ioFailure) {
      record->httpStatus = -1;
      RUN_DEBUG("Download leaderboard scores: IO Failure\n");
      record->state = kAsyncFinished;
      return;
    }
    // Any value that is not negative counts as success for leaderboardDownloadEvent.
    record->httpStatus = 1;
    auto* block = reinterpret_cast<LeaderboardDownloadBlock*>(record->data);
    ISteamUserStats* stats = g_SteamContext->userStats;
    // The block has room for 100 entries: 250 delivered scores are cut to 100, and a negative
    // count becomes 0.
    block->count = std::min(r->entryCount, 100);
    if (block->count < 0) block->count = 0;
    block->handle = r->handle;
    std::strncpy(block->name, stats->GetLeaderboardName(r->handle), 127);
    block->name[127] = '\0';
    RUN_DEBUG("got scores for lb:%s %d entries\n", block->name, block->count);
    for (int32_t i = 0; i < block->count; ++i) {
      // Zeroed first, so an entry that Steam fails to fill shows zeros and a detail count of 0,
      // not leftovers.
      std::memset(&block->entries[i], 0, sizeof block->entries[i]);
      stats->GetDownloadedLeaderboardEntry(r->entries, i, &block->entries[i], block->details[i].details, 64);
      // Clamped to the 64 slots of the array, since later code uses this count as its loop limit.
      block->details[i].count = std::clamp(block->entries[i].detailCount, 0, 64);
    }
    // Set last, because the finished state releases the record for its event, and the block must
    // be complete by then.
    record->state = kAsyncFinished;
  }
};

class CLeaderboardUploadHandler final : public SteamCallResult<LeaderboardScoreUploaded_t> {
 public:
  int32_t postId = 0;

 protected:
  void OnResult(LeaderboardScoreUploaded_t* r, bool ioFailure) override {
    ISteamUserStats* stats = g_SteamContext->userStats;
    // Copied into a string that lives until the event map is built. Without the stats interface
    // the name is empty.
    const std::string name = stats ? stats->GetLeaderboardName(r->handle) : "";
    if (ioFailure)
      RUN_DEBUG("IO Error uploading score %d to \"%s\"\n", r->score, name.c_str());
    else if (!r->success)
      RUN_DEBUG("Failed to upload score %d to \"%s\"\n", r->score, name.c_str());
    else if (r->scoreChanged)
      RUN_DEBUG("uploaded score %d to lb %s - score was updated\n", r->score, name.c_str());
    else
      RUN_DEBUG("uploaded score %d to lb %s - score was not updated\n", r->score, name.c_str());
    // If the upload failed, updated is reported as 0 whatever scoreChanged says.
    const bool ok = !ioFailure && r->success;
    const SteamEventEntry e[] = {{"event_type", 0, "leaderboard_upload"},
                                 {"lb_name", 0, name.c_str()},
                                 {"success", ok ? 1.0 : 0.0, nullptr},
                                 {"updated", ok ? double(r->scoreChanged) : 0.0, nullptr},
                                 {"post_id", double(postId), nullptr},
                                 {"score", double(r->score), nullptr}};
    Steam_PostEvent(Steam_NewEventMap(e, 6));
  }
};

// The id is stored before the bind, so the handler is complete whenever its answer comes.
// bindUpload does the same.
void bindDownload(SteamAPICall_t call, int32_t requestId) {
  auto* h = new CLeaderboardDownloadHandler;
  h->requestId = requestId;
  h->Bind(call);
}
void bindUpload(SteamAPICall_t call, int32_t postId) {
  auto* h = new CLeaderboardUploadHandler;
  h->postId = postId;
  h->Bind(call);
}

// Sends one request whose board is now known. The handlers receive only ids by value, because
// sendQueue frees r as soon as this returns.
void sendRequest(LeaderboardRequest* r, SteamLeaderboard_t handle) {
  ISteamUserStats* stats = g_SteamContext->userStats;
  if (r->isUpload) {
    RUN_DEBUG("Sending queued LB post: %s, %d \n", stats->GetLeaderboardName(handle), r->score);
    bindUpload(stats->UploadLeaderboardScore(handle, r->uploadMethod, r->score, r->details, r->detailCount), r->postId);
  } else {
    RUN_DEBUG("Sending queued LB get: %s, %d, %d, %d, %d \n", stats->GetLeaderboardName(handle),
              r->record ? r->record->id : -1, r->requestType, r->rangeStart, r->rangeEnd);
    // Without a record the id is -1, and the handler will then find no record and only log.
    bindDownload(stats->DownloadLeaderboardEntries(handle, r->requestType, r->rangeStart, r->rangeEnd),
                 r->record ? r->record->id : -1);
  }
}

// The handle passed in is not used. Each request looks up its own board, so one successful find
// sends every waiting request whose board is known by now.
void sendQueue(SteamLeaderboard_t) {
  LeaderboardRequest** link = &g_queue;
  while (*link) {
    LeaderboardRequest* r = *link;
    LeaderboardEntry* e = findBoard(r->name);
    if (!e || !e->found) {
      // The request stays queued, because its own board's find has not been answered.
      link = &r->next;
      continue;
    }
    *link = r->next;
    sendRequest(r, e->handle);
    freeRequest(r);
  }
}

// The board's handle, or false while its find is in flight (a first use starts the find).
bool findLeaderboard(const char* name, SteamLeaderboard_t* handle) {
  if (LeaderboardEntry* e = findBoard(name)) {
    if (!e->found) return false;
    *handle = e->handle;
    return true;
  }
  // The row must exist before the call is bound, because OnResult looks it up by name and gives up
  // without it.
  addBoard(name, false);
  auto* h = new CLeaderboardFindHandler;
  copyName(h->name, name);
  h->Bind(g_SteamContext->userStats->FindLeaderboard(name));
  return false;
}

void findOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) {
  if (LeaderboardEntry* e = findBoard(name)) {
    // Nothing to do when the handle is known or a create is already under way.
    if (e->found || e->createInFlight) return;
    // A plain find is under way, which would not create the board, so a create call is started
    // beside it.
    e->createInFlight = true;
  } else {
    addBoard(name, true);
  }
  auto* h = new CLeaderboardFindHandler;
  copyName(h->name, name);
  h->create = true;
  h->sortMethod = sort;
  h->displayType = display;
  h->Bind(g_SteamContext->userStats->FindOrCreateLeaderboard(name, sort, display));
}

bool loggedOn() { return g_SteamContext && g_SteamContext->user && g_SteamContext->user->BLoggedOn(); }

// JSON text of a persona name: quotes, backslashes and control characters escaped, so that no
// name can end the string it sits in.
std::string jsonEscape(const char* s) {
  std::string out;
  for (const char* p = s ? s : ""; *p; ++p) {
    // Unsigned, so bytes from 0x80 up do not turn negative and fall under the control test. The
    // bytes of UTF-8 names pass through unchanged.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(char(c));
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

// Builds the script event from a finished download record. It is handed to the record in
// downloadScores and reads what CLeaderboardDownloadHandler stored there.
int32_t leaderboardDownloadEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* asyncLoad) {
  // -1 is set by an I/O failure or by dropRequests when the board does not exist. The data block
  // was not filled then and must not be read.
  const bool failed = record->httpStatus < 0;
  std::string json;
  int32_t count = 0;
  std::string name;
  if (!failed) {
    auto* block = reinterpret_cast<LeaderboardDownloadBlock*>(record->data);
    count = block->count;
    name.assign(block->name, strnlen(block->name, sizeof block->name));
    json = "{\n\"entries\": [\n";
    ISteamFriends* friends = g_SteamContext ? g_SteamContext->friends : nullptr;
    for (int32_t i = 0; i < count; ++i) {
      const LeaderboardEntry_t& e = block->entries[i];
      const std::string who = jsonEscape(friends ? friends->GetFriendPersonaName(e.steamId) : "");
      const int32_t n = block->details[i].count;
      std::string line = "{ \"name\":\"" + who + "\" , \"score\":" + std::to_string(e.score) +
                         " , \"rank\":" + std::to_string(e.globalRank);
      if (n > 0) {
        // 64 details of 4 bytes each fill this exactly, and the clamp in the download handler
        // keeps n within that.
        uint8_t bytes[256];
        // Low byte first, the reverse of the packing in uploadScore: 0x04030201 gives the bytes 1,
        // 2, 3, 4 on any machine.
        for (int32_t k = 0; k < n; ++k)
          for (int b = 0; b < 4; ++b) bytes[4 * k + b] = uint8_t(uint32_t(block->details[i].details[k]) >> (8 * b));
        std::string b64(size_t(Base64_EncodedSize(4 * n)), '\0');
        Base64_Encode(bytes, 4 * n, b64.data());
        // The string was sized by the encoder's estimate and is cut at the terminator here, so no
        // zero bytes end up in the JSON.
        b64.resize(std::strlen(b64.c_str()));
        line += ", \"data\":\"" + b64 + "\" }";
      } else {
        line += " }";
      }
      json += line;
      // A comma follows each entry but the last, since JSON allows no trailing one.
      json += i + 1 < count ? ",\n" : "\n";
    }
    json += "]}";
  }
  // lb_name and entries have no text on failure, so a script should check status before it parses
  // entries.
  const SteamEventEntry e[] = {{"event_type", 0, "leaderboard_download"},
                               {"id", double(record->id), nullptr},
                               {"status", failed ? -1.0 : 0.0, nullptr},
                               {"lb_name", 0, failed ? nullptr : name.c_str()},
                               {"num_entries", double(count), nullptr},
                               {"entries", 0, failed ? nullptr : json.c_str()}};
  *asyncLoad = Steam_NewEventMap(e, 6);
  return ev_web_steam;
}

double downloadScores(const char* name, int32_t type, int32_t start, int32_t end) {
  // Checked before the record is created, so a refused call leaves nothing in the async list.
  if (!loggedOn()) {
    RUN_DEBUG("Download scores failed: must be logged on\n");
    return -1;
  }
  auto* record = new HTTP_REQ_CONTEXT(nullptr, int32_t(sizeof(LeaderboardDownloadBlock)), leaderboardDownloadEvent,
                                      nullptr, nullptr, false);
  const int32_t id = record->id;
  SteamLeaderboard_t handle = 0;
  // With a known board the request goes out at once. Otherwise findLeaderboard has started or
  // joined a find, and the request waits in the queue for its result.
  if (findLeaderboard(name, &handle)) {
    bindDownload(g_SteamContext->userStats->DownloadLeaderboardEntries(handle, type, start, end), id);
  } else {
    auto* r = new LeaderboardRequest;
    copyName(r->name, name);
    r->requestType = type;
    r->rangeStart = start;
    r->rangeEnd = end;
    r->record = record;
    r->next = g_queue;
    g_queue = r;
  }
  // The script compares this with the id entry of the leaderboard_download event.
  return id;
}

double uploadScore(const char* name, int32_t score, int32_t bufferIndex, bool force) {
  if (!loggedOn()) {
    RUN_DEBUG("Upload score failed: must be logged on\n");
    return -1;
  }
  int32_t details[64] = {};
  int32_t detailCount = 0;
  // A negative index means a plain score. A missing buffer is logged, but the score is still
  // uploaded without details.
  if (bufferIndex >= 0) {
    BufferObject* b = Buffer_Get(bufferIndex);
    if (!b) {
      RUN_DEBUG("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
    } else {
      // Takes what has been written up to the buffer's position, never more than its size and
      // never below 0.
      int32_t bytes = std::max(0, std::min(b->position, b->size));
      if (bytes > 256) {
        RUN_DEBUG("steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n",
                  bytes);
        bytes = 256;
      }
      uint8_t area[256] = {};
      if (bytes > 0 && b->data) std::memcpy(area, b->data, size_t(bytes));
      // Rounds up to whole integers: 5 bytes give (5 + 3) / 4 = 2. The second holds the fifth byte
      // and three zeros from the cleared area, so a later download returns 8 bytes.
      detailCount = (bytes + 3) / 4;
      for (int32_t k = 0; k < detailCount; ++k)
        details[k] = int32_t(uint32_t(area[4 * k]) | uint32_t(area[4 * k + 1]) << 8 | uint32_t(area[4 * k + 2]) << 16 |
                             uint32_t(area[4 * k + 3]) << 24);
    }
  }
  const int32_t method = force ? 2 : 1;
  const int32_t postId = g_postId;
  SteamLeaderboard_t handle = 0;
  if (findLeaderboard(name, &handle)) {
    bindUpload(g_SteamContext->userStats->UploadLeaderboardScore(handle, method, score, detailCount ? details : nullptr,
                                                                 detailCount),
               postId);
  } else {
    auto* r = new LeaderboardRequest;
    copyName(r->name, name);
    r->isUpload = true;
    r->score = score;
    r->uploadMethod = method;
    r->postId = postId;
    if (detailCount) {
      // The local array ends with this function, so a queued request needs its own copy.
      // freeRequest releases it.
      r->details = new int32_t[size_t(detailCount)];
      std::memcpy(r->details, details, sizeof(int32_t) * size_t(detailCount));
    }
    r->detailCount = detailCount;
    r->next = g_queue;
    g_queue = r;
  }
  // Counted only once the upload was sent or queued, so a refused call uses up no id.
  ++g_postId;
  return postId;
}

ISteamUserStats* stats() { return g_SteamContext ? g_SteamContext->userStats : nullptr; }

STEAM_BUILTIN(F_SteamSetAchievement) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const char* name = RValue_ArgString(args, 0);
  // Gives 0 until the stats have arrived, because Steam has nothing to change before that.
  const bool ok = g_statsReceived && stats() && stats()->SetAchievement(name);
  // Only marks the change. Steam_StoreStatsIfPending sends it later together with others.
  if (ok) g_storePending = true;
  Builtin_SetReal(result, ok ? 1 : 0);
}
STEAM_BUILTIN(F_SteamGetAchievement) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const char* name = RValue_ArgString(args, 0);
  bool unlocked = false;
  const bool ok = g_statsReceived && stats() && stats()->GetAchievement(name, &unlocked);
  // 0 stands both for a locked achievement and for one that could not be read.
  Builtin_SetReal(result, ok && unlocked ? 1 : 0);
}
STEAM_BUILTIN(F_SteamClearAchievement) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const char* name = RValue_ArgString(args, 0);
  const bool ok = g_statsReceived && stats() && stats()->ClearAchievement(name);
  if (ok) g_storePending = true;
  Builtin_SetReal(result, ok ? 1 : 0);
}
STEAM_BUILTIN(F_SteamSetStatInt) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string name = RValue_ArgString(args, 0);
  const int32_t v = RValue_ArgInt32(args, 1);
  // The int32_t argument selects Steam's integer overload of SetStat. The float builtin below gets
  // the other through its float v.
  const bool ok = g_statsReceived && stats() && stats()->SetStat(name.c_str(), v);
  if (ok) g_storePending = true;
  Builtin_SetReal(result, ok ? 1 : 0);
}
STEAM_BUILTIN(F_SteamSetStatFloat) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string name = RValue_ArgString(args, 0);
  const float v = float(RValue_ArgReal(args, 1));
  const bool ok = g_statsReceived && stats() && stats()->SetStat(name.c_str(), v);
  if (ok) g_storePending = true;
  Builtin_SetReal(result, ok ? 1 : 0);
}
STEAM_BUILTIN(F_SteamSetStatAvgRate) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string name = RValue_ArgString(args, 0);
  const float count = float(RValue_ArgReal(args, 1));
  const double length = RValue_ArgReal(args, 2);
  const bool ok = g_statsReceived && stats() && stats()->UpdateAvgRateStat(name.c_str(), count, length);
  if (ok) g_storePending = true;
  Builtin_SetReal(result, ok ? 1 : 0);
}
STEAM_BUILTIN(F_SteamGetStatInt) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const char* name = RValue_ArgString(args, 0);
  int32_t v = 0;
  const bool ok = g_statsReceived && stats() && stats()->GetStat(name, &v);
  // A stat that cannot be read looks like a stat of 0, so scripts should wait for
  // steam_stats_ready.
  Builtin_SetReal(result, ok ? v : 0);
}
STEAM_BUILTIN(F_SteamGetStatFloat) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const char* name = RValue_ArgString(args, 0);
  float v = 0;
  const bool ok = g_statsReceived && stats() && stats()->GetStat(name, &v);
  Builtin_SetReal(result, ok ? double(v) : 0);
}
// Returns nothing to the script: result is not touched by either builtin that calls this.
void resetAll(bool achievements) {
  if (!g_bSteamInitialised || !g_statsReceived || !stats()) return;
  stats()->ResetAllStats(achievements);
  g_storePending = true;
}
STEAM_BUILTIN(F_SteamResetAllStats) { resetAll(false); }
STEAM_BUILTIN(F_SteamResetAllStatsAchievements) { resetAll(true); }
STEAM_BUILTIN(F_SteamStatsReady) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  Builtin_SetReal(result, g_statsReceived ? 1 : 0);
}
STEAM_BUILTIN(F_SteamCreateLeaderboard) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string name = RValue_ArgString(args, 0);
  const int32_t sort = RValue_ArgInt32(args, 1);
  const int32_t display = RValue_ArgInt32(args, 2);
  if (!loggedOn()) {
    RUN_DEBUG("Create leaderboard failed: must be logged on\n");
    Builtin_SetReal(result, 0);
    return;
  }
  if (stats()) findOrCreateLeaderboard(name.c_str(), sort, display);
  // 1 means that the board is known or was asked for, not that it exists yet. Requests for it may
  // be made at once, since they queue.
  Builtin_SetReal(result, 1);
}
// type is Steam's request kind: 0 for the global list, 1 for the scores around the user, 2 for
// friends. Friends have no range, so start and end stay 0.
void download(RValue& result, RValue* args, int32_t type, bool range) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string name = RValue_ArgString(args, 0);
  const int32_t start = range ? RValue_ArgInt32(args, 1) : 0;
  const int32_t end = range ? RValue_ArgInt32(args, 2) : 0;
  // Stops before a missing stats interface would be used. When the user is not logged on,
  // downloadScores gives the -1 itself and logs why.
  if (!stats() && loggedOn()) return;
  Builtin_SetReal(result, downloadScores(name.c_str(), type, start, end));
}
STEAM_BUILTIN(F_SteamDownloadScores) { download(result, args, 0, true); }
STEAM_BUILTIN(F_SteamDownloadScoresAroundUser) { download(result, args, 1, true); }
STEAM_BUILTIN(F_SteamDownloadFriendsScores) { download(result, args, 2, false); }
void upload(RValue& result, RValue* args, bool buffer, bool ext) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string name = RValue_ArgString(args, 0);
  const int32_t score = RValue_ArgInt32(args, 1);
  const int32_t index = buffer ? RValue_ArgInt32(args, 2) : -1;
  // The force flag comes after the optional buffer, so it is argument 3 with a buffer and 2
  // without.
  const bool force = ext ? RValue_ArgBool(args, buffer ? 3 : 2) : false;
  if (!stats() && loggedOn()) return;
  Builtin_SetReal(result, uploadScore(name.c_str(), score, index, force));
}
STEAM_BUILTIN(F_SteamUploadScore) { upload(result, args, false, false); }
STEAM_BUILTIN(F_SteamUploadScoreExt) { upload(result, args, false, true); }
STEAM_BUILTIN(F_SteamUploadScoreBuffer) { upload(result, args, true, false); }
STEAM_BUILTIN(F_SteamUploadScoreBufferExt) { upload(result, args, true, true); }

}  // namespace

void Steam_UserStats_Init() {
  // The callbacks and the board table must be ready before the request at the end, whose answer
  // sets g_statsReceived.
  g_callbacks = std::make_unique<UserStatCallbacks>();
  g_boards = std::make_unique<LeaderboardTable>();
  // Must agree with the reserve below, because addBoard compares count with room to decide when to
  // reserve more.
  g_boards->room = 64;
  g_boards->entries.reserve(64);
  g_statsReceived = g_storePending = false;
  if (stats()) stats()->RequestCurrentStats();
}

void Steam_StoreStatsIfPending() {
  if (!g_statsReceived || !g_storePending || !stats()) return;
  RUN_DEBUG("StoreStats called\n");
  // The flag stays up when Steam refuses the store, so the next call tries again.
  if (stats()->StoreStats()) g_storePending = false;
}

void Steam_UserStats_Shutdown() {
  g_callbacks.reset();
  g_boards.reset();
  while (g_queue) {
    LeaderboardRequest* r = g_queue;
    // The next link is read before the request is freed.
    g_queue = r->next;
    freeRequest(r);
  }
}

// Shutdown leaves the flags and the upload counter alone. This also returns them to their starting
// values, so upload ids begin at 1 again.
void SteamUserStats_Reset() {
  Steam_UserStats_Shutdown();
  g_statsReceived = g_storePending = false;
  g_postId = 1;
}

// steam_get_stat_avg_rate shares the float getter, because Steam returns the computed average of
// such a stat as a float. The number in each row must match the argument slots its function reads.
const BuiltinRow kSteamUserStatsRows[] = {
    {"steam_set_achievement", F_SteamSetAchievement, 1},
    {"steam_get_achievement", F_SteamGetAchievement, 1},
    {"steam_clear_achievement", F_SteamClearAchievement, 1},
    {"steam_set_stat_int", F_SteamSetStatInt, 2},
    {"steam_set_stat_float", F_SteamSetStatFloat, 2},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
    {"steam_get_stat_int", F_SteamGetStatInt, 1},
    {"steam_get_stat_float", F_SteamGetStatFloat, 1},
    {"steam_get_stat_avg_rate", F_SteamGetStatFloat, 1},
    {"steam_reset_all_stats", F_SteamResetAllStats, 0},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0},
    {"steam_stats_ready", F_SteamStatsReady, 0},
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
    {"steam_download_scores", F_SteamDownloadScores, 3},
    {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3},
    {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1},
    {"steam_upload_score", F_SteamUploadScore, 2},
    {"steam_upload_score_ext", F_SteamUploadScoreExt, 3},
    {"steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3},
    {"steam_upload_score_buffer_ext", F_SteamUploadScoreBufferExt, 4},
};
const size_t kSteamUserStatsRowCount = sizeof kSteamUserStatsRows / sizeof kSteamUserStatsRows[0];
