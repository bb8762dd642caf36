/*
 * Turns the sprites, fonts and tilesets of a JSON manifest into drawing chunks, or exports their
 * pictures as PNG files. Both ways start with readImage, which yields RGBA pixels from a PNG or
 * from letter rows with a palette, and cutFrames, which divides a sprite strip. writeDrawAssets
 * gathers the images in one list, packs them onto pages, and links sprites, fonts and tilesets to
 * page entries through labels before it calls the chunk writers. writeDrawImages parses the
 * manifest itself, gets sprite frames and tilesets from drawImages, and writes each through
 * encodePng. A pixel is one 32-bit value with red in the low byte and alpha in the top byte, which
 * matches libpng's RGBA byte order on a little-endian host.
 */
#include "wadbuild/draw_manifest.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "wadbuild/draw_chunks.h"
#include "wadbuild/gfx_chunks.h"

namespace wadbuild {

// Uses libpng's simplified API in two steps: the first reads the header and fills in the
// dimensions, the second decodes into a buffer of that size. The outputs are set only on success.
std::vector<uint32_t> decodePng(const std::vector<uint8_t>& bytes, int32_t* width, int32_t* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw BuildError(std::string("PNG: ") + image.message);
  // Must come after the header is read, because that step sets format to the file's own. Setting
  // RGBA here makes libpng convert grey, palette and other kinds of PNG to four bytes per pixel.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> px(size_t(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) {
    png_image_free(&image);
    throw BuildError(std::string("PNG: ") + image.message);
  }
  *width = int32_t(image.width);
  *height = int32_t(image.height);
  return px;
}

