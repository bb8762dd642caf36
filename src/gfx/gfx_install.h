// Installs the graphics device into the engine: the graphics layer of the seam, the TXTR chunk
// reader and the shutdown hooks.
#pragma once

void Gfx_Install();
// The main window for the device's context (null: headless). The window area sets it.
void Gfx_SetMainWindowSource(void* (*source)());
