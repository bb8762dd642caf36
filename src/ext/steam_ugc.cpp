// Steam workshop items.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/array_record.h"
#include "core/support.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "ext/steam.h"
#include "ext/steam_builtins.h"
#include "io/async_list.h"
#include "platform/sandbox.h"
#include "window/module_services.h"
#include "world/runner_log.h"

namespace {

ISteamUGC* ugc() { return g_SteamContext ? g_SteamContext->ugc : nullptr; }
// 0 when the utils interface is missing. The callbacks below compare against this to drop events
// of other apps.
AppId_t appId() { return g_SteamContext && g_SteamContext->utils ? g_SteamContext->utils->GetAppID() : 0; }

// A double holds whole numbers exactly up to 2^53, far above the byte counts passed through here.
double u64(uint64_t v) { return double(v); }

// The id is inserted as a 64-bit integer after the map is made, because the event entries carry
// their numbers as doubles and a large id would lose its low digits there.
void postSimple(const char* type, PublishedFileId_t id) {
  const SteamEventEntry e[] = {{"event_type", 0, type}};
  const int32_t map = Steam_NewEventMap(e, 1);
  DSMap_InsertInt64(map, "published_file_id", int64_t(id));
  Steam_PostEvent(map);
}

// Opens an installed item's folder to file access by adding it to the save whitelist. The folder
// is taken by value because a legacy item replaces it.
void addWorkshopFolder(uint32_t state, std::string folder) {
  // Bit 2 marks a legacy item. For those Steam reports the path of a single file, so its directory
  // is what has to be listed.
  if (state & 2) folder = Path_Directory(folder.c_str(), false);
  // Startup, the install event and steam_ugc_get_item_install_info can all bring the same folder,
  // and this keeps it from being listed twice.
  if (SandboxWhitelist_MatchPrefix(WhitelistKind::Save, folder)) return;
  RUN_DEBUG("Adding Workshop Item to whitelist: %s\n", folder.c_str());
  SandboxWhitelist_Add(WhitelistKind::Save, folder, true);
}

void steamAddWorkshopFolder(PublishedFileId_t id) {
  ISteamUGC* u = ugc();
  if (!u) return;
  const uint32_t state = u->GetItemState(id);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[1024] = {};
  // Fails for an item that is subscribed but not installed yet. Nothing is listed then, and
  // onInstalled does it when the item arrives.
  if (!u->GetItemInstallInfo(id, &size, folder, sizeof folder, &stamp)) return;
  // Guarantees an end to the text even when the path fills the whole buffer.
  folder[sizeof folder - 1] = '\0';
  addWorkshopFolder(state, folder);
}

void onSubscribed(RemoteStoragePublishedFileSubscribed_t* r) {
  // Steam can report workshop events that belong to another app, and those must not reach this
  // game's scripts.
  if (r->appId != appId()) return;
  RUN_DEBUG("Steam UGC - an item was subscribed (%ld)\n", long(r->fileId));
  postSimple("ugc_item_subscribed", r->fileId);
}
void onUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* r) {
  if (r->appId != appId()) return;
  RUN_DEBUG("Steam UGC - an item was unsubscribed (%ld)\n", long(r->fileId));
  postSimple("ugc_item_unsubscribed", r->fileId);
}
void onInstalled(ItemInstalled_t* r) {
  if (r->appId != appId()) return;
  RUN_DEBUG("SteamUGC - an item was installed (%x)\n", unsigned(r->fileId));
  // The folder is listed before the event is posted, so a script that reacts to the event can
  // already open the item's files.
  steamAddWorkshopFolder(r->fileId);
  postSimple("ugc_item_installed", r->fileId);
}

// The three registrations sit in one object so that Steam_UGC_Init creates them together and a
// single reset drops them together.
struct CUGCCallbacks {
  SteamCallback<RemoteStoragePublishedFileSubscribed_t> subscribed{onSubscribed};
  SteamCallback<RemoteStoragePublishedFileUnsubscribed_t> unsubscribed{onUnsubscribed};
  SteamCallback<ItemInstalled_t> installed{onInstalled};
};
std::unique_ptr<CUGCCallbacks> g_callbacks;

