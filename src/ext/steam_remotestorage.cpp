// Steam cloud files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/value_ops.h"
#include "ext/steam.h"
#include "ext/steam_builtins.h"
#include "platform/sandbox.h"
#include "world/runner_log.h"

namespace {

// Null both when there is no context and when the context carries no remote storage, so one test
// covers both cases.
ISteamRemoteStorage* storage() { return g_SteamContext ? g_SteamContext->remoteStorage : nullptr; }

// The outcome of a share goes to the log alone. The script has its answer from F_SteamFileShare
// long before this runs.
class CFileShareResultHandler final : public SteamCallResult<RemoteStorageFileShareResult_t> {
 protected:
  void OnResult(RemoteStorageFileShareResult_t* r, bool ioFailure) override {
    // The I/O flag is tested first because the result code means nothing when the call itself
    // failed.
    if (ioFailure)
      RUN_DEBUG("File share failed : IO Failure\n");
    else if (r->result == 1)
      RUN_DEBUG("File share success\n");
    else
      RUN_DEBUG("File share failed with error: %d\n", r->result);
  }
};

bool cloudWrite(const char* name, const void* data, int32_t size) {
  ISteamRemoteStorage* s = storage();
  if (!s) return false;
  // The return value is not looked at, so a name that has no cloud file yet still goes on to the
  // write.
  s->FileForget(name);
  const bool ok = s->FileWrite(name, data, size);
  // -1 has every bit set, which selects all platforms in Steam's sync mask. It is applied only to
  // a file that was really written.
  if (ok) s->SetSyncPlatforms(name, -1);
  return ok;
}

STEAM_BUILTIN(F_SteamFileWrite) {
  // Results: -1 when Steam is not running, 0 when the write failed, 1 when it succeeded.
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string name = RValue_ArgString(args, 0);
  const std::string data(Builtin_ArgText(args, 1));
  int32_t size = RValue_ArgInt32(args, 2);
  // Never more than the string holds.
  if (size < 0) size = 0;
  // With 5 characters held, a size of 9 is cut to 5 and a size of -3 has become 0. A size of 2
  // writes just the first two.
  if (size_t(size) > data.size()) size = int32_t(data.size());
  Builtin_SetReal(result, cloudWrite(name.c_str(), data.data(), size) ? 1 : 0);
}

STEAM_BUILTIN(F_SteamFileWriteFile) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string cloudName = RValue_ArgString(args, 0);
  const std::string local = RValue_ArgString(args, 1);
  // From here a failure is reported as 0, which keeps a missing local file apart from Steam not
  // running (-1).
  Builtin_SetReal(result, 0);
  std::string path;
  if (LoadSave_Lookup(local.c_str(), &path, 1024) == LookupRoot::None) {
    RUN_DEBUG("Failed to find local file %s\n", local.c_str());
    return;
  }
  std::FILE* f = LoadSave_OpenReadStream(path);
  if (!f) {
    RUN_DEBUG("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  std::fseek(f, 0, SEEK_END);
  const long length = std::ftell(f);
  // Without this rewind the read would start at the end of the file and get nothing.
  std::fseek(f, 0, SEEK_SET);
  // ftell gives -1 on failure, and that is treated like an empty file.
  std::vector<char> bytes(size_t(length > 0 ? length : 0));
  // Only the bytes really read are passed on, so a short read uploads a shorter file and no zero
  // padding. An empty file skips fread and is written with size 0.
  const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  Builtin_SetReal(result, cloudWrite(cloudName.c_str(), bytes.data(), int32_t(got)) ? 1 : 0);
}

STEAM_BUILTIN(F_SteamFileRead) {
  // The empty string answers each failure below, so a script cannot tell a missing file from an
  // empty one without steam_file_exists.
  Builtin_SetString(result, "");
  if (!g_bSteamInitialised) return;
  const std::string name = RValue_ArgString(args, 0);
  ISteamRemoteStorage* s = storage();
  if (!s) return;
  if (!s->FileExists(name.c_str())) {
    RUN_DEBUG("File read failed: file does not exist\n");
    return;
  }
  const int32_t size = s->GetFileSize(name.c_str());
  if (size <= 0) return;
  // One byte more than the file, so a 10-byte file gets 11 and the text is terminated whatever the
  // file ends with.
  std::vector<char> block(size_t(size) + 1, '\0');
  if (s->FileRead(name.c_str(), block.data(), size) != size) return;
  block[size_t(size)] = '\0';
  // Passed as a plain pointer with no length, so the text stops at the first zero byte in the
  // file.
  Builtin_SetString(result, block.data());
}

// The member pointer is fixed at compile time, so one body serves the delete, exists and persisted
// rows of the table. Without storage the answer is 0, the same as a false from Steam.
template <bool (ISteamRemoteStorage::*Query)(const char*)>
STEAM_BUILTIN(F_SteamFileQuery) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string name = RValue_ArgString(args, 0);
  ISteamRemoteStorage* s = storage();
  Builtin_SetReal(result, s && (s->*Query)(name.c_str()) ? 1 : 0);
}

STEAM_BUILTIN(F_SteamFileSize) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string name = RValue_ArgString(args, 0);
  Builtin_SetReal(result, storage() ? storage()->GetFileSize(name.c_str()) : 0);
}

