/*
 * Queues buffer saves and loads, carries them out later and reports each request through a result
 * map. A save copies its bytes when it is queued, while a load marks its buffer as held until the
 * request completes. Calls made while a group is open collect in shared state and become one
 * request when the group ends; outside a group each call becomes a request at once. File contents
 * are read and written only when the queue is drained, and a reset drops queued work along with
 * its holds.
 */
#include "data/buffer_async.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "data/data_files.h"
#include "data/ds_interface.h"

namespace {

// A load carries the buffer's index instead of a pointer, because the buffer is looked up again
// once the file has been read and may be gone by then.
struct AsyncBufferEntry {
  int32_t buffer = -1;  // loads only
  std::string name;
  std::vector<uint8_t> data;  // saves only
  int32_t size = 0;
  int32_t offset = 0;
};

struct AsyncSaveLoadRequest {
  int32_t id = 0;
  std::vector<AsyncBufferEntry> entries;  // newest first
  std::string groupName;
  bool isSave = false;
  // Stays 1 until an entry fails, then is 0 for the whole request.
  int32_t status = 1;
  int32_t error = 0;
};

struct GroupState {
  bool open = false;
  std::string name;
  std::vector<AsyncBufferEntry> pendingSaves;  // newest first
  std::vector<AsyncBufferEntry> pendingLoads;
  std::string subtitle, slotTitle;
  bool showDialog = false;
  int32_t savePadIndex = 0, saveSlotSize = 0, outOfSpaceMessage = 0, accountIndex = -1;
};

GroupState g_group;
std::deque<std::unique_ptr<AsyncSaveLoadRequest>> g_requests;
int32_t g_idCounter = 0;
int32_t (*g_nextId)() = nullptr;

int32_t NextId() {
  return g_nextId ? g_nextId() : g_idCounter++;
}

int32_t StartRequest(bool isSave, std::vector<AsyncBufferEntry>&& entries, const std::string& group) {
  auto r = std::make_unique<AsyncSaveLoadRequest>();
  r->id = NextId();
  r->entries = std::move(entries);
  r->groupName = group;
  r->isSave = isSave;
  // Read before the move, which leaves r null.
  int32_t id = r->id;
  g_requests.push_back(std::move(r));
  return id;
}

void ReleasePending(const std::vector<AsyncBufferEntry>& entries) {
  for (const AsyncBufferEntry& e : entries)
    if (BufferObject* b = Buffer_Get(e.buffer); b && b->pendingCount > 0) {
      b->pendingCount--;
      Buffer_NoteUnheld(e.buffer);
    }
}

int32_t AsyncLoad_Start(std::vector<AsyncBufferEntry>&& list, const std::string& group) {
  g_group.pendingSaves.clear();
  g_group.pendingLoads.clear();
  // All or none of a group's files must be in the bundle: one out of three is refused. The check
  // uses the plain names, without the group folder, and a single load skips it.
  if (list.size() > 1) {
    size_t inBundle = 0;
    for (const AsyncBufferEntry& e : list) {
      DebugConsole->WriteFormatted("LOAD: checking file %s\n", e.name.c_str());
      if (DataFile_BundleExists(e.name.c_str())) ++inBundle;
    }
    DebugConsole->WriteFormatted("LOAD: numFiles %d, numBundleFiles %d\n", int(list.size()), int(inBundle));
    if (inBundle != 0 && inBundle != list.size()) {
      // The dropped loads no longer hold their buffers.
      ReleasePending(list);
      Runtime_FatalError("Do not mix buffer loads from bundle and savedata in one group.");
      return -1;
    }
  }
  return StartRequest(false, std::move(list), group);
}

// folder/name, or the name alone for an empty folder.
std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

bool ReadEntryFile(const std::string& path, std::string* out) {
  // A file in the save area hides one of the same name in the bundle.
  if (DataFile_SaveExists(path.c_str())) return DataFile_ReadSave(path.c_str(), out);
  return DataFile_ReadBundle(path.c_str(), out);
}

void Process(AsyncSaveLoadRequest& r) {
  // Entries run newest first, so where two loads cover the same bytes of a buffer, the one queued
  // first is copied last and remains. A failed entry does not stop the rest.
  for (AsyncBufferEntry& e : r.entries) {
    if (r.isSave) {
      // Save-area names are relative and contained; an absolute name is refused like any other
      // path outside the save area.
      if (!DataFile_WriteSave(Joined(r.groupName, e.name).c_str(), e.data.data(), e.data.size()))
        r.status = 0;
      continue;
    }
    std::string bytes;
    // The group folder is tried first, then the bare name.
    if (!ReadEntryFile(Joined(r.groupName, e.name), &bytes) && !ReadEntryFile(e.name, &bytes)) {
      r.status = 0;
      continue;
    }
    // An empty file leaves the buffer alone and still counts as loaded. Only the grow kind is
    // extended by the copy; others take what fits.
    if (BufferObject* b = Buffer_Get(e.buffer); b && !bytes.empty() && bytes.size() <= size_t(kBufferMaxSize))
      Buffer_CopyIn(b, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), 0, e.size,
                    e.offset, true, false, false);
  }
}

