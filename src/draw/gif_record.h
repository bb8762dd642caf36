// Animated GIFs recorded from surfaces: gif_open makes a writer (its bytes go to a grow buffer),
// each gif_add_surface appends a frame read back from a surface, reduced to 256 colours by the
// fixed 3-3-2 palette or by the colour quantiser, and gif_save / gif_save_buffer encode it all.
// Every frame carries a loop-for-ever application block and a graphic control block with its delay.
#pragma once

#include <cstdint>

// The 3-3-2 palette index of a script colour (red in the low byte).
int32_t Gif_FixedIndex(uint32_t colour);
// A new GIF's index; -1 for an empty or oversized picture or when the writer cannot open.
int32_t Gif_Open(int32_t width, int32_t height, int32_t background);
// quantise: 0 the fixed palette, 1 sample factor 30, 3 factor 1, anything else factor 10. 0, or
// -1 for an unknown GIF or surface or a surface that could not be read back.
int32_t Gif_AddSurface(int32_t gif, int32_t surface, int32_t delay, int32_t x, int32_t y, int32_t quantise);
// Encodes the GIF into its buffer and frees its slot; the buffer (the caller's now), or -1.
int32_t Gif_SaveToBuffer(int32_t gif);
void Gif_ProvideBuiltins();
void Gif_FreeAll();
