// Fills the drawing code's device hooks (batch, quad emitters, textures, render targets, view,
// image codecs) from the graphics device.
#pragma once

void Draw_InstallDevice();