int32_t Complete(AsyncSaveLoadRequest& r) {
  if (!r.isSave) {
    for (const AsyncBufferEntry& e : r.entries) {
      if (e.buffer < 0 || e.buffer >= Buffer_TableCapacity()) {
        DebugConsole->WriteFormatted("Attempting to dec buffer ref count on buffer with invalid index %d\n",
                                     e.buffer);
        continue;
      }
      BufferObject* b = Buffer_Get(e.buffer);
      if (!b) {
        DebugConsole->WriteFormatted(
            "Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", e.buffer);
        continue;
      }
      // Gives back the hold taken by BufferAsync_Load. A count that was already 0 is put back to
      // 0, since a negative one would cancel out a later hold.
      if (--b->pendingCount < 0) {
        DebugConsole->WriteFormatted("Decrementing buffer ref count to less than zero\n");
        b->pendingCount = 0;
      }
      Buffer_NoteUnheld(e.buffer);
    }
  }
  const DSMapEntry entries[] = {{"id", double(r.id), nullptr},
                                {"status", double(r.status), nullptr},
                                {"error", double(r.error), nullptr}};
  return DSMap_NewFromEntryList(entries, 3);
}

bool BadGroupName(const char* name) {
  return strpbrk(name, " \t\r\n\\/") != nullptr;
}

}  // namespace

int32_t BufferAsync_Save(int32_t buffer, const char* name, int32_t offset, int32_t size) {
  if (!g_group.pendingLoads.empty()) Runtime_FatalError("mixing async save and loads in the same group");
  BufferObject* b = Buffer_Get(buffer);
  if (!b) {
    Runtime_FatalError("Illegal Buffer Index %d", buffer);
    return -1;
  }
  AsyncBufferEntry e;
  e.name = name ? name : "";
  // The bytes are taken now, clipped to the buffer.
  int64_t start = std::clamp<int64_t>(offset, 0, b->size);
  // Offset 90 and size 50 on a buffer of 100 take 10 bytes; a negative size takes everything from
  // the offset on.
  int64_t n = size < 0 ? b->size - start : std::min<int64_t>(size, b->size - start);
  if (n > 0) e.data.assign(b->data + start, b->data + start + n);
  e.size = int32_t(n);
  e.offset = int32_t(start);
  g_group.pendingSaves.insert(g_group.pendingSaves.begin(), std::move(e));
  // Inside a group there is no id yet; BufferAsync_GroupEnd returns it.
  if (g_group.open) return -1;
  std::vector<AsyncBufferEntry> list = std::move(g_group.pendingSaves);
  // A moved-from vector has no promised contents, and the checks for mixed groups need this list
  // empty.
  g_group.pendingSaves.clear();
  g_group.pendingLoads.clear();
  return StartRequest(true, std::move(list), "default");
}

int32_t BufferAsync_Load(int32_t buffer, const char* name, int32_t offset, int32_t size) {
  if (!g_group.pendingSaves.empty()) {
    Runtime_FatalError("mixing async save and loads in the same group");
    return -1;
  }
  BufferObject* b = Buffer_Get(buffer);
  if (!b) {
    Runtime_FatalError("Illegal Buffer Index %d", buffer);
    return -1;
  }
  // Taken once per load, even for the same buffer twice, and given back in Complete or
  // ReleasePending. The checks above return first, so a refused call leaves no hold.
  b->pendingCount++;
  AsyncBufferEntry e;
  e.buffer = buffer;
  e.name = name ? name : "";
  e.size = size;
  e.offset = offset;
  g_group.pendingLoads.insert(g_group.pendingLoads.begin(), std::move(e));
  if (g_group.open) return -1;
  std::vector<AsyncBufferEntry> list = std::move(g_group.pendingLoads);
  return AsyncLoad_Start(std::move(list), "default");
}

