// Loads arbitrary bytes as the game's data file: the container walk, the header pass and every
// chunk reader (the areas' registered ones included), then shuts the load down. Damage must end
// in a refusal; the sanitizers watch everything else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/gc.h"
#include "core/runtime_error.h"
#include "runner/game_load.h"
#include "runner/runner_state.h"
#include "runner/startup.h"
#include "runner/wad_link.h"
#include "script/variable_names.h"
#include "world/game_wad.h"
#include "world/runner_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string log;
  static const bool installed = [] {
    App_InstallAreas();
    RunnerLog_Capture(&log);
    return true;
  }();
  (void)installed;
  if (size > (1u << 20)) return 0;
  ErrorsSuppressed = true;
  log.clear();
  try {
    GameWad_SetData(std::vector<uint8_t>(data, data + size));
    WadLink_CompiledCodeLink();
    GameWad_ReadHeader();
    LoadGameData();
  } catch (const WadError&) {
  } catch (const VXARSException&) {
  } catch (const RunnerExit&) {
  }
  Runner_Shutdown();
  // The names the variable chunk registered; a run's exit handler does this.
  VarName_Reset();
  // What the load and the run made for scripts (the library's objects among them) is garbage now.
  GC_CollectAll();
  return 0;
}
