// Feeds arbitrary bytes as the achievement cache file: every record read must lie inside the
// bytes, the queue never holds more than its limit, and it is written back without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ext/social.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static bool once = [] {
    SocialBackEnd b;
    b.playerId = [] { return static_cast<const char*>(nullptr); };  // no file is written
    Social_SetBackEnd(b);
    return true;
  }();
  (void)once;
  Social_ParseAchievementCache(std::string(reinterpret_cast<const char*>(data), size));
  if (SocialQueue.count > 2049) std::abort();
  Social_SaveAchievementCache();
  Social_Reset();
  return 0;
}
