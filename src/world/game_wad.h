// The loaded data file.
//
// Container (little-endian): "FORM", uint32 form length = file size - 8, then chunks back to
// back: a four-letter tag, a uint32 body length and the body; the next chunk follows the body.
// Every offset stored in a body is absolute from the first byte of the file; 0 means none. A
// text is an offset to zero-terminated bytes.
//
// The file stays in memory for the run and readers keep offsets into it. Every offset, count
// and length read from it goes through the checked accessors below, which throw WadError (naming
// the chunk being read and the offset) instead of reading outside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct WadError : std::runtime_error {
  WadError(const std::string& chunk, uint64_t offset, const std::string& what);
  std::string chunk;
  uint64_t offset;
};

struct GameWad {
  std::vector<uint8_t> bytes;
  // Tag of the chunk being read, for error messages.
  std::string currentChunk = "FORM";

  // STRG: count and the offset of the offset list.
  uint32_t stringCount = 0, stringList = 0;
  // CODE from the header pass.
  bool hasCodeChunk = false;
  uint32_t codeCount = 0, codeList = 0;
  // VARI: body offset and length / 4.
  uint32_t variBody = 0, variWords = 0;
  // GEN8 body offset (0 when none).
  uint32_t header = 0;
  // TPAG body: uint32 count, then that many offsets of 22-byte texture-page records.
  uint32_t tpagBody = 0;
  bool tpagSeen = false;
  std::vector<int32_t> textureIds;
  // GLOB and ADEN: code indices.
  std::vector<int32_t> globalScripts;
  std::vector<int32_t> gameEndScripts;
  int32_t formatLevel = 800;
  // The load's backstop: while a limit is set, each checked read (and each 16 bytes of a text)
  // counts, and a load that passes the limit is refused. No small file can make the readers do
  // more than a fixed multiple of its size however its offsets point.
  mutable uint64_t loadWork = 0;
  uint64_t loadWorkLimit = 0;
  void BeginLoadBudget();
  void EndLoadBudget() { loadWorkLimit = 0; }

  const uint8_t* base() const { return bytes.data(); }
  size_t size() const { return bytes.size(); }
  bool contains(const void* p) const;

  // Checked reads at absolute offsets.
  void need(uint64_t offset, uint64_t length) const;
  uint8_t U8(uint64_t offset) const;
  uint16_t U16(uint64_t offset) const;
  uint32_t U32(uint64_t offset) const;
  int32_t I32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
  float F32(uint64_t offset) const;
  // The zero-terminated text at offset; null for offset 0.
  const char* Text(uint32_t offset) const;
  // A text or the given default for offset 0.
  std::string TextOr(uint32_t offset, const char* fallback) const;
  // A count-prefixed offset list: count at offset, then count uint32 offsets; checks that the
  // whole list lies in the file. Returns the count (0 for offset 0).
  uint32_t ListCount(uint32_t offset, uint32_t entrySize = 4) const;
  [[noreturn]] void Fail(uint64_t offset, const std::string& what) const;
};

// A stored float read into an integer field: truncated toward zero, NaN reads as 0 and values
// outside the range saturate (a plain cast of those is undefined).
int32_t GameWad_FloatToInt(float f);

GameWad& TheGameWad();
bool IsInGameWad(const void* p);

// One chunk of the container.
struct WadChunk {
  std::string tag;
  uint32_t offset;  // of the tag
  uint32_t body;    // of the body
  uint32_t length;
};

// Walks the container; throws WadError for a chunk that runs past the end of the file, a form
// length that does not match it, or a chunk kind met a second time (the header forms GEN7, GEN8
// and GENL are one kind).
std::vector<WadChunk> GameWad_Chunks(const GameWad& wad);

// Takes ownership of the file's bytes (tests and RunnerLoadGame); an empty vector forgets the file.
void GameWad_SetData(std::vector<uint8_t> bytes);
