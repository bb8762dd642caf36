/*
 * Exposes gamepads to scripts through a table of named builtins that turn script arguments into
 * calls on the pad table or the mapping database. Most write a default answer first, look the slot
 * up, and let the default stand when no device comes back. Button and axis readings pass the
 * script's code through the slot's mapping before the device sees it. InitGamepadFunctions
 * registers the table and installs the device back end, which this code owns until the factory is
 * replaced.
 */
#include "window/gamepad_builtins.h"

#include <string>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "window/builtins_common.h"
#include "window/gamepad.h"
#include "window/gamepad_mapping.h"

namespace {

GamepadBackEnd* (*g_factory)() = SdlGamepad_Create;
// Owned here: made by g_factory and deleted only when the factory is replaced. Null means either
// not loaded yet or a load that gave nothing, so g_loadTried tells the two apart.
GamepadBackEnd* g_loaded = nullptr;
bool g_loadTried = false;

GamepadDevice* device(RValue* args) { return Gamepad_Slot(RValue_ArgInt32(args, 0)); }

// Only warns: the caller goes on to its slot lookup and still returns its default when no device
// is there.
void checkSupport() {
  if (!Gamepad_IsSupported()) Gamepad_WarnNoSupport();
}

// Gives a string value with no text behind it, the answer for a slot without a device. The old
// value is released before its fields are overwritten, since its pointer is gone afterwards.
void setNoText(RValue& result) {
  RValue_Release(&result);
  result.str = nullptr;
  result.flags = 0;
  result.kind = VALUE_STRING;
}

// The option name, when the argument is a string.
const char* optionName(RValue* args, int i) {
  return args[i].Kind() == VALUE_STRING ? RValue_ArgString(args, i) : nullptr;
}

VX_BUILTIN(F_IsSupported) { Builtin_SetReal(result, Truth(Gamepad_IsSupported())); }
VX_BUILTIN(F_DeviceCount) { Builtin_SetReal(result, Gamepad_Count()); }
VX_BUILTIN(F_IsConnected) {
  Builtin_SetReal(result, 0);
  if (GamepadDevice* d = device(args)) Builtin_SetReal(result, Truth(d->connected()));
}
VX_BUILTIN(F_Description) {
  setNoText(result);
  if (GamepadDevice* d = device(args)) Builtin_SetString(result, d->description());
}
VX_BUILTIN(F_GetThreshold) {
  Builtin_SetReal(result, 0);
  if (GamepadDevice* d = device(args)) Builtin_SetReal(result, d->threshold);
}
VX_BUILTIN(F_SetThreshold) {
  Builtin_SetReal(result, 0);
  GamepadDevice* d = device(args);
  if (!d) return;
  const float v = static_cast<float>(RValue_ArgReal(args, 1));
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too. 0
  // and 1 themselves are accepted, and a refused value leaves the stored threshold as it was.
  if (!(v >= 0.0f && v <= 1.0f)) return Runtime_FatalError("Button threshold is outside the accepted range");
  d->threshold = v;
}
VX_BUILTIN(F_GetDeadZone) {
  Builtin_SetReal(result, 0);
  if (GamepadDevice* d = device(args)) Builtin_SetReal(result, d->deadZone);
}
VX_BUILTIN(F_SetDeadZone) {
  Builtin_SetReal(result, 0);
  GamepadDevice* d = device(args);
  // An absent device ends the call before the value is looked at, so an out-of-range dead zone for
  // an empty slot raises no error.
  if (!d) return;
  const float v = static_cast<float>(RValue_ArgReal(args, 1));
  if (!(v >= 0.0f && v <= 1.0f)) return Runtime_FatalError("Axis dead zone is outside the accepted range");
  d->deadZone = v;
}
VX_BUILTIN(F_ButtonCount) {
  Builtin_SetReal(result, 0);
  if (GamepadDevice* d = device(args)) Builtin_SetReal(result, d->ButtonCount());
}

// The button readings share their shape: support check, range, translated code.
template <typename Read>
void buttonReading(RValue& result, RValue* args, Read read) {
  Builtin_SetReal(result, 0);
  checkSupport();
  const int32_t slot = RValue_ArgInt32(args, 0);
  GamepadDevice* d = Gamepad_Slot(slot);
  if (!d) return;
  // The slot number goes along with the script's code because the translation depends on both;
  // read receives only the translated code.
  Builtin_SetReal(result, read(*d, Gamepad_MapButton(slot, RValue_ArgInt32(args, 1))));
}

VX_BUILTIN(F_ButtonCheck) {
  buttonReading(result, args, [](GamepadDevice& d, int32_t c) { return Truth(d.ButtonDown(c)); });
}
VX_BUILTIN(F_ButtonCheckPressed) {
  buttonReading(result, args, [](GamepadDevice& d, int32_t c) { return Truth(d.ButtonPressed(c)); });
}
VX_BUILTIN(F_ButtonCheckReleased) {
  buttonReading(result, args, [](GamepadDevice& d, int32_t c) { return Truth(d.ButtonReleased(c)); });
}
VX_BUILTIN(F_ButtonValue) {
  buttonReading(result, args, [](GamepadDevice& d, int32_t c) { return double(d.ButtonValue(c)); });
}
VX_BUILTIN(F_AxisCount) {
  Builtin_SetReal(result, 0);
  if (GamepadDevice* d = device(args)) Builtin_SetReal(result, d->AxisCount());
}
VX_BUILTIN(F_AxisValue) {
  Builtin_SetReal(result, 0);
  checkSupport();
  const int32_t slot = RValue_ArgInt32(args, 0);
  GamepadDevice* d = Gamepad_Slot(slot);
  if (!d) return;
  Builtin_SetReal(result, d->AxisValue(Gamepad_MapAxis(slot, RValue_ArgInt32(args, 1))));
}
VX_BUILTIN(F_HatValue) {
  Builtin_SetReal(result, 0);
  checkSupport();
  if (GamepadDevice* d = device(args)) Builtin_SetReal(result, d->HatValue(RValue_ArgInt32(args, 1)));
}
VX_BUILTIN(F_HatCount) {
  Builtin_SetReal(result, 0);
  if (GamepadDevice* d = device(args)) Builtin_SetReal(result, d->HatCount());
}
VX_BUILTIN(F_RemoveMapping) {
  RValue_Release(&result);
  result = RValue_Undefined();
  if (GamepadDevice* d = device(args)) d->RemoveMapping();
}
VX_BUILTIN(F_TestMapping) {
  RValue_Release(&result);
  result = RValue_Undefined();
  GamepadDevice* d = device(args);
  if (d) d->TestMapping(RValue_ArgString(args, 1));
}
VX_BUILTIN(F_GetMapping) {
  GamepadDevice* d = device(args);
  // Failures here are ordinary strings, so a script has to compare the text to tell them from a
  // mapping.
  if (!d) return Builtin_SetString(result, "device index out of range");
  Builtin_SetString(result, d->mapping() ? GamepadMapping_Print(*d->mapping()) : std::string("no mapping"));
}
VX_BUILTIN(F_GetGuid) {
  GamepadDevice* d = device(args);
  if (!d) return Builtin_SetString(result, "device index out of range");
  Builtin_SetString(result, d->Guid().empty() ? std::string("none") : d->Guid());
}
VX_BUILTIN(F_SetVibration) {
  Builtin_SetReal(result, 0);
  checkSupport();
  GamepadDevice* d = device(args);
  if (!d) return;
  d->SetVibration(static_cast<float>(RValue_ArgReal(args, 1)), static_cast<float>(RValue_ArgReal(args, 2)));
}
VX_BUILTIN(F_AddMappingFromString) {
  RValue_Release(&result);
  result = RValue_Undefined();
  const char* text = RValue_ArgString(args, 0);
  GamepadMapping* m = GamepadMapping_ParseLine(text ? text : "");
  if (!m) {
    ReleaseConsole->WriteFormatted("Unable to parse mapping string - %s\n", text ? text : "");
    return;
  }
  // The database takes over the record and frees it on reset. It goes to the front of the list, so
  // it wins over an earlier record with the same GUID and platform.
  GamepadMapping_AddToDatabase(m);
}
VX_BUILTIN(F_AddMappingFromFile) {
  Builtin_SetReal(result, GamepadMapping_LoadFile(RValue_ArgString(args, 0)));
}
VX_BUILTIN(F_GetHardwareMappings) {
  std::string all;
  for (const GamepadMapping* m = GamepadMapping_Head(); m; m = m->next) all += GamepadMapping_Print(*m) + "\n";
  Builtin_SetString(result, all);
}
VX_BUILTIN(F_SetColour) {
  Builtin_SetReal(result, 0);
  checkSupport();
  GamepadDevice* d = device(args);
  if (!d) return;
  // Going through int64_t first lets a negative script number wrap into 32 bits: -1 becomes
  // 0xFFFFFFFF, and the mask below leaves 0xFFFFFF.
  const uint32_t colour = static_cast<uint32_t>(static_cast<int64_t>(RValue_ArgReal(args, 1)));
  // Bit 24 is set on every colour, so black is sent as 0x1000000 and never as zero.
  d->SetColour((colour & 0xFFFFFFu) | 0x1000000u);
}
// No pad has options here: setting fails and getting finds nothing, each with its message.
VX_BUILTIN(F_SetOption) {
  RValue_Release(&result);
  result = RValue_Bool(false);
  checkSupport();
  const int32_t slot = RValue_ArgInt32(args, 0);
  if (!Gamepad_Slot(slot)) return;
  const char* name = optionName(args, 1);
  ReleaseConsole->WriteFormatted("Failed to set option '%s' for gamepad %d.\n", name ? name : "", slot);
}
VX_BUILTIN(F_GetOption) {
  RValue_Release(&result);
  result = RValue_Undefined();
  checkSupport();
  const int32_t slot = RValue_ArgInt32(args, 0);
  if (!Gamepad_Slot(slot)) return;
  const char* name = optionName(args, 1);
  ReleaseConsole->WriteFormatted("Could not get option '%s' for gamepad %d.\n", name ? name : "", slot);
}

// The last column is the argument count. The functions index args directly, so it must cover the
// highest index they read: F_SetVibration reads args[2] and needs 3. Both spellings of colour lead
// to one function.
const BuiltinRow kGamepadRows[] = {
    {"gamepad_is_supported", F_IsSupported, 0},
    {"gamepad_get_device_count", F_DeviceCount, 0},
    {"gamepad_is_connected", F_IsConnected, 1},
    {"gamepad_get_description", F_Description, 1},
    {"gamepad_get_button_threshold", F_GetThreshold, 1},
    {"gamepad_set_button_threshold", F_SetThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GetDeadZone, 1},
    {"gamepad_set_axis_deadzone", F_SetDeadZone, 2},
    {"gamepad_button_count", F_ButtonCount, 1},
    {"gamepad_button_check", F_ButtonCheck, 2},
    {"gamepad_button_check_pressed", F_ButtonCheckPressed, 2},
    {"gamepad_button_check_released", F_ButtonCheckReleased, 2},
    {"gamepad_button_value", F_ButtonValue, 2},
    {"gamepad_axis_count", F_AxisCount, 1},
    {"gamepad_axis_value", F_AxisValue, 2},
    {"gamepad_hat_value", F_HatValue, 2},
    {"gamepad_hat_count", F_HatCount, 1},
    {"gamepad_remove_mapping", F_RemoveMapping, 1},
    {"gamepad_test_mapping", F_TestMapping, 2},
    {"gamepad_get_mapping", F_GetMapping, 1},
    {"gamepad_get_guid", F_GetGuid, 1},
    {"gamepad_set_vibration", F_SetVibration, 3},
    {"gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GetHardwareMappings, 0},
    {"gamepad_set_color", F_SetColour, 2},
    {"gamepad_set_colour", F_SetColour, 2},
    {"gamepad_set_option", F_SetOption, 3},
    {"gamepad_get_option", F_GetOption, 2},
};

}  // namespace

// Can be called again: the rows are added on each call, the database is filled once per process,
// and the back end is built once per factory. A factory that gave null is not retried, and the
// null is still handed on.
void InitGamepadFunctions() {
  Builtin_AddRows(kGamepadRows);
  static bool databaseLoaded = false;  // the database lives for the process
  if (!databaseLoaded) {
    databaseLoaded = true;
    GamepadMapping_LoadStartup();
  }
  if (!g_loadTried) {
    g_loadTried = true;
    g_loaded = g_factory ? g_factory() : nullptr;
  }
  Gamepad_SetBackEnd(g_loaded);
}

void GamepadBuiltins_SetBackEndFactory(GamepadBackEnd* (*factory)()) {
  g_factory = factory;
  // Detached before the delete, so the pad code is not left holding a freed back end. Clearing
  // g_loadTried makes the next InitGamepadFunctions call the new factory; until then there is no
  // back end.
  Gamepad_SetBackEnd(nullptr);
  delete g_loaded;
  g_loaded = nullptr;
  g_loadTried = false;
}

GamepadBackEnd* GamepadBuiltins_BackEnd() { return g_loaded; }
