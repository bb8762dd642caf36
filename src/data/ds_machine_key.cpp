// The machine key of the secure map files: two salted SHA-1 digests of the machine identifier, so
// the identifier itself never appears in a file.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/digest.h"
#include "core/memory_manager.h"
#include "data/ds_core.h"

namespace {

std::string g_testId;
bool g_useTestId = false;

std::string ReadMachineId() {
  if (g_useTestId) return g_testId;
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    if (FILE* f = fopen(path, "rb")) {
      char buf[128] = {};
      size_t n = fread(buf, 1, sizeof buf - 1, f);
      fclose(f);
      std::string id(buf, n);
      while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
      if (!id.empty()) return id;
    }
  }
  return "no-machine-id";
}

void AppendDigest(std::string* out, const char* salt, const std::string& id) {
  Sha1Context ctx;
  Sha1_Reset(&ctx);
  Sha1_Add(&ctx, salt, strlen(salt));
  Sha1_Add(&ctx, id.data(), id.size());
  Sha1_Finish(&ctx);
  char hex[9];
  for (uint32_t word : ctx.digest) {
    snprintf(hex, sizeof hex, "%08x", word);
    out->append(hex);
  }
}

}  // namespace

char* DS_MachineKey() {
  std::string id = ReadMachineId();
  std::string key;
  AppendDigest(&key, "vx-dsmap-key-a:", id);
  AppendDigest(&key, "vx-dsmap-key-b:", id);
  auto* text = static_cast<char*>(MM_ALLOC(81));
  memcpy(text, key.data(), 80);
  text[80] = 0;
  return text;
}

bool DS_MachineKeyMatches(const char* text) {
  if (!text) return false;
  char* key = DS_MachineKey();
  bool match = strncmp(text, key, 80) == 0 && strnlen(text, 80) == 80;
  MM_FREE(key);
  return match;
}

void DS_SetMachineIdForTesting(const char* id) {
  g_useTestId = id != nullptr;
  g_testId = id ? id : "";
}
