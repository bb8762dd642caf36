// The camera built-ins and the view_get_* / view_set_* functions over the view variables.
#pragma once

#include <cstdint>

void Camera_RegisterBuiltins();
int32_t Camera_BuiltinCount();
