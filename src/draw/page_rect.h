// Texture-page entries (TexturePageRect, the texture table's record) that script values may name.
#pragma once

#include <cstdint>

#include "gfx/texture_table.h"

// Page entries made at run time register here so that a script's texture value can be told to
// be one without reading through an arbitrary address.
void PageRect_RegisterOwned(const TexturePageRect* rect);
void PageRect_UnregisterOwned(const TexturePageRect* rect);
// True for an owned entry or one inside the data file's TPAG records.
bool PageRect_IsKnown(const void* p);
