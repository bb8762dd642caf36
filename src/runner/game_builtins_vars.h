// The built-in variables over instances, the current room, its views and the game state, handed
// to the built-in variable registration (BuiltinVar_Provide) before it runs.
#pragma once

void Runner_ProvideBuiltinVars();
