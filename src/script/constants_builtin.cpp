/*
 * Fills the constant table with the built-in names. The data sits in static arrays, one per
 * family, and kFamilies lists them in registration order, each with its row count and a condition
 * on the running game. Constant_RegisterBuiltins walks that list, skips the families whose
 * condition fails and appends the other rows through Constant_AddReal, then gives the platform
 * hook its turn. The game flags must have their final values before that call, because they are
 * read only while it runs. Order matters where a name occurs twice: the later row answers lookups.
 */
#include "script/constants.h"

#include "script/runtime_flags.h"

namespace {

// One constant as written in the source. The name points to a string literal, and Constant_Add
// makes its own heap copy, so Constant_FreeAll never touches these rows.
struct NamedValue {
  const char* name;
  // Held as a double because Constant_AddReal takes one; the whole numbers used below are all
  // represented exactly.
  double value;
};

// 0: always; 1: version-2 game only; 2: not a version-2 game; 3: only without Steam.
struct Family {
  // First row of a static array in this file; the family only borrows it.
  const NamedValue* rows;
  // Number of rows behind the pointer. The registration loop has no other bound, so it must match
  // the array exactly.
  int count;
  // A number other than 1, 2 or 3 passes all the tests in Constant_RegisterBuiltins and so acts
  // like 0.
  int condition;
};

// The scope names take negative values, with -6 left out. self is -1, the same number
// Constant_Evaluate leaves in its output on failure, so a caller has to test the returned bool and
// not the value.
const NamedValue kFamily0[] = {
    {"self", -1},   {"other", -2}, {"all", -3}, {"noone", -4},
    {"global", -5}, {"local", -7}, {"true", 1}, {"false", 0},
};
// This is pi rounded to single precision and then widened; it differs from the double nearest to
// pi from the seventh decimal on (3.1415927 against 3.14159265).
const NamedValue kFamily1[] = {
    {"pi", 3.1415927410125732},
};
// Numbering starts at 1, so 0 names no primitive kind here.
const NamedValue kFamily2[] = {
    {"pr_pointlist", 1},    {"pr_linelist", 2},      {"pr_linestrip", 3},
    {"pr_trianglelist", 4}, {"pr_trianglestrip", 5}, {"pr_trianglefan", 6},
};
// Colours are packed as red + green * 256 + blue * 65536, with red in the low byte. c_orange is
// 255 + 160 * 256 + 64 * 65536 = 4235519. A value copied from the usual web notation needs its red
// and blue bytes swapped first. c_ltgray and c_silver are the same colour, 192 in each channel.
const NamedValue kFamily3[] = {
    {"c_aqua", 16776960},    {"c_black", 0},      {"c_blue", 16711680},   {"c_dkgray", 4210752},
    {"c_fuchsia", 16711935}, {"c_gray", 8421504}, {"c_green", 32768},     {"c_lime", 65280},
    {"c_ltgray", 12632256},  {"c_maroon", 128},   {"c_navy", 8388608},    {"c_olive", 32896},
    {"c_purple", 8388736},   {"c_red", 255},      {"c_silver", 12632256}, {"c_teal", 8421376},
    {"c_white", 16777215},   {"c_yellow", 65535}, {"c_orange", 4235519},
};
// Two numberings share the bm_ prefix: the first four rows count modes from 0, and the rows from
// bm_zero on count factors from 1. The ranges overlap, so 1 is both bm_add and bm_zero, and only
// the place where the number is used tells them apart. bm_src_color and bm_src_colour both give 3,
// so either spelling works.
const NamedValue kFamily4[] = {
    {"bm_normal", 0},
    {"bm_add", 1},
    {"bm_max", 2},
    {"bm_subtract", 3},
    {"bm_zero", 1},
    {"bm_one", 2},
    {"bm_src_color", 3},
    {"bm_src_colour", 3},
    {"bm_inv_src_color", 4},
    {"bm_inv_src_colour", 4},
    {"bm_src_alpha", 5},
    {"bm_inv_src_alpha", 6},
    {"bm_dest_alpha", 7},
    {"bm_inv_dest_alpha", 8},
    {"bm_dest_color", 9},
    {"bm_dest_colour", 9},
    {"bm_inv_dest_colour", 10},
    {"bm_src_alpha_sat", 11},
};
// The tf_ and mip_ groups each count from 0. Without Game_Version2 none of these six names is
// added.
const NamedValue kFamily5[] = {
    {"tf_point", 0}, {"tf_linear", 1}, {"tf_anisotropic", 2},
    {"mip_off", 0},  {"mip_on", 1},    {"mip_markedonly", 2},
};
// Three independent groups: falloff models 0 to 6, the old and new system 0 and 1, and channel
// layouts 0 to 2. kFamily30 carries the same names.
const NamedValue kFamily6[] = {
    {"audio_falloff_none", 0},
    {"audio_falloff_inverse_distance", 1},
    {"audio_falloff_inverse_distance_clamped", 2},
    {"audio_falloff_linear_distance", 3},
    {"audio_falloff_linear_distance_clamped", 4},
    {"audio_falloff_exponent_distance", 5},
    {"audio_falloff_exponent_distance_clamped", 6},
    {"audio_old_system", 0},
    {"audio_new_system", 1},
    {"audio_mono", 0},
    {"audio_stereo", 1},
    {"audio_3d", 2},
};
// Horizontal and vertical alignment are numbered separately, so fa_left and fa_top are both 0. The
// fa_ prefix is shared with the file attributes in kFamily20, but no full name is.
const NamedValue kFamily7[] = {
    {"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}, {"fa_top", 0}, {"fa_middle", 1}, {"fa_bottom", 2},
};
// mb_any is negative and lies outside the button numbers 1 to 3; 0 means no button.
const NamedValue kFamily8[] = {
    {"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3},
};
// The codes follow the Windows virtual-key numbering for ordinary keys, while 0 and 1 serve as the
// no-key and any-key markers. vk_enter and vk_return are two names for 13. Ranges run without
// gaps: vk_f1 to vk_f12 are 112 to 123, and vk_numpad0 to vk_numpad9 are 96 to 105. The sided
// modifiers are pairs, the right key being the left one plus 1, as in 160 and 161 for shift; they
// are separate from the general codes 16 to 18.
const NamedValue kFamily9[] = {
    {"vk_nokey", 0},        {"vk_anykey", 1},    {"vk_enter", 13},     {"vk_return", 13},
    {"vk_shift", 16},       {"vk_control", 17},  {"vk_alt", 18},       {"vk_escape", 27},
    {"vk_space", 32},       {"vk_backspace", 8}, {"vk_tab", 9},        {"vk_pause", 19},
    {"vk_printscreen", 44}, {"vk_left", 37},     {"vk_right", 39},     {"vk_up", 38},
    {"vk_down", 40},        {"vk_home", 36},     {"vk_end", 35},       {"vk_delete", 46},
    {"vk_insert", 45},      {"vk_pageup", 33},   {"vk_pagedown", 34},  {"vk_f1", 112},
    {"vk_f2", 113},         {"vk_f3", 114},      {"vk_f4", 115},       {"vk_f5", 116},
    {"vk_f6", 117},         {"vk_f7", 118},      {"vk_f8", 119},       {"vk_f9", 120},
    {"vk_f10", 121},        {"vk_f11", 122},     {"vk_f12", 123},      {"vk_numpad0", 96},
    {"vk_numpad1", 97},     {"vk_numpad2", 98},  {"vk_numpad3", 99},   {"vk_numpad4", 100},
    {"vk_numpad5", 101},    {"vk_numpad6", 102}, {"vk_numpad7", 103},  {"vk_numpad8", 104},
    {"vk_numpad9", 105},    {"vk_divide", 111},  {"vk_multiply", 106}, {"vk_subtract", 109},
    {"vk_add", 107},        {"vk_decimal", 110}, {"vk_lshift", 160},   {"vk_lcontrol", 162},
    {"vk_lalt", 164},       {"vk_rshift", 161},  {"vk_rcontrol", 163}, {"vk_ralt", 165},
};
// Twenty consecutive codes from 32769 (0x8001) to 32788 (0x8014), well above the key codes of
// kFamily9. Subtracting 32769 gives a position from 0 to 19.
const NamedValue kFamily10[] = {
    {"gp_face1", 32769},     {"gp_face2", 32770},     {"gp_face3", 32771},      {"gp_face4", 32772},
    {"gp_shoulderl", 32773}, {"gp_shoulderr", 32774}, {"gp_shoulderlb", 32775}, {"gp_shoulderrb", 32776},
    {"gp_select", 32777},    {"gp_start", 32778},     {"gp_stickl", 32779},     {"gp_stickr", 32780},
    {"gp_padu", 32781},      {"gp_padd", 32782},      {"gp_padl", 32783},       {"gp_padr", 32784},
    {"gp_axislh", 32785},    {"gp_axislv", 32786},    {"gp_axisrh", 32787},     {"gp_axisrv", 32788},
};
// Main event numbers, covering 0 to 12 without a gap though the rows are not in numeric order:
// ev_clean_up is 12 and stands before ev_step, 3. Each value is written out, so moving a row
// changes nothing.
const NamedValue kFamily11[] = {
    {"ev_create", 0},   {"ev_destroy", 1},     {"ev_clean_up", 12}, {"ev_step", 3},  {"ev_alarm", 2},
    {"ev_keyboard", 5}, {"ev_mouse", 6},       {"ev_collision", 4}, {"ev_other", 7}, {"ev_draw", 8},
    {"ev_keypress", 9}, {"ev_keyrelease", 10}, {"ev_trigger", 11},
};
// Continues the numbering of kFamily11 with 13 and 14. ev_cleanup is a second spelling of
// ev_clean_up, both 12, and exists only under Game_Version2.
const NamedValue kFamily12[] = {
    {"ev_cleanup", 12},
    {"ev_gesture", 13},
    {"ev_pre_create", 14},
};
// Sub-event numbers, meaningful only beside a main event: 10 is ev_mouse_enter here but ev_user0
// in kFamily14. The second joystick's rows lie 15 above the first's, so ev_joystick1_button1 is 21
// and ev_joystick2_button1 is 36. The numbering has gaps, for example 14, 15 and 20, so it cannot
// be walked as a dense range.
const NamedValue kFamily13[] = {
    {"ev_left_button", 0},
    {"ev_right_button", 1},
    {"ev_middle_button", 2},
    {"ev_no_button", 3},
    {"ev_left_press", 4},
    {"ev_right_press", 5},
    {"ev_middle_press", 6},
    {"ev_left_release", 7},
    {"ev_right_release", 8},
    {"ev_middle_release", 9},
    {"ev_mouse_enter", 10},
    {"ev_mouse_leave", 11},
    {"ev_global_press", 12},
    {"ev_global_release", 13},
    {"ev_joystick1_left", 16},
    {"ev_joystick1_right", 17},
    {"ev_joystick1_up", 18},
    {"ev_joystick1_down", 19},
    {"ev_joystick1_button1", 21},
    {"ev_joystick1_button2", 22},
    {"ev_joystick1_button3", 23},
    {"ev_joystick1_button4", 24},
    {"ev_joystick1_button5", 25},
    {"ev_joystick1_button6", 26},
    {"ev_joystick1_button7", 27},
    {"ev_joystick1_button8", 28},
    {"ev_joystick2_left", 31},
    {"ev_joystick2_right", 32},
    {"ev_joystick2_up", 33},
    {"ev_joystick2_down", 34},
    {"ev_joystick2_button1", 36},
    {"ev_joystick2_button2", 37},
    {"ev_joystick2_button3", 38},
    {"ev_joystick2_button4", 39},
    {"ev_joystick2_button5", 40},
    {"ev_joystick2_button6", 41},
    {"ev_joystick2_button7", 42},
    {"ev_joystick2_button8", 43},
    {"ev_global_left_button", 50},
    {"ev_global_right_button", 51},
    {"ev_global_middle_button", 52},
    {"ev_global_left_press", 53},
    {"ev_global_right_press", 54},
    {"ev_global_middle_press", 55},
    {"ev_global_left_release", 56},
    {"ev_global_right_release", 57},
    {"ev_global_middle_release", 58},
    {"ev_mouse_wheel_up", 60},
    {"ev_mouse_wheel_down", 61},
};
// Several blocks have a fixed base plus an index: ev_user0 to ev_user15 are 10 + n,
// ev_outside_view0 to 7 are 40 + n and ev_boundary_view0 to 7 are 50 + n. ev_user15 is therefore
// 25. The boundary block ends at 57 and ev_animation_update takes 58, so there is no room for a
// ninth view.
const NamedValue kFamily14[] = {
    {"ev_outside", 0},
    {"ev_boundary", 1},
    {"ev_game_start", 2},
    {"ev_game_end", 3},
    {"ev_room_start", 4},
    {"ev_room_end", 5},
    {"ev_no_more_lives", 6},
    {"ev_animation_end", 7},
    {"ev_end_of_path", 8},
    {"ev_no_more_health", 9},
    {"ev_user0", 10},
    {"ev_user1", 11},
    {"ev_user2", 12},
    {"ev_user3", 13},
    {"ev_user4", 14},
    {"ev_user5", 15},
    {"ev_user6", 16},
    {"ev_user7", 17},
    {"ev_user8", 18},
    {"ev_user9", 19},
    {"ev_user10", 20},
    {"ev_user11", 21},
    {"ev_user12", 22},
    {"ev_user13", 23},
    {"ev_user14", 24},
    {"ev_user15", 25},
    {"ev_close_button", 30},
    {"ev_outside_view0", 40},
    {"ev_outside_view1", 41},
    {"ev_outside_view2", 42},
    {"ev_outside_view3", 43},
    {"ev_outside_view4", 44},
    {"ev_outside_view5", 45},
    {"ev_outside_view6", 46},
    {"ev_outside_view7", 47},
    {"ev_boundary_view0", 50},
    {"ev_boundary_view1", 51},
    {"ev_boundary_view2", 52},
    {"ev_boundary_view3", 53},
    {"ev_boundary_view4", 54},
    {"ev_boundary_view5", 55},
    {"ev_boundary_view6", 56},
    {"ev_boundary_view7", 57},
    {"ev_animation_update", 58},
    {"ev_animation_event", 59},
    {"ev_web_image_load", 60},
    {"ev_web_sound_load", 61},
    {"ev_web_async", 62},
    {"ev_dialog_async", 63},
    {"ev_web_iap", 66},
    {"ev_web_cloud", 67},
    {"ev_web_networking", 68},
    {"ev_web_steam", 69},
    {"ev_social", 70},
    {"ev_push_notification", 71},
    {"ev_async_save_load", 72},
    {"ev_audio_recording", 73},
    {"ev_audio_playback", 74},
    {"ev_system_event", 75},
    {"ev_broadcast_message", 76},
};
// The plain step is 0 and the begin step 1, so sorting by number does not give the order in which
// the steps run in a frame.
const NamedValue kFamily15[] = {
    {"ev_step_normal", 0},
    {"ev_step_begin", 1},
    {"ev_step_end", 2},
};
// Thirteen gestures are numbered 0 to 12, and each global form is the same number plus 64:
// ev_gesture_flick is 5 and ev_global_gesture_flick 69. A new gesture has to keep that distance in
// both halves.
const NamedValue kFamily16[] = {
    {"ev_gesture_tap", 0},
    {"ev_gesture_double_tap", 1},
    {"ev_gesture_drag_start", 2},
    {"ev_gesture_dragging", 3},
    {"ev_gesture_drag_end", 4},
    {"ev_gesture_flick", 5},
    {"ev_gesture_pinch_start", 6},
    {"ev_gesture_pinch_in", 7},
    {"ev_gesture_pinch_out", 8},
    {"ev_gesture_pinch_end", 9},
    {"ev_gesture_rotate_start", 10},
    {"ev_gesture_rotating", 11},
    {"ev_gesture_rotate_end", 12},
    {"ev_global_gesture_tap", 64},
    {"ev_global_gesture_double_tap", 65},
    {"ev_global_gesture_drag_start", 66},
    {"ev_global_gesture_dragging", 67},
    {"ev_global_gesture_drag_end", 68},
    {"ev_global_gesture_flick", 69},
    {"ev_global_gesture_pinch_start", 70},
    {"ev_global_gesture_pinch_in", 71},
    {"ev_global_gesture_pinch_out", 72},
    {"ev_global_gesture_pinch_end", 73},
    {"ev_global_gesture_rotate_start", 74},
    {"ev_global_gesture_rotating", 75},
    {"ev_global_gesture_rotate_end", 76},
};
// Shorter names for numbers that kFamily14 mostly holds under longer ones: ev_async equals
// ev_web_async, 62. ev_gui, 64, has no row there. Five names, such as ev_social and
// ev_system_event, stand in both families with equal values. As this family is registered later,
// its rows answer for them, and a change to one of those values belongs in both places.
const NamedValue kFamily17[] = {
    {"ev_async", 62},        {"ev_dialog", 63},          {"ev_gui", 64},
    {"ev_iap", 66},          {"ev_cloud", 67},           {"ev_networking", 68},
    {"ev_steam", 69},        {"ev_social", 70},          {"ev_push_notification", 71},
    {"ev_save_load", 72},    {"ev_audio_recording", 73}, {"ev_audio_playback", 74},
    {"ev_system_event", 75},
};
// Type tags for a number and a string argument or result.
const NamedValue kFamily18[] = {
    {"ty_real", 0},
    {"ty_string", 1},
};
// Left out when Game_SteamEnabled is set, so neither calling-convention name comes from this table
// in such a game.
const NamedValue kFamily19[] = {
    {"dll_cdecl", 0},
    {"dll_stdcall", 1},
};
// Single bits that can be added together: read-only plus hidden is 1 + 2 = 3. A further attribute
// would need the next free power of two, 64.
const NamedValue kFamily20[] = {
    {"fa_readonly", 1}, {"fa_hidden", 2},     {"fa_sysfile", 4},
    {"fa_volumeid", 8}, {"fa_directory", 16}, {"fa_archive", 32},
};
// Cursor shapes count downward from 0 to -22, and -5 has no name.
const NamedValue kFamily21[] = {
    {"cr_default", 0},     {"cr_none", -1},      {"cr_arrow", -2},      {"cr_cross", -3},
    {"cr_beam", -4},       {"cr_size_nesw", -6}, {"cr_size_ns", -7},    {"cr_size_nwse", -8},
    {"cr_size_we", -9},    {"cr_uparrow", -10},  {"cr_hourglass", -11}, {"cr_drag", -12},
    {"cr_nodrop", -13},    {"cr_hsplit", -14},   {"cr_vsplit", -15},    {"cr_multidrag", -16},
    {"cr_sqlwait", -17},   {"cr_no", -18},       {"cr_appstart", -19},  {"cr_help", -20},
    {"cr_handpoint", -21}, {"cr_size_all", -22},
};
// Dense numbering from 0 to 13 in row order.
const NamedValue kFamily22[] = {
    {"pt_shape_pixel", 0},  {"pt_shape_disk", 1},   {"pt_shape_square", 2},     {"pt_shape_line", 3},
    {"pt_shape_star", 4},   {"pt_shape_circle", 5}, {"pt_shape_ring", 6},       {"pt_shape_sphere", 7},
    {"pt_shape_flare", 8},  {"pt_shape_spark", 9},  {"pt_shape_explosion", 10}, {"pt_shape_cloud", 11},
    {"pt_shape_smoke", 12}, {"pt_shape_snow", 13},
};
// Five groups each start again at 0: distribution, emitter shape, force, deflection and change. A
// number says nothing without its group, since 1 is both ps_distr_gaussian and ps_shape_ellipse.
const NamedValue kFamily23[] = {
    {"ps_distr_linear", 0},    {"ps_distr_gaussian", 1},   {"ps_distr_invgaussian", 2},
    {"ps_shape_rectangle", 0}, {"ps_shape_ellipse", 1},    {"ps_shape_diamond", 2},
    {"ps_shape_line", 3},      {"ps_force_constant", 0},   {"ps_force_linear", 1},
    {"ps_force_quadratic", 2}, {"ps_deflect_vertical", 0}, {"ps_deflect_horizontal", 1},
    {"ps_change_all", 0},      {"ps_change_shape", 1},     {"ps_change_motion", 2},
};
// Effect kinds run from 0 to 11 without gaps.
const NamedValue kFamily24[] = {
    {"ef_explosion", 0}, {"ef_ring", 1},    {"ef_ellipse", 2}, {"ef_firework", 3},
    {"ef_smoke", 4},     {"ef_smokeup", 5}, {"ef_star", 6},    {"ef_spark", 7},
    {"ef_flare", 8},     {"ef_cloud", 9},   {"ef_rain", 10},   {"ef_snow", 11},
};
// The flipped form of an orientation is its plain number plus 2, so portrait goes from 1 to 3.
const NamedValue kFamily25[] = {
    {"display_landscape", 0},
    {"display_portrait", 1},
    {"display_landscape_flipped", 2},
    {"display_portrait_flipped", 3},
};
// os_win32 and os_windows are two names for 0. The unknown system is -1, which leaves 0 free for a
// real one.
const NamedValue kFamily26[] = {
    {"os_unknown", -1},
    {"os_win32", 0},
    {"os_windows", 0},
    {"os_macosx", 1},
};
// Fills the 2 between os_macosx and os_ios, but only when Game_Version2 is off; otherwise this
// file gives 2 no os_ name.
const NamedValue kFamily27[] = {
    {"os_psp", 2},
};
// Goes on from 3 and skips 19, so os_tvos is 20. The platform hook runs after this family, and any
// same-named constant it adds takes precedence.
const NamedValue kFamily28[] = {
    {"os_ios", 3},   {"os_android", 4},    {"os_symbian", 5},  {"os_linux", 6}, {"os_winphone", 7},
    {"os_tizen", 8}, {"os_win8native", 9}, {"os_wiiu", 10},    {"os_3ds", 11},  {"os_psvita", 12},
    {"os_bb10", 13}, {"os_ps4", 14},       {"os_xboxone", 15}, {"os_ps3", 16},  {"os_xbox360", 17},
    {"os_uwp", 18},  {"os_tvos", 20},
};
// Two unrelated sets. The phy_joint_ rows are selectors from 0 to 18, one value at a time;
// phy_joint_angle, 8, is listed before phy_joint_motor_speed, 7. The phy_debug_render_ rows are
// bits to be combined: shapes and joints give 1 + 2 = 3, and all seven together give 127.
const NamedValue kFamily29[] = {
    {"phy_joint_anchor_1_x", 0},
    {"phy_joint_anchor_1_y", 1},
    {"phy_joint_anchor_2_x", 2},
    {"phy_joint_anchor_2_y", 3},
    {"phy_joint_reaction_force_x", 4},
    {"phy_joint_reaction_force_y", 5},
    {"phy_joint_reaction_torque", 6},
    {"phy_joint_angle", 8},
    {"phy_joint_motor_speed", 7},
    {"phy_joint_motor_torque", 9},
    {"phy_joint_max_motor_torque", 10},
    {"phy_joint_translation", 11},
    {"phy_joint_speed", 12},
    {"phy_joint_motor_force", 13},
    {"phy_joint_max_motor_force", 14},
    {"phy_joint_length_1", 15},
    {"phy_joint_length_2", 16},
    {"phy_joint_damping_ratio", 17},
    {"phy_joint_frequency", 18},
    {"phy_debug_render_shapes", 1},
    {"phy_debug_render_joints", 2},
    {"phy_debug_render_coms", 4},
    {"phy_debug_render_aabb", 8},
    {"phy_debug_render_obb", 16},
    {"phy_debug_render_core_shapes", 32},
    {"phy_debug_render_collision_pairs", 64},
};
// Same names and values as kFamily6. Lookups start at the end of the table, so these copies
// answer, and a value edited only in kFamily6 would not be seen.
const NamedValue kFamily30[] = {
    {"audio_falloff_none", 0},
    {"audio_falloff_inverse_distance", 1},
    {"audio_falloff_inverse_distance_clamped", 2},
    {"audio_falloff_linear_distance", 3},
    {"audio_falloff_linear_distance_clamped", 4},
    {"audio_falloff_exponent_distance", 5},
    {"audio_falloff_exponent_distance_clamped", 6},
    {"audio_old_system", 0},
    {"audio_new_system", 1},
    {"audio_mono", 0},
    {"audio_stereo", 1},
    {"audio_3d", 2},
};
// Selects one of three matrices; the values are indices and not bits.
const NamedValue kFamily31[] = {
    {"matrix_view", 0},
    {"matrix_projection", 1},
    {"matrix_world", 2},
};
// Overlay pages numbered 0 to 5.
const NamedValue kFamily32[] = {
    {"ov_friends", 0},  {"ov_community", 1}, {"ov_players", 2},
    {"ov_settings", 3}, {"ov_gamegroup", 4}, {"ov_achievements", 5},
};
// Sort order and display style are separate groups, each with 0 for none: lb_sort_descending and
// lb_disp_time_sec are both 2.
const NamedValue kFamily33[] = {
    {"lb_sort_none", 0},    {"lb_sort_ascending", 1}, {"lb_sort_descending", 2}, {"lb_disp_none", 0},
    {"lb_disp_numeric", 1}, {"lb_disp_time_sec", 2},  {"lb_disp_time_ms", 3},
};
// Seven groups told apart by the word after ugc_; apart from the single result code, 1, each
// counts from 0. The mixed case of names such as ugc_list_Published counts in Constant_Evaluate,
// which compares exactly, while Constant_Find would also accept ugc_list_published.
const NamedValue kFamily34[] = {
    {"ugc_result_success", 1},
    {"ugc_filetype_community", 0},
    {"ugc_filetype_microtrans", 1},
    {"ugc_visibility_public", 0},
    {"ugc_visibility_friends_only", 1},
    {"ugc_visibility_private", 2},
    {"ugc_query_RankedByVote", 0},
    {"ugc_query_RankedByPublicationDate", 1},
    {"ugc_query_AcceptedForGameRankedByAcceptanceDate", 2},
    {"ugc_query_RankedByTrend", 3},
    {"ugc_query_FavoritedByFriendsRankedByPublicationDate", 4},
    {"ugc_query_CreatedByFriendsRankedByPublicationDate", 5},
    {"ugc_query_RankedByNumTimesReported", 6},
    {"ugc_query_CreatedByFollowedUsersRankedByPublicationDate", 7},
    {"ugc_query_NotYetRated", 8},
    {"ugc_query_RankedByTotalVotesAsc", 9},
    {"ugc_query_RankedByVotesUp", 10},
    {"ugc_query_RankedByTextSearch", 11},
    {"ugc_sortorder_CreationOrderDesc", 0},
    {"ugc_sortorder_CreationOrderAsc", 1},
    {"ugc_sortorder_TitleAsc", 2},
    {"ugc_sortorder_LastUpdatedDesc", 3},
    {"ugc_sortorder_SubscriptionDateDesc", 4},
    {"ugc_sortorder_VoteScoreDesc", 5},
    {"ugc_sortorder_ForModeration", 6},
    {"ugc_list_Published", 0},
    {"ugc_list_VotedOn", 1},
    {"ugc_list_VotedUp", 2},
    {"ugc_list_VotedDown", 3},
    {"ugc_list_WillVoteLater", 4},
    {"ugc_list_Favorited", 5},
    {"ugc_list_Subscribed", 6},
    {"ugc_list_UsedOrPlayed", 7},
    {"ugc_list_Followed", 8},
    {"ugc_match_Items", 0},
    {"ugc_match_Items_Mtx", 1},
    {"ugc_match_Items_ReadyToUse", 2},
    {"ugc_match_Collections", 3},
    {"ugc_match_Artwork", 4},
    {"ugc_match_Videos", 5},
    {"ugc_match_Screenshots", 6},
    {"ugc_match_AllGuides", 7},
    {"ugc_match_WebGuides", 8},
    {"ugc_match_IntegratedGuides", 9},
    {"ugc_match_UsableInGame", 10},
    {"ugc_match_ControllerBindings", 11},
};
// Local time is 0 and UTC is 1.
const NamedValue kFamily35[] = {
    {"timezone_local", 0},
    {"timezone_utc", 1},
};
// Buffer kinds 0 to 4, data types 1 to 13 and seek origins 0 to 2 overlap: 1 is buffer_grow,
// buffer_u8 and buffer_seek_relative. The data types start at 1, so 0 is not a type.
const NamedValue kFamily36[] = {
    {"buffer_fixed", 0},    {"buffer_grow", 1},  {"buffer_wrap", 2},       {"buffer_fast", 3},
    {"buffer_vbuffer", 4},  {"buffer_u8", 1},    {"buffer_s8", 2},         {"buffer_u16", 3},
    {"buffer_s16", 4},      {"buffer_u32", 5},   {"buffer_s32", 6},        {"buffer_f16", 7},
    {"buffer_f32", 8},      {"buffer_f64", 9},   {"buffer_bool", 10},      {"buffer_string", 11},
    {"buffer_u64", 12},     {"buffer_text", 13}, {"buffer_seek_start", 0}, {"buffer_seek_relative", 1},
    {"buffer_seek_end", 2},
};

// Registration order. Each count is the array's size divided by the size of one row, so added rows
// are picked up without an edit here: kFamily18 has two rows and yields 2. A new array, however,
// is registered only once it has an entry in this list, and its pointer and sizeof must name the
// same array.
const Family kFamilies[] = {
    {kFamily0, static_cast<int>(sizeof kFamily0 / sizeof(NamedValue)), 0},
    {kFamily1, static_cast<int>(sizeof kFamily1 / sizeof(NamedValue)), 0},
    {kFamily2, static_cast<int>(sizeof kFamily2 / sizeof(NamedValue)), 0},
    {kFamily3, static_cast<int>(sizeof kFamily3 / sizeof(NamedValue)), 0},
    {kFamily4, static_cast<int>(sizeof kFamily4 / sizeof(NamedValue)), 0},
    {kFamily5, static_cast<int>(sizeof kFamily5 / sizeof(NamedValue)), 1},
    {kFamily6, static_cast<int>(sizeof kFamily6 / sizeof(NamedValue)), 0},
    {kFamily7, static_cast<int>(sizeof kFamily7 / sizeof(NamedValue)), 0},
    {kFamily8, static_cast<int>(sizeof kFamily8 / sizeof(NamedValue)), 0},
    {kFamily9, static_cast<int>(sizeof kFamily9 / sizeof(NamedValue)), 0},
    {kFamily10, static_cast<int>(sizeof kFamily10 / sizeof(NamedValue)), 0},
    {kFamily11, static_cast<int>(sizeof kFamily11 / sizeof(NamedValue)), 0},
    {kFamily12, static_cast<int>(sizeof kFamily12 / sizeof(NamedValue)), 1},
    {kFamily13, static_cast<int>(sizeof kFamily13 / sizeof(NamedValue)), 0},
    {kFamily14, static_cast<int>(sizeof kFamily14 / sizeof(NamedValue)), 0},
    {kFamily15, static_cast<int>(sizeof kFamily15 / sizeof(NamedValue)), 0},
    {kFamily16, static_cast<int>(sizeof kFamily16 / sizeof(NamedValue)), 1},
    {kFamily17, static_cast<int>(sizeof kFamily17 / sizeof(NamedValue)), 0},
    {kFamily18, static_cast<int>(sizeof kFamily18 / sizeof(NamedValue)), 0},
    {kFamily19, static_cast<int>(sizeof kFamily19 / sizeof(NamedValue)), 3},
    {kFamily20, static_cast<int>(sizeof kFamily20 / sizeof(NamedValue)), 0},
    {kFamily21, static_cast<int>(sizeof kFamily21 / sizeof(NamedValue)), 0},
    {kFamily22, static_cast<int>(sizeof kFamily22 / sizeof(NamedValue)), 0},
    {kFamily23, static_cast<int>(sizeof kFamily23 / sizeof(NamedValue)), 0},
    {kFamily24, static_cast<int>(sizeof kFamily24 / sizeof(NamedValue)), 0},
    {kFamily25, static_cast<int>(sizeof kFamily25 / sizeof(NamedValue)), 0},
    {kFamily26, static_cast<int>(sizeof kFamily26 / sizeof(NamedValue)), 0},
    {kFamily27, static_cast<int>(sizeof kFamily27 / sizeof(NamedValue)), 2},
    {kFamily28, static_cast<int>(sizeof kFamily28 / sizeof(NamedValue)), 0},
    {kFamily29, static_cast<int>(sizeof kFamily29 / sizeof(NamedValue)), 0},
    {kFamily30, static_cast<int>(sizeof kFamily30 / sizeof(NamedValue)), 0},
    {kFamily31, static_cast<int>(sizeof kFamily31 / sizeof(NamedValue)), 0},
    {kFamily32, static_cast<int>(sizeof kFamily32 / sizeof(NamedValue)), 0},
    {kFamily33, static_cast<int>(sizeof kFamily33 / sizeof(NamedValue)), 0},
    {kFamily34, static_cast<int>(sizeof kFamily34 / sizeof(NamedValue)), 0},
    {kFamily35, static_cast<int>(sizeof kFamily35 / sizeof(NamedValue)), 0},
    {kFamily36, static_cast<int>(sizeof kFamily36 / sizeof(NamedValue)), 0},
};

}  // namespace

// Appends without looking for existing entries, so a second call would add every selected row
// again unless Constant_FreeAll came first.
void Constant_RegisterBuiltins() {
  for (const Family& f : kFamilies) {
    // With Game_Version2 set, families 5, 12 and 16 are added and 27 is skipped; with it clear,
    // the reverse holds. Only kFamily19 depends on Game_SteamEnabled.
    if (f.condition == 1 && !Game_Version2) continue;
    if (f.condition == 2 && Game_Version2) continue;
    if (f.condition == 3 && Game_SteamEnabled) continue;
    for (int i = 0; i < f.count; ++i) Constant_AddReal(f.rows[i].name, f.rows[i].value);
  }
  // Runs last, so that constants the platform layer adds win over built-in rows of the same name.
  // A null hook means there is nothing more to add.
  if (Constant_OsConstantsHook != nullptr) Constant_OsConstantsHook();
}
