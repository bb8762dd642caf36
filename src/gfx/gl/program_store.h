// Linked shader programs kept between runs as the driver's own binaries. Compiling the first
// GLSL shader of a process costs the driver's compiler its set-up (about 7 ms on the software
// rasteriser, against 0.1 ms to load a kept binary), so the programs a game made last time are
// loaded from a file in the user's cache directory. The driver checks every binary it is given
// and refuses one it did not make; the caller then compiles the source as before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ProgramBinary {
  uint32_t format = 0;
  std::vector<uint8_t> bytes;
};

class ProgramStore {
 public:
  // The key of a program: the driver that made it, its stage and its source.
  static uint64_t Key(std::string_view driver, uint32_t stage, std::string_view source);

  // Replaces what is held with the file's entries; false (and nothing held) when the file is
  // missing, is not a store, or is cut short.
  bool Read(const std::string& path);
  // Writes every entry through a temporary file renamed over path, so a reader in another
  // process sees the old file or the new one whole; false when it cannot.
  bool Write(const std::string& path);

  const ProgramBinary* Find(uint64_t key) const;
  void Put(uint64_t key, ProgramBinary binary);
  void Drop(uint64_t key);
  void Clear();
  size_t Size() const { return entries_.size(); }
  // Something was put or dropped since the last read or write.
  bool Dirty() const { return dirty_; }

 private:
  std::unordered_map<uint64_t, ProgramBinary> entries_;
  bool dirty_ = false;
};

// Where the programs of the running game are kept: programs.bin in a folder named after the game
// under $XDG_CACHE_HOME, or under ~/.cache; empty when neither is known.
std::string ProgramStore_DefaultPath();
