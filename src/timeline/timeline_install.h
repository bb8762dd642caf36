// Installs timelines and animation curves into the game loop: the TMLN and ACRV readers, the frame step's timeline stage,
// the built-ins, the asset lookups and the timeline names of error reports.
#pragma once

void Timeline_Install();
