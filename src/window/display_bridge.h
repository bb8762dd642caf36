// Joins the window to the graphics device: the device's window hooks (the SDL window, screen and
// cursor, placing and full screen) and the display hooks of the window built-ins (modes, reset),
// and, once per frame, hands the window's requests (full screen, a wanted size, the reset
// countdown) to the device and reads its sizes back. Without a device the window carries out its
// own requests.
#pragma once

void DisplayBridge_Install();
void DisplayBridge_Frame();
