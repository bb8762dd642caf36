/*
 * Builds the built-in variable table from three fixed lists, and holds the number and index
 * conversions for getters and setters. Modules first store their routines in a map by name;
 * registration then walks the lists in order and gives each name the provided pair, the script
 * runtime's own routines or a default. A list position becomes the variable's id, so inserting,
 * removing or moving a name changes ids. Rows copy the function pointers when they are registered,
 * so routines provided later take effect only at the next registration.
 */
#include "script/builtin_vars_registry.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/value_ops.h"
#include "script/builtin_vars_args.h"

namespace {

// Either pointer may be null; registerRow decides what takes its place.
struct Provided {
  BuiltinVarGetter getter;
  BuiltinVarSetter setter;
};
// One entry per name: each life-cycle pass provides the rows again, and the last provider wins.
std::unordered_map<std::string, Provided>& provided() {
  // Created on first use, so a call made during another file's static initialisation finds a
  // working map. It is never deleted, so no destructor runs at exit either.
  static auto* v = new std::unordered_map<std::string, Provided>;
  return *v;
}

// The readOnly mark outranks the routines: a setter provided for such a name is not registered.
struct Listed {
  const char* name;
  bool readOnly;
};

// Instance scope, ids 0 .. 88.
const Listed kInstance[] = {
    {"x", false},
    {"y", false},
    {"xprevious", false},
    {"yprevious", false},
    {"xstart", false},
    {"ystart", false},
    {"hspeed", false},
    {"vspeed", false},
    {"direction", false},
    {"speed", false},
    {"friction", false},
    {"gravity", false},
    {"gravity_direction", false},
    {"in_collision_tree", true},
    {"object_index", true},
    {"id", true},
    {"alarm", false},
    {"solid", false},
    {"visible", false},
    {"persistent", false},
    {"depth", false},
    {"bbox_left", true},
    {"bbox_right", true},
    {"bbox_top", true},
    {"bbox_bottom", true},
    {"sprite_index", false},
    {"image_index", false},
    {"image_single", false},
    {"image_number", true},
    {"sprite_width", true},
    {"sprite_height", true},
    {"sprite_xoffset", true},
    {"sprite_yoffset", true},
    {"image_xscale", false},
    {"image_yscale", false},
    {"image_angle", false},
    {"image_alpha", false},
    {"image_blend", false},
    {"image_speed", false},
    {"mask_index", false},
    {"path_index", true},
    {"path_position", false},
    {"path_positionprevious", false},
    {"path_speed", false},
    {"path_scale", false},
    {"path_orientation", false},
    {"path_endaction", false},
    {"timeline_index", false},
    {"timeline_position", false},
    {"timeline_speed", false},
    {"timeline_running", false},
    {"timeline_loop", false},
    {"async_load", true},
    {"event_data", true},
    {"iap_data", true},
    {"phy_rotation", false},
    {"phy_position_x", false},
    {"phy_position_y", false},
    {"phy_angular_velocity", false},
    {"phy_linear_velocity_x", false},
    {"phy_linear_velocity_y", false},
    {"phy_speed_x", false},
    {"phy_speed_y", false},
    {"phy_angular_damping", false},
    {"phy_linear_damping", false},
    {"phy_bullet", false},
    {"phy_fixed_rotation", false},
    {"phy_active", false},
    {"phy_mass", true},
    {"phy_inertia", true},
    {"phy_com_x", true},
    {"phy_com_y", true},
    {"phy_speed", true},
    {"phy_dynamic", true},
    {"phy_kinematic", true},
    {"phy_sleeping", true},
    {"phy_position_xprevious", true},
    {"phy_position_yprevious", true},
    {"phy_collision_points", true},
    {"phy_collision_x", true},
    {"phy_collision_y", true},
    {"phy_col_normal_x", true},
    {"phy_col_normal_y", true},
    {"display_aa", true},
    {"delta_time", true},
    {"webgl_enabled", true},
    {"layer", false},
    {"in_sequence", true},
    {"sequence_instance", true},
};

// Global scope, ids from 89.
const Listed kGlobal[] = {
    {"argument_relative", true},
    {"argument", false},
    {"argument0", false},
    {"argument1", false},
    {"argument2", false},
    {"argument3", false},
    {"argument4", false},
    {"argument5", false},
    {"argument6", false},
    {"argument7", false},
    {"argument8", false},
    {"argument9", false},
    {"argument10", false},
    {"argument11", false},
    {"argument12", false},
    {"argument13", false},
    {"argument14", false},
    {"argument15", false},
    {"argument_count", true},
    {"debug_mode", true},
    {"pointer_invalid", true},
    {"pointer_null", true},
    {"undefined", true},
    {"NaN", true},
    {"infinity", true},
    {"room", false},
    {"room_first", true},
    {"room_last", true},
    {"transition_kind", false},
    {"transition_steps", false},
    {"score", false},
    {"lives", false},
    {"health", false},
    {"game_id", true},
    {"game_display_name", true},
    {"game_project_name", true},
    {"game_save_id", true},
    {"working_directory", true},
    {"temp_directory", true},
    {"program_directory", true},
    {"instance_count", true},
    {"instance_id", true},
    {"room_width", false},
    {"room_height", false},
    {"room_caption", false},
    {"room_speed", false},
    {"room_persistent", false},
    {"background_color", false},
    {"background_showcolor", false},
    {"background_colour", false},
    {"background_showcolour", false},
    {"background_visible", false},
    {"background_foreground", false},
    {"background_index", false},
    {"background_x", false},
    {"background_y", false},
    {"background_width", true},
    {"background_height", true},
    {"background_htiled", false},
    {"background_vtiled", false},
    {"background_xscale", false},
    {"background_yscale", false},
    {"background_hspeed", false},
    {"background_vspeed", false},
    {"background_blend", false},
    {"background_alpha", false},
    {"view_enabled", false},
    {"view_current", true},
    {"view_visible", false},
    {"view_xview", false},
    {"view_yview", false},
    {"view_wview", false},
    {"view_hview", false},
    {"view_xport", false},
    {"view_yport", false},
    {"view_wport", false},
    {"view_hport", false},
    {"view_angle", false},
    {"view_hborder", false},
    {"view_vborder", false},
    {"view_hspeed", false},
    {"view_vspeed", false},
    {"view_object", false},
    {"view_surface_id", false},
    {"view_camera", false},
    {"mouse_x", true},
    {"mouse_y", true},
    {"mouse_button", false},
    {"mouse_lastbutton", false},
    {"keyboard_key", false},
    {"keyboard_lastkey", false},
    {"keyboard_lastchar", false},
    {"keyboard_string", false},
    {"cursor_sprite", false},
    {"show_score", false},
    {"show_lives", false},
    {"show_health", false},
    {"caption_score", false},
    {"caption_lives", false},
    {"caption_health", false},
    {"fps", true},
    {"fps_real", true},
    {"current_time", true},
    {"current_year", true},
    {"current_month", true},
    {"current_day", true},
    {"current_weekday", true},
    {"current_hour", true},
    {"current_minute", true},
    {"current_second", true},
    {"event_type", true},
    {"event_number", true},
    {"event_object", true},
    {"event_action", true},
    {"error_occurred", false},
    {"error_last", false},
    {"application_surface", true},
    {"font_texture_page_size", false},
};

// These follow the global list without a gap, so they take ids 89 + 118 = 207 up to 212.
const Listed kOperatingSystem[] = {{"os_type", true},    {"os_device", true},     {"os_version", true},
                                   {"os_browser", true}, {"browser_width", true}, {"browser_height", true}};

constexpr int32_t kInstanceCount = sizeof kInstance / sizeof kInstance[0];
constexpr int32_t kGlobalCount = sizeof kGlobal / sizeof kGlobal[0];
constexpr int32_t kOsCount = sizeof kOperatingSystem / sizeof kOperatingSystem[0];
// Stops the build when a list changes length, since every later id would shift. It does not notice
// two names that swap places.
static_assert(kInstanceCount == 89 && kGlobalCount == 118 && kOsCount == 6);

// The variables that do not depend on self although they are entered in the instance scope.
const char* const kAnySelf[] = {"id",         "async_load", "event_data",   "iap_data",
                                "display_aa", "delta_time", "webgl_enabled"};

// Stands in for a missing getter. It returns true, so the read succeeds with undefined, whereas a
// null getter would make BuiltinVar_Get return false.
bool readsUndefined(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Undefined();
  return true;
}
// Stands in for a missing setter on a writable variable. A null there would make BuiltinVar_Set
// raise its "unable to set" error.
bool ignoresWrites(VXObjectBase*, int32_t, const RValue*) {
  return true;
}

// Settles the routines of one list entry and appends it to the table. The getter is settled first,
// then the setter, which depends on readOnly.
void registerRow(const Listed& row) {
  BuiltinVarGetter g = nullptr;
  BuiltinVarSetter s = nullptr;
  const auto found = provided().find(row.name);
  if (found != provided().end()) {
    g = found->second.getter;
    s = found->second.setter;
  }
  // Asked only when no getter was provided. For names it knows it replaces both pointers, so a
  // setter that was provided without a getter is lost there.
  if (!g) BuiltinVar_ScriptRoutines(row.name, &g, &s);
  if (!g) g = readsUndefined;
  // The null is what marks the row as read-only for BuiltinVar_Set.
  if (row.readOnly)
    s = nullptr;
  else if (!s)
    s = ignoresWrites;
  BuiltinVar_Register(row.name, g, s);
  // Must come straight after the registration, because the row to mark is taken to be the last
  // one. For id, at position 15, the count is now 16 and row 15 gets marked.
  for (const char* n : kAnySelf)
    if (std::strcmp(n, row.name) == 0) BuiltinVar_AcceptAnySelf(BuiltinVar_Count() - 1);
}

}  // namespace

