// The script's gamepad functions over the pad table and the mapping database.
#pragma once

#include "platform/gamepad_backend.h"

// Adds the rows, loads the mapping database, then takes the device back end (null: unsupported).
void InitGamepadFunctions();
// Which back end the registration tail takes (tests set the null one; the default opens SDL's).
void GamepadBuiltins_SetBackEndFactory(GamepadBackEnd* (*factory)());
GamepadBackEnd* GamepadBuiltins_BackEnd();