STEAM_BUILTIN(F_SteamFileShare) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  const std::string name = RValue_ArgString(args, 0);
  Builtin_SetReal(result, 0);
  // The context is used without a null test, so g_bSteamInitialised must imply that it exists.
  if (!(g_SteamContext->user && g_SteamContext->user->BLoggedOn())) {
    RUN_DEBUG("File share failed: must be logged on\n");
    return;
  }
  ISteamRemoteStorage* s = storage();
  if (!s || !s->FileExists(name.c_str())) {
    RUN_DEBUG("File share failed: \"%s\" does not exist, must write first\n", name.c_str());
    return;
  }
  RUN_DEBUG("Uploading %s to cloud...\n", name.c_str());
  (new CFileShareResultHandler)->Bind(s->FileShare(name.c_str()));
  // 1 says that the request was sent, not that the upload is done.
  Builtin_SetReal(result, 1);
}

template <bool Total>
STEAM_BUILTIN(F_SteamQuota) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  // Both start at 0, which is therefore the answer when there is no storage.
  uint64_t total = 0, available = 0;
  if (storage()) storage()->GetQuota(&total, &available);
  Builtin_SetReal(result, int32_t(uint32_t(Total ? total : available)));
}

template <bool Account>
STEAM_BUILTIN(F_SteamCloudEnabled) {
  Builtin_SetReal(result, -1);
  if (!g_bSteamInitialised) return;
  ISteamRemoteStorage* s = storage();
  const bool on = s && (Account ? s->IsCloudEnabledForAccount() : s->IsCloudEnabledForApp());
  Builtin_SetReal(result, on ? 1 : 0);
}

}  // namespace

void Steam_RemoteStorage_Init() {}
void Steam_RemoteStorage_Shutdown() {}

// The number in each row is how many arguments the function reads: F_SteamFileWrite reads slots 0
// to 2, hence 3. Keep the two in step.
const BuiltinRow kSteamRemoteStorageRows[] = {
    {"steam_file_write", F_SteamFileWrite, 3},
    {"steam_file_write_file", F_SteamFileWriteFile, 2},
    {"steam_file_read", F_SteamFileRead, 1},
    {"steam_file_delete", F_SteamFileQuery<&ISteamRemoteStorage::FileDelete>, 1},
    {"steam_file_exists", F_SteamFileQuery<&ISteamRemoteStorage::FileExists>, 1},
    {"steam_file_persisted", F_SteamFileQuery<&ISteamRemoteStorage::FilePersisted>, 1},
    {"steam_file_size", F_SteamFileSize, 1},
    {"steam_file_share", F_SteamFileShare, 1},
    {"steam_get_quota_total", F_SteamQuota<true>, 0},
    {"steam_get_quota_free", F_SteamQuota<false>, 0},
    {"steam_is_cloud_enabled_for_account", F_SteamCloudEnabled<true>, 0},
    {"steam_is_cloud_enabled_for_app", F_SteamCloudEnabled<false>, 0},
};
const size_t kSteamRemoteStorageRowCount = sizeof kSteamRemoteStorageRows / sizeof kSteamRemoteStorageRows[0];
