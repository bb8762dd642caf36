// Writer of the engine's data-file container.
//
// The file is a "FORM" container: the tag, a uint32 length (file size - 8), then chunks back to
// back, each a four-letter tag, a uint32 body length and the body. Everything is little-endian.
// Offsets stored inside bodies are absolute file offsets; 0 means none. Because a chunk's absolute
// position is only known once every chunk before it is complete, bodies record fix-ups (labels and
// texts) that build() patches after layout.
//
// Texts live in the string pool, written as the STRG chunk:
//   uint32 count, count x uint32 offset of each entry, then per entry uint32 byte length, the
//   bytes and a zero byte.
// Other records point at a text's first byte (entry offset + 4), so a reader sees a plain
// zero-terminated string and can still find its length just before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wadbuild {

struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A position somewhere in the file, bound once; id 0 is "none" and writes offset 0.
struct Label {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// A string-pool entry; id 0 is "no text" and writes offset 0.
struct Text {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
};

class WadBuilder;

class Chunk {
 public:
  const std::string& tag() const { return tag_; }
  const std::vector<uint8_t>& body() const { return body_; }
  size_t size() const { return body_.size(); }

  // Each writer returns the body position it wrote at, for later patching.
  size_t u8(uint8_t v) { return put(&v, 1); }
  size_t u16(uint16_t v);
  size_t i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
  size_t u32(uint32_t v);
  size_t i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  size_t u64(uint64_t v);
  size_t i64(int64_t v) { return u64(static_cast<uint64_t>(v)); }
  size_t f32(float v);
  size_t f64(double v);
  size_t bytes(const void* data, size_t n) { return put(data, n); }
  size_t zeros(size_t n);
  // Inline zero-terminated text (not pooled).
  size_t cstr(std::string_view s);
  // Pads with zeros until the body position is a multiple of n.
  void align(size_t n);
  void patchU32(size_t pos, uint32_t v);

  // Absolute offset of a label, patched at build time.
  size_t ref(Label l);
  // Absolute offset of a pooled text's first byte, patched at build time.
  size_t text(Text t);
  size_t text(std::string_view s);

  // Binds a label to the current body position; mark() makes a new one.
  void bind(Label l);
  Label mark();
  // The body starts at a multiple of 4 in the file (the element before it is padded with zeros),
  // so that align(4) inside the body also aligns in the file.
  void alignBodyInFile() { fileAligned_ = true; }

 private:
  friend class WadBuilder;
  Chunk(std::string tag, WadBuilder* owner, int index)
      : tag_(std::move(tag)), owner_(owner), index_(index) {}
  size_t put(const void* data, size_t n);

  enum class FixKind : uint8_t { Label, Text };
  struct Fixup {
    size_t pos;
    FixKind kind;
    uint32_t id;
  };

  std::string tag_;
  WadBuilder* owner_;
  int index_;
  std::vector<uint8_t> body_;
  std::vector<Fixup> fixups_;
  bool fileAligned_ = false;
};

class WadBuilder {
 public:
  WadBuilder();
  WadBuilder(const WadBuilder&) = delete;
  WadBuilder& operator=(const WadBuilder&) = delete;

  // Appends a chunk; chunks are written in the order they were added. Tags are four ASCII
  // letters or digits.
  Chunk& add(std::string_view tag);
  // Places the string pool (STRG) here in the chunk order; without a call it goes last.
  void placeStrings();

  // Same text, same entry: the pool is deduplicated, in order of first use.
  Text intern(std::string_view s);
  size_t textCount() const { return texts_.size(); }

  Label newLabel();

  // Lays out the file and resolves every fix-up. Throws BuildError for a label that was
  // referenced but never bound, or a file over 4 GiB.
  std::vector<uint8_t> build() const;

 private:
  friend class Chunk;
  struct Binding {
    int chunk = -1;  // index into chunks_, -1 while unbound
    size_t pos = 0;
  };

  std::vector<std::unique_ptr<Chunk>> chunks_;
  int stringsIndex_ = -1;  // slot in the chunk order where STRG goes
  std::vector<std::string> texts_;
  std::unordered_map<std::string, uint32_t> textIds_;
  std::vector<Binding> labels_;  // index = label id - 1
};

// Reads a manifest (JSON text) and builds the data file it describes. Relative file paths in the
// manifest are taken from baseDir.
std::vector<uint8_t> buildFromManifest(std::string_view json, const std::string& baseDir);
// The same; files the data file needs beside it (the audio groups' files) go to *files by name.
std::vector<uint8_t> buildFromManifest(std::string_view json, const std::string& baseDir,
                                       std::map<std::string, std::vector<uint8_t>>* files);

}  // namespace wadbuild