// The name is copied into the map, so the caller's text need not stay alive. Providing a name
// again replaces the whole pair; an earlier setter is not kept when the new one is null.
void BuiltinVar_Provide(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter) {
  provided()[name] = Provided{getter, setter};
}

// Also counts names that appear in none of the lists, although registration never reaches those.
size_t BuiltinVar_ProvidedCount() {
  return provided().size();
}

// Rows already registered keep working, since they hold their own copies of the pointers.
void BuiltinVar_ClearProvided() {
  provided().clear();
}

// Can be run again, as it starts by emptying the table. Instance scope has to come before global
// scope, which takes the current row count as its first id.
void BuiltinVar_RegisterAll() {
  BuiltinVar_InitTable();
  BuiltinVar_RegisterInstanceScope();
  BuiltinVar_RegisterGlobalScope();
}

void BuiltinVar_RegisterInstanceScope() {
  for (const Listed& row : kInstance) registerRow(row);
}

void BuiltinVar_RegisterGlobalScope() {
  // Read before any global row is added: after the 89 instance rows, the first global id is 89.
  BuiltinVar_FirstGlobalId = BuiltinVar_Count();
  for (const Listed& row : kGlobal) registerRow(row);
  for (const Listed& row : kOperatingSystem) registerRow(row);
}

