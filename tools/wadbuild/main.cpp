// wadbuild MANIFEST -o OUTPUT: writes the data file that a JSON manifest describes.
// wadbuild MANIFEST --frames DIR: writes each bitmap sprite frame the data file gets as
//   DIR/<sprite>_<frame>.png and each tile set as DIR/<tileset>.png (with -o as well, both).
// wadbuild --tone HZ SECONDS CHANNELS RATE OUTPUT: writes a sine tone as an Ogg Vorbis file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "wadbuild/draw_manifest.h"
#include "wadbuild/sounds.h"
#include "wadbuild/wad_writer.h"

namespace {

int writeTone(char** a) {
  try {
    const auto samples = wadbuild::tone(std::stof(a[0]), std::stof(a[1]), std::stoi(a[2]), std::stoi(a[3]));
    const auto ogg = wadbuild::encodeOgg(samples, std::stoi(a[2]), std::stoi(a[3]));
    std::ofstream out(a[4], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
    if (!out) throw wadbuild::BuildError(std::string("cannot write ") + a[4]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wadbuild: %s\n", e.what());
    return 1;
  }
  return 0;
}

// Through a temporary file, so a failed build never leaves half a file under the real name.
void writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw wadbuild::BuildError("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw wadbuild::BuildError("cannot write " + path);
}

constexpr const char* kUsage = "usage: wadbuild MANIFEST [-o OUTPUT] [--frames DIR]\n";

}  // namespace

int main(int argc, char** argv) {
  wadbuild::setOggEncoder(wadbuild::encodeOgg);
  if (argc == 7 && std::string(argv[1]) == "--tone") return writeTone(argv + 2);
  std::string manifest, output, frames;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc)
      output = argv[++i];
    else if (a == "--frames" && i + 1 < argc)
      frames = argv[++i];
    else if (manifest.empty() && a[0] != '-')
      manifest = a;
    else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (manifest.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  if (output.empty() && frames.empty()) output = "data.win";
  std::ifstream in(manifest, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "wadbuild: cannot read %s\n", manifest.c_str());
    return 1;
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto slash = manifest.find_last_of('/');
  std::string baseDir = slash == std::string::npos ? "." : manifest.substr(0, slash);
  try {
    if (!frames.empty()) wadbuild::writeDrawImages(text, baseDir, frames);
    if (output.empty()) return 0;
    std::map<std::string, std::vector<uint8_t>> beside;
    auto bytes = wadbuild::buildFromManifest(text, baseDir, &beside);
    auto slashOut = output.find_last_of('/');
    const std::string outDir = slashOut == std::string::npos ? "" : output.substr(0, slashOut + 1);
    for (const auto& [name, data] : beside) writeWhole(outDir + name, data);
    writeWhole(output, bytes);
  } catch (const wadbuild::BuildError& e) {
    std::fprintf(stderr, "wadbuild: %s\n", e.what());
    return 1;
  }
  return 0;
}