namespace {

using nlohmann::json;

// Pixels run row by row from the top, width * height of them.
struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Declared early because vectorSprite uses it ahead of its definition.
uint32_t parseColour(const std::string& s);

// A vector sprite of solid rectangles: shapes in twips, one frame placing each at its depth.
SpriteDesc vectorSprite(const std::string& name, const json& s) {
  SpriteDesc d;
  d.name = name;
  d.type = 1;
  d.xOrigin = s.value("xorigin", 0), d.yOrigin = s.value("yorigin", 0);
  d.collisionKind = s.value("collision", 0);
  d.vector.version = 6;
  VectorFrameDesc frame;
  // The extent is measured from the origin, not from the leftmost rectangle: one rectangle from x
  // 5 to 15 gives a sprite 15 wide.
  float x1 = 0, y1 = 0;
  for (const json& r : s.at("vector").at("rects")) {
    VectorFillDesc fill;
    fill.colour = parseColour(r.value("colour", std::string("#ffffff")));
    // Manifest coordinates are pixels and the shape data uses twentieths of a pixel, so 16 becomes
    // 320. The division by 20 at the end turns the extent back into pixels and drops any fraction.
    const float ax = r.at("x0").get<float>() * 20, ay = r.at("y0").get<float>() * 20;
    const float bx = r.at("x1").get<float>() * 20, by = r.at("y1").get<float>() * 20;
    if (bx <= ax || by <= ay)
      throw BuildError("vector sprite " + name + ": a rectangle needs x1 > x0 and y1 > y0");
    // Items are referred to by index from 0, while ids and depths start at 1. The first rectangle
    // has item 0, id 1 and depth 1, and later rectangles get greater depths.
    const int32_t n = int32_t(d.vector.items.size());
    d.vector.items.push_back(vectorRect(n + 1, ax, ay, bx, by, fill, r.value("fringe", true)));
    VectorObjectDesc o;
    o.item = n, o.depth = n + 1;
    o.bounds[0] = ax, o.bounds[1] = bx, o.bounds[2] = ay, o.bounds[3] = by;
    frame.objects.push_back(o);
    x1 = std::max(x1, bx), y1 = std::max(y1, by);
  }
  frame.bounds[1] = d.vector.bounds[1] = x1;
  frame.bounds[3] = d.vector.bounds[3] = y1;
  d.vector.frames.push_back(frame);
  d.width = int32_t(x1 / 20), d.height = int32_t(y1 / 20);
  d.bboxRight = d.width, d.bboxBottom = d.height;
  return d;
}

// Reorders the digits into the pixel layout used here, with red lowest, and takes alpha as 255
// when it is not given. "#FF8000" becomes 0xFF0080FF.
uint32_t parseColour(const std::string& s) {
  if (s.size() != 7 && s.size() != 9) throw BuildError("palette colour \"" + s + "\": #RRGGBB or #RRGGBBAA");
  uint32_t v = uint32_t(std::stoul(s.substr(1), nullptr, 16));
  uint32_t r, g, b, a = 255;
  if (s.size() == 7) {
    r = v >> 16, g = (v >> 8) & 0xFF, b = v & 0xFF;
  } else {
    r = v >> 24, g = (v >> 16) & 0xFF, b = (v >> 8) & 0xFF, a = v & 0xFF;
  }
  return r | g << 8 | b << 16 | a << 24;
}

// Trailing carriage returns and spaces are dropped, so files with Windows line ends read the same,
// and a line of spaces turns into an empty one, which readImage takes as a frame separator.
std::vector<std::string> textLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw BuildError("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// An asset's image from "png" (relative to the manifest) or "rows" + "palette".
Image readImage(const json& j, const std::string& baseDir, const std::string& what) {
  Image img;
  // A "png" entry wins over "rows" when both are present.
  if (j.contains("png")) {
    std::string path = baseDir + "/" + j.at("png").get<std::string>();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BuildError("cannot read " + path);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    img.pixels = decodePng(bytes, &img.width, &img.height);
    return img;
  }
  if (!j.contains("rows")) throw BuildError(what + ": needs \"png\" or \"rows\"");
  // The dot is transparent from the start, so a palette need not list it; an entry for it in the
  // palette replaces this value.
  std::map<char, uint32_t> palette{{'.', 0}};
  const json paletteJson = j.value("palette", json::object());  // a named copy: items() would dangle
  if (paletteJson.is_string()) {
    // A palette file: "X #RRGGBB comment" per line; '#' starts a comment line.
    for (const std::string& line : textLines(baseDir + "/" + paletteJson.get<std::string>())) {
      if (line.empty() || line[0] == '#') continue;
      // Nine characters is the shortest valid line: a letter, a space and the seven of #RRGGBB.
      if (line.size() < 9 || line[1] != ' ') throw BuildError(what + ": bad palette line \"" + line + "\"");
      // The colour runs from column 2 to the next space or the line end. In "X #FF8000 orange" the
      // space is at 9, so 9 - 2 = 7 characters are taken.
      palette[line[0]] = parseColour(
          line.substr(2, line.find(' ', 2) == std::string::npos ? std::string::npos : line.find(' ', 2) - 2));
    }
  } else {
    for (auto& [k, v] : paletteJson.items()) {
      if (k.size() != 1) throw BuildError(what + ": palette keys are single letters");
      palette[k[0]] = parseColour(v.get<std::string>());
    }
  }
  json rows = j.at("rows");
  if (rows.is_string()) {
    // A pixel-map file: frames are blocks of rows separated by blank lines, laid side by side.
    std::vector<std::vector<std::string>> blocks(1);
    for (const std::string& line : textLines(baseDir + "/" + rows.get<std::string>())) {
      if (line.empty()) {
        // A new block is opened only after a filled one, so several blank lines in a row count as
        // one separator.
        if (!blocks.back().empty()) blocks.emplace_back();
        continue;
      }
      blocks.back().push_back(line);
    }
    // A file that ends in a blank line leaves an empty block behind, which would otherwise fail
    // the height check. An empty file ends up with no blocks and is reported as an empty image
    // below.
    if (blocks.back().empty()) blocks.pop_back();
    rows = json::array();
    // Row r of the strip is row r of every block joined together: "ab" and "cd" give "abcd". The
    // number of blocks is not passed on, so the manifest's "frames" has to agree with it for
    // cutFrames to cut in the right places.
    for (size_t r = 0; !blocks.empty() && r < blocks[0].size(); ++r) {
      std::string line;
      for (const auto& b : blocks) {
        if (b.size() != blocks[0].size()) throw BuildError(what + ": frames of different heights");
        line += b[r];
      }
      rows.push_back(line);
    }
  }
  img.height = int32_t(rows.size());
  for (const json& r : rows) {
    std::string line = r.get<std::string>();
    // The first row sets the width and every later row has to match it, so pixels ends up with
    // exactly width * height values.
    if (img.width == 0) img.width = int32_t(line.size());
    if (int32_t(line.size()) != img.width) throw BuildError(what + ": rows of different lengths");
    for (char c : line) {
      auto it = palette.find(c);
      if (it == palette.end())
        throw BuildError(what + ": letter '" + std::string(1, c) + "' not in the palette");
      img.pixels.push_back(it->second);
    }
  }
  if (img.width == 0 || img.height == 0) throw BuildError(what + ": empty image");
  return img;
}

// A bitmap sprite's frames, cut from its strip left to right.
std::vector<Image> cutFrames(const json& s, const std::string& baseDir, const std::string& name) {
  Image strip = readImage(s, baseDir, "sprite " + name);
  int32_t frames = s.value("frames", 1);
  // Without "frames" the whole strip is one frame. The lower limit also guarantees callers at
  // least one image, which writeDrawAssets relies on when it reads the first.
  if (frames < 1 || strip.width % frames)
    throw BuildError("sprite " + name + ": width not a multiple of frames");
  // A 64 pixel strip with 4 frames gives fw = 16, and frame 2 starts at strip column 32.
  int32_t fw = strip.width / frames, fh = strip.height;
  std::vector<Image> out;
  for (int32_t f = 0; f < frames; ++f) {
    Image img;
    img.width = fw, img.height = fh;
    for (int32_t y = 0; y < fh; ++y)
      for (int32_t x = 0; x < fw; ++x)
        img.pixels.push_back(strip.pixels[size_t(y) * strip.width + f * fw + x]);
    out.push_back(std::move(img));
  }
  return out;
}

}  // namespace

// The reverse of decodePng, using the same pixel layout. The size is checked first because libpng
// receives only a pointer and would read beyond a vector that is too short.
std::vector<uint8_t> encodePng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
    throw BuildError("PNG: the pixels are not width x height");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  // libpng is called twice: once to learn how many bytes the result takes, then to write into a
  // buffer of that size. The second call sets size to the bytes written, and the buffer is cut to
  // it.
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr))
    throw BuildError(std::string("PNG: ") + image.message);
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr))
    throw BuildError(std::string("PNG: ") + image.message);
  bytes.resize(size);
  return bytes;
}

