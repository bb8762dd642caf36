// Drawing for the audio debug overlays, through the primitives the drawing side installs
// (Audio_SetOverlayPrimitives); without them nothing is drawn. Colours are the overlay's 32-bit
// words: alpha in the top byte, then blue, green, red.
#pragma once

#include <cstdint>

void Overlay_Text(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void Overlay_Rect(float x, float y, float w, float h, uint32_t colour);
float Overlay_Width(const char* text);
float Overlay_LineHeight();
