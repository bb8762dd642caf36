// Installs the audio area into the seam: the tick, the SOND/AGRP/AUDO readers, the built-in
// family and the start-up, game-end and shutdown hooks.
#pragma once

void Audio_Install();
