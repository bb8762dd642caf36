// The global defaults and the sprite font, set before the first room.
#include "game/refs.h"

using namespace game;

GAME_ENTRY(ars_GlobalScript_DEFAULTS) {
  GAME_BEGIN(ars_GlobalScript_DEFAULTS);
  call(c, FN_randomize);
  const Val font = call(c, FN_font_add_sprite_ext, {22, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ", 0, 0});
  gset(VR_FONT, font);
  call(c, FN_draw_set_font, {gget(VR_FONT)});
  gset(VR_MUS_VOLUME, 0.75);
  gset(VR_SFX_VOLUME, 0.5);
  gset(VR_DEBUG, 1);
  return result;
}
