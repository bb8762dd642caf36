// The platform family: operating-system and device information, URL opening, digests and
// Base64, GUI size, application surface, pointer and virtual-key built-ins, and the registration
// of the whole family in its fixed order with the stubs of other platforms' names.
#pragma once

#include <cstddef>
#include <cstdint>

void PlatformBuiltins_Provide();
// The value of os_type, for other code (the debugger link, the profiler's dump).
inline int32_t GetOsType() { return 0; }
// Registration routines of the family steps.
void InitVexaFunctions();
void InitWin8Functions();
void InitPushFunctions();

// The checked-mode flag ars_release_mode sets; it also binds ds_grid_set, ds_grid_get and the
// vertex writers to their checked (true) or fast (false) implementations.
extern bool Platform_CheckedMode;

// Pause event: os_is_paused reads 1 for the one frame after another program took the focus.
void Platform_RequestPauseEvent();
void PlatformServices_Tick();
// The social request queue's frame step, run first by PlatformServices_Tick (installed by its owner).
extern void (*PlatformServices_SocialHook)();
bool Platform_IsPaused();
void PlatformServices_Reset();

// Legacy joysticks: raises the joystick events of the mouse kind once per frame, only when some
// object handles one. The device read is a hook (null: no joystick present).
struct LegacyJoystickState {
  uint32_t x, y, buttons;
};
extern bool (*Joystick_ReadHook)(int32_t index, LegacyJoystickState* out);
void Joystick_Update();
void Joystick_Enumerate();
void Joystick_Reset();

// The language code of a language identifier per the platform's table, "--" when not listed.
const char* Os_LanguageCodeOf(const char* localeLanguage);

// Names registered to the stubs of other platforms, in registration order (tests).
size_t PlatformStubs_NotSupportedCount();
const char* PlatformStubs_NotSupportedName(size_t index);
void PlatformStubs_RegisterNotSupported();
void PlatformStubs_RegisterWin8();
void PlatformStubs_RegisterPush();
void PlatformStubs_RegisterAdsAndTiles(int step);  // 0 ads, 1 clickable + rating, 2 analytics, 3 tiles

// The operating-system named constants (after the built-in constants; names already registered
// keep their entry). os_psp only for data files that are not layered, the virtual-keyboard
// constants only for layered ones, as the layered flag stands when they are registered.
void InitOsConstants();
