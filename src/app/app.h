// The top of the engine: the one place that knows every area. Each area above the game loop
// offers <Area>_Install(), which fills its layer tables and registers its chunk readers, families
// and stage hooks (runner/neighbours.h); App_InstallAreas calls them all, lowest area first.
#pragma once

// Once per process, before the life cycle runs (the runner's main, integration tests). Calling it
// again is harmless.
void App_InstallAreas();
