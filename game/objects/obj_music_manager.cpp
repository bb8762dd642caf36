// The music manager: volumes from the settings file, the audio groups, the song queue, loop points
// and the window's focus.
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include "game/refs.h"

using namespace game;

namespace {
constexpr double kObject = 22;

// The value of the longest prefix of text that reads as a decimal number (a sign, digits with a
// decimal point, an exponent), and in *used how many characters it took (0: no number, value 0).
// Nothing else is a number here: not "nan", "inf" or hexadecimal.
double decimalPrefix(std::string_view text, size_t* used) {
  size_t i = 0, digits = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t start = i;
  auto isDigit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  while (isDigit(i)) ++i, ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; isDigit(i); ++i) ++digits;
  *used = 0;
  if (digits == 0) return 0;
  size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t k = i + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (isDigit(k)) {
      while (isDigit(k)) ++k;
      end = k;
    }
  }
  *used = end;
  std::string body(text.substr(start, end - start));
  if (body[0] == '.') body.insert(body.begin(), '0');  // from_chars wants a digit first
  double value = 0;
  // Too large or too small for a double: no usable volume.
  if (std::from_chars(body.data(), body.data() + body.size(), value).ec != std::errc()) value = 0;
  return negative ? -value : value;
}

// The next volume after a label line: white space and line breaks are skipped, then the decimal
// number standing there is taken; the reading stays on the number's line, whose rest is kept in
// *rest for a second label on the same line. No number gives 0.
double readVolume(const Ctx& c, const Val& file, std::string* rest) {
  std::string text = *rest;
  size_t at;
  while ((at = text.find_first_not_of(" \t\n\v\f\r")) == std::string::npos) {
    if (call(c, FN_file_text_eof, {file}).truthy()) {
      rest->clear();
      return 0;
    }
    call(c, FN_file_text_readln, {file});
    const Val line = call(c, FN_file_text_read_string, {file});
    text = line.isString() ? line.text() : "";
  }
  size_t used = 0;
  const double value = decimalPrefix(std::string_view(text).substr(at), &used);
  *rest = text.substr(at + used);
  return value;
}

// Which group's load has come: its event, or a load that never started (the start-up room never
// waits for a group that cannot load).
Val& groupDone(int group) {
  static Val done[3];
  return done[group];
}
}  // namespace

GAME_ENTRY(ars_Object_obj_music_manager_Create_0) {
  GAME_BEGIN(ars_Object_obj_music_manager_Create_0);
  callScript(c, ars_Script_singleton_check);
  for (const VariableRef* v :
       {&VR_now_playing_, &VR_previous_track_, &VR_loopback_from_, &VR_loopback_to_, &VR_audio_id_})
    set(self, *v, kNoone);
  set(self, VR_alarm, 1, 0);
  set(self, VR_mus_vol_, gget(VR_MUS_VOLUME));
  set(self, VR_sfx_vol_, gget(VR_SFX_VOLUME));
  set(self, VR_focus_, 1);
  groupDone(1) = groupDone(2) = Val(0);
  if (call(c, FN_file_exists, {"settings.ini"}).truthy()) {
    const Val file = call(c, FN_file_text_open_read, {"settings.ini"});
    // A file that exists but cannot be opened keeps the defaults.
    if (ge(file, 0)) {
      while (!call(c, FN_file_text_eof, {file}).truthy()) {
        const Val line = call(c, FN_file_text_read_string, {file});
        std::string rest;  // the label line is read whole: its own number is not a volume
        if (!eq(call(c, FN_string_pos, {"Music Volume:", line}), 0))
          set(self, VR_mus_vol_, readVolume(c, file, &rest));
        if (!eq(call(c, FN_string_pos, {"Effects Volume:", line}), 0))
          set(self, VR_sfx_vol_, readVolume(c, file, &rest));
        call(c, FN_file_text_readln, {file});
      }
      call(c, FN_file_text_close, {file});
    }
  }
  call(c, FN_audio_group_set_gain, {1, get(self, VR_mus_vol_), 0});
  call(c, FN_audio_group_set_gain, {2, get(self, VR_sfx_vol_), 0});
  return result;
}

GAME_ENTRY(ars_Object_obj_music_manager_Alarm_0) {
  GAME_BEGIN(ars_Object_obj_music_manager_Alarm_0);
  // A load that does not start (no file, a bad file, audio off) posts no event: it counts as come
  // now, and when neither starts nothing is left to wait for.
  bool waiting = false;
  for (int g = 1; g <= 2; ++g) {
    if (call(c, FN_audio_group_load, {g}).truthy())
      waiting = true;
    else
      groupDone(g) = Val(1);
  }
  if (!waiting)
    callScript(c, ars_Script_fancy_transition, {Val::Int64(2), Val::Int64(1), Val::Int64(1), 0, 2});
  return result;
}

