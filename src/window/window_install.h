// Fills the window and input layers of the seam and registers the window area's built-in
// families and stage hooks.
#pragma once

void Window_Install();
