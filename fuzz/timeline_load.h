// The timeline targets' common part: loads arbitrary bytes as a data file with the sequence,
// curve and timeline chunk readers installed. A malformed file must end in WadError, or in the
// runner's exit for what the engine refuses at start, never in a read outside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/gc.h"
#include "core/runtime_error.h"
#include "runner/game_load.h"
#include "runner/runner_state.h"
#include "runner/startup.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"
#include "timeline/timeline_install.h"
#include "world/game_wad.h"

namespace fuzz_timeline {

// False when the input is too large to be worth a run.
inline bool Load(const uint8_t* data, size_t size) {
  ErrorsSuppressed = true;
  if (size > (1u << 20)) return false;
  static bool installed = false;
  if (!installed) {
    ScriptRuntime_InstallHooks();
    Timeline_Install();
    installed = true;
  }
  GameWad_SetData(std::vector<uint8_t>(data, data + size));
  try {
    GameWad_ReadHeader();
    LoadGameData();
  } catch (const WadError&) {
  } catch (const VXARSException&) {
  } catch (const RunnerExit&) {
  }
  return true;
}

// The pass ends as the runner's does, so what the load built does not pile up across inputs; no
// frame runs here, so the collector is run once for what the shutdown handed to it (the curves
// and sequences it unpinned).
inline void End() {
  Runner_Shutdown();
  VarName_Reset();
  GC_CollectAll();
}

}  // namespace fuzz_timeline
