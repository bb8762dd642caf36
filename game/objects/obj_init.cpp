// The start-up object: creates the managers, in an order their Create events depend on, and the
// first save struct.
#include "game/refs.h"
#include "script/method_values.h"

using namespace game;

// SaveData's struct-literal constructor.
GAME_ENTRY(ars_Script____struct___3_ars_Object_obj_init_Create_0) {
  GAME_BEGIN(ars_Script____struct___3_ars_Object_obj_init_Create_0);
  set(self, VR_current_score, 0);
  return result;
}

GAME_ENTRY(ars_Object_obj_init_Create_0) {
  GAME_BEGIN(ars_Object_obj_init_Create_0);
  const Val x = get(self, VR_x), y = get(self, VR_y);
  for (double object : {13.0, 24.0, 18.0, 0.0, 5.0})
    call(c, FN_instance_create_layer, {x, y, "Instances", object});
  call(c, FN_audio_listener_position,
       {call(c, FN_window_get_width) / Val(2), call(c, FN_window_get_height) / Val(2), 0});
  call(c, FN_audio_listener_orientation, {0, 0, 1000, 0, -1, 0});
  // The constructor as an unbound method value in the event's statics, from which new calls it.
  if (VXObjectBase* eventStatics = Script_GetStatics(ID_ars_Object_obj_init_Create_0.id)) {
    Val ctor;
    Method_Bind(&ctor.r, ars_Script____struct___3_ars_Object_obj_init_Create_0, nullptr);
    set(eventStatics, VR____struct___3, ctor);
  }
  // new ___struct___3(): a struct whose prototype is the constructor's statics, named after it.
  Val save;
  Struct_NewValue(&save.r);
  VXObjectBase* statics = Script_GetStatics(ID_ars_Script____struct___3_ars_Object_obj_init_Create_0.id);
  if (save.r.kind == VALUE_OBJECT && save.r.obj) {
    if (statics) Struct_SetPrototype(save.r.obj, statics);
    Struct_SetClassNameOnce(save.r.obj, "ars_Script____struct___3_ars_Object_obj_init_Create_0");
    Val ignored;
    ars_Script____struct___3_ars_Object_obj_init_Create_0(save.r.obj, self, &ignored.r, 0, nullptr);
  }
  gset(VR_CURRENT_SAVE_DATA, save);
  call(c, FN_instance_create_layer, {x, y, "Instances", 22});
  return result;
}
