// Connects the grid path finder and the step planners to what they test and write: the instance
// queries (boxes, shapes, placement), the path table and the data-structure grids.
#pragma once

// Fills MotionPlanning_Hooks; safe to call again.
void MotionPlanning_InstallHooks();
