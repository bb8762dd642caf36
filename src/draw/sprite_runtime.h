// Sprites made and changed at run time: from image files, from surfaces, as copies, merges and
// replacements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/sprite.h"

// Decodes an image file's bytes (PNG, JPEG or the first frame of a GIF) into RGBA pixels;
// installed by the device's image code. Null or false: the image cannot be read.
extern bool (*Sprite_DecodeImage)(const uint8_t* bytes, size_t size, SpriteBitmap* out);
// Resolves a file name to its bytes (save area first, then the program bundle); null: none.
extern bool (*Sprite_ReadFile)(const char* name, std::vector<uint8_t>* out);

// Cuts an image into a strip of frames: the frame width is the image width / frames. More frames
// than the image is wide are refused (the sprite left without frames; loading answers false).
void Sprite_LoadStrip(CSprite& s, const SpriteBitmap* image, bool removeBackground, bool smooth, int32_t frames,
                      bool keepBackground);
bool Sprite_LoadFromPixels(CSprite& s, const SpriteBitmap& image, int32_t frames, bool precise,
                           bool removeBackground, bool smooth, int32_t xo, int32_t yo, bool keepBackground);
// The same, taking the image: a one-frame sprite keeps its pixels as they are, with no copy.
bool Sprite_LoadFromPixels(CSprite& s, SpriteBitmap&& image, int32_t frames, bool precise,
                           bool removeBackground, bool smooth, int32_t xo, int32_t yo, bool keepBackground);
bool Sprite_AddFromFile(CSprite& s, const char* path, int32_t frames, bool precise, bool removeBackground,
                        bool smooth, bool preload, int32_t xo, int32_t yo, bool keepBackground);
struct HTTP_REQ_CONTEXT;
constexpr int32_t kSpriteLoadedEvent = 60;  // the image-loaded asynchronous event
// Completion of a sprite download (main thread, in the request pump): fills the slot's sprite
// when the reply is a decodable image and answers the event with its map in *asyncLoad.
int32_t Sprite_AddHttpCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
void Sprite_AddHttpFree(HTTP_REQ_CONTEXT* record);
// The request record a download carries (flags: 1 precise, 2 remove background, 4 smooth).
void* Sprite_NewDownloadRequest(int32_t slot, int32_t frames, int32_t xo, int32_t yo, int32_t flags);

// A web address (http:// or https://) starts a download and answers the new index at once.
// -1 for no name, a missing file or a load failure (the appended slot is given up).
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                   bool preload, int32_t xo, int32_t yo);
bool SpriteTable_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground,
                         bool smooth, bool preload, int32_t xo, int32_t yo);
void Sprite_CopyFrom(CSprite& d, const CSprite& s);
// False after a script error (either sprite without frame bitmaps).
bool Sprite_Merge(CSprite& d, const CSprite& s);
void Sprite_AddFromSurface(CSprite& s, const SpriteBitmap& image, bool removeBackground, bool smooth,
                           bool keepBackground);
void Sprite_CreateFromSurface(CSprite& s, const SpriteBitmap& image, bool precise, bool removeBackground,
                              bool smooth, bool preload, int32_t xo, int32_t yo, bool keepBackground);
// A copy of a frame bitmap; null outside the frames, without bitmaps or for vector sprites.
const SpriteBitmap* Sprite_FrameBitmap(const CSprite& s, int32_t frame);

// Background removal by the bitmap conversion: the colour of the bottom-left pixel becomes
// transparent (bled from a neighbour); smooth then softens the edges next to removed pixels.
SpriteBitmap Bitmap_Convert(const SpriteBitmap& in, bool removeBackground, bool smooth);
SpriteBitmap Bitmap_Resize(const SpriteBitmap& in, int32_t width, int32_t height);
SpriteBitmap Bitmap_CopyRect(const SpriteBitmap& in, int32_t x, int32_t y, int32_t w, int32_t h);
