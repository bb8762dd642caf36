// Image decoding (PNG, JPEG, the first frame of a GIF) into RGBA bytes, rows top first, and PNG
// writing into the save area. Each decode works on the bytes it is given only: a failed decode
// gives no image, never an earlier one.
#pragma once

#include <cstdint>
#include <vector>

// Decodes a PNG; when scale is set it is halved while the global texture scale allows. The
// pixels stay valid until PNG_FreeDecoder or the next decode. Null (and -1 x -1) on failure.
const uint8_t* PNG_Decode(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height, bool scale);
void PNG_FreeDecoder();
bool PNG_GetSize(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height);
// New allocations (free with delete[]), or null.
uint8_t* JPEG_Decode(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height);
uint8_t* GIF_DecodeFirstFrame(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height);
// The same decode straight into pixels (one word a pixel, the same RGBA bytes in memory order),
// which it resizes to the logical screen; false, with pixels emptied, on failure.
bool GIF_DecodeFirstFrameInto(const uint8_t* bytes, int32_t size, std::vector<uint32_t>* pixels,
                              int32_t* width, int32_t* height);
// 1 when written. The file appears complete or not at all.
int32_t write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
// Encodes RGBA pixels as PNG bytes (for tests and the builder); false on failure.
bool PNG_Encode(const uint8_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>* out);

// texture_global_scale (1 by default).
void Image_SetGlobalScale(int32_t factor);
int32_t Image_GlobalScale();
