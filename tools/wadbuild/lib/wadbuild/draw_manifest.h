// The manifest's drawing sections: images from PNG files or from rows of palette letters, packed
// onto texture pages (TPAG, TXTR) and named by the sprites (SPRT) and fonts (FONT) that use them.
//
//   "sprites" [{name, png | rows + palette, frames (a strip, default 1), xorigin, yorigin,
//               bboxMode (0 automatic, 1 full), collision (1 precise, 2 rotated box),
//               separateMasks, tolerance, speed, speedType}]
//     a vector sprite instead of an image: "vector": {"rects": [{x0, y0, x1, y1 (pixels),
//               colour "#RRGGBB[AA]", fringe}]}, one frame placing each rectangle in turn
//   "fonts" [{name, displayName, size, bold, italic, first, last, png | rows + palette,
//             glyphs: [{code, x, y, w, h, advance, offset}]}]   (glyph cells on the sheet)
//   "tilesets" [{name, png | rows + palette, tileWidth, tileHeight}]   (-> BGND; tiles left to
//               right, then top to bottom; tile 0 is the empty one)
// "palette" maps one-letter keys to colours "#RRGGBB" or "#RRGGBBAA"; '.' is transparent.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

// RGBA words (red in the low byte) of a PNG file's image.
std::vector<uint32_t> decodePng(const std::vector<uint8_t>& bytes, int32_t* width, int32_t* height);

// An image as the data file's pages get it, before packing: a bitmap sprite's frame, whole
// ("<sprite>_<frame>"), or a tile set's image ("<tileset>"), as RGBA words.
struct DrawImage {
  std::string name;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
// The manifest's bitmap sprite frames and tile set images, read as writeDrawAssets reads them.
std::vector<DrawImage> drawImages(const nlohmann::json& root, const std::string& baseDir);

// Writes drawImages' images as DIR/<name>.png (DIR made when missing). A name that is not
// letters, digits, '_' and '-' is a build error: names come from the manifest, not from the file system.
void writeDrawImages(const std::string& manifestText, const std::string& baseDir, const std::string& dir);

// A PNG file of RGBA words (red in the low byte).
std::vector<uint8_t> encodePng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height);

// Writes TPAG, SPRT, FONT, BGND and TXTR for the sections present; nothing without either section.
void writeDrawAssets(WadBuilder& b, const nlohmann::json& root, const std::string& baseDir, bool format2);

}  // namespace wadbuild
