// Installs the room-drawing area: the room render as the frame's draw stage, the BGND reader,
// the camera and view built-ins, the cameras behind the rooms, surfaces and window mapping.
#pragma once

void Room_Install();
