// Names of other platforms, registered here so that scripts written for them still link: each
// stub returns its fixed value (and some write one line); the advertising, analytics and rating
// stubs read and check their arguments first.
#include <cstring>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/function_table.h"
#include "window/builtins_common.h"
#include "window/platform_builtins.h"

namespace {

// The order of this list is the registration order, and an entry's position is also the index
// PlatformStubs_NotSupportedName takes, so inserting a name in the middle shifts the index of the
// names after it. The names here share one stub, F_PlatformNotSupported; a name that needs another
// return value or a console line belongs in a different table.
const char* const kNotSupported[] = {
    "ps4_share_screenshot_enable",
    "ps4_share_video_enable",
    "ps4_touchpad_mouse_enable",
    "xboxone_get_user_count",
    "xboxone_get_user",
    "xboxone_get_activating_user",
    "xboxone_user_is_active",
    "xboxone_user_is_guest",
    "xboxone_user_is_signed_in",
    "xboxone_user_is_remote",
    "xboxone_gamedisplayname_for_user",
    "xboxone_appdisplayname_for_user",
    "xboxone_user_id_for_user",
    "xboxone_agegroup_for_user",
    "xboxone_gamerscore_for_user",
    "xboxone_reputation_for_user",
    "xboxone_user_for_pad",
    "xboxone_pad_count_for_user",
    "xboxone_pad_for_user",
    "xboxone_sponsor_for_user",
    "xboxone_show_account_picker",
    "xboxone_sprite_add_from_gamerpicture",
    "xboxone_show_profile_card_for_user",
    "xboxone_verify_string_async",
    "xboxone_generate_player_session_id",
    "xboxone_set_savedata_user",
    "xboxone_get_savedata_user",
    "xboxone_get_file_error",
    "xboxone_was_terminated",
    "xboxone_is_suspending",
    "xboxone_is_constrained",
    "xboxone_suspend",
    "xboxone_show_help",
    "xboxone_check_privilege",
    "xboxone_fire_event",
    "xboxone_get_stats_for_user",
    "xboxone_stats_setup",
    "xboxone_stats_set_stat_real",
    "xboxone_stats_set_stat_int",
    "xboxone_stats_set_stat_string",
    "xboxone_stats_delete_stat",
    "xboxone_stats_get_stat",
    "xboxone_stats_get_stat_names",
    "xboxone_stats_add_user",
    "xboxone_stats_remove_user",
    "xboxone_stats_flush_user",
    "xboxone_stats_get_leaderboard",
    "xboxone_stats_get_social_leaderboard",
    "xboxone_achievements_set_progress",
    "xboxone_set_rich_presence",
    "xboxone_matchmaking_create",
    "xboxone_matchmaking_find",
    "xboxone_matchmaking_start",
    "xboxone_matchmaking_stop",
    "xboxone_matchmaking_session_get_users",
    "xboxone_matchmaking_session_leave",
    "xboxone_matchmaking_send_invites",
    "xboxone_matchmaking_set_joinable_session",
    "xboxone_matchmaking_join_invite",
    "xboxone_matchmaking_join_session",
    "xboxone_matchmaking_set_find_timeout",
    "xboxone_chat_add_user_to_channel",
    "xboxone_chat_remove_user_from_channel",
    "xboxone_chat_set_muted",
    "xboxone_chat_get_muted",
    "xboxone_chat_add_user",
    "xboxone_chat_remove_user",
    "xboxone_chat_set_communication_relationship",
    "xboxone_set_service_configuration_id",
    "xboxone_read_player_leaderboard",
    "xboxlive_get_user_count",
    "xboxlive_get_user",
    "xboxlive_get_activating_user",
    "xboxlive_user_is_active",
    "xboxlive_user_is_guest",
    "xboxlive_user_is_signed_in",
    "xboxlive_user_is_signing_in",
    "xboxlive_user_is_remote",
    "xboxlive_gamedisplayname_for_user",
    "xboxlive_appdisplayname_for_user",
    "xboxlive_gamertag_for_user",
    "xboxlive_user_id_for_user",
    "xboxlive_agegroup_for_user",
    "xboxlive_gamerscore_for_user",
    "xboxlive_reputation_for_user",
    "xboxlive_user_for_pad",
    "xboxlive_pad_count_for_user",
    "xboxlive_pad_for_user",
    "xboxlive_sponsor_for_user",
    "xboxlive_show_account_picker",
    "xboxlive_sprite_add_from_gamerpicture",
    "xboxlive_show_profile_card_for_user",
    "xboxlive_verify_string_async",
    "xboxlive_get_token_and_signature",
    "xboxlive_generate_player_session_id",
    "xboxlive_read_player_leaderboard",
    "xboxlive_set_savedata_user",
    "xboxlive_get_savedata_user",
    "xboxlive_get_file_error",
    "uwp_was_terminated",
    "uwp_is_suspending",
    "uwp_is_constrained",
    "uwp_suspend",
    "uwp_show_help",
    "uwp_check_privilege",
    "xboxlive_fire_event",
    "xboxlive_get_stats_for_user",
    "xboxlive_stats_setup",
    "xboxlive_stats_set_stat_real",
    "xboxlive_stats_set_stat_int",
    "xboxlive_stats_set_stat_string",
    "xboxlive_stats_delete_stat",
    "xboxlive_stats_get_stat",
    "xboxlive_stats_get_stat_names",
    "xboxlive_stats_add_user",
    "xboxlive_stats_remove_user",
    "xboxlive_stats_flush_user",
    "xboxlive_stats_get_leaderboard",
    "xboxlive_stats_get_social_leaderboard",
    "xboxlive_achievements_set_progress",
    "xboxlive_set_rich_presence",
    "xboxlive_matchmaking_create",
    "xboxlive_matchmaking_find",
    "xboxlive_matchmaking_start",
    "xboxlive_matchmaking_stop",
    "xboxlive_matchmaking_session_get_users",
    "xboxlive_matchmaking_session_leave",
    "xboxlive_matchmaking_send_invites",
    "xboxlive_matchmaking_set_joinable_session",
    "xboxlive_matchmaking_join_invite",
    "xboxlive_matchmaking_join_session",
    "xboxlive_matchmaking_set_find_timeout",
    "xboxlive_chat_add_user_to_channel",
    "xboxlive_chat_remove_user_from_channel",
    "xboxlive_chat_set_muted",
    "xboxlive_chat_get_muted",
    "xboxlive_chat_add_user",
    "xboxlive_chat_remove_user",
    "xboxlive_chat_set_communication_relationship",
    "xboxlive_set_service_configuration_id",
    "psn_get_leaderboard_score_range",
    "psn_default_user_name",
    "psn_name_for_pad",
    "psn_unlock_trophy",
    "psn_get_trophy_unlock_state",
    "psn_init_np_libs",
    "psn_exit_np_libs",
    "psn_get_leaderboard_score",
    "psn_post_leaderboard_score",
    "psn_post_leaderboard_score_comment",
    "psn_check_np_availability",
    "psn_tick_error_dialog",
    "psn_get_friends_scores",
    "psn_name_for_user",
    "psn_default_user",
    "psn_user_for_pad",
    "matchmaking_reset_create_params",
    "matchmaking_add_create_param",
    "matchmaking_session_create",
    "matchmaking_session_get_users",
    "matchmaking_session_get_owner",
    "matchmaking_session_set_closed",
    "matchmaking_session_set_open",
    "matchmaking_session_set_hidden",
    "matchmaking_reset_find_params",
    "matchmaking_add_find_param",
    "matchmaking_session_find",
    "matchmaking_session_join",
    "matchmaking_session_leave",
    "matchmaking_session_update",
    "matchmaking_start",
    "matchmaking_stop",
    "matchmaking_session_invite_start",
    "matchmaking_send_invites_no_ui",
    "matchmaking_send_invites",
    "matchmaking_tick_invites",
    "matchmaking_join_invite",
    "psn_set_content_restriction",
    "psn_load_modules",
    "psn_get_avatar_url",
    "psn_get_tus_data",
    "psn_set_tus_data",
    "psn_get_tus_variable",
    "psn_set_tus_variable",
    "psn_delete_tus_data",
    "psn_content_restriction_add",
    "psn_mask_profanity",
    "psn_tick",
    "psn_init_trophy",
    "psn_init_leaderboard",
    "psn_np_status",
    "psn_show_error_dialog",
    "ps4_gamepad_reset_color",
    "ps4_gamepad_reset_colour",
    "ps4_delete_slot",
    "video_open",
    "video_close",
    "video_draw",
    "video_set_volume",
    "switch_get_operation_mode",
    "switch_get_performance_mode",
    "switch_set_performance_config",
    "switch_set_cpu_boost_mode",
    "switch_get_performance_config",
    "switch_language_get_desired_language",
    "switch_set_local_network_mode",
    "switch_controller_vibration_permitted",
    "switch_controller_show_strap_guide",
    "switch_controller_support_show",
    "switch_controller_support_set_defaults",
    "switch_controller_support_set_all",
    "switch_controller_support_set_identification_color",
    "switch_controller_support_set_identification_colour",
    "switch_controller_support_set_show_explain_text",
    "switch_controller_support_set_show_identification_colors",
    "switch_controller_support_set_show_identification_colours",
    "switch_controller_support_set_left_justify",
    "switch_controller_support_set_permit_joycon_dual",
    "switch_controller_support_set_singleplayer_only",
    "switch_controller_support_set_maintain_connections",
    "switch_controller_support_set_player_min",
    "switch_controller_support_set_player_max",
    "switch_controller_support_set_explain_text",
    "switch_controller_support_get_player_count",
    "switch_controller_support_get_selected_id",
    "switch_controller_joycon_set_holdtype",
    "switch_controller_joycon_get_holdtype",
    "switch_controller_joycon_left_connected",
    "switch_controller_joycon_right_connected",
    "switch_controller_set_supported_styles",
    "switch_controller_get_supported_styles",
    "switch_controller_set_handheld_activation_mode",
    "switch_controller_get_handheld_activation_mode",
    "switch_controller_vibrate_hd",
    "switch_controller_acceleration",
    "switch_controller_angular_velocity",
    "switch_controller_direction",
    "switch_controller_angle",
    "switch_controller_is_at_rest",
    "switch_controller_get_sixaxis_handle_count",
    "switch_controller_set_gyro_zero_drift_mode",
    "switch_controller_get_gyro_zero_drift_mode",
    "switch_controller_is_sensor_fusion_enabled",
    "switch_controller_enable_sensor_fusion",
    "switch_controller_set_sensor_fusion_params",
    "switch_controller_get_sensor_fusion_params",
    "switch_controller_reset_sensor_fusion_params",
    "switch_screenshot_disable",
    "switch_screenshot_enable",
    "switch_screenshot_set_orientation",
    "switch_recording_enable",
    "switch_recording_disable",
    "switch_save_data_mount",
    "switch_save_data_commit",
    "switch_save_data_unmount",
    "switch_theme_set",
    "switch_add_ssl_certificate",
    "switch_accounts_get_accounts",
    "switch_accounts_get_nickname",
    "switch_accounts_get_handle",
    "switch_accounts_open_preselected_user",
    "switch_accounts_open_user",
    "switch_accounts_close_user",
    "switch_accounts_login_user",
    "switch_accounts_is_user_open",
    "switch_accounts_is_user_online",
    "switch_accounts_select_account",
    "switch_accounts_get_online_token",
    "switch_accounts_network_service_available",
    "switch_irsensor_get_mode",
    "switch_irsensor_set_mode",
    "switch_accounts_get_netid",
    "switch_irsensor_common_config_set_all",
    "switch_irsensor_common_config_set_exposure_time",
    "switch_irsensor_common_config_set_light_target",
    "switch_irsensor_common_config_set_gain",
    "switch_irsensor_common_config_is_negative_image_used",
    "switch_irsensor_cluster_config_set_defaults",
    "switch_irsensor_cluster_config_set_window_of_interest",
    "switch_irsensor_cluster_config_set_object_pixel_count_min",
    "switch_irsensor_cluster_config_set_object_pixel_count_max",
    "switch_irsensor_cluster_config_set_object_intensity_min",
    "switch_irsensor_cluster_config_set_external_light_filtering",
    "switch_irsensor_cluster_create_state_buffer",
    "switch_irsensor_moment_config_set_defaults",
    "switch_irsensor_moment_config_set_window_of_interest",
    "switch_irsensor_moment_config_set_preprocess",
    "switch_irsensor_moment_config_set_preprocess_intensity_threshold",
    "switch_irsensor_moment_create_state_buffer",
    "switch_irsensor_image_config_set_defaults",
    "switch_irsensor_image_config_set_format",
    "switch_irsensor_image_config_set_orig_format",
    "switch_irsensor_image_config_set_trimming_format",
    "switch_irsensor_image_config_set_trimming_start",
    "switch_irsensor_image_config_set_external_light_filtering",
    "switch_irsensor_image_create_state_buffers",
    "switch_irsensor_hand_config_set_mode",
    "switch_irsensor_hand_create_state_buffers",
    "switch_bnvib_load",
    "switch_bnvib_unload",
    "switch_bnvib_get_value",
    "switch_bnvib_is_looping",
    "switch_bnvib_get_loop_end_position",
    "switch_bnvib_get_loop_interval",
    "switch_bnvib_get_loop_start_position",
    "switch_bnvib_get_length",
    "switch_bnvib_get_sampling_rate",
    "switch_matchmaking_start",
    "switch_matchmaking_stop",
    "switch_matchmaking_session_create",
    "switch_matchmaking_session_leave",
    "switch_matchmaking_session_find",
    "switch_matchmaking_session_join",
    "switch_matchmaking_session_autojoin",
    "switch_gameserver_login_user",
    "switch_gameserver_logout_user",
    "switch_controller_get_default joycon_assignment",
    "switch_controller_set_default_joycon_assignment",
    "switch_controller_start_lr_assignment",
    "switch_controller_stop_lr_assignment",
    "switch_leaderboard_get_scores",
    "switch_leaderboard_post_score",
    "switch_leaderboard_post_common_data",
    "switch_error_show_os_code",
    "switch_error_get_os_code_info",
    "switch_error_begin",
    "switch_error_end",
    "switch_error_set_application_code",
    "switch_error_set_dialog_message",
    "switch_error_set_fullscreen_message",
    "switch_error_set_language_code",
    "switch_free_communication_start",
    "switch_free_communication_end",
    "switch_free_communication_available",
    "switch_check_profanity",
    "switch_mask_profanity",
};
// Kept apart from kNotSupported because the answer differs: these names return 0 and write a
// console line, while the long list returns -1 silently. Moving a name between the two lists
// changes what a script sees.
const char* const kWin8[] = {
    "win8_livetile_tile_notification",
    "win8_livetile_tile_clear",
    "win8_livetile_badge_notification",
    "win8_livetile_badge_clear",
    "win8_livetile_queue_enable",
    "win8_appbar_enable",
    "win8_appbar_add_element",
    "win8_appbar_remove_element",
    "win8_share_image",
    "win8_share_screenshot",
    "win8_share_file",
    "win8_share_url",
    "win8_share_text",
    "win8_settingscharm_add_entry",
    "win8_settingscharm_add_html_entry",
    "win8_settingscharm_add_xaml_entry",
    "win8_settingscharm_set_xaml_property",
    "win8_settingscharm_get_xaml_property",
    "win8_settingscharm_remove_entry",
    "win8_search_enable",
    "win8_search_disable",
    "win8_search_add_suggestions",
    "win8_device_touchscreen_available",
    "win8_secondarytile_pin",
    "win8_secondarytile_delete",
    "win8_secondarytile_badge_notification",
    "win8_livetile_notification_begin",
    "win8_livetile_notification_secondary_begin",
    "win8_livetile_notification_expiry",
    "win8_livetile_notification_tag",
    "win8_livetile_notification_text_add",
    "win8_livetile_notification_image_add",
    "win8_livetile_notification_end",
};
// The prefix does not decide the stub. uwp_suspend and uwp_is_constrained stand in kNotSupported
// and return -1 silently, while the names here return 0 and write the UWP line. Look a name up in
// both lists before adding it, so that it is not registered twice.
const char* const kUwp[] = {
    "uwp_livetile_tile_clear",
    "uwp_livetile_badge_notification",
    "uwp_livetile_badge_clear",
    "uwp_livetile_queue_enable",
    "uwp_secondarytile_pin",
    "uwp_secondarytile_delete",
    "uwp_secondarytile_badge_notification",
    "uwp_secondarytile_tile_clear",
    "uwp_secondarytile_badge_clear",
    "uwp_livetile_notification_begin",
    "uwp_livetile_notification_secondary_begin",
    "uwp_livetile_notification_expiry",
    "uwp_livetile_notification_tag",
    "uwp_livetile_notification_text_add",
    "uwp_livetile_notification_image_add",
    "uwp_livetile_notification_end",
    "uwp_livetile_notification_template_add",
    "uwp_appbar_enable",
    "uwp_appbar_add_element",
    "uwp_appbar_remove_element",
    "uwp_device_touchscreen_available",
};

// Touches neither argc nor args, so it can serve names with quite different argument lists. The -1
// is the whole answer: no console line is written, and a script that tests only for zero will take
// it as a non-zero result.
VX_BUILTIN(F_PlatformNotSupported) { Builtin_SetReal(result, -1); }
// The arguments are ignored, so a wrong count or kind goes unnoticed here. The line is written on
// every call, which means a script calling one of these names each frame fills the console.
VX_BUILTIN(F_Win8_NotSupported) {
  Builtin_SetReal(result, 0);
  DebugConsole->WriteFormatted("Windows8 functionality not supported\n");
}
// Same shape as the Win8 stub with its own text, so the console tells which group of names the
// script called. PlatformStubs_RegisterWin8 ties each list to its stub.
VX_BUILTIN(F_UWP_NotSupported) {
  Builtin_SetReal(result, 0);
  DebugConsole->WriteFormatted("Windows UWP functionality not supported\n");
}

// Push notifications.
VX_BUILTIN(F_PushLocalNotification) {
  // Only this row of kPush writes a line and returns 0; the other rows go to F_MinusOne and return
  // -1 silently. The four arguments it is registered with are not read.
  Builtin_SetReal(result, 0);
  DebugConsole->WriteFormatted("Push notification functionality not supported on this platform\n");
}
// Gives the same answer as F_PlatformNotSupported but serves the kPush rows, so either group can
// be changed without touching the other.
VX_BUILTIN(F_MinusOne) { Builtin_SetReal(result, -1); }
// Used for the interstitial and engagement queries among others. A script that asks whether an
// advert is available gets 0, which reads as false, and so takes its path without adverts.
VX_BUILTIN(F_Zero) { Builtin_SetReal(result, 0); }
// Leaves result as the caller prepared it, so the script receives whatever value was put there
// before the call. Do not swap it for F_Zero as if they were equal: that would replace the
// prepared value with a number.
VX_BUILTIN(F_Undefined) {}

// Advertising slots are 0 to 4.
bool slotOk(RValue* args, int index) {
  // The cast to unsigned lets one comparison cover both ends of the range: slot -1 turns into
  // 4294967295 and fails the test below just as 5 does, while 0 to 4 pass.
  const uint32_t slot = uint32_t(RValue_ArgInt32(args, index));
  if (slot > 4) {
    Runtime_FatalError("Illegal advertising slot number");
    // Callers take false as the signal to stop, so nothing more is read or written for a bad slot
    // if control comes back from the error call.
    return false;
  }
  return true;
}
// The converted values are dropped; the reads remain only for whatever argument check the
// conversion makes. No slot range is tested here, unlike in F_AdsDisable and F_AdsMove, and result
// is left alone.
VX_BUILTIN(F_AdsEnable) {
  // Reads args[0] to args[2] without looking at argc, so it relies on the count of 3 in its kAds
  // row. Lowering that count means shortening this loop too.
  for (int i = 0; i < 3; ++i) RValue_ArgInt32(args, i);
}
// The row asks for five arguments but only the first two are read, so the kinds of the last three
// make no difference here.
VX_BUILTIN(F_VexaEnableAds) {
  RValue_ArgInt32(args, 0);
  RValue_ArgInt32(args, 1);
}
// Shared by a row with no arguments and a row with one, hence the argc test: without it the call
// with none would read an args[0] that was not passed. The return value of slotOk can be ignored
// because nothing follows it.
VX_BUILTIN(F_AdsDisable) {
  if (argc > 0) slotOk(args, 0);  // with no argument the slot counts as 0
}
// The slot is the third argument and is checked first, so a bad slot is reported before the other
// two are looked at. After that the reads run backwards, index 1 and then 0, which settles which
// argument is met first when several are wrong.
VX_BUILTIN(F_AdsMove) {
  if (!slotOk(args, 2)) return;
  RValue_ArgInt32(args, 1);
  RValue_ArgInt32(args, 0);
}
// Width and height share this stub because both are 0. With an illegal slot result is not written
// at all, so the 0 appears only for slots 0 to 4.
VX_BUILTIN(F_AdsDisplaySize) {
  if (slotOk(args, 0)) Builtin_SetReal(result, 0);
}
// One stub for the rows whose first argument is a text. The string is fetched and dropped, and
// result stays as the caller left it.
VX_BUILTIN(F_ReadText) { RValue_ArgString(args, 0); }
// Serves both rating rows, Vexa_LeaveRating and shop_leave_rating. Each is registered with four
// arguments, which is what makes reading indexes 0 to 3 valid without an argc test.
VX_BUILTIN(F_ReadFourTexts) {
  for (int i = 0; i < 4; ++i) RValue_ArgString(args, i);
}
VX_BUILTIN(F_AnalyticsEventExt) {
  // The event name comes first and is read before the pairs, so a problem with it shows up ahead
  // of a malformed pair.
  RValue_ArgString(args, 0);
  // One argument is the name and the rest are taken two at a time. With argc 5 this is (5 - 1) / 2
  // = 2 pairs; with argc 1 it is 0 and the loop is skipped; with argc 4 the division drops the
  // remainder, giving 1 pair, and args[3] is not looked at.
  const int pairs = (argc - 1) / 2;
  for (int p = 0; p < pairs; ++p) {
    // Pair p sits at indexes 1 + 2p and 2 + 2p: pair 0 is args[1] and args[2], pair 1 is args[3]
    // and args[4]. The kinds are compared directly with no conversion, so a number given as text
    // fails.
    if (args[1 + 2 * p].Kind() != VALUE_STRING || args[2 + 2 * p].Kind() != VALUE_REAL) {
      Runtime_FatalError("malformed analytics parameter must be string, number pair");
      // Stops at the first malformed pair, so one call raises at most one error from this loop.
      return;
    }
  }
}

// Phone tiles: a usage line unless the arguments are right.
void tileLine(int argc, RValue* args, const char* usage) {
  // The count is tested before the kind, so args[0] is looked at only when exactly one argument
  // was passed. A number is not accepted in place of the text.
  const bool ok = argc == 1 && args[0].Kind() == VALUE_STRING;
  // Either text is handed over as the format string itself, so a usage text must not contain
  // formatting marks.
  DebugConsole->WriteFormatted(ok ? "Windows Phone functionality not supported on this platform\n" : usage);
}
// Each tile name needs a function of its own because the table entry holds only a function and has
// no place for the usage text. The macro uses result, argc and args from the parameter list
// VX_BUILTIN provides. The stub returns 0 whether or not the arguments were right; a mistake costs
// only a console line, not a runtime error.
#define VX_TILE(fn, usage)          \
  VX_BUILTIN(fn) {                  \
    Builtin_SetReal(result, 0);     \
    tileLine(argc, args, usage);    \
  }
// The script name inside each usage text is typed by hand and nothing ties it to the name in
// kTiles, so renaming a row means changing the text here as well.
VX_TILE(F_TileTitle, "incorrect arguments to winphone_tile_title( title )\n")
VX_TILE(F_TileBackTitle, "incorrect arguments to winphone_tile_back_title( title )\n")
VX_TILE(F_TileBackContent, "incorrect arguments to winphone_tile_back_content( content )\n")
VX_TILE(F_TileBackContentWide, "incorrect arguments to winphone_tile_back_content_wide( content )\n")
VX_TILE(F_TileFrontImage, "incorrect arguments to winphone_tile_front_image( filename )\n")
VX_TILE(F_TileFrontImageSmall, "incorrect arguments to winphone_tile_front_image_small( filename )\n")
VX_TILE(F_TileFrontImageWide, "incorrect arguments to winphone_tile_front_image_wide( filename )\n")
VX_TILE(F_TileBackImage, "incorrect arguments to winphone_tile_back_image( filename )\n")
VX_TILE(F_TileBackImageWide, "incorrect arguments to winphone_tile_back_image_wide( filename )\n")
VX_TILE(F_TileIconImage, "incorrect arguments to winphone_tile_icon_image( filename )\n")
VX_TILE(F_TileSmallIconImage, "incorrect arguments to winphone_tile_small_icon_image( filename )\n")
VX_TILE(F_TileSmallBackgroundImage, "incorrect arguments to winphone_tile_small_background_image( filename )\n")
#undef VX_TILE
VX_BUILTIN(F_TileCycleImages) {
  // Set before the arguments are examined, so the accepted path and the error path both leave 0 in
  // result.
  Builtin_SetReal(result, 0);
  // The row is registered with -1 instead of a fixed count, so the range of one to nine file names
  // is enforced here. Testing argc first keeps a call with no arguments from reading args[0]. Only
  // the first argument's kind is tested: three arguments with a number in second place still pass.
  if (argc >= 1 && argc <= 9 && args[0].Kind() == VALUE_STRING) {
    DebugConsole->WriteFormatted("Windows Phone functionality not supported on this platform\n");
    return;
  }
  // Reached by a count of 0 or above 9 and also by a first argument that is not a string. Unlike
  // the one-argument tile stubs, which only print their usage, this one goes on to raise a runtime
  // error.
  DebugConsole->WriteFormatted(
      "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
  Runtime_FatalError("Illegal argument count");
}

// The last field of a row is its argument count. It has to cover the highest index the stub reads
// without an argc test: F_AdsMove reads index 2, so ads_move carries 3. F_AdsDisable tests argc
// itself and can therefore stand in rows with 0 and with 1.
const BuiltinRow kAds[] = {
    {"Vexa_EnableAds", F_VexaEnableAds, 5},
    {"Vexa_DisableAds", F_AdsDisable, 0},
    {"Vexa_LeaveRating", F_ReadFourTexts, 4},
    {"ads_enable", F_AdsEnable, 3},
    {"ads_disable", F_AdsDisable, 1},
    {"ads_move", F_AdsMove, 3},
    {"ads_get_display_width", F_AdsDisplaySize, 1},
    {"ads_get_display_height", F_AdsDisplaySize, 1},
    {"ads_event", F_ReadText, 1},
    {"ads_event_preload", F_ReadText, 1},
    {"ads_setup", F_ReadText, -1},
    {"ads_interstitial_available", F_Zero, 0},
    {"ads_interstitial_display", F_Zero, 0},
    {"ads_engagement_available", F_Zero, 0},
    {"ads_engagement_active", F_Zero, 0},
    {"ads_engagement_launch", F_Undefined, 0},
    {"ads_set_reward_callback", F_Undefined, 1},
};
// The clickable names do nothing and leave result alone, and that includes clickable_exists, which
// does not answer 0 by itself. shop_leave_rating is registered in this step, although its twin
// Vexa_LeaveRating comes with the advertising rows.
const BuiltinRow kClickable[] = {
    {"clickable_add", F_Undefined, -1},       {"clickable_add_ext", F_Undefined, -1},
    {"clickable_change", F_Undefined, -1},    {"clickable_change_ext", F_Undefined, -1},
    {"clickable_delete", F_Undefined, -1},    {"clickable_exists", F_Undefined, -1},
    {"clickable_set_style", F_Undefined, -1}, {"shop_leave_rating", F_ReadFourTexts, 4},
};
// The extended event takes a varying number of pairs, so it has no fixed count and works out the
// pairs from argc.
const BuiltinRow kAnalytics[] = {
    {"analytics_event", F_ReadText, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, -1},
};
// Rows with a usage text carry the count 1, matching the single argument tileLine accepts. The
// F_Undefined and F_Zero rows are silent, so a script that calls winphone_tile_count sees no line
// on the console, while one that calls winphone_tile_title does.
const BuiltinRow kTiles[] = {
    {"winphone_tile_title", F_TileTitle, 1},
    {"winphone_tile_count", F_Undefined, -1},
    {"winphone_tile_back_title", F_TileBackTitle, 1},
    {"winphone_tile_back_content", F_TileBackContent, 1},
    {"winphone_tile_back_content_wide", F_TileBackContentWide, 1},
    {"winphone_tile_front_image", F_TileFrontImage, 1},
    {"winphone_tile_front_image_small", F_TileFrontImageSmall, 1},
    {"winphone_tile_front_image_wide", F_TileFrontImageWide, 1},
    {"winphone_tile_back_image", F_TileBackImage, 1},
    {"winphone_tile_back_image_wide", F_TileBackImageWide, 1},
    {"winphone_tile_background_color", F_Undefined, -1},
    {"winphone_tile_background_colour", F_Undefined, -1},
    {"winphone_tile_icon_image", F_TileIconImage, 1},
    {"winphone_tile_small_icon_image", F_TileSmallIconImage, 1},
    {"winphone_tile_wide_content", F_Zero, -1},
    {"winphone_tile_cycle_images", F_TileCycleImages, -1},
    {"winphone_tile_small_background_image", F_TileSmallBackgroundImage, 1},
};
// The queries and the badge calls return -1, so a script can tell them from a real badge count of
// 0. Only the first row answers 0.
const BuiltinRow kPush[] = {
    {"push_local_notification", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", F_MinusOne, 1},
    {"push_get_next_local_notification", F_MinusOne, 1},
    {"push_cancel_local_notification", F_MinusOne, 1},
    {"push_get_application_badge_number", F_MinusOne, 0},
    {"push_set_application_badge_number", F_MinusOne, 1},
};

}  // namespace

// Worked out from the array itself, so it follows when names are added or removed. This holds only
// while kNotSupported is declared as an array; through a pointer the division would no longer give
// the number of entries.
size_t PlatformStubs_NotSupportedCount() { return sizeof kNotSupported / sizeof kNotSupported[0]; }
// An index at or past the count gives null instead of reading beyond the array. The index is
// unsigned, so one comparison is enough. The returned text is a string literal: it lives as long
// as the program, and the caller must not free it.
const char* PlatformStubs_NotSupportedName(size_t index) {
  return index < PlatformStubs_NotSupportedCount() ? kNotSupported[index] : nullptr;
}

// Walks the array from the front, so the name registered at step i is the one
// PlatformStubs_NotSupportedName(i) returns.
void PlatformStubs_RegisterNotSupported() {
  for (const char* name : kNotSupported) FunctionTable_Add(name, F_PlatformNotSupported, -1);
}

// Registers two lists, each with its own stub; crossing them would print the wrong platform in the
// console. The Win8 names go in before the UWP names, so changing the order of the loops changes
// the registration order.
void PlatformStubs_RegisterWin8() {
  for (const char* name : kWin8) FunctionTable_Add(name, F_Win8_NotSupported, -1);
  for (const char* name : kUwp) FunctionTable_Add(name, F_UWP_NotSupported, -1);
}

// No count is passed and the table has no closing row, so the size has to come from the array's
// type. A new row in kPush is picked up without a change here.
void PlatformStubs_RegisterPush() { Builtin_AddRows(kPush); }

// Each call registers one group only, which lets the caller place other registrations between the
// groups. All four steps have to be called for the full set of names to exist.
void PlatformStubs_RegisterAdsAndTiles(int step) {
  switch (step) {
    case 0: Builtin_AddRows(kAds); break;
    case 1: Builtin_AddRows(kClickable); break;
    case 2: Builtin_AddRows(kAnalytics); break;
    case 3: Builtin_AddRows(kTiles); break;
    // An unknown step registers nothing and reports nothing, so a wrong number shows up only
    // later, as names that are not in the table.
    default: break;
  }
}

