/*
 * Turns PNG, JPEG and GIF bytes held in memory into tightly packed four-byte pixels, and packs
 * such pixels back into PNG. Each decoder feeds its library through a small bounded reader, checks
 * the header's size before taking pixel memory, and turns library errors into a failed result. The
 * PNG and JPEG libraries report errors by a long jump back into the calling function, so resources
 * are released in the setjmp branches. The last decoded PNG is owned by one global, while JPEG and
 * GIF results belong to the caller. That global and the scale factor have no lock around them.
 */
#include "gfx/image_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "core/console.h"
#include "platform/save_area.h"

namespace {

// Read by halve at each scaled PNG decode, so a change affects later decodes only.
// Image_SetGlobalScale keeps it at 1 or more.
int32_t g_globalScale = 1;

// A header's size is checked before any pixel memory is taken: the whole image against a byte
// cap (each side may exceed what a device texture allows; the texture code refuses those).
constexpr uint64_t kMaxImageBytes = uint64_t(256) << 20;

// Dividing the cap instead of multiplying the sides keeps huge header values from overflowing, and
// h > 0 is tested before it is used as a divisor. The cap allows 67108864 pixels: 8192 x 8192 just
// passes, 8193 x 8192 does not.
bool imageSizeAllowed(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= kMaxImageBytes / 4 / h;
}

struct PngDecoder {
  std::vector<uint8_t> pixels;
  int32_t width = -1, height = -1;
};
// Owns the pixels that PNG_Decode last returned. It is null before the first decode, after a
// failed one and after PNG_FreeDecoder.
PngDecoder* g_png = nullptr;

struct PngReader {
  const uint8_t* data;
  size_t size;
  size_t at;
};

void pngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  // at never passes size, so the subtraction cannot wrap. png_error does not return, so the copy
  // runs only when all n bytes are there.
  if (n > r->size - r->at) png_error(png, "read past the end");
  std::memcpy(out, r->data + r->at, n);
  r->at += n;
}

