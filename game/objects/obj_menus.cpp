// What the start-up needs of the menus until the game-play code comes: the title music (START's
// Create) and the title picture.
#include "game/refs.h"

using namespace game;

GAME_ENTRY(ars_Object_obj_start_Create_0) {
  GAME_BEGIN(ars_Object_obj_start_Create_0);
  if (!call(c, FN_audio_is_playing, {11}).truthy()) callScript(c, ars_Script_queue_new_song, {11, 1, 1, 0});
  return result;
}

GAME_ENTRY(ars_Object_obj_main_menu_Draw_0) {
  GAME_BEGIN(ars_Object_obj_main_menu_Draw_0);
  call(c, FN_draw_sprite_ext, {27, 0, get(self, VR_room_width) / Val(2), 48, 1, 1, 0, 16777215, 1});
  return result;
}