void BufferAsync_GroupBegin(const char* name) {
  if (g_group.open) {
    Runtime_FatalError("only one buffer group at a time");
    return;
  }
  if (!name || BadGroupName(name)) {
    Runtime_FatalError("Group name should not contain whitespace or slash characters.");
    return;
  }
  g_group.open = true;
  g_group.name = name;
}

int32_t BufferAsync_GroupEnd() {
  int32_t id = -1;
  if (!g_group.open) {
    Runtime_FatalError("no matching buffer_group_begin");
  } else if (!g_group.pendingLoads.empty()) {
    // Moved out first because AsyncLoad_Start clears the group's own lists.
    std::vector<AsyncBufferEntry> list = std::move(g_group.pendingLoads);
    id = AsyncLoad_Start(std::move(list), g_group.name);
  } else if (!g_group.pendingSaves.empty()) {
    std::vector<AsyncBufferEntry> list = std::move(g_group.pendingSaves);
    g_group.pendingSaves.clear();
    g_group.pendingLoads.clear();
    id = StartRequest(true, std::move(list), g_group.name);
  } else {
    // The group is closed before the error is raised, so another can begin afterwards.
    g_group.accountIndex = -1;
    g_group.open = false;
    g_group.name.clear();
    Runtime_FatalError("no content in group to save");
    return -1;
  }
  // Of the options, only the account index returns to its default; the others carry over to later
  // groups until BufferAsync_Reset.
  g_group.accountIndex = -1;
  g_group.open = false;
  g_group.name.clear();
  return id;
}

// Returns 1 for the two titles and the dialog flag and 0 for the rest, including the numeric
// options it stores, so 0 does not mean the option was unknown.
double BufferAsync_GroupOption(const char* option, RValue* value) {
  if (!option) option = "";
  if (strcmp(option, "subtitle") == 0) {
    g_group.subtitle = RValue_ArgString(value, 0);
    return 1;
  }
  if (strcmp(option, "slottitle") == 0) {
    g_group.slotTitle = RValue_ArgString(value, 0);
    return 1;
  }
  if (strcmp(option, "showdialog") == 0) {
    g_group.showDialog = RValue_ArgBool(value, 0);
    return 1;
  }
  if (strcmp(option, "temprloc") == 0) {
    // Scripts may not widen where files are read and written; the option is accepted and ignored.
    DebugConsole->WriteFormatted("buffer_async_group_option: \"temprloc\" is not supported, ignored\n");
    return 0;
  }
  if (strcmp(option, "savepadindex") == 0) {
    g_group.savePadIndex = RValue_ArgInt32(value, 0);
  } else if (strcmp(option, "saveslotsize") == 0) {
    g_group.saveSlotSize = RValue_ArgInt32(value, 0);
  } else if (strcmp(option, "vita_outofspace_msg") == 0) {
    g_group.outOfSpaceMessage = RValue_ArgInt32(value, 0);
  } else if (strcmp(option, "accountindex") == 0) {
    g_group.accountIndex = RValue_ArgInt32(value, 0);
  } else {
    DebugConsole->WriteFormatted("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
  }
  return 0;
}

int32_t BufferAsync_ProcessAll(BufferAsyncPost post, void* user) {
  int32_t posted = 0;
  while (!g_requests.empty()) {
    std::unique_ptr<AsyncSaveLoadRequest> r = std::move(g_requests.front());
    // The request leaves the queue before post runs, so post may queue more; those are handled in
    // this same call.
    g_requests.pop_front();
    Process(*r);
    int32_t map = Complete(*r);
    if (post) {
      post(kAsyncEventSaveLoad, map, user);
    } else {
      // The map is handed to post when there is one, otherwise it is freed here.
      DSMap_Free(map);
    }
    ++posted;
  }
  return posted;
}

int32_t BufferAsync_PendingRequests() {
  return int32_t(g_requests.size());
}

void BufferAsync_SetIdSource(int32_t (*nextId)()) {
  // Null goes back to the internal counter, which continues where it stopped.
  g_nextId = nextId;
}

void BufferAsync_Reset() {
  // Queued and still collecting loads give back their holds before their entries vanish, or the
  // buffers would stay held. Saves hold none. The id counter and source are kept.
  for (auto& r : g_requests)
    if (!r->isSave) ReleasePending(r->entries);
  g_requests.clear();
  ReleasePending(g_group.pendingLoads);
  g_group = GroupState{};
}