GAME_ENTRY(ars_Object_obj_music_manager_Other_72) {
  GAME_BEGIN(ars_Object_obj_music_manager_Other_72);
  const Val map = get(self, VR_async_load);
  const Val type = call(c, FN_ds_map_find_value, {map, "type"});
  const Val group = call(c, FN_ds_map_find_value, {map, "group_id"});
  const Val groupText = call(c, FN_string, {group});
  call(c, FN_show_debug_message, {Val("Async load event: ") + call(c, FN_string, {type})});
  call(c, FN_show_debug_message, {Val("Audio group #: ") + groupText});
  if (!eq(type, "audiogroup_load")) return result;
  // A load that failed (no file, a bad file, audio off) is said so in the event: go on without it.
  const Val status = call(c, FN_ds_map_find_value, {map, "status"});
  const bool failed = !status.isUndefined() && eq(status, 0);
  const int g = int(group.real());
  if (failed) {
    call(c, FN_show_debug_message,
         {Val("Audio group ") + groupText + Val(" could not load; the game goes on without its sounds")});
    if (g == 1 || g == 2) groupDone(g) = Val(1);
  }
  auto ready = [&](int k) {
    return groupDone(k).truthy() || call(c, FN_audio_group_is_loaded, {k}).truthy();
  };
  if (ready(1) && ready(2))
    callScript(c, ars_Script_fancy_transition, {Val::Int64(2), Val::Int64(1), Val::Int64(1), 0, 2});
  return result;
}

GAME_ENTRY(ars_Object_obj_music_manager_CleanUp_0) {
  GAME_BEGIN(ars_Object_obj_music_manager_CleanUp_0);
  call(c, FN_audio_group_unload, {1});
  call(c, FN_audio_group_unload, {2});
  return result;
}

GAME_ENTRY(ars_Object_obj_music_manager_Other_10) {
  GAME_BEGIN(ars_Object_obj_music_manager_Other_10);
  // Every song of the loop-point table has none.
  set(self, VR_loopback_from_, kNoone);
  set(self, VR_loopback_to_, kNoone);
  return result;
}

GAME_ENTRY(ars_Object_obj_music_manager_Step_2) {
  GAME_BEGIN(ars_Object_obj_music_manager_Step_2);
  const Val previous = get(self, VR_previous_track_);
  if (call(c, FN_audio_is_playing, {previous}).truthy() &&
      le(call(c, FN_audio_sound_get_gain, {previous}), 0.001))
    call(c, FN_audio_stop_sound, {previous});
  const Val now = get(self, VR_now_playing_), from = get(self, VR_loopback_from_);
  if (!eq(now, kNoone) && !eq(from, kNoone) && ge(call(c, FN_audio_sound_get_track_position, {now}), from))
    call(c, FN_audio_sound_set_track_position, {now, get(self, VR_loopback_to_)});
  if (!call(c, FN_window_has_focus).truthy()) {
    call(c, FN_audio_pause_all);
    set(self, VR_focus_, 0);
  }
  if (!get(self, VR_focus_).truthy() && call(c, FN_window_has_focus).truthy()) {
    call(c, FN_audio_resume_all);
    set(self, VR_focus_, 1);
  }
  return result;
}

GAME_ENTRY(ars_Script_queue_new_song) {
  GAME_BEGIN(ars_Script_queue_new_song);
  const Val song = c.arg(0), priority = c.arg(1), loop = c.arg(2);
  const Val time = argc == 4 ? c.arg(3) * call(c, FN_game_get_speed, {0}) : Val(0);
  Val out;
  withObject(c, kObject, [&](const Ctx& w) {
    call(w, FN_audio_sound_gain, {get(w.self, VR_now_playing_), 0, time});
    set(w.self, VR_previous_track_, get(w.self, VR_now_playing_));
    set(w.self, VR_now_playing_, call(w, FN_audio_play_sound, {song, priority, loop}));
    set(w.self, VR_audio_id_, song);
    call(w, FN_audio_sound_gain, {get(w.self, VR_now_playing_), 0, 0});
    call(w, FN_audio_sound_gain, {get(w.self, VR_now_playing_), get(w.self, VR_mus_vol_), time});
    call(w, FN_audio_sound_gain, {get(w.self, VR_previous_track_), 0, time});
    call(w, FN_event_user, {0});
    out = get(w.self, VR_now_playing_);
  });
  GAME_RETURN(out);
}

GAME_ENTRY(ars_Script_queue_silence) {
  GAME_BEGIN(ars_Script_queue_silence);
  const Val fade = argc == 1 ? c.arg(0) : Val(0);
  withObject(c, kObject, [&](const Ctx& w) {
    call(w, FN_audio_sound_gain, {get(w.self, VR_now_playing_), 0, fade * call(w, FN_game_get_speed, {0})});
    set(w.self, VR_previous_track_, get(w.self, VR_now_playing_));
    set(w.self, VR_now_playing_, kNoone);
    set(w.self, VR_audio_id_, kNoone);
    call(w, FN_event_user, {0});
  });
  return result;
}
