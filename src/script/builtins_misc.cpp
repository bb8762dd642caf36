/*
 * Forwards two event calls of compiled scripts to the event dispatcher and adds the family's rows
 * to the built-in table. The event calls reach the dispatcher only through the function pointers
 * in Misc_EventHooks, so this code needs no direct link to it. Registration runs through blocks of
 * rows in a fixed sequence, some of them depending on the game's flags, with the date rows
 * supplied by their own family.
 */
#include "script/builtins_misc.h"

#include <cstdint>

#include "script/builtins_date.h"
#include "script/builtins_debug.h"
#include "script/builtins_reflection.h"
#include "script/builtins_rows.h"
#include "script/runtime_flags.h"

// Shared by both event entry points; each pointer is null until installed, and callers test the
// ones they use.
MiscEventHooks Misc_EventHooks;

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kFirstUserEvent = 10;

}  // namespace

void event_inherited_Direct(VXObjectBase* self, VXObjectBase* other) {
  const MiscEventHooks& h = Misc_EventHooks;
  // The three hooks are used together, so one missing hook makes the whole call a no-op before
  // anything runs.
  if (!h.currentEvent || !h.parentOf || !h.performEventOfObject) return;
  int32_t object = -1, kind = -1, subKind = -1;
  if (!h.currentEvent(&object, &kind, &subKind)) return;
  const int32_t parent = h.parentOf(object);
  // An object without a parent has nothing to inherit, which is a normal case and not an error.
  if (parent < 0) return;
  // Only the object whose handler runs changes to the parent; self, other, kind and sub-kind stay
  // those of the running event.
  h.performEventOfObject(self, other, parent, kind, subKind);
}

void event_user_Direct(VXObjectBase* self, VXObjectBase* other, int32_t n) {
  if (!Misc_EventHooks.performInstanceEvent) return;
  // Sub-kinds past the int range name no event; the sum must not wrap onto one that does.
  if (n > INT32_MAX - kFirstUserEvent) return;
  // User event 0 becomes sub-kind 10 and user event 5 becomes 15.
  Misc_EventHooks.performInstanceEvent(self, other, kEventOther, n + kFirstUserEvent);
}

void Misc_RegisterBuiltins() {
  // Each row gives a script name, its handler and its argument count; a null handler means the row
  // brings no function of its own. The row arrays declared in this function end with their blocks,
  // so the table must not keep pointers into them.
  const BuiltinRow events[] = {
      {"event_inherited", nullptr, 0},
      {"event_perform", nullptr, 2},
      {"event_user", nullptr, 1},
      {"event_perform_object", nullptr, 3},
  };
  Builtin_AddRows(events);
  // The flags are read once, during registration, so they need their final values before this
  // function is called.
  if (!Game_SteamEnabled) {
    const BuiltinRow externals[] = {
        {"external_define", nullptr, -1},
        {"external_call", nullptr, -1},
        {"external_free", nullptr, 1},
    };
    Builtin_AddRows(externals);
  }
  const BuiltinRow debug[] = {
      {"window_handle", nullptr, 0},
      {"window_device", nullptr, 0},
      {"show_debug_message", F_ShowDebugMessage, 1},
      {"show_debug_overlay", F_ShowDebugOverlay, 1},
      {"debug_event", nullptr, 1},
      {"debug_get_callstack", nullptr, 0},
  };
  Builtin_AddRows(debug);
  if (Game_Version2) {
    const BuiltinRow gif[] = {
        {"gif_add_surface", nullptr, 3},
        {"gif_save", nullptr, 2},
        {"gif_save_buffer", nullptr, 1},
        {"gif_open", nullptr, -1},
    };
    Builtin_AddRows(gif);
  }
  // The struct names share the instance handlers where the work is the same, so a change to one of
  // those handlers alters both script functions. The pre and post setters and the removal have
  // handlers of their own.
  const BuiltinRow variables[] = {
      {"alarm_set", nullptr, 2},
      {"alarm_get", nullptr, 1},
      {"variable_global_exists", F_VariableGlobalExists, 1},
      {"variable_global_get", F_VariableGlobalGet, 1},
      {"variable_global_set", F_VariableGlobalSet, 2},
      {"variable_instance_exists", F_VariableInstanceExists, 2},
      {"variable_instance_get", F_VariableInstanceGet, 2},
      {"variable_instance_set", F_VariableInstanceSet, 3},
      {"variable_instance_get_names", F_VariableInstanceGetNames, 1},
      {"variable_instance_names_count", F_VariableInstanceNamesCount, 1},
      {"variable_struct_exists", F_VariableInstanceExists, 2},
      {"variable_struct_get", F_VariableInstanceGet, 2},
      {"variable_struct_set", F_VariableInstanceSet, 3},
      {"variable_struct_set_pre", F_VariableStructSetPre, 3},
      {"variable_struct_set_post", F_VariableStructSetPost, 3},
      {"variable_struct_get_names", F_VariableInstanceGetNames, 1},
      {"variable_struct_names_count", F_VariableInstanceNamesCount, 1},
      {"variable_struct_remove", F_VariableStructRemove, 2},
  };
  Builtin_AddRows(variables);
  if (Game_Version2) {
    const BuiltinRow gc[] = {
        {"gc_collect", nullptr, 0},           {"gc_enable", nullptr, 1},
        {"gc_is_enabled", nullptr, 0},        {"gc_get_stats", nullptr, 0},
        {"gc_target_frame_time", nullptr, 1}, {"gc_get_target_frame_time", nullptr, 1},
    };
    Builtin_AddRows(gc);
  }
  const BuiltinRow clipboard[] = {
      {"clipboard_has_text", nullptr, 0},
      {"clipboard_set_text", nullptr, 1},
      {"clipboard_get_text", nullptr, 0},
  };
  Builtin_AddRows(clipboard);
  int dateCount = 0;
  const BuiltinRow* dates = Date_BuiltinRows(&dateCount);
  // The date rows arrive as a bare pointer, which carries no length, so the count is passed along
  // with it.
  Builtin_AddRows(dates, size_t(dateCount));
  const BuiltinRow tail[] = {
      {"game_set_speed", nullptr, 2},
      {"game_get_speed", nullptr, 2},
      {"extension_get_string", nullptr, 2},
  };
  Builtin_AddRows(tail);
}
