// The audio built-in family ("Sound" step of the family registration).
#pragma once

#include <cstdint>

void Sound_RegisterBuiltins();
// The registration table, for checks of its order.
int32_t Sound_BuiltinCount();
const char* Sound_BuiltinName(int32_t index);
int32_t Sound_BuiltinArgs(int32_t index);
