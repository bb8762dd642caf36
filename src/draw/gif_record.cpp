/*
 * Records animated GIFs for scripts through giflib. A slot table pairs each writer with the buffer
 * its output callback appends to, and the slot's index is the handle scripts pass back. Opening
 * fills a slot, adding a surface appends a frame to the writer's in-memory list, and nothing is
 * encoded until finish spews that list. Either save call goes through finish and empties the slot,
 * so its index may then be handed out again. The buffer stays held from opening until a save or
 * Gif_FreeAll lets it go.
 */
#include "draw/gif_record.h"

#include <gif_lib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "draw/colour_quantiser.h"
#include "draw/surface.h"
#include "script/builtins_rows.h"

namespace {

// A slot is free exactly when gif is null; finish resets both fields together.
struct GifSlot {
  GifFileType* gif = nullptr;
  int32_t buffer = -1;
};
std::vector<GifSlot> g_gifs;

// giflib's output callback. UserData is a buffer index cast to a pointer, so it must never be
// dereferenced. Returning 0 instead of length is how giflib learns that the write failed.
int writeToBuffer(GifFileType* f, const GifByteType* data, int length) {
  auto index = int32_t(reinterpret_cast<intptr_t>(f->UserData));
  return Buffer_AppendBytes(index, data, length) < 0 ? 0 : length;
}

// Entry order must match Gif_FixedIndex: r * 32 + g * 4 + b. Each channel takes the middle of its
// step, so r = 7 gives 7.5 * 255 / 8 = 239 and entry 0 is (15, 15, 31), not pure black.
std::vector<GifColorType> fixedPalette() {
  std::vector<GifColorType> p(256);
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 4; ++b) {
        GifColorType& c = p[size_t(r * 32 + g * 4 + b)];
        c.Red = GifByteType((r + 0.5) * 255 / 8);
        c.Green = GifByteType((g + 0.5) * 255 / 8);
        c.Blue = GifByteType((b + 0.5) * 255 / 4);
      }
  return p;
}

// Null for a free slot as well as for a bad index. The pointer goes stale when Gif_Open grows the
// vector, so it must not be kept.
GifSlot* slotOf(int32_t index) {
  if (index < 0 || index >= int32_t(g_gifs.size()) || !g_gifs[size_t(index)].gif) return nullptr;
  return &g_gifs[size_t(index)];
}

// Writes the GIF into its buffer and frees the writer; the slot is emptied. The buffer, still held
// (Buffer_Hold) for the caller to let go, or -1.
int32_t finish(int32_t index) {
  GifSlot* s = slotOf(index);
  if (!s) return -1;
  int32_t buffer = s->buffer;
  // EGifSpew writes a copy of the global colour table and closes the writer, leaving the saved
  // frames and the table it was given to their owner.
  GifFileType frames{};
  // The frames and the colour table are noted before EGifSpew, because the writer may be gone
  // afterwards. The zeroed local only lets GifFreeSavedImages reach the frames.
  frames.SavedImages = s->gif->SavedImages;
  frames.ImageCount = s->gif->ImageCount;
  ColorMapObject* global = s->gif->SColorMap;
  EGifSpew(s->gif);
  GifFreeSavedImages(&frames);
  GifFreeMapObject(global);
  *s = GifSlot{};
  return buffer;
}

#define BI(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

BI(F_GifOpen) {
  // Set first, so the script still gets -1 if the runtime error returns.
  Builtin_SetReal(result, -1);
  if (argc < 2) {
    Runtime_FatalError("gif_open: must specify dimensions for gif");
    return;
  }
  int32_t background = argc > 2 ? Gif_FixedIndex(uint32_t(RValue_ArgInt32(args, 2))) : 0;
  Builtin_SetReal(result, Gif_Open(RValue_ArgInt32(args, 0), RValue_ArgInt32(args, 1), background));
}

BI(F_GifAddSurface) {
  int32_t x = argc > 3 ? RValue_ArgInt32(args, 3) : 0, y = argc > 4 ? RValue_ArgInt32(args, 4) : 0;
  int32_t quantise = argc > 5 ? RValue_ArgInt32(args, 5) : 2;
  Builtin_SetReal(result, Gif_AddSurface(RValue_ArgInt32(args, 0), RValue_ArgInt32(args, 1),
                                         RValue_ArgInt32(args, 2), x, y, quantise));
}