// Reads at most n bytes, so a fixed array without a terminator is not overrun. With n = 4,
// "abcdef" gives "abcd" and "ab" stays "ab".
std::string bounded(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// Fills one map with an item's details, either a list element of a query answer or the event map
// of a single details request. Ids and file handles go in as 64-bit integers, since a real could
// not hold them exactly.
void writeDetails(int32_t map, const SteamUGCDetails_t& d) {
  DSMap_InsertInt64(map, "published_file_id", int64_t(d.fileId));
  // In the details event the map already has a result from newMap. The value is the same, because
  // this runs there only when the result is 1.
  DSMap_InsertReal(map, "result", d.result);
  DSMap_InsertReal(map, "file_type", d.fileType);
  DSMap_InsertReal(map, "creator_app_id", d.creatorApp);
  DSMap_InsertReal(map, "consumer_app_id", d.consumerApp);
  DSMap_InsertText(map, "title", bounded(d.title, 128).c_str());
  DSMap_InsertText(map, "description", bounded(d.description, 7999).c_str());
  DSMap_InsertInt64(map, "steam_id_owner", int64_t(d.owner));
  DSMap_InsertReal(map, "time_created", d.timeCreated);
  DSMap_InsertReal(map, "time_updated", d.timeUpdated);
  DSMap_InsertReal(map, "time_added_to_user_list", d.timeAddedToUserList);
  DSMap_InsertReal(map, "visibility", d.visibility);
  DSMap_InsertReal(map, "banned", d.banned ? 1 : 0);
  DSMap_InsertReal(map, "accepted_for_use", d.acceptedForUse ? 1 : 0);
  DSMap_InsertReal(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
  // One less than the array, so the last byte is never taken as text.
  DSMap_InsertText(map, "tags", bounded(d.tags, sizeof d.tags - 1).c_str());
  DSMap_InsertInt64(map, "handle_file", int64_t(d.file));
  DSMap_InsertInt64(map, "handle_preview_file", int64_t(d.previewFile));
  DSMap_InsertText(map, "filename", bounded(d.fileName, sizeof d.fileName - 1).c_str());
  DSMap_InsertReal(map, "file_size", d.fileSize);
  DSMap_InsertReal(map, "preview_file_size", d.previewFileSize);
  DSMap_InsertText(map, "url", bounded(d.url, sizeof d.url - 1).c_str());
  DSMap_InsertReal(map, "votes_up", d.votesUp);
  DSMap_InsertReal(map, "votes_down", d.votesDown);
  DSMap_InsertReal(map, "score", double(d.score));
  DSMap_InsertReal(map, "num_children", d.numChildren);
  // The low 32 bits of a Steam id are the account number: 0x0110000100000005 gives 5.
  DSMap_InsertReal(map, "account_id_owner", double(uint32_t(d.owner)));
}

// A handler that answers with one event carrying the request id.
template <class T>
class RequestHandler : public SteamCallResult<T> {
 public:
  // The number the script got back from the builtin. It returns in the event's id entry, which
  // lets the script match answer to request.
  int32_t id = 0;

 protected:
  // The common start of the answers: request id, event type and result code. Subclasses add their
  // own entries to the returned map and then post it, so the map must be complete before
  // Steam_PostEvent.
  int32_t newMap(const char* type, double result) {
    const SteamEventEntry e[] = {{"id", double(id), nullptr}, {"event_type", 0, type}, {"result", result, nullptr}};
    return Steam_NewEventMap(e, 3);
  }
};

class CCreateItemResultHandler final : public RequestHandler<CreateItemResult_t> {
  void OnResult(CreateItemResult_t* r, bool io) override {
    // An I/O failure is reported as 0. Steam's success code is 1, so a script that tests for 1
    // handles both kinds of failure.
    const int32_t map = newMap("ugc_create_item", io ? 0 : r->result);
    DSMap_InsertReal(map, "legal_agreement_required", r->legalAgreementRequired ? 1 : 0);
    // This is the id that steam_ugc_start_item_update takes next to fill the new item.
    DSMap_InsertInt64(map, "published_file_id", int64_t(r->fileId));
    Steam_PostEvent(map);
  }
};
class CSubmitItemUpdateResultHandler final : public RequestHandler<SubmitItemUpdateResult_t> {
  void OnResult(SubmitItemUpdateResult_t* r, bool io) override {
    const int32_t map = newMap("ugc_update_item", io ? 0 : r->result);
    DSMap_InsertReal(map, "legal_agreement_required", r->legalAgreementRequired ? 1 : 0);
    Steam_PostEvent(map);
  }
};
// Turns a finished query into one event with a nested list of item maps, then gives the query
// handle back to Steam.
class CQueryUGCResultHandler final : public RequestHandler<SteamUGCQueryCompleted_t> {
  void OnResult(SteamUGCQueryCompleted_t* r, bool io) override {
    const int32_t result = io ? 0 : r->result;
    const int32_t map = newMap("ugc_query", result);
    DSMap_InsertReal(map, "num_results", r->resultsReturned);
    DSMap_InsertReal(map, "total_matching", r->totalMatching);
    DSMap_InsertInt64(map, "ugc_query_handle", int64_t(r->handle));
    DSMap_InsertReal(map, "cached_data", r->cachedData ? 1 : 0);
    ISteamUGC* u = ugc();
    // results_list is present only after a success with at least one result. Otherwise the script
    // sees the counts but no such key.
    if (result == 1 && r->resultsReturned > 0 && u) {
      const int32_t list = DSList_New();
      // The list goes into the map by its id while still empty, and the appends below fill that
      // same list.
      DSMap_InsertList(map, "results_list", list);
      for (uint32_t i = 0; i < r->resultsReturned; ++i) {
        // The struct holds several long text arrays, among them a description of about 8000 bytes,
        // so it is kept off the stack.
        auto details = std::make_unique<SteamUGCDetails_t>();
        std::memset(details.get(), 0, sizeof *details);
        // An item that cannot be fetched is skipped, so the list may be shorter than num_results.
        // Scripts should go by the list's own size.
        if (!u->GetQueryUGCResult(r->handle, i, details.get())) continue;
        const int32_t item = DSMap_New();
        writeDetails(item, *details);
        DSList_AppendMap(list, item);
      }
    }
    // This must follow the loop, because the results are read through the handle. It also runs
    // when the query failed, so that the handle is not leaked. By the time the script sees
    // ugc_query_handle it can only be used to recognise the query.
    if (u) u->ReleaseQueryUGCRequest(r->handle);
    Steam_PostEvent(map);
  }
};
class CRequestUGCDetailsResultHandler final : public RequestHandler<SteamUGCRequestUGCDetailsResult_t> {
  void OnResult(SteamUGCRequestUGCDetailsResult_t* r, bool io) override {
    // This answer keeps its result code inside the details struct, not beside it.
    const int32_t result = io ? 0 : r->details.result;
    const int32_t map = newMap("ugc_item_details", result);
    DSMap_InsertReal(map, "cached_data", r->cachedData ? 1 : 0);
    // On failure the event has only its header and cached_data, so no empty details pass for real
    // ones.
    if (result == 1) writeDetails(map, r->details);
    Steam_PostEvent(map);
  }
};
// Subscribe and unsubscribe answers have the same fields, so one class serves both. The caller
// sets the event type after creating the handler and before starting it.
template <class T>
class SubscriptionHandler final : public RequestHandler<T> {
 public:
  const char* type = "";

 private:
  void OnResult(T* r, bool io) override {
    // The base class depends on T, so newMap is found only through this->.
    const int32_t map = this->newMap(type, io ? 0 : r->result);
    DSMap_InsertInt64(map, "published_file_id", int64_t(r->fileId));
    Steam_PostEvent(map);
  }
};
class CUGCDownloadResultHandler final : public RequestHandler<RemoteStorageDownloadUGCResult_t> {
 public:
  // The name as the script gave it, kept here because the answer arrives long after the builtin's
  // arguments are gone.
  std::string destination;

 private:
  void OnResult(RemoteStorageDownloadUGCResult_t* r, bool io) override {
    const int32_t map = newMap("ugc_download", io ? 0 : r->result);
    DSMap_InsertText(map, "original_filename", bounded(r->fileName, sizeof r->fileName - 1).c_str());
    DSMap_InsertText(map, "dest_filename", destination.c_str());
    DSMap_InsertInt64(map, "ugc_handle", int64_t(r->handle));
    Steam_PostEvent(map);
  }
};

// Ties the handler to its Steam call and gives the id to return to the script. The id is read
// after the bind, so Bind must leave the handler alive.
template <class H>
double start(H* h, SteamAPICall_t call) {
  h->Bind(call);
  return h->id;
}
// Creates a handler with a fresh request id. The builtins do this before they make the Steam call,
// so an id is used up whatever becomes of the call.
template <class H>
H* handler() {
  auto* h = new H;
  h->id = AsyncRequest_TakeId();
  return h;
}

// A macro and not a function because it returns from the builtin and declares u in its scope. -1
// therefore means that Steam or its UGC interface is absent. The last line has no semicolon, so
// the place of use supplies it.
#define UGC_PRELUDE               \
  Builtin_SetReal(result, -1);    \
  if (!g_bSteamInitialised) return; \
  ISteamUGC* u = ugc();           \
  if (!u) return

STEAM_BUILTIN(F_UgcCreateItem) {
  UGC_PRELUDE;
  const AppId_t app = RValue_ArgUInt32(args, 0);
  const int32_t type = RValue_ArgInt32(args, 1);
  auto* h = handler<CCreateItemResultHandler>();
  Builtin_SetReal(result, start(h, u->CreateItem(app, type)));
}
STEAM_BUILTIN(F_UgcStartItemUpdate) {
  // Returning here leaves result as the caller passed it in.
  if (!g_bSteamInitialised || !ugc()) return;
  const AppId_t app = RValue_ArgUInt32(args, 0);
  const PublishedFileId_t id = uint64_t(RValue_ArgInt64(args, 1));
  // The old value is released before it is overwritten. The handle is returned as a 64-bit integer
  // because a real would round it.
  RValue_Release(&result);
  result = RValue_Int64(int64_t(ugc()->StartItemUpdate(app, id)));
}
// One body for the title and description setters. The update handle comes from
// steam_ugc_start_item_update, and the cast to unsigned keeps its bits.
template <bool (ISteamUGC::*Set)(UGCUpdateHandle_t, const char*)>
STEAM_BUILTIN(F_UgcSetText) {
  UGC_PRELUDE;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  const std::string text = RValue_ArgString(args, 1);
  Builtin_SetReal(result, (u->*Set)(h, text.c_str()) ? 1 : 0);
}
STEAM_BUILTIN(F_UgcSetVisibility) {
  UGC_PRELUDE;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  Builtin_SetReal(result, u->SetItemVisibility(h, RValue_ArgInt32(args, 1)) ? 1 : 0);
}
STEAM_BUILTIN(F_UgcSetTags) {
  UGC_PRELUDE;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  // From here a bad argument gives 0, while -1 stays reserved for Steam being absent.
  Builtin_SetReal(result, 0);
  // argc is checked first so that a missing second argument is never read. The mask strips flag
  // bits that may be stored beside the kind.
  if (argc < 2 || (args[1].kind & KIND_MASK) != VALUE_ARRAY || !args[1].arr) return;
  std::vector<std::string> tags;
  const RefDynamicArrayOfRValue* a = args[1].arr;
  for (int32_t i = 0; a->elements && i < a->length; ++i) {
    const RValue& v = a->elements[i];
    // Elements that are not strings are skipped: ["a", 3, "b"] sends the two tags a and b.
    if ((v.kind & KIND_MASK) == VALUE_STRING) tags.emplace_back(RValue_StringText(&v));
  }
  // An empty list ends with 0 and no Steam call, so this builtin cannot be used to clear an item's
  // tags.
  if (tags.empty()) return;
  // The pointers are taken in a second pass, once tags has stopped growing. A reallocation during
  // the first pass could leave them pointing at moved strings.
  std::vector<const char*> texts;
  for (const std::string& t : tags) texts.push_back(t.c_str());
  // The struct only borrows the pointers, so tags and texts must both live until SetItemTags
  // returns.
  const SteamParamStringArray_t list{texts.data(), int32_t(texts.size())};
  Builtin_SetReal(result, u->SetItemTags(h, &list) ? 1 : 0);
}
// A name given for the save area or bundle, refused when it leaves them (no Steam call).
bool staysInside(const std::string& name) {
  // Refuses an empty name, a leading slash of either kind, and a drive prefix such as "C:".
  if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return false;
  size_t startAt = 0;
  // The <= gives a name that ends in a slash one last, empty part. For "maps/x" the parts are
  // "maps" at 0 and "x" at 5, then startAt becomes 7 and the loop ends.
  while (startAt <= name.size()) {
    size_t end = name.find_first_of("/\\", startAt);
    if (end == std::string::npos) end = name.size();
    // The whole part has to equal "..", so "a/../b" is refused while "a..b" passes.
    if (name.compare(startAt, end - startAt, "..") == 0) return false;
    startAt = end + 1;
  }
  return true;
}
STEAM_BUILTIN(F_UgcSetContent) {
  UGC_PRELUDE;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  const std::string dir = RValue_ArgString(args, 1);
  Builtin_SetReal(result, 0);
  std::string folder;
  bool found = false;
  if (staysInside(dir)) {
    // The save area is tried first, so a folder there hides one of the same name in the bundle.
    // The path builders report success as 0, and the folder must also exist.
    found = LoadSave_SavePath(&folder, 1024, dir.c_str()) == 0 && !folder.empty() && SysFolderExists(folder);
    if (!found) found = LoadSave_BundlePath(&folder, 1024, dir.c_str()) == 0 && !folder.empty() && SysFolderExists(folder);
  }
  if (!found) {
    RUN_DEBUG("ERROR:failed to find content directory %s\n", dir.c_str());
    return;
  }
  RUN_DEBUG("Found content directory: %s\n", folder.c_str());
  const bool ok = u->SetItemContent(h, folder.c_str());
  RUN_DEBUG("SetItemContent result=%d\n", ok ? 1 : 0);
  Builtin_SetReal(result, ok ? 1 : 0);
}
STEAM_BUILTIN(F_UgcSetPreview) {
  UGC_PRELUDE;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  const std::string file = RValue_ArgString(args, 1);
  Builtin_SetReal(result, 0);
  std::string path;
  // The lookup both finds the file and writes its full path, which is what Steam is given.
  if (LoadSave_Lookup(file.c_str(), &path, 1024) == LookupRoot::None) {
    RUN_DEBUG("ERROR:failed to find preview file %s\n", file.c_str());
    return;
  }
  RUN_DEBUG("found preview file: %s\n", path.c_str());
  const bool ok = u->SetItemPreview(h, path.c_str());
  RUN_DEBUG("SetItemPreview result=%d\n", ok ? 1 : 0);
  Builtin_SetReal(result, ok ? 1 : 0);
}
STEAM_BUILTIN(F_UgcSubmitItemUpdate) {
  UGC_PRELUDE;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  const std::string note = RValue_ArgString(args, 1);
  // The script gets a request id at once. The outcome follows in a ugc_update_item event with the
  // same id.
  auto* r = handler<CSubmitItemUpdateResultHandler>();
  Builtin_SetReal(result, start(r, u->SubmitItemUpdate(h, note.c_str())));
}
const char* updateStatusName(int32_t s) {
  static const char* const kNames[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                       "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
  // Status 3 gives "UploadingContent". A value outside 0 to 5 gives "unknown" and does not index
  // past the table.
  return s >= 0 && s < 6 ? kNames[s] : "unknown";
}
STEAM_BUILTIN(F_UgcGetItemUpdateProgress) {
  UGC_PRELUDE;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  const int32_t map = RValue_ArgInt32(args, 1);
  uint64_t processed = 0, total = 0;
  const int32_t status = u->GetItemUpdateProgress(h, &processed, &total);
  // A negative map id means that the caller wants no details, and the result is still 1.
  if (map >= 0) {
    // Old keys are cleared first, so a map reused from frame to frame holds just the latest
    // progress.
    DSMap_EraseAll(map);
    DSMap_InsertReal(map, "status_code", status);
    DSMap_InsertText(map, "status_string", updateStatusName(status));
    DSMap_InsertReal(map, "bytes_processed", u64(processed));
    DSMap_InsertReal(map, "bytes_total", u64(total));
  }
  // 1 says only that Steam was asked. Whether the update handle is good shows in the status, where
  // 0 is "Invalid".
  Builtin_SetReal(result, 1);
}
void queryHandle(RValue& result, uint64_t h) {
  RValue_Release(&result);
  result = RValue_Int64(int64_t(h));
}
// Like UGC_PRELUDE, but the failure value is a 64-bit -1, so the result has the same type as a
// real handle. It is also the bit pattern of Steam's invalid query handle.
#define QUERY_PRELUDE                               \
  RValue_Release(&result);                          \
  result = RValue_Int64(-1);                        \
  if (!g_bSteamInitialised) return;                 \
  ISteamUGC* u = ugc();                             \
  if (!u) return
STEAM_BUILTIN(F_UgcCreateQueryAll) {
  QUERY_PRELUDE;
  const int32_t q = RValue_ArgInt32(args, 0), m = RValue_ArgInt32(args, 1);
  const uint32_t page = RValue_ArgUInt32(args, 2);
  // No creator app is given (0), and the consumer is the running app. The _ex form lets the script
  // choose both.
  queryHandle(result, u->CreateQueryAllUGCRequest(q, m, 0, appId(), page));
}
STEAM_BUILTIN(F_UgcCreateQueryAllEx) {
  QUERY_PRELUDE;
  const int32_t q = RValue_ArgInt32(args, 0), m = RValue_ArgInt32(args, 1);
  const uint32_t page = RValue_ArgUInt32(args, 2);
  const AppId_t creator = RValue_ArgUInt32(args, 3), consumer = RValue_ArgUInt32(args, 4);
  queryHandle(result, u->CreateQueryAllUGCRequest(q, m, creator, consumer, page));
}
STEAM_BUILTIN(F_UgcCreateQueryUser) {
  QUERY_PRELUDE;
  const int32_t list = RValue_ArgInt32(args, 0), m = RValue_ArgInt32(args, 1), sort = RValue_ArgInt32(args, 2);
  const uint32_t page = RValue_ArgUInt32(args, 3);
  // Steam wants the 32-bit account number here, which is the low half of the full id. Without a
  // user interface it is 0.
  const uint32_t account = g_SteamContext->user ? uint32_t(g_SteamContext->user->GetSteamID()) : 0;
  queryHandle(result, u->CreateQueryUserUGCRequest(account, list, m, sort, 0, appId(), page));
}
STEAM_BUILTIN(F_UgcCreateQueryUserEx) {
  QUERY_PRELUDE;
  const int32_t list = RValue_ArgInt32(args, 0), m = RValue_ArgInt32(args, 1), sort = RValue_ArgInt32(args, 2);
  // The script passes page before account, while the Steam call takes the account first.
  const uint32_t page = RValue_ArgUInt32(args, 3), account = RValue_ArgUInt32(args, 4);
  const AppId_t creator = RValue_ArgUInt32(args, 5), consumer = RValue_ArgUInt32(args, 6);
  queryHandle(result, u->CreateQueryUserUGCRequest(account, list, m, sort, creator, consumer, page));
}
// The query-side twin of F_UgcSetText, for handles made by the create_query builtins. These
// options must be set before steam_ugc_send_query.
template <bool (ISteamUGC::*Set)(UGCQueryHandle_t, const char*)>
STEAM_BUILTIN(F_UgcQueryText) {
  UGC_PRELUDE;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  const std::string text = RValue_ArgString(args, 1);
  Builtin_SetReal(result, (u->*Set)(h, text.c_str()) ? 1 : 0);
}
template <bool (ISteamUGC::*Set)(UGCQueryHandle_t, bool)>
STEAM_BUILTIN(F_UgcQueryFlag) {
  UGC_PRELUDE;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  // Any non-zero number counts as true.
  Builtin_SetReal(result, (u->*Set)(h, RValue_ArgInt32(args, 1) != 0) ? 1 : 0);
}
template <bool (ISteamUGC::*Set)(UGCQueryHandle_t, uint32_t)>
STEAM_BUILTIN(F_UgcQueryNumber) {
  UGC_PRELUDE;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  Builtin_SetReal(result, (u->*Set)(h, RValue_ArgUInt32(args, 1)) ? 1 : 0);
}
// A query handle is good for one send, because CQueryUGCResultHandler releases it when the answer
// arrives.
STEAM_BUILTIN(F_UgcSendQuery) {
  UGC_PRELUDE;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  auto* r = handler<CQueryUGCResultHandler>();
  Builtin_SetReal(result, start(r, u->SendQueryUGCRequest(h)));
}
STEAM_BUILTIN(F_UgcRequestItemDetails) {
  UGC_PRELUDE;
  const uint64_t id = uint64_t(RValue_ArgInt64(args, 0));
  // How old, in seconds, a cached answer may be before Steam asks its servers again.
  const uint32_t age = RValue_ArgUInt32(args, 1);
  auto* r = handler<CRequestUGCDetailsResultHandler>();
  Builtin_SetReal(result, start(r, u->RequestUGCDetails(id, age)));
}
STEAM_BUILTIN(F_UgcSubscribeItem) {
  UGC_PRELUDE;
  const uint64_t id = uint64_t(RValue_ArgInt64(args, 0));
  auto* r = handler<SubscriptionHandler<RemoteStorageSubscribePublishedFileResult_t>>();
  // The type has to be in place before start, because the answer uses it to name its event.
  r->type = "ugc_subscribe_item";
  Builtin_SetReal(result, start(r, u->SubscribeItem(id)));
}
STEAM_BUILTIN(F_UgcUnsubscribeItem) {
  UGC_PRELUDE;
  const uint64_t id = uint64_t(RValue_ArgInt64(args, 0));
  auto* r = handler<SubscriptionHandler<RemoteStorageUnsubscribePublishedFileResult_t>>();
  r->type = "ugc_unsubscribe_item";
  Builtin_SetReal(result, start(r, u->UnsubscribeItem(id)));
}
STEAM_BUILTIN(F_UgcNumSubscribedItems) {
  UGC_PRELUDE;
  Builtin_SetReal(result, u->GetNumSubscribedItems());
}
STEAM_BUILTIN(F_UgcGetSubscribedItems) {
  UGC_PRELUDE;
  const int32_t list = RValue_ArgInt32(args, 0);
  const uint32_t count = u->GetNumSubscribedItems();
  // The count was read above, but the result stays 0 until ids have been copied into the list.
  Builtin_SetReal(result, 0);
  if (list < 0) return;
  // Cleared even when nothing is subscribed, so old ids do not linger in a reused list.
  DSList_EraseAll(list);
  if (count == 0) return;
  std::vector<PublishedFileId_t> ids(count);
  const uint32_t got = u->GetSubscribedItems(ids.data(), count);
  // Bounded by both numbers: got may be below count, and ids has room for count entries only.
  for (uint32_t i = 0; i < got && i < count; ++i) DSList_AppendInt64(list, int64_t(ids[i]));
  Builtin_SetReal(result, got < count ? got : count);
}
STEAM_BUILTIN(F_UgcGetItemInstallInfo) {
  UGC_PRELUDE;
  const uint64_t id = uint64_t(RValue_ArgInt64(args, 0));
  const int32_t map = RValue_ArgInt32(args, 1);
  const uint32_t state = u->GetItemState(id);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[512] = {};
  const bool ok = u->GetItemInstallInfo(id, &size, folder, sizeof folder, &stamp);
  folder[sizeof folder - 1] = '\0';
  if (map >= 0) {
    // Erased also when the item is not installed, so the script finds an empty map and not the
    // data of an earlier item.
    DSMap_EraseAll(map);
    if (ok) {
      DSMap_InsertReal(map, "size_on_disk", u64(size));
      DSMap_InsertReal(map, "legacy_item", (state & 2) ? 1 : 0);
      DSMap_InsertText(map, "folder", folder);
    }
  }
  // The folder is opened to the script even when it passed no map, so calling this is enough to
  // make the files readable.
  if (ok) addWorkshopFolder(state, folder);
  Builtin_SetReal(result, ok ? 1 : 0);
}
// Reports download progress and unpacks the item's state bits. A state of 12 (8 + 4) sets
// needs_update and is_installed and leaves the others at 0.
STEAM_BUILTIN(F_UgcGetItemUpdateInfo) {
  UGC_PRELUDE;
  const uint64_t id = uint64_t(RValue_ArgInt64(args, 0));
  const int32_t map = RValue_ArgInt32(args, 1);
  uint64_t done = 0, total = 0;
  const bool ok = u->GetItemDownloadInfo(id, &done, &total);
  const uint32_t state = u->GetItemState(id);
  if (map >= 0) {
    DSMap_EraseAll(map);
    if (ok) {
      DSMap_InsertReal(map, "needs_update", (state & 8) ? 1 : 0);
      DSMap_InsertReal(map, "is_downloading", (state & 16) ? 1 : 0);
      DSMap_InsertReal(map, "bytes_downloaded", u64(done));
      DSMap_InsertReal(map, "bytes_total", u64(total));
      DSMap_InsertReal(map, "is_legacy", (state & 2) ? 1 : 0);
      DSMap_InsertReal(map, "is_download_pending", (state & 32) ? 1 : 0);
      DSMap_InsertReal(map, "is_installed", (state & 4) ? 1 : 0);
    }
  }
  Builtin_SetReal(result, ok ? 1 : 0);
}
STEAM_BUILTIN(F_UgcDownload) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  // The download goes through remote storage and not the UGC interface, which is why UGC_PRELUDE
  // is not used.
  ISteamRemoteStorage* s = g_SteamContext->remoteStorage;
  if (!s) return;
  const uint64_t h = uint64_t(RValue_ArgInt64(args, 0));
  const std::string name = RValue_ArgString(args, 1);
  // The destination is in the save area: a name that climbs out of it is refused unsent.
  if (!staysInside(name)) {
    RUN_DEBUG("ERROR:refused download destination %s\n", name.c_str());
    return;
  }
  std::string destination = GetSaveDirectory() + name;
  if (destination.size() > 2048) destination.resize(2048);
  auto* r = handler<CUGCDownloadResultHandler>();
  // The event echoes the script's own name, cut at 1024 characters, and not the full path below
  // the save directory.
  r->destination = name.substr(0, 1024);
  // Priority 0 asks Steam to download right away.
  Builtin_SetReal(result, start(r, s->UGCDownloadToLocation(h, destination.c_str(), 0)));
}

}  // namespace

void Steam_UGC_Init() {
  // Registered before anything that can return early, so subscribe and install events arrive even
  // if the steps below are skipped.
  g_callbacks = std::make_unique<CUGCCallbacks>();
  if (g_SteamContext->user && g_SteamContext->user->BLoggedOn())
    RUN_DEBUG("Logged in steam user id %ld\n", long(g_SteamContext->user->GetSteamID()));
  ISteamUGC* u = ugc();
  if (!u) {
    RUN_DEBUG("SteamUGC is NULL, stopping init\n");
    return;
  }
  const uint32_t n = u->GetNumSubscribedItems();
  RUN_DEBUG("Found %d subscribed items\n", int(n));
  if (n == 0) return;
  std::vector<PublishedFileId_t> ids(n);
  const uint32_t got = u->GetSubscribedItems(ids.data(), n);
  // Opens the folders of items installed in earlier sessions, for which no install event will come
  // now.
  for (uint32_t i = 0; i < got && i < n; ++i) steamAddWorkshopFolder(ids[i]);
}

// Both functions drop the callback registrations. A second reset finds an empty pointer and does
// nothing, so they may run in either order.
void Steam_UGC_Shutdown() { g_callbacks.reset(); }
void SteamUGC_Reset() { g_callbacks.reset(); }

// The number in each row must match the argument slots its function reads, for instance 0 to 6 for
// F_UgcCreateQueryUserEx, hence 7.
const BuiltinRow kSteamUGCRows[] = {
    {"steam_ugc_create_item", F_UgcCreateItem, 2},
    {"steam_ugc_start_item_update", F_UgcStartItemUpdate, 2},
    {"steam_ugc_set_item_title", F_UgcSetText<&ISteamUGC::SetItemTitle>, 2},
    {"steam_ugc_set_item_description", F_UgcSetText<&ISteamUGC::SetItemDescription>, 2},
    {"steam_ugc_set_item_visibility", F_UgcSetVisibility, 2},
    {"steam_ugc_set_item_tags", F_UgcSetTags, 2},
    {"steam_ugc_set_item_content", F_UgcSetContent, 2},
    {"steam_ugc_set_item_preview", F_UgcSetPreview, 2},
    {"steam_ugc_submit_item_update", F_UgcSubmitItemUpdate, 2},
    {"steam_ugc_get_item_update_progress", F_UgcGetItemUpdateProgress, 2},
    {"steam_ugc_create_query_all", F_UgcCreateQueryAll, 3},
    {"steam_ugc_create_query_all_ex", F_UgcCreateQueryAllEx, 5},
    {"steam_ugc_create_query_user", F_UgcCreateQueryUser, 4},
    {"steam_ugc_create_query_user_ex", F_UgcCreateQueryUserEx, 7},
    {"steam_ugc_query_add_required_tag", F_UgcQueryText<&ISteamUGC::AddRequiredTag>, 2},
    {"steam_ugc_query_add_excluded_tag", F_UgcQueryText<&ISteamUGC::AddExcludedTag>, 2},
    {"steam_ugc_query_set_return_long_description", F_UgcQueryFlag<&ISteamUGC::SetReturnLongDescription>, 2},
    {"steam_ugc_query_set_return_total_only", F_UgcQueryFlag<&ISteamUGC::SetReturnTotalOnly>, 2},
    {"steam_ugc_query_set_allow_cached_response", F_UgcQueryNumber<&ISteamUGC::SetAllowCachedResponse>, 2},
    {"steam_ugc_query_set_cloud_filename_filter", F_UgcQueryText<&ISteamUGC::SetCloudFileNameFilter>, 2},
    {"steam_ugc_query_set_match_any_tag", F_UgcQueryFlag<&ISteamUGC::SetMatchAnyTag>, 2},
    {"steam_ugc_query_set_search_text", F_UgcQueryText<&ISteamUGC::SetSearchText>, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", F_UgcQueryNumber<&ISteamUGC::SetRankedByTrendDays>, 2},
    {"steam_ugc_send_query", F_UgcSendQuery, 1},
    {"steam_ugc_request_item_details", F_UgcRequestItemDetails, 2},
    {"steam_ugc_subscribe_item", F_UgcSubscribeItem, 1},
    {"steam_ugc_unsubscribe_item", F_UgcUnsubscribeItem, 1},
    {"steam_ugc_num_subscribed_items", F_UgcNumSubscribedItems, 0},
    {"steam_ugc_get_subscribed_items", F_UgcGetSubscribedItems, 1},
    {"steam_ugc_get_item_install_info", F_UgcGetItemInstallInfo, 2},
    {"steam_ugc_get_item_update_info", F_UgcGetItemUpdateInfo, 2},
    {"steam_ugc_download", F_UgcDownload, 2},
};
const size_t kSteamUGCRowCount = sizeof kSteamUGCRows / sizeof kSteamUGCRows[0];
