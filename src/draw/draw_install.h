// Fills the seam for the drawing area: its chunk readers, its built-in families, its stage hooks
// and the collision layer's sprite hooks. Idempotent.
#pragma once

void Draw_Install();
