// The keyboard and mouse built-ins. Their rows belong to the interaction family; the window area
// hands the implementations over by name and adds any row that family did not register.
#pragma once

void InputBuiltins_Provide();
void InputBuiltins_RegisterMissing();
