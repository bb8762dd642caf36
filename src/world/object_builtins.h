// The object built-ins of the resource family (existence, names, the defaults new instances take,
// parents, run-time object types), handed to its registration with Builtin_Provide.
#pragma once

void Object_ProvideBuiltins();