BI(F_GifSave) {
  (void)argc;
  int32_t index = RValue_ArgInt32(args, 0);
  std::string name(RValue_ArgString(args, 1));
  // From here the recording is gone whether or not the file can be written, and the buffer is
  // still held, so both outcomes of Save must reach Buffer_LetGoAndFree.
  int32_t buffer = finish(index);
  if (buffer < 0) {
    Builtin_SetReal(result, -1);
    return;
  }
  BufferObject* b = Buffer_Get(buffer);
  const bool saved = b && b->Save(name.c_str(), 0, -1);
  Buffer_LetGoAndFree(buffer);
  Builtin_SetReal(result, saved ? 0 : -1);
}

BI(F_GifSaveBuffer) {
  (void)argc;
  Builtin_SetReal(result, Gif_SaveToBuffer(RValue_ArgInt32(args, 0)));
}

#undef BI

}  // namespace

// 0x4080FF (red 255, green 128, blue 64) gives 7 * 32 + 4 * 4 + 1 = 241. Bits above the low 24 are
// ignored, so the result stays within 0 to 255.
int32_t Gif_FixedIndex(uint32_t colour) {
  uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  return int32_t((r * 8 / 256) * 32 + (g * 8 / 256) * 4 + b * 4 / 256);
}

int32_t Gif_Open(int32_t width, int32_t height, int32_t background) {
  // A frame is one byte per pixel: sizes that are empty or that overflow are refused.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || int64_t(width) * height > 0x7FFFFFFF) return -1;
  size_t slot = 0;
  while (slot < g_gifs.size() && g_gifs[slot].gif) ++slot;
  // With 4 slots all in use, slot is 4 and the table grows to 8, so slot names the first new
  // entry.
  if (slot == g_gifs.size()) g_gifs.resize(g_gifs.empty() ? 1 : g_gifs.size() * 2);
  int32_t buffer = Buffer_Create(16384, 1, 1);
  if (buffer < 0) return -1;
  int error = 0;
  GifFileType* gif = EGifOpen(reinterpret_cast<void*>(intptr_t(buffer)), writeToBuffer, &error);
  if (!gif) {
    Buffer_Free(buffer);
    return -1;
  }
  // Written by index until it is saved: no script may delete it or take its index meanwhile.
  Buffer_Hold(buffer);
  gif->SWidth = width;
  gif->SHeight = height;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = background;
  std::vector<GifColorType> palette = fixedPalette();
  // GifMakeMapObject copies the colours, so the local vector may go; finish frees the copy.
  gif->SColorMap = GifMakeMapObject(256, palette.data());
  g_gifs[slot] = GifSlot{gif, buffer};
  return int32_t(slot);
}

