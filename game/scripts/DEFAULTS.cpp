// The global defaults and the sprite font, set before the first room.
#include "game/refs.h"

using namespace game;

namespace {
bool g_seedFixed = false;
uint32_t g_seed = 0;
}  // namespace

void game::fixRandomSeed(bool fixed, uint32_t seed) {
  g_seedFixed = fixed;
  g_seed = seed;
}

// The seed choice is read once, here, so fixRandomSeed has to be called before this entry runs.
GAME_ENTRY(ars_GlobalScript_DEFAULTS) {
  GAME_BEGIN(ars_GlobalScript_DEFAULTS);
  if (g_seedFixed)
    call(c, FN_random_set_seed, {Val(double(g_seed))});
  else
    call(c, FN_randomize);
  // Characters match sprite frames by position: A is frame 0, the digit 0 is frame 26 and the
  // space is frame 36.
  const Val font = call(c, FN_font_add_sprite_ext, {22, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ", 0, 0});
  gset(VR_FONT, font);
  call(c, FN_draw_set_font, {gget(VR_FONT)});
  gset(VR_MUS_VOLUME, 0.75);
  gset(VR_SFX_VOLUME, 0.5);
  gset(VR_DEBUG, 1);
  return result;
}
