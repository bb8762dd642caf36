// The program's own block of built-in images: u32 count, count x (u32 size, u32 offset from the
// block's start), then the images ("RAW " pages or PNG). This program's 18: 0-14 64 x 64 "RAW "
// (1-14 the particle shapes, white with the shape in alpha), 15 the debug font's 256 x 128
// "RAW " sheet, 16 a 64 x 64 PNG and 17 the 1920 x 1080 PNG splash picture. 0 and 16 are unused.
#pragma once

#include <cstddef>
#include <cstdint>

struct DeviceTexture;

constexpr int32_t kEmbeddedShapeFirst = 1, kEmbeddedFontSheet = 15, kEmbeddedSplash = 17;

// The block, compiled into the program.
const uint8_t* EmbeddedImages_ProgramBlock();
// Remembers the block and the sum of its image sizes (start-up, before any texture is made).
void EmbeddedImage_RegisterTable(const uint8_t* block);
// A device texture over image n's bytes (kept in the block); null for n outside the block.
DeviceTexture* EmbeddedImage_CreateTexture(int32_t image);
// True for a pointer into the registered block's images.
bool EmbeddedImage_Contains(const void* p);
// Size of image n's bytes, 0 outside the block.
uint32_t EmbeddedImage_Size(int32_t image);
// Registers the program's block when no block is registered yet (drawing code used before the
// start-up stage, as in tests).
void EmbeddedImages_Ensure();
