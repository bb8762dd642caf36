// The recorded round that the end-to-end tests play back and the round benchmark measures.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// The seed the game's defaults use while the recording is made and played (instead of the clock).
constexpr uint32_t kRoundSeed = 24601;
// Under tests/fixtures: the input of every frame, gzip-compressed.
constexpr const char* kRoundRecording = "game/round.rec.gz";

// Writes the recording at from, unpacked, to the file to.
inline bool Round_Unpack(const std::string& from, const std::filesystem::path& to) {
  gzFile in = gzopen(from.c_str(), "rb");
  if (!in) return false;
  std::ofstream out(to, std::ios::binary);
  char buf[1 << 16];
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0) out.write(buf, n);
  gzclose(in);
  return n == 0 && bool(out);
}

// Writes the file at from, gzip-compressed, to the file to (how a new recording is kept).
inline bool Round_Pack(const std::filesystem::path& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  gzFile out = gzopen(to.c_str(), "wb9");
  if (!in || !out) return false;
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) gzwrite(out, buf, unsigned(in.gcount()));
  return gzclose(out) == Z_OK;
}
