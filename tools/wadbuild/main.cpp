// wadbuild MANIFEST -o OUTPUT: writes the data file that a JSON manifest describes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "wadbuild/wad_writer.h"

int main(int argc, char** argv) {
  std::string manifest, output = "data.win";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) output = argv[++i];
    else if (manifest.empty() && a[0] != '-') manifest = a;
    else {
      std::fprintf(stderr, "usage: wadbuild MANIFEST [-o OUTPUT]\n");
      return 2;
    }
  }
  if (manifest.empty()) {
    std::fprintf(stderr, "usage: wadbuild MANIFEST [-o OUTPUT]\n");
    return 2;
  }
  std::ifstream in(manifest, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "wadbuild: cannot read %s\n", manifest.c_str());
    return 1;
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto slash = manifest.find_last_of('/');
  std::string baseDir = slash == std::string::npos ? "." : manifest.substr(0, slash);
  try {
    auto bytes = wadbuild::buildFromManifest(text, baseDir);
    std::string tmp = output + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw wadbuild::BuildError("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), output.c_str()) != 0) throw wadbuild::BuildError("cannot write " + output);
  } catch (const wadbuild::BuildError& e) {
    std::fprintf(stderr, "wadbuild: %s\n", e.what());
    return 1;
  }
  return 0;
}
