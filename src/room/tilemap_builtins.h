// The tilemap and tile-word built-ins, and the per-step tilemap animation.
#pragma once

struct CRoomLayerTilemap;

void Tilemap_RegisterBuiltins();
// Advances the animation frame by one step of the tile set's frame time.
void Tilemap_Step(CRoomLayerTilemap* tilemap);
