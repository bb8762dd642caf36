// Installs the physics area: the movement stage's world step, the rooms' and instances' physics
// hooks, the physics built-ins and the phy_* variables.
#pragma once

void Physics_Install();

// The built-in family (registered at its step of the family registration).
void Physics_RegisterBuiltins();
// The phy_* instance variables.
void Physics_ProvideVariables();
