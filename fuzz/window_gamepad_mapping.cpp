// Arbitrary bytes as a game-controller mapping text, parsed from memory and read from a file in
// bounded lines: every record it keeps prints as a line that parses back to the same record (a
// hat's mask only where the hat's index is one digit), and a lookup by a GUID from the input finds
// a record of the database or none.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/save_area.h"
#include "window/gamepad_mapping.h"

namespace {

// What a printed record keeps: its GUID, name, platform and every source's kind and index. A hat's
// mask is read two characters after the 'h', so it comes back only for hats 0 to 9.
bool readsBack(const GamepadMapping& m, const GamepadMapping& again) {
  if (again.guid != m.guid || again.name != m.name || again.platform != m.platform) return false;
  for (int32_t t = 0; t < kMappingTargets; ++t) {
    const MappingTarget &a = m.targets[t], &b = again.targets[t];
    if (a.kind != b.kind) return false;
    if (a.kind == kSourceNone) continue;
    if (a.index != b.index) return false;
    if (a.kind == kSourceHat && a.index >= 0 && a.index <= 9 && a.mask != b.mask) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    std::string p;
    SaveArea_MapPath("fuzz_gamepad/gamecontrollerdb.txt", &p);
    SaveArea_MakeParentFolders(p);
    return p;
  }();
  if (size > (1u << 18)) return 0;
  GamepadMapping_ResetDatabase();
  GamepadMapping_ParseText(reinterpret_cast<const char*>(data), size);
  if (SaveArea_WriteFile(path, size ? data : reinterpret_cast<const uint8_t*>(""), size))
    GamepadMapping_LoadFileAt(path);
  for (GamepadMapping* m = GamepadMapping_Head(); m; m = m->next) {
    GamepadMapping* again = GamepadMapping_ParseLine(GamepadMapping_Print(*m));
    if (!again || !readsBack(*m, *again)) __builtin_trap();
    delete again;
  }
  uint8_t guid[16] = {};
  if (size) std::memcpy(guid, data, size < 16 ? size : 16);
  GamepadMapping* found = GamepadMapping_Find(guid);
  bool inDatabase = found == nullptr;
  for (GamepadMapping* m = GamepadMapping_Head(); m && !inDatabase; m = m->next) inDatabase = m == found;
  if (!inDatabase) __builtin_trap();
  GamepadMapping_ResetDatabase();
  return 0;
}
