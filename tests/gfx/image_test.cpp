#include <gtest/gtest.h>

#include <sys/stat.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "gfx/image_codec.h"
#include "platform/save_area.h"

namespace {

std::vector<uint8_t> Png(int32_t w, int32_t h, const std::vector<uint32_t>& px) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), w, h, &out));
  return out;
}

std::vector<uint8_t> GreyJpeg(int32_t w, int32_t h, uint8_t value) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w), value);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  free(mem);
  return out;
}

int gifWrite(GifFileType* g, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(g->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// A 2 x 1 GIF of palette entries 0 (red) and 1 (blue) whose control block names index 1 as
// transparent, with or without its transparency bit.
std::vector<uint8_t> Gif(bool transparentBit) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* g = EGifOpen(&out, gifWrite, &error);
  GifColorType colours[2] = {{255, 0, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifPutScreenDesc(g, 2, 1, 1, 0, map);
  const GifByteType gce[4] = {GifByteType(transparentBit ? 1 : 0), 0, 0, 1};
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  EGifPutImageDesc(g, 0, 0, 2, 1, false, nullptr);
  GifPixelType line[2] = {0, 1};
  EGifPutLine(g, line, 2);
  EGifCloseFile(g, &error);
  GifFreeMapObject(map);
  return out;
}

void PutBigEndian(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
}

// A real 1 x 1 PNG whose header (with its checksum mended) claims another size.
std::vector<uint8_t> PngClaiming(uint32_t w, uint32_t h) {
  std::vector<uint8_t> png = Png(1, 1, {0xFF0000FFu});
  PutBigEndian(png, 16, w);
  PutBigEndian(png, 20, h);
  PutBigEndian(png, 29, uint32_t(crc32(0, png.data() + 12, 17)));
  return png;
}

// A real 8 x 8 JPEG whose frame header claims another size.
std::vector<uint8_t> JpegClaiming(uint16_t w, uint16_t h) {
  std::vector<uint8_t> jpg = GreyJpeg(8, 8, 0x80);
  for (size_t i = 2; i + 9 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
      jpg[i + 5] = uint8_t(h >> 8), jpg[i + 6] = uint8_t(h);
      jpg[i + 7] = uint8_t(w >> 8), jpg[i + 8] = uint8_t(w);
      break;
    }
  return jpg;
}

// A GIF of the given screen whose one frame claims the given size (its pixel data a single line).
std::vector<uint8_t> GifClaiming(int screenW, int screenH, int frameW, int frameH) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* g = EGifOpen(&out, gifWrite, &error);
  GifColorType colours[2] = {{255, 0, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifPutScreenDesc(g, screenW, screenH, 1, 0, map);
  EGifPutImageDesc(g, 0, 0, frameW, frameH, false, nullptr);
  std::vector<GifPixelType> line(size_t(frameW), 1);
  EGifPutLine(g, line.data(), frameW);
  EGifCloseFile(g, &error);
  GifFreeMapObject(map);
  return out;
}

// A GIF whose first image's row y is all index y % 8, over an 8-colour global table (colour k is
// red k, green 0, blue 255); interlaced rows are written in pass order, as the format keeps them.
std::vector<uint8_t> GifRows(int screenW, int screenH, int frameW, int frameH, bool interlace) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* g = EGifOpen(&out, gifWrite, &error);
  GifColorType colours[8];
  for (int k = 0; k < 8; ++k) colours[k] = {GifByteType(k), 0, 255};
  ColorMapObject* map = GifMakeMapObject(8, colours);
  EGifPutScreenDesc(g, screenW, screenH, 3, 0, map);
  EGifPutImageDesc(g, 0, 0, frameW, frameH, interlace, nullptr);
  std::vector<int> order;
  if (interlace) {
    for (auto [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int y = first; y < frameH; y += step) order.push_back(y);
  } else {
    for (int y = 0; y < frameH; ++y) order.push_back(y);
  }
  for (int y : order) {
    std::vector<GifPixelType> line(size_t(frameW), GifPixelType(y % 8));
    EGifPutLine(g, line.data(), frameW);
  }
  EGifCloseFile(g, &error);
  GifFreeMapObject(map);
  return out;
}

uint32_t Word(const uint8_t* p, size_t i) {
  uint32_t v;
  std::memcpy(&v, p + i * 4, 4);
  return v;
}

TEST(PngDecode, HalvesByTheGlobalScaleWhileBothSidesAllow) {
  std::vector<uint32_t> px(16);
  for (size_t i = 0; i < 16; ++i) px[i] = 0xFF000000u | uint32_t(i * 16);
  std::vector<uint8_t> png = Png(4, 4, px);
  Image_SetGlobalScale(4);
  int32_t w = 0, h = 0;
  const uint8_t* out = PNG_Decode(png.data(), int32_t(png.size()), &w, &h, true);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  // Two steps of 2 x 2 averages: (0+16+64+80)/4 = 40, (32+48+96+112)/4 = 72, ... then (40+72+168+200)/4.
  EXPECT_EQ(out[0], 120);
  PNG_FreeDecoder();
  std::vector<uint8_t> thin = Png(3, 1, {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu});
  out = PNG_Decode(thin.data(), int32_t(thin.size()), &w, &h, true);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 1);
  PNG_FreeDecoder();
  Image_SetGlobalScale(1);
}

TEST(PngDecode, EachCallDecodesItsOwnBytesAndAFailureGivesNoImage) {
  std::vector<uint8_t> red = Png(1, 1, {0xFF0000FFu}), blue = Png(2, 1, {0xFFFF0000u, 0xFFFF0000u});
  int32_t w = 0, h = 0;
  ASSERT_NE(PNG_Decode(red.data(), int32_t(red.size()), &w, &h, false), nullptr);
  const uint8_t* second = PNG_Decode(blue.data(), int32_t(blue.size()), &w, &h, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(Word(second, 0), 0xFFFF0000u);
  std::vector<uint8_t> broken(red.begin(), red.begin() + 30);
  EXPECT_EQ(PNG_Decode(broken.data(), int32_t(broken.size()), &w, &h, false), nullptr);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(PNG_GetSize(junk, 8, &w, &h));
  EXPECT_EQ(w, -1);
  EXPECT_TRUE(PNG_GetSize(blue.data(), int32_t(blue.size()), &w, &h));
  EXPECT_EQ(w, 2);
  PNG_FreeDecoder();
}

TEST(JpegDecode, GreyBecomesEqualChannelsAndBrokenDataReturns) {
  std::vector<uint8_t> jpg = GreyJpeg(8, 8, 0x80);
  int32_t w = 0, h = 0;
  uint8_t* px = JPEG_Decode(jpg.data(), int32_t(jpg.size()), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(Word(px, 27), 0xFF808080u);
  delete[] px;
  // A header cut short and plain junk both come back as no image (the process goes on).
  std::vector<uint8_t> cut(jpg.begin(), jpg.begin() + 40);
  EXPECT_EQ(JPEG_Decode(cut.data(), int32_t(cut.size()), &w, &h), nullptr);
  const uint8_t junk[16] = {0xFF, 0xD8, 0xFF, 0xC0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(JPEG_Decode(junk, 16, &w, &h), nullptr);
  // Data ending inside the scan: decoded with what there is, never read past the end.
  std::vector<uint8_t> tail(jpg.begin(), jpg.end() - 10);
  delete[] JPEG_Decode(tail.data(), int32_t(tail.size()), &w, &h);
}

TEST(GifDecode, TheTransparencyBitDecidesWhetherTheIndexIsTransparent) {
  struct Case {
    bool bit;
    uint32_t second;
  } cases[] = {{true, 0x00FF0000u}, {false, 0xFFFF0000u}};
  for (const Case& k : cases) {
    std::vector<uint8_t> gif = Gif(k.bit);
    int32_t w = 0, h = 0;
    uint8_t* px = GIF_DecodeFirstFrame(gif.data(), int32_t(gif.size()), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(Word(px, 0), 0xFF0000FFu);
    EXPECT_EQ(Word(px, 1), k.second) << k.bit;
    delete[] px;
  }
  const uint8_t junk[6] = {'G', 'I', 'F', '8', '9', 'a'};
  int32_t w, h;
  EXPECT_EQ(GIF_DecodeFirstFrame(junk, 6, &w, &h), nullptr);
}

// Pixel i is raster entry i of the first image, whatever the image's own width; the raster stops
// at the screen's end or leaves the rest clear. Both forms of the decode give the same pixels.
TEST(GifDecode, PixelsFollowTheFirstImagesRasterInBothForms) {
  auto colour = [](int k) { return 0xFFFF0000u | uint32_t(k); };
  struct Case {
    const char* what;
    int sw, sh, fw, fh;
    bool interlace;
    std::vector<uint32_t> pixels;
  };
  const Case cases[] = {
      {"interlaced: four passes", 1, 5, 1, 5, true, {colour(0), colour(1), colour(2), colour(3), colour(4)}},
      {"plain rows", 2, 2, 2, 2, false, {colour(0), colour(0), colour(1), colour(1)}},
      {"wider than the screen: runs on", 2, 2, 3, 2, false, {colour(0), colour(0), colour(0), colour(1)}},
      {"smaller than the screen: the rest clear", 3, 2, 1, 1, false, {colour(0), 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> gif = GifRows(c.sw, c.sh, c.fw, c.fh, c.interlace);
    int32_t w = 0, h = 0;
    uint8_t* px = GIF_DecodeFirstFrame(gif.data(), int32_t(gif.size()), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, c.sw);
    EXPECT_EQ(h, c.sh);
    std::vector<uint32_t> words(c.pixels.size());
    std::memcpy(words.data(), px, words.size() * 4);
    delete[] px;
    EXPECT_EQ(words, c.pixels);
    std::vector<uint32_t> into = {7, 7, 7};
    w = h = 0;
    ASSERT_TRUE(GIF_DecodeFirstFrameInto(gif.data(), int32_t(gif.size()), &into, &w, &h));
    EXPECT_EQ(w, c.sw);
    EXPECT_EQ(h, c.sh);
    EXPECT_EQ(into, c.pixels);
  }
  // A failed decode leaves no pixels and no size.
  std::vector<uint32_t> into = {7, 7, 7};
  const std::vector<uint8_t> cut = [] {
    std::vector<uint8_t> g = GifRows(2, 2, 2, 2, false);
    g.resize(g.size() - 6);
    return g;
  }();
  int32_t w = 0, h = 0;
  EXPECT_FALSE(GIF_DecodeFirstFrameInto(cut.data(), int32_t(cut.size()), &into, &w, &h));
  EXPECT_TRUE(into.empty());
  EXPECT_EQ(w, -1);
  EXPECT_EQ(GIF_DecodeFirstFrame(cut.data(), int32_t(cut.size()), &w, &h), nullptr);
}

// Sizes no device takes (a side over 16384) or over the byte cap (16000 x 16000 is 1 GB) are refused
// from the header, before the pixels are allocated; the largest side every device takes still reads.
// The decoders refuse only what would take more memory than the byte cap allows; a side above
// what a device texture may have is the texture code's business.
TEST(ImageDecode, HeadersClaimingMoreBytesThanTheCapAreRefused) {
  int32_t w = 0, h = 0;
  struct Claim {
    uint32_t w, h;
    bool accepted;
  } pngs[] = {{20000, 1, true}, {1, 70000, true}, {16384, 1, true}, {16000, 16000, false}, {0x7FFFFFFF, 0x7FFFFFFF, false}};
  for (const Claim& k : pngs) {
    std::vector<uint8_t> png = PngClaiming(k.w, k.h);
    EXPECT_EQ(PNG_GetSize(png.data(), int32_t(png.size()), &w, &h), k.accepted) << k.w << "x" << k.h;
    EXPECT_EQ(w, k.accepted ? int32_t(k.w) : -1) << k.w << "x" << k.h;
  }
  std::vector<uint8_t> refused = PngClaiming(16000, 16000);
  EXPECT_EQ(PNG_Decode(refused.data(), int32_t(refused.size()), &w, &h, false), nullptr);
  EXPECT_EQ(h, -1);
  // A real strip wider than any device texture decodes whole.
  std::vector<uint32_t> strip(20000 * 2, 0xFF00FF00u);
  strip[19999] = 0xFFFF0000u;
  std::vector<uint8_t> png = Png(20000, 2, strip);
  const uint8_t* px = PNG_Decode(png.data(), int32_t(png.size()), &w, &h, false);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 20000);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(Word(px, 19999), 0xFFFF0000u);
  PNG_FreeDecoder();

  for (auto [cw, ch] : {std::pair{uint16_t(65014), uint16_t(2065)}, {uint16_t(16000), uint16_t(16000)}}) {
    std::vector<uint8_t> jpg = JpegClaiming(cw, ch);
    uint8_t* j = JPEG_Decode(jpg.data(), int32_t(jpg.size()), &w, &h);
    EXPECT_EQ(j, nullptr) << cw << "x" << ch;
    EXPECT_EQ(w, -1);
    delete[] j;
  }

  struct GifCase {
    int sw, sh, fw, fh;
    int32_t width;  // -1: refused
  } gifs[] = {{20000, 1, 1, 1, 20000},
              {16000, 16000, 1, 1, -1},
              {2, 1, 65000, 65000, -1},
              {2, 1, 60000, 1, 2},
              {3, 1, 3, 1, 3}};
  for (const GifCase& k : gifs) {
    std::vector<uint8_t> gif = GifClaiming(k.sw, k.sh, k.fw, k.fh);
    uint8_t* g = GIF_DecodeFirstFrame(gif.data(), int32_t(gif.size()), &w, &h);
    EXPECT_EQ(g != nullptr, k.width != -1) << k.sw << "x" << k.sh << " frame " << k.fw << "x" << k.fh;
    EXPECT_EQ(w, k.width);
    if (g) {
      EXPECT_EQ(Word(g, 0), 0xFFFF0000u);
    }
    delete[] g;
  }
}

// A PNG of a colour type other than RGBA, written with libpng, with an optional transparency
// chunk: grey and RGB name a key colour in it, a palette one alpha per entry.
std::vector<uint8_t> PngOfType(int type, int32_t w, const std::vector<uint8_t>& row, bool trns) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng failed";
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), d, d + n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, png_uint_32(w), 1, 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{255, 0, 0}, {0, 0, 255}};
  const png_byte alphas[2] = {0x00, 0x80};
  png_color_16 key{};
  key.red = 255, key.gray = 0x40;
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
  if (trns) png_set_tRNS(png, info, alphas, type == PNG_COLOR_TYPE_PALETTE ? 2 : 0, &key);
  png_write_info(png, info);
  png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Only a palette image's transparency chunk becomes alpha: grey and RGB images get the 255 filler,
// their key colour included.
TEST(PngDecode, ATransparencyChunkGivesAlphaOnlyToPaletteImages) {
  struct Case {
    const char* what;
    int type;
    std::vector<uint8_t> row;
    bool trns;
    uint32_t first, second;
  } cases[] = {
      {"rgb with a key", PNG_COLOR_TYPE_RGB, {255, 0, 0, 0, 255, 0}, true, 0xFF0000FFu, 0xFF00FF00u},
      {"grey with a key", PNG_COLOR_TYPE_GRAY, {0x40, 0x80}, true, 0xFF404040u, 0xFF808080u},
      {"palette with alphas", PNG_COLOR_TYPE_PALETTE, {0, 1}, true, 0x000000FFu, 0x80FF0000u},
      {"palette without", PNG_COLOR_TYPE_PALETTE, {0, 1}, false, 0xFF0000FFu, 0xFFFF0000u},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> png = PngOfType(k.type, 2, k.row, k.trns);
    int32_t w = 0, h = 0;
    const uint8_t* px = PNG_Decode(png.data(), int32_t(png.size()), &w, &h, false);
    ASSERT_NE(px, nullptr) << k.what;
    ASSERT_EQ(w, 2);
    EXPECT_EQ(Word(px, 0), k.first) << k.what;
    EXPECT_EQ(Word(px, 1), k.second) << k.what;
    PNG_FreeDecoder();
  }
}

TEST(WritePng, WritesAWholeFileOrNone) {
  const uint32_t px[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu};
  ASSERT_EQ(write_png_file("gfx_test/shot.png", reinterpret_cast<const uint8_t*>(px), 2, 2), 1);
  std::string path;
  ASSERT_TRUE(SaveArea_MapPath("gfx_test/shot.png", &path));
  std::string bytes;
  ASSERT_TRUE(SaveArea_ReadFile(path, &bytes));
  int32_t w = 0, h = 0;
  const uint8_t* back =
      PNG_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), &w, &h, false);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::memcmp(back, px, 16), 0);
  PNG_FreeDecoder();
  struct stat st;
  EXPECT_NE(stat((path + ".tmp").c_str(), &st), 0);
  // A target that cannot be replaced (a folder) fails and leaves neither file nor temporary.
  std::string folder;
  ASSERT_TRUE(SaveArea_MapPath("gfx_test/folder.png/x", &folder));
  ASSERT_TRUE(SaveArea_MakeParentFolders(folder));
  EXPECT_EQ(write_png_file("gfx_test/folder.png", reinterpret_cast<const uint8_t*>(px), 2, 2), 0);
  ASSERT_TRUE(SaveArea_MapPath("gfx_test/folder.png", &folder));
  EXPECT_NE(stat((folder + ".tmp").c_str(), &st), 0);
  EXPECT_EQ(write_png_file("../outside.png", reinterpret_cast<const uint8_t*>(px), 2, 2), 0);
}

}  // namespace
