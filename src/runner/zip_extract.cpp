#include "runner/zip_extract.h"

#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "platform/safe_path.h"
#include "platform/sandbox.h"
#include "platform/save_area.h"

namespace {

// Streams one entry into its file; false when the entry cannot be read or the file written.
bool ExtractEntry(zip_t* zip, zip_uint64_t index, zip_uint64_t size, const std::string& target,
                  std::vector<char>& buffer) {
  zip_file_t* entry = zip_fopen_index(zip, index, 0);
  if (!entry) return false;
  // The one replacing write: folders made without following a link, the file whole or not at all.
  SafeFileWriter out;
  int error = 0;
  bool ok = out.Open(Sandbox_RootOf(target), target, &error);
  if (!ok && DebugConsole) DebugConsole->WriteFormatted("UNZIP: Failed to write compressed file entry :o");
  zip_uint64_t remaining = size;
  while (ok && remaining > 0) {
    const zip_uint64_t ask = remaining < buffer.size() ? remaining : buffer.size();
    const zip_int64_t got = zip_fread(entry, buffer.data(), ask);
    if (got < 0) {
      ok = false;
      break;
    }
    if (zip_uint64_t(got) < ask) std::fputs("read underflow detected", stdout);
    if (got == 0) break;
    if (!out.Write(buffer.data(), size_t(got))) {
      ok = false;
      if (DebugConsole) DebugConsole->WriteFormatted("UNZIP: Failed to write compressed file entry :o");
    }
    remaining -= zip_uint64_t(got);
  }
  zip_fclose(entry);
  if (ok) ok = out.Commit(&error);
  return ok;
}

}  // namespace

int32_t Zip_Extract(const char* path, const char* destination, int32_t nameSlots, int32_t slotSize,
                    char* nameBuffer) {
  int error = 0;
  // Opened once through the sandbox's walk and handed over as a descriptor: the archive read is
  // the file that walk reached, never a name resolved again through a link.
  const int fd = path ? LoadSave_OpenRead(path) : -1;
  zip_t* zip = fd >= 0 ? zip_fdopen(fd, ZIP_RDONLY, &error) : nullptr;
  if (!zip && fd >= 0) close(fd);
  if (!zip) {
    if (DebugConsole) DebugConsole->WriteFormatted("Unable to open %s for decompression\n", path);
    return 0;
  }
  const zip_int64_t n = zip_get_num_entries(zip, 0);
  const std::string dest = destination ? destination : "";
  std::vector<char> buffer(64 * 1024);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_UNCHANGED);
    const bool contained = name && SaveArea_IsContainedName(name);
    if (i < nameSlots && nameBuffer && slotSize > 1) {
      char* slot = nameBuffer + size_t(i) * size_t(slotSize);
      if (contained) {
        std::snprintf(slot, size_t(slotSize) - 1, "%s/%s", dest.c_str(), name);
      } else {
        slot[0] = '\0';
      }
    }
    if (!contained) continue;  // would land outside the destination folder

    // Opened by index: a lookup by name without regard to case could pick another entry.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
    if (st.size == 0) continue;
    std::string target = dest + "/" + name;
    // A backslash separates as it does in every name a script gives.
    for (size_t at = dest.size() + 1; at < target.size(); ++at)
      if (target[at] == '\\') target[at] = '/';
    if (target.size() > 1022) continue;
    ExtractEntry(zip, zip_uint64_t(i), st.size, target, buffer);
  }
  zip_close(zip);
  // The archive's entry count, whatever became of the single entries.
  return n > INT32_MAX ? INT32_MAX : int32_t(n < 0 ? 0 : n);
}
