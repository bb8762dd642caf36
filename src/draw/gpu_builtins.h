// The "3D.." built-in family: gpu_ state getters and setters, the state as a ds map, draw_flush and
// draw_texture_flush, matrices with the script-side matrix stack (51 entries, the base the
// identity), and the eight lights with the lighting switch. The stack and light rows exist only
// in data files whose rooms are made of layers.
#pragma once

void Gpu_RegisterBuiltins();
// The script-side light records, ambient colour and lighting flag back to their start values.
void Gpu_ResetLights();