void pngWarning(png_structp, png_const_charp) {}
// libpng requires that an error handler never returns. The jump lands in the setjmp branch of
// readPng or writePng, whichever made this png struct.
void pngErrorExit(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// Reads the header (and the image when pixels is set) as 8-bit RGBA.
bool readPng(const uint8_t* bytes, int32_t size, int32_t* w, int32_t* h, std::vector<uint8_t>* pixels) {
  // The length is tested first, because the signature compare reads eight bytes.
  if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
    DebugConsole->WriteFormatted("Not a PNG");
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorExit, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  png_infop end = png_create_info_struct(png);
  // Starts at 8 because the signature has already been checked; png_set_sig_bytes below tells
  // libpng the same number, and the two must agree.
  PngReader reader{bytes, size_t(size), 8};
  std::vector<png_bytep> rows;
  // A failed allocation and every later libpng error share this exit. setjmp is reached only when
  // both info structs exist, and the destroy call gets null for one that does not.
  if (!info || !end || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
    DebugConsole->WriteFormatted("ReadPNG :: a PNG error occured");
    return false;
  }
  png_set_read_fn(png, &reader, pngRead);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  if (!imageSizeAllowed(png_get_image_width(png, info), png_get_image_height(png, info)))
    png_error(png, "image too large");
  int depth = png_get_bit_depth(png, info);
  int type = png_get_color_type(png, info);
  // Only a palette image's transparency chunk becomes alpha (the expansion below carries it);
  // grey and RGB images get the opaque filler whatever colour their chunk names.
  const bool paletteAlpha = type == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // These steps bring every colour type to four 8-bit channels: 16-bit samples lose their low
  // byte, small grey samples are widened, grey is copied to three channels, and types without
  // usable alpha get 0xFF after the colour. Grey with alpha and RGBA already carry their own
  // fourth channel.
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8 && type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB || (type == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  // Makes the row size below describe the converted layout. An RGB row of 100 pixels counts 300
  // bytes before this and 400 after.
  png_read_update_info(png, info);
  png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  // Keeps the byte count within a signed 32-bit value, and proves that a row is exactly width * 4
  // bytes. The row pointers below are spaced by that amount, so any other layout would write
  // outside its row.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF / 4 / (height ? height : 1) ||
      png_get_rowbytes(png, info) != size_t(width) * 4)
    png_error(png, "unsupported size or layout");
  // With null pixels the function stops after the header and layout checks, so damaged image data
  // goes unnoticed in a size query.
  if (pixels) {
    pixels->assign(size_t(width) * height * 4, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels->data() + size_t(y) * width * 4;
    png_read_image(png, rows.data());
  }
  *w = int32_t(width);
  *h = int32_t(height);
  png_destroy_read_struct(&png, &info, &end);
  return true;
}

// Halves the image in place while the factor allows (16.16 fixed-point sampling).
void halve(std::vector<uint8_t>& px, int32_t& w, int32_t& h) {
  int32_t f = g_globalScale;
  while (f >= 2 && w >= 2 && h >= 2) {
    int32_t nw = w / 2, nh = h / 2;
    std::vector<uint8_t> out(size_t(nw) * nh * 4);
    // The step is the source distance per output pixel in 1/65536 units. For w = 5, nw is 2 and
    // the step is 2.5, so output columns 0 and 1 start at source columns 0 and 2.
    uint32_t stepX = (uint32_t(w) << 16) / uint32_t(nw), stepY = (uint32_t(h) << 16) / uint32_t(nh);
    for (int32_t y = 0; y < nh; ++y) {
      int32_t sy = int32_t((uint32_t(y) * stepY) >> 16);
      int32_t sy1 = sy + 1 < h ? sy + 1 : sy;
      for (int32_t x = 0; x < nw; ++x) {
        int32_t sx = int32_t((uint32_t(x) * stepX) >> 16);
        int32_t sx1 = sx + 1 < w ? sx + 1 : sx;
        for (int c = 0; c < 4; ++c) {
          // Averages a 2 x 2 block, rounding down. Alpha is averaged like the colours and does not
          // weight them.
          int sum = px[(size_t(sy) * w + sx) * 4 + c] + px[(size_t(sy) * w + sx1) * 4 + c] +
                    px[(size_t(sy1) * w + sx) * 4 + c] + px[(size_t(sy1) * w + sx1) * 4 + c];
          out[(size_t(y) * nw + x) * 4 + c] = uint8_t(sum / 4);
        }
      }
    }
    // The vector now holds another buffer, so pointers into px taken before this call are no
    // longer valid.
    px.swap(out);
    w = nw, h = nh;
    f /= 2;
  }
}

// mgr must stay the first member: libjpeg keeps a pointer to it, and jpegErrorExit casts that
// pointer back to the whole struct to find the jump target.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info) {
  // Back to the decode call instead of ending the process.
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void jpegOutput(j_common_ptr) {}

const JOCTET kJpegEnd[2] = {0xFF, JPEG_EOI};
void jpegInit(j_decompress_ptr) {}
// libjpeg calls this when the buffer is used up. TRUE says that bytes are available, so a cut-off
// stream meets an end marker instead of suspending the decoder.
boolean jpegFill(j_decompress_ptr info) {
  // Out of data: an end-of-image marker, never a read past the buffer.
  info->src->next_input_byte = kJpegEnd;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}
void jpegSkip(j_decompress_ptr info, long n) {
  if (n <= 0) return;
  // A skip beyond the data ends the stream: with 10 bytes left, a skip of 500 leaves just the end
  // marker. A skip of exactly 10 leaves none, and the next read calls jpegFill.
  if (size_t(n) > info->src->bytes_in_buffer) {
    jpegFill(info);
    return;
  }
  info->src->next_input_byte += n;
  info->src->bytes_in_buffer -= size_t(n);
}
void jpegTerm(j_decompress_ptr) {}

struct GifReader {
  const uint8_t* data;
  size_t size;
  size_t at;
};
// All or nothing: a short read returns 0 and leaves the position alone, which giflib takes as a
// read error.
int gifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  if (n < 0 || size_t(n) > r->size - r->at) return 0;
  std::memcpy(out, r->data + r->at, size_t(n));
  r->at += size_t(n);
  return n;
}

void pngWriteVec(png_structp png, png_bytep data, png_size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}
// Nothing is buffered here, but a function must be given: for a null one libpng would install its
// own flush for stdio files.
void pngFlush(png_structp) {}

// Writes the PNG through the given sink; the messages name the step that failed.
bool writePng(png_rw_ptr sink, void* io, const uint8_t* pixels, int32_t width, int32_t height, bool log) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorExit, pngWarning);
  if (!png) {
    if (log) DebugConsole->WriteFormatted("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    if (log) DebugConsole->WriteFormatted("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Sized before setjmp, so the vector object itself does not change between setjmp and a jump
  // back.
  std::vector<png_bytep> rows(size_t(height > 0 ? height : 0));
  // Volatile because it changes after setjmp; without it the error branch might see an old value.
  // It is set before each stage so that the message names the one that failed.
  const char* volatile step = "[write_png_file] Error during init_io\n";
  if (setjmp(png_jmpbuf(png))) {
    if (log) DebugConsole->WriteFormatted(step);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, io, sink, pngFlush);
  step = "[write_png_file] Error during writing header\n";
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  step = "[write_png_file] Error during writing bytes";
  for (int32_t y = 0; y < height; ++y) rows[size_t(y)] = const_cast<uint8_t*>(pixels) + size_t(y) * width * 4;
  png_write_image(png, rows.data());
  step = "[write_png_file] Error during end of write";
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void Image_SetGlobalScale(int32_t factor) {
  g_globalScale = factor < 1 ? 1 : factor;
}
int32_t Image_GlobalScale() {
  return g_globalScale;
}

const uint8_t* PNG_Decode(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height, bool scale) {
  // Every call decodes its own bytes: one caller's failure never hands out another's image.
  PNG_FreeDecoder();
  // Kept local until the decode succeeds, so g_png never points to a half-filled decoder.
  auto* d = new PngDecoder;
  int32_t w = -1, h = -1;
  if (!readPng(bytes, size, &w, &h, &d->pixels)) {
    delete d;
    *width = *height = -1;
    return nullptr;
  }
  // Must come before data() is taken, since halving replaces the buffer and changes w and h.
  if (scale) halve(d->pixels, w, h);
  d->width = w, d->height = h;
  g_png = d;
  *width = w, *height = h;
  return d->pixels.data();
}

void PNG_FreeDecoder() {
  delete g_png;
  g_png = nullptr;
}

bool PNG_GetSize(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height) {
  int32_t w = -1, h = -1;
  bool ok = readPng(bytes, size, &w, &h, nullptr);
  *width = ok ? w : -1;
  *height = ok ? h : -1;
  return ok;
}

uint8_t* JPEG_Decode(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height) {
  *width = *height = -1;
  if (!bytes || size <= 0) return nullptr;
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.output_message = jpegOutput;
  // Volatile because it is assigned after setjmp: the error branch needs the current pointer to
  // free the image, or null when none was allocated yet.
  uint8_t* volatile out = nullptr;
  std::vector<uint8_t> row;
  jpeg_create_decompress(&info);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    delete[] out;
    *width = *height = -1;
    return nullptr;
  }
  jpeg_source_mgr src{};
  src.next_input_byte = bytes;
  src.bytes_in_buffer = size_t(size);
  src.init_source = jpegInit;
  src.fill_input_buffer = jpegFill;
  src.skip_input_data = jpegSkip;
  src.resync_to_restart = jpeg_resync_to_restart;
  src.term_source = jpegTerm;
  // libjpeg keeps this pointer, so src has to live until the decompressor is destroyed.
  info.src = &src;
  int r;
  // A stream may hold only tables ahead of the image. Those stay in info, and reading goes on to
  // the next header.
  while ((r = jpeg_read_header(&info, FALSE)) == JPEG_HEADER_TABLES_ONLY) {
  }
  // Comes before jpeg_start_decompress, which allocates working memory from these sizes.
  if (r != JPEG_HEADER_OK || !imageSizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  jpeg_start_decompress(&info);
  uint32_t w = info.output_width, h = info.output_height;
  int comps = info.output_components;
  // The allocation below uses the output size, so that is checked too, and the copy loop handles
  // just these component counts.
  if ((comps != 1 && comps != 3 && comps != 4) || !imageSizeAllowed(w, h)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  out = new uint8_t[size_t(w) * h * 4];
  row.resize(size_t(w) * comps);
  while (info.output_scanline < h) {
    JSAMPROW rp = row.data();
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    uint32_t y = info.output_scanline;
    // After an early stop, jpeg_finish_decompress raises an error for the missing lines, and the
    // setjmp branch frees the image.
    if (jpeg_read_scanlines(&info, &rp, 1) != 1) break;
    uint8_t* d = out + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x) {
      if (comps == 1)
        d[x * 4] = d[x * 4 + 1] = d[x * 4 + 2] = row[x], d[x * 4 + 3] = 0xFF;
      else if (comps == 3)
        d[x * 4] = row[x * 3], d[x * 4 + 1] = row[x * 3 + 1], d[x * 4 + 2] = row[x * 3 + 2],
              d[x * 4 + 3] = 0xFF;
      else
        std::memcpy(d + x * 4, &row[x * 4], 4);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  *width = int32_t(w);
  *height = int32_t(h);
  return out;
}

namespace {

// Decodes the first image of a GIF into a canvas of the logical screen's size that canvas(pixel
// count) provides, cleared, with four bytes a pixel. Records are read one by one, so that nothing
// is allocated before its size is checked and frames after the first are never decoded; the
// image's raster is read a line at a time and coloured straight into the canvas (its entry i is
// pixel i), so the canvas is the one whole-image buffer of the decode.
template <class Canvas>
bool decodeFirstGifFrame(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height, Canvas canvas) {
  *width = *height = -1;
  if (!bytes || size <= 0) return false;
  GifReader reader{bytes, size_t(size), 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, gifRead, &error);
  if (!gif) return false;
  // Wrapped in a lambda so that each early return still reaches DGifCloseFile.
  const bool ok = [&] {
    const int32_t sw = gif->SWidth, sh = gif->SHeight;
    if (!imageSizeAllowed(uint64_t(sw > 0 ? sw : 0), uint64_t(sh > 0 ? sh : 0))) return false;
    int transparent = -1;
    for (;;) {
      GifRecordType type;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
      if (type == TERMINATE_RECORD_TYPE) return false;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
        // block[0] is the length of the data after it, bit 0 of block[1] says whether a
        // transparent index is present, and block[4] is that index. The last such block before the
        // image wins.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4)
          transparent = (block[1] & 1) ? block[4] : -1;
        // The remaining sub-blocks must be read, or the next record would be looked for in the
        // middle of the extension.
        while (block)
          if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) return false;
      if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
      const int32_t w = gif->Image.Width, h = gif->Image.Height;
      if (!imageSizeAllowed(uint64_t(w > 0 ? w : 0), uint64_t(h > 0 ? h : 0))) return false;
      const size_t pixels = size_t(sw) * size_t(sh);
      // Called at most once, after both the screen and the image size have passed the check.
      uint8_t* out = canvas(pixels);
      if (!out) return false;
      const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
      std::vector<GifPixelType> line(size_t(w), 0);
      auto colourLine = [&](int32_t y) {
        if (!map) return;  // no colour table: the cleared pixels are the image
        const size_t first = size_t(y) * size_t(w);
        for (size_t x = 0; x < size_t(w) && first + x < pixels; ++x) {
          const int idx = line[x];
          uint8_t* d = out + (first + x) * 4;
          // An index beyond the colour table leaves the colour at zero, but alpha is still set
          // below.
          if (idx < map->ColorCount) {
            d[0] = map->Colors[idx].Red;
            d[1] = map->Colors[idx].Green;
            d[2] = map->Colors[idx].Blue;
          }
          d[3] = idx == transparent ? 0 : 0xFF;
        }
      };
      // Interlaced lines arrive in four passes. For h = 10 the order is 0 8, 4, 2 6, 1 3 5 7 9,
      // and each is coloured at its final row.
      if (gif->Image.Interlace) {
        static const int32_t kOffset[4] = {0, 4, 2, 1}, kJump[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (int32_t y = kOffset[pass]; y < h; y += kJump[pass]) {
            if (DGifGetLine(gif, line.data(), w) == GIF_ERROR) return false;
            colourLine(y);
          }
      } else {
        for (int32_t y = 0; y < h; ++y) {
          if (DGifGetLine(gif, line.data(), w) == GIF_ERROR) return false;
          colourLine(y);
        }
      }
      *width = sw;
      *height = sh;
      return true;
    }
  }();
  // Also frees the colour maps, so all colouring has to be finished by now.
  DGifCloseFile(gif, &error);
  if (!ok) *width = *height = -1;
  return ok;
}

}  // namespace

uint8_t* GIF_DecodeFirstFrame(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height) {
  uint8_t* out = nullptr;
  const bool ok = decodeFirstGifFrame(bytes, size, width, height, [&](size_t pixels) {
    out = new uint8_t[pixels * 4]();
    return out;
  });
  if (ok) return out;
  // out is still null when the decode failed before asking for a canvas; delete[] accepts that.
  delete[] out;
  return nullptr;
}

bool GIF_DecodeFirstFrameInto(const uint8_t* bytes, int32_t size, std::vector<uint32_t>* pixels,
                              int32_t* width, int32_t* height) {
  const bool ok = decodeFirstGifFrame(bytes, size, width, height, [&](size_t count) {
    pixels->assign(count, 0);
    return reinterpret_cast<uint8_t*>(pixels->data());
  });
  if (!ok) {
    pixels->clear();
    pixels->shrink_to_fit();
  }
  return ok;
}

// A failure during encoding can leave part of a stream in out, so callers must go by the result
// and not by its size.
bool PNG_Encode(const uint8_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>* out) {
  out->clear();
  if (!pixels || width <= 0 || height <= 0) return false;
  return writePng(pngWriteVec, out, pixels, width, height, false);
}

int32_t write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
  std::string path;
  if (!name || !SaveArea_MapPath(name, &path, 2048)) return 0;
  if (!pixels || width <= 0 || height <= 0) return 0;
  // Encoded whole first, then written through the one replacing write of the save area.
  std::vector<uint8_t> bytes;
  // The && keeps an incomplete encoding from ever reaching the save area.
  const bool ok = writePng(pngWriteVec, &bytes, pixels, width, height, true) &&
                  SaveArea_WriteFile(path, bytes.data(), bytes.size());
  return ok ? 1 : 0;
}