// Lists the pictures in manifest order, sprites before tilesets. Vector sprites have no pixels and
// are skipped, and font sheets are not included.
std::vector<DrawImage> drawImages(const json& root, const std::string& baseDir) {
  std::vector<DrawImage> out;
  for (const json& s : root.value("sprites", json::array())) {
    if (s.contains("vector")) continue;
    const std::string name = s.at("name").get<std::string>();
    std::vector<Image> frames = cutFrames(s, baseDir, name);
    // Frame numbers are added even for a single frame: a sprite "hero" with two frames gives
    // hero_0 and hero_1. Tilesets keep their bare name.
    for (size_t f = 0; f < frames.size(); ++f)
      out.push_back(
          {name + "_" + std::to_string(f), frames[f].width, frames[f].height, std::move(frames[f].pixels)});
  }
  for (const json& t : root.value("tilesets", json::array())) {
    const std::string name = t.at("name").get<std::string>();
    Image img = readImage(t, baseDir, "tileset " + name);
    out.push_back({name, img.width, img.height, std::move(img.pixels)});
  }
  return out;
}

void writeDrawImages(const std::string& manifestText, const std::string& baseDir, const std::string& dir) {
  json root;
  try {
    root = json::parse(manifestText);
  } catch (const json::exception& e) {
    throw BuildError(std::string("manifest: ") + e.what());
  }
  const std::vector<DrawImage> images = drawImages(root, baseDir);
  // All names are checked before the directory is made, so a bad one stops the export with nothing
  // written. The permitted characters include no dot or slash, so a name cannot lead out of dir.
  for (const DrawImage& img : images) {
    const bool plain = !img.name.empty() && std::all_of(img.name.begin(), img.name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
             c == '-';
    });
    if (!plain) throw BuildError("image \"" + img.name + "\": not usable as a file name");
  }
  std::error_code ec;
  // With an error code this call does not throw, and a directory that already exists is not an
  // error.
  std::filesystem::create_directories(dir, ec);
  if (ec) throw BuildError("cannot make " + dir);
  for (const DrawImage& img : images) {
    const std::vector<uint8_t> png = encodePng(img.pixels, img.width, img.height);
    // Through a temporary file, so a failed write never leaves half a picture under the name.
    const std::string path = dir + "/" + img.name + ".png", tmp = path + ".tmp";
    {
      // The inner scope closes the stream before the rename, so the file is flushed and no longer
      // open when it gets its final name.
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
      if (!out) throw BuildError("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) throw BuildError("cannot write " + path);
  }
}

// Collects all images first, then packs, then resolves references, and writes chunks last. The
// order of the images list, sprite frames then font sheets then tilesets, is what the packing
// split below depends on.
void writeDrawAssets(WadBuilder& b, const json& root, const std::string& baseDir, bool format2) {
  if (!root.contains("sprites") && !root.contains("fonts") && !root.contains("tilesets")) return;
  // Every image becomes one packed image with its page entry; the entries are listed in order.
  std::vector<PageEntryDesc> entries;
  // Runs parallel to entries: image i is described by entry i, and the index lists for sprites,
  // fonts and tilesets refer to both.
  std::vector<Image> images;
  std::vector<SpriteDesc> sprites;
  std::vector<std::pair<size_t, size_t>> spriteFrames;  // first entry, count
  const json spriteList = root.value("sprites", json::array()), fontList = root.value("fonts", json::array());
  for (const json& s : spriteList) {
    std::string name = s.at("name").get<std::string>();
    if (s.contains("vector")) {
      sprites.push_back(vectorSprite(name, s));
      // The zero count keeps spriteFrames in step with sprites, so the same index serves both when
      // frames are linked.
      spriteFrames.emplace_back(images.size(), 0);
      continue;
    }
    std::vector<Image> frameImages = cutFrames(s, baseDir, name);
    const int32_t frames = int32_t(frameImages.size()), fw = frameImages[0].width, fh = frameImages[0].height;
    std::vector<std::vector<uint32_t>> framePixels;
    size_t first = images.size();
    for (Image& img : frameImages) {
      // Copied before the image is moved away, because spriteFromFrames still needs the pixels for
      // masks and bounding box.
      framePixels.push_back(img.pixels);
      images.push_back(std::move(img));
    }
    SpriteDesc desc =
        spriteFromFrames(name, fw, fh, framePixels, s.value("xorigin", 0), s.value("yorigin", 0),
                         s.value("bboxMode", 0), s.value("separateMasks", false), s.value("tolerance", 0));
    desc.collisionKind = s.value("collision", 1);
    // Masks are kept for collision kind 1 alone, which is the default here; vectorSprite defaults
    // to 0.
    if (desc.collisionKind != 1) desc.masks.clear();
    desc.speed = s.value("speed", 30.0f);
    desc.speedType = s.value("speedType", 0);
    sprites.push_back(std::move(desc));
    spriteFrames.emplace_back(first, size_t(frames));
  }
  std::vector<FontDesc> fonts;
  std::vector<size_t> fontSheets;
  for (const json& f : fontList) {
    FontDesc desc;
    desc.name = f.at("name").get<std::string>();
    desc.displayName = f.value("displayName", desc.name);
    desc.size = f.value("size", 12.0f);
    desc.bold = f.value("bold", false);
    desc.italic = f.value("italic", false);
    desc.first = f.value("first", uint16_t(32));
    desc.last = f.value("last", 127);
    for (const json& g : f.at("glyphs")) {
      GlyphDesc gs;
      gs.code = g.at("code").get<uint16_t>();
      gs.x = g.at("x").get<int16_t>(), gs.y = g.at("y").get<int16_t>();
      gs.w = g.at("w").get<int16_t>(), gs.h = g.at("h").get<int16_t>();
      // Without an explicit advance the text position moves by the glyph's own width.
      gs.advance = g.value("advance", gs.w);
      gs.offset = g.value("offset", int16_t(0));
      desc.glyphs.push_back(gs);
    }
    // The manifest may list glyphs in any order; the font record gets them by ascending character
    // code.
    std::sort(desc.glyphs.begin(), desc.glyphs.end(),
              [](const GlyphDesc& a, const GlyphDesc& c) { return a.code < c.code; });
    // Taken before the push, so it is the index the sheet is about to receive.
    fontSheets.push_back(images.size());
    images.push_back(readImage(f, baseDir, "font " + desc.name));
    fonts.push_back(std::move(desc));
  }
  // Tile sets: a strip of tiles, each tileWidth x tileHeight, untrimmed beside the font sheets.
  std::vector<BackgroundDesc> tilesets;
  std::vector<size_t> tilesetImages;
  for (const json& t : root.value("tilesets", json::array())) {
    BackgroundDesc desc;
    desc.name = t.at("name").get<std::string>();
    Image img = readImage(t, baseDir, "tileset " + desc.name);
    desc.tileWidth = t.value("tileWidth", 16);
    desc.tileHeight = t.value("tileHeight", 16);
    if (desc.tileWidth < 1 || desc.tileHeight < 1 || img.width % desc.tileWidth ||
        img.height % desc.tileHeight)
      throw BuildError("tileset " + desc.name + ": image not a whole number of tiles");
    // A 64 by 32 image with 16 by 16 tiles has 4 columns and 4 * 2 = 8 tiles, so further starts 4,
    // 1, 8 and frameList holds 0 to 7.
    const int32_t columns = img.width / desc.tileWidth, count = columns * (img.height / desc.tileHeight);
    desc.further[0] = columns, desc.further[1] = 1, desc.further[2] = count;
    for (int32_t i = 0; i < count; ++i) desc.frameList.push_back(i);
    tilesetImages.push_back(images.size());
    images.push_back(std::move(img));
    tilesets.push_back(std::move(desc));
  }
  // Sized only once every image is known. packRange hands out pointers into this vector, so
  // growing it later would leave them dangling.
  entries.resize(images.size());
  for (PageEntryDesc& e : entries) e.label = b.newLabel();
  // Sprite frames are trimmed on their pages; font sheets keep their cells where the glyphs say,
  // so they go on pages of their own, untrimmed, numbered after the sprites' pages.
  auto packRange = [&](size_t from, size_t to, bool trim) {
    std::vector<PackImage> pack;
    for (size_t i = from; i < to; ++i) {
      PackImage p;
      p.width = images[i].width, p.height = images[i].height;
      p.pixels = images[i].pixels;
      p.entry = &entries[i];
      pack.push_back(std::move(p));
    }
    return pack.empty() ? std::vector<TexturePageDesc>{} : packPages(pack, 1024, trim);
  };
  // The first image that is not a sprite frame: the first font sheet, else the first tileset, else
  // the end of the list, which leaves the second range empty.
  const size_t spriteImages = !fontSheets.empty()      ? fontSheets.front()
                              : !tilesetImages.empty() ? tilesetImages.front()
                                                       : images.size();
  std::vector<TexturePageDesc> pages = packRange(0, spriteImages, true);
  std::vector<TexturePageDesc> fontPages = packRange(spriteImages, images.size(), false);
  // Shifts the second range past the sprite pages: with 2 of those, its page 0 becomes 2. This has
  // to happen before the lists are joined, since pages.size() then also counts the font pages.
  for (size_t i = spriteImages; i < images.size(); ++i)
    entries[i].page = int16_t(entries[i].page + pages.size());
  pages.insert(pages.end(), fontPages.begin(), fontPages.end());
  for (size_t f = 0; f < fontSheets.size(); ++f) fonts[f].page = entries[fontSheets[f]].label;
  for (size_t t = 0; t < tilesets.size(); ++t) tilesets[t].page = entries[tilesetImages[t]].label;
  // Vector sprites have a count of zero and so get no frames here.
  for (size_t s = 0; s < sprites.size(); ++s)
    for (size_t k = 0; k < spriteFrames[s].second; ++k)
      sprites[s].frames.push_back(entries[spriteFrames[s].first + k].label);
  // Past the early return, the page entries and the pages are written every time, the other three
  // chunks only when they have records.
  writeTpag(b, entries);
  if (!sprites.empty()) writeSprt(b, sprites, format2);
  if (!fonts.empty()) writeFont(b, fonts);
  if (!tilesets.empty()) writeBgnd(b, tilesets);
  writeTxtr(b, pages, format2);
}

}  // namespace wadbuild
