// The misc family's registration: events, externals, window handles, debug output, GIF, alarms,
// variable reflection, the collector, the clipboard, dates, game speed and extensions.
#pragma once

// Adds the family's rows (90 in a version-2 game without Steam; the external rows need Steam off,
// the GIF and collector rows a version-2 game).
void Misc_RegisterBuiltins();
