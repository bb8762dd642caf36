// The tile probe: the frame that tile_meeting sets is the shape tested, so it must not animate.
#include "game/refs.h"

using namespace game;

GAME_ENTRY(ars_Object_obj_tile_checker_Create_0) {
  GAME_BEGIN(ars_Object_obj_tile_checker_Create_0);
  set(self, VR_image_speed, 0);
  return result;
}
