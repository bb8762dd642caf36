// Feeds arbitrary bytes as a data file through the loader with the drawing area's chunk readers
// installed, then touches what the readers kept: every sprite's masks and frame entries, every
// font's glyphs. A malformed file must end in WadError, or in the runner's exit for what the engine
// refuses at start, never in a read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/runtime_error.h"
#include "draw/draw_install.h"
#include "draw/font.h"
#include "draw/font_table.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "runner/game_load.h"
#include "runner/runner_state.h"
#include "runner/startup.h"
#include "script/variable_names.h"
#include "world/game_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorsSuppressed = true;
  if (size > (1u << 20)) return 0;
  static bool installed = false;
  if (!installed) {
    Draw_Install();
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
  for (int32_t i = 0; i < SpriteTable_Count(); ++i) {
    CSprite* s = SpriteTable_At(i);
    if (!s) continue;
    s->UnpackMasks();
    int32_t box[4] = {0, 0, 8, 8};
    s->MaskContainsPoint(0, 0, 0, 1, 1, 0, 1, 1);
    s->MaskOverlapsRectangle(1, box, 0, 0, 2, 2, 30, box);
    for (int32_t f = 0; f < 4; ++f) s->GetFrameTexture(f);
  }
  const uint32_t text[] = {'A', 'B', ' ', 9647, 0};
  for (int32_t i = 0; i < FontTable_Count(); ++i)
    if (CFontAD* f = FontTable_At(i)) f->LineWidth(text);
  // The pass ends as the runner's does, so what the load built does not pile up across inputs.
  Runner_Shutdown();
  VarName_Reset();  // the names the variable chunk registered; a run's exit handler does this
  return 0;
}
