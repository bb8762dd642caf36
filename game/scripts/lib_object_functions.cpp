// The object library's global part (each script bound to a global of its name), the sound-effect
// helpers and the save file.
#include <string>

#include "game/online/online.h"
#include "game/refs.h"
#include "script/method_values.h"
#include "script/variable_names.h"

using namespace game;

GAME_ENTRY(ars_GlobalScript_lib_object_functions) {
  GAME_BEGIN(ars_GlobalScript_lib_object_functions);
  struct Binding {
    const VariableRef* var;
    CompiledFunction fn;
  };
  const Binding bindings[] = {
#define COMMON(n)
#define OBJECTS(n) {&VR_##n, ars_Script_##n},
#include "game/script_names.inc"
#undef COMMON
#undef OBJECTS
  };
  for (const Binding& b : bindings) {
    Val m;
    Method_Bind(&m.r, b.fn, self);
    set(self, *b.var, m);
  }
  return result;
}

GAME_ENTRY(ars_Script_audio_play_sound_ext) {
  GAME_BEGIN(ars_Script_audio_play_sound_ext);
  const Val voice = call(c, FN_audio_play_sound, {c.arg(0), c.arg(1), c.arg(2)});
  if (!eq(c.arg(3), kNoone)) call(c, FN_audio_sound_gain, {voice, c.arg(3), 0});
  if (!eq(c.arg(4), kNoone)) call(c, FN_audio_sound_pitch, {voice, c.arg(4)});
  GAME_RETURN(voice);
}

GAME_ENTRY(ars_Script_audio_play_sound_variant) {
  GAME_BEGIN(ars_Script_audio_play_sound_variant);
  const Val voice = call(c, FN_audio_play_sound, {c.arg(0), c.arg(1), c.arg(2)});
  const Val gainMin = c.arg(3), gainMax = c.arg(4), pitchMin = c.arg(5), pitchMax = c.arg(6);
  if (lt(gainMax, gainMin) || lt(pitchMax, pitchMin)) {
    call(c, FN_show_debug_message, {"Maximum value is less than minimum value, audio_play_sound_variant"});
    GAME_RETURN(Val());
  }
  if (!eq(gainMin, kNoone))
    call(c, FN_audio_sound_gain, {voice, call(c, FN_random_range, {gainMin, gainMax}), 0});
  if (!eq(pitchMin, kNoone))
    call(c, FN_audio_sound_pitch, {voice, call(c, FN_random_range, {pitchMin, pitchMax})});
  GAME_RETURN(voice);
}

namespace {
// The save struct's file name; a struct without one saves under this name.
constexpr const char* kDefaultSaveName = "savedata.json";

Val freshSave(const Ctx& c) {
  Val save;
  Struct_NewValue(&save.r);
  if (save.r.kind == VALUE_OBJECT && save.r.obj) {
    if (VXObjectBase* statics =
            Script_GetStatics(ID_ars_Script____struct___3_ars_Object_obj_init_Create_0.id))
      Struct_SetPrototype(save.r.obj, statics);
    Struct_SetClassNameOnce(save.r.obj, "ars_Script____struct___3_ars_Object_obj_init_Create_0");
    Val ignored;
    ars_Script____struct___3_ars_Object_obj_init_Create_0(save.r.obj, c.self, &ignored.r, 0, nullptr);
  }
  return save;
}

}  // namespace

// The text and one zero byte, written beside the old file and renamed over it, so that a crash
// while saving keeps the previous save.
GAME_ENTRY(ars_Script_save_game) {
  GAME_BEGIN(ars_Script_save_game);
  const Val save = gget(VR_CURRENT_SAVE_DATA);
  const Val text = call(c, FN_json_stringify, {save});
  Val name;
  if (save.r.kind == VALUE_OBJECT && save.r.obj) {
    RValue cell = RValue_Unset();
    const int32_t id = VarName_IdOf("save_file_name");
    if (id >= 0 && Var_Get(save.r.obj, id, ARRAY_INDEX_NONE, &cell, false, false)) name = Val::Adopt(cell);
  }
  if (!name.isString()) name = Val(kDefaultSaveName);
  const Val buffer = call(c, FN_buffer_create, {call(c, FN_string_byte_length, {text}) + Val(1), 0, 1});
  call(c, FN_buffer_write, {buffer, 11, text});
  // buffer_save replaces the file whole or leaves the last good one: a file of another name
  // (one a killed run left) is never put in its place.
  call(c, FN_buffer_save, {buffer, name});
  call(c, FN_buffer_delete, {buffer});
  return result;
}

// A missing, empty or unreadable file gives a fresh save struct, never a script error.
GAME_ENTRY(ars_Script_load_game) {
  GAME_BEGIN(ars_Script_load_game);
  const Val fileName = c.arg(0);
  if (!fileName.isString() || !call(c, FN_file_exists, {fileName}).truthy()) GAME_RETURN(freshSave(c));
  const Val buffer = call(c, FN_buffer_load, {fileName});
  if (lt(buffer, 0)) GAME_RETURN(freshSave(c));
  if (le(call(c, FN_buffer_get_size, {buffer}), 0)) {
    call(c, FN_buffer_delete, {buffer});
    GAME_RETURN(freshSave(c));
  }
  const Val text = call(c, FN_buffer_read, {buffer, 11});
  call(c, FN_buffer_delete, {buffer});
  if (!online::isJsonText(text)) GAME_RETURN(freshSave(c));
  GAME_RETURN(call(c, FN_json_parse, {text}));
}