int32_t BuiltinVar_ListedCount() {
  return kInstanceCount + kGlobalCount + kOsCount;
}

// Treats the three lists as one sequence: index 88 is the last instance name, 89 is
// argument_relative and 207 is os_type. Outside the lists it returns null and leaves readOnly
// untouched; readOnly itself may be null.
const char* BuiltinVar_ListedName(int32_t index, bool* readOnly) {
  const Listed* row = nullptr;
  if (index >= 0 && index < kInstanceCount)
    row = &kInstance[index];
  else if (index >= kInstanceCount && index < kInstanceCount + kGlobalCount)
    row = &kGlobal[index - kInstanceCount];
  else if (index >= kInstanceCount + kGlobalCount && index < BuiltinVar_ListedCount())
    row = &kOperatingSystem[index - kInstanceCount - kGlobalCount];
  if (!row) return nullptr;
  if (readOnly) *readOnly = row->readOnly;
  return row->name;
}

double BuiltinVar_Number(const RValue* value) {
  return value->Kind() == VALUE_REAL ? value->real : RValue_ToReal(value);
}

int32_t BuiltinVar_NearestInt(double v) {
  // Written as a negated range test so that NaN, which fails every comparison, also gives 0.
  if (!(v >= -2147483648.5 && v <= 2147483647.5)) return 0;
  // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(v);
  // The first test admits values up to half a step outside int32. 2147483647.5 rounds to
  // 2147483648 and is refused here, while -2147483648.5 rounds to -2147483648 and passes.
  if (r < -2147483648.0 || r > 2147483647.0) return 0;
  return static_cast<int32_t>(r);
}

// The narrowing can change the answer: 0.50000001 becomes exactly 0.5 as a float and rounds to 0,
// where BuiltinVar_NearestInt gives 1. Likewise 2147483647 becomes 2147483648 and gives 0.
int32_t BuiltinVar_NearestIntOfFloat(double v) {
  return BuiltinVar_NearestInt(static_cast<double>(static_cast<float>(v)));
}

int32_t BuiltinVar_Truncate(double v) {
  // The bounds are exclusive and lie one past int32, because the fraction is dropped afterwards:
  // 2147483647.9 still gives 2147483647. NaN fails the test and gives 0.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return static_cast<int32_t>(v);
}

// Negative numbers are false, and so is 0.5, which rounds to 0. Numbers beyond int32 are false
// too, since they convert to 0.
bool BuiltinVar_FlagA(double v) {
  return BuiltinVar_NearestInt(v) > 0.5;
}
// Unlike the other two flags, this one is true for negative numbers such as -3.
bool BuiltinVar_FlagB(double v) {
  return BuiltinVar_NearestIntOfFloat(v) != 0;
}
// Nothing is rounded or limited here, so 3000000000 is true, while BuiltinVar_FlagA makes it
// false.
bool BuiltinVar_FlagC(double v) {
  return v > 0.5;
}

int32_t BuiltinVar_Slot(int32_t arrayIndex, int32_t slots) {
  // As unsigned, -1 becomes 4294967295 and fails the same test as an index that is too large. With
  // 8 slots, 7 stays 7, and 8 and -1 both give 0. The result is 0 even for no slots at all, so the
  // caller's array needs at least one.
  const uint32_t u = static_cast<uint32_t>(arrayIndex);
  return u < static_cast<uint32_t>(slots) ? static_cast<int32_t>(u) : 0;
}

void BuiltinVar_SetReal(RValue* out, double v) {
  *out = RValue_Real(v);
}
