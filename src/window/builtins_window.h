// The window and display built-ins. Their rows belong to the graphic family (and window_handle,
// window_device to the misc family); the window area hands the implementations over by name and
// adds any row no family registered.
#pragma once

void WindowBuiltins_ProvideAll();
void WindowBuiltins_RegisterMissing();
