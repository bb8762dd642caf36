// Writers of the graphics device's chunks: TPAG (texture-page entries), TXTR (texture pages) and
// SHDR (shader assets), and a packer that places RGBA images on "RAW " pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

// One 22-byte TPAG record; label is bound to it (other chunks refer to it by that label).
struct PageEntryDesc {
  Label label;
  int16_t srcX = 0, srcY = 0, srcW = 0, srcH = 0;
  int16_t tgtX = 0, tgtY = 0, tgtW = 0, tgtH = 0;
  int16_t frameW = 0, frameH = 0;
  int16_t page = 0;  // the page number in TXTR
};
// Body: uint32 count, count offsets, then the records.
void writeTpag(WadBuilder& b, const std::vector<PageEntryDesc>& entries);

struct TexturePageDesc {
  bool scalable = false;  // flag bit 0: may be shrunk by the global texture scale
  uint32_t mipLevels = 0;  // written in format-2 files
  std::vector<uint8_t> bytes;  // a "RAW " page or PNG bytes
};
// Body: uint32 count, count offsets of entries {flags, [mips,] data offset}, then the page bytes.
void writeTxtr(WadBuilder& b, const std::vector<TexturePageDesc>& pages, bool format2 = true);

// "RAW " page of 32-bit RGBA pixels (bytes R, G, B, A), rows top first.
std::vector<uint8_t> rawPage(int32_t width, int32_t height, const std::vector<uint32_t>& rgba);

// An image to pack: its pixels (RGBA words, red in the low byte); the packer trims fully
// transparent borders and fills the entry (its label stays the caller's).
struct PackImage {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  PageEntryDesc* entry = nullptr;
};
// Shelf-packs the images onto pages of at most pageSize x pageSize (with a 1-pixel gap) and
// returns the pages; entries get their rectangles and page numbers.
std::vector<TexturePageDesc> packPages(std::vector<PackImage>& images, int32_t pageSize = 1024, bool trim = true);

// A shader blob: a stage's GLSL source ("bytecode") with the reflection tables the engine reads.
// Layout (little-endian words; table offsets relative to the blob, names too):
//   0 stage kind, 4 buffers, 8 variables, 12 samplers, 16 textures, 20 inputs, 24 code size,
//   28 buffer table, 32 variable table, 36 sampler table, 40 texture table, 44 input table,
//   48 code; buffer {name, register, 0, 0, size}; variable {name, buffer, offset, size, type,
//   columns, rows, elements}; sampler {name, register, 0}; input {semantic, index, 0, 0, 0}.
struct ShaderVariableDesc {
  std::string name;
  uint32_t buffer = 0, offset = 0, size = 0, type = 3, columns = 1, rows = 1, elements = 0;
};
struct ShaderBufferDesc {
  std::string name;
  uint32_t slot = 0;
  uint32_t size = 0;
};
struct ShaderSamplerDesc {
  std::string name;
  uint32_t slot = 0;
};
struct ShaderInputDesc {
  std::string semantic;
  uint32_t index = 0;
};
struct ShaderStageDesc {
  uint32_t kind = 0;
  std::string source;
  std::vector<ShaderBufferDesc> buffers;
  std::vector<ShaderVariableDesc> variables;
  std::vector<ShaderSamplerDesc> samplers;
  std::vector<ShaderInputDesc> inputs;  // vertex stage only
  // Instead of a blob: the compiler's error text for this stage.
  std::string error;
};
std::vector<uint8_t> shaderBlob(const ShaderStageDesc& stage);

// Entry: name, kind, six further target entries (0), vertex blob, pixel blob, attribute count
// and names. A stage with an error text is written as that text; a stage left empty (no source,
// no error) is written as offset 0.
struct ShaderDesc {
  std::string name;  // empty: a hole (offset 0) at this index
  uint32_t kind = 2;
  ShaderStageDesc vertex, pixel;
  std::vector<std::string> attributes;
};
void writeShdr(WadBuilder& b, const std::vector<ShaderDesc>& shaders);

}  // namespace wadbuild