// x and y name the surface pixel shown at the frame's top left: with x = 10, frame column 0 shows
// surface column 10.
int32_t Gif_AddSurface(int32_t index, int32_t surface, int32_t delay, int32_t x, int32_t y, int32_t quantise) {
  GifSlot* s = slotOf(index);
  SurfaceRecord* surf = SurfaceTable_Find(surface);
  if (!s || !surf || !SurfaceTable_Contains(surface)) return -1;
  int32_t factor = quantise == 1 ? 30 : quantise == 3 ? 1 : quantise == 0 ? 0 : 10;
  GifFileType* gif = s->gif;
  const int32_t w = gif->SWidth, h = gif->SHeight, sw = surf->width, sh = surf->height;

  // The surface first: a frame is only made from pixels that could be read.
  std::vector<uint32_t> pixels(size_t(std::max(sw, 0)) * size_t(std::max(sh, 0)));
  if (pixels.empty() || !Surface_Device.readPixels ||
      !Surface_Device.readPixels(surf->texture, 0, 0, sw, sh, pixels.data()))
    return -1;

  // Starts as background so that fixed-palette pixels beyond the surface show it. The quantised
  // path overwrites every byte.
  std::vector<GifByteType> raster(size_t(w) * size_t(h), GifByteType(gif->SBackGroundColor));
  // 64-bit coordinates keep a large script offset plus a column from overflowing.
  auto inside = [&](int64_t px, int64_t py) { return px >= 0 && py >= 0 && px < sw && py < sh; };
  std::vector<GifColorType> colours(gif->SColorMap->Colors, gif->SColorMap->Colors + 256);
  if (factor == 0) {
    for (int32_t i = 0; i < h; ++i)
      for (int32_t j = 0; j < w; ++j) {
        int64_t px = int64_t(x) + j, py = int64_t(y) + i;
        if (inside(px, py))
          raster[size_t(i) * w + j] = GifByteType(Gif_FixedIndex(pixels[size_t(py) * sw + size_t(px)]));
      }
  } else {
    // Pixels beyond the surface stay 0 here, so they take part in the quantising as black rather
    // than as the background.
    std::vector<uint32_t> input(size_t(w) * size_t(h), 0);
    for (int32_t i = 0; i < h; ++i)
      for (int32_t j = 0; j < w; ++j) {
        int64_t px = int64_t(x) + j, py = int64_t(y) + i;
        if (inside(px, py)) input[size_t(i) * w + j] = pixels[size_t(py) * sw + size_t(px)];
      }
    // Large (the network and a copy of the frame): on the heap, and freed when an error passes.
    auto q = std::make_unique<ColourQuantiser>();
    if (!q->Setup(input.data(), int32_t(input.size()), factor, false)) {
      Runtime_FatalError("Gif too small");
      // With errors suppressed the small frame is quantised all the same.
      q->Setup(input.data(), int32_t(input.size()), factor, true);
    }
    q->Learn();
    q->Finish();
    for (int32_t i = 0; i < 256; ++i) {
      // Entries are ordered blue, green, red, the same order in which Search takes a pixel's
      // channels below.
      const int32_t* e = q->Entry(i);
      colours[i].Red = GifByteType(e[2]);
      colours[i].Green = GifByteType(e[1]);
      colours[i].Blue = GifByteType(e[0]);
    }
    for (size_t k = 0; k < input.size(); ++k) {
      uint32_t p = input[k];
      raster[k] = GifByteType(q->Search(int32_t((p >> 16) & 0xFF), int32_t((p >> 8) & 0xFF), int32_t(p & 0xFF)));
    }
  }
  // The frame is built in place in the GIF's own list, so giflib owns every part of it.
  SavedImage& frame = *GifMakeSavedImage(gif, nullptr);
  // Each frame covers the whole picture; the script's offset was already applied while sampling.
  frame.ImageDesc.Left = frame.ImageDesc.Top = 0;
  frame.ImageDesc.Width = w;
  frame.ImageDesc.Height = h;
  frame.ImageDesc.Interlace = false;
  static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoop[] = {1, 0, 0};
  GifAddExtensionBlock(&frame.ExtensionBlockCount, &frame.ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                       const_cast<GifByteType*>(kNetscape));
  GifAddExtensionBlock(&frame.ExtensionBlockCount, &frame.ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                       const_cast<GifByteType*>(kLoop));
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.UserInputFlag = false;
  // GIF delays count hundredths of a second, so 10 is a tenth of a second.
  gcb.DelayTime = delay;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType control[4];
  size_t controlSize = EGifGCBToExtension(&gcb, control);
  GifAddExtensionBlock(&frame.ExtensionBlockCount, &frame.ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE,
                       unsigned(controlSize), control);

  frame.ImageDesc.ColorMap = GifMakeMapObject(256, colours.data());
  // Allocated with malloc because giflib releases the raster with free.
  frame.RasterBits = static_cast<GifByteType*>(malloc(raster.size()));
  if (frame.RasterBits) std::memcpy(frame.RasterBits, raster.data(), raster.size());
  return 0;
}

int32_t Gif_SaveToBuffer(int32_t gif) {
  const int32_t buffer = finish(gif);
  Buffer_LetGo(buffer);  // the script's from here
  return buffer;
}

void Gif_ProvideBuiltins() {
  Builtin_Provide("gif_open", F_GifOpen);
  Builtin_Provide("gif_add_surface", F_GifAddSurface);
  Builtin_Provide("gif_save", F_GifSave);
  Builtin_Provide("gif_save_buffer", F_GifSaveBuffer);
}

void Gif_FreeAll() {
  for (GifSlot& s : g_gifs)
    if (s.gif) {
      // Drops unsaved recordings. The saved frames go first, since closing the writer does not
      // free them, and the buffer last, since closing can still write through writeToBuffer.
      GifFreeSavedImages(s.gif);
      EGifCloseFile(s.gif, nullptr);
      Buffer_LetGoAndFree(s.buffer);
    }
  g_gifs.clear();
}
