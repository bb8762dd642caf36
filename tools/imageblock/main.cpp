// Writes the program's block of built-in images as a C++ source that defines it, for the build
// to compile into the program: what start-up would otherwise draw and compress each run.
//
//   imageblock OUT.cpp
#include <cstdio>
#include <string>

#include "draw/image_block_maker.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: imageblock OUT.cpp\n");
    return 2;
  }
  const std::vector<uint8_t> block = ImageBlock_Make();
  if (block.empty()) {
    std::fprintf(stderr, "imageblock: the block could not be made\n");
    return 1;
  }
  const std::string tmp = std::string(argv[1]) + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) {
    std::perror(tmp.c_str());
    return 1;
  }
  std::fprintf(f, "// Made by tools/imageblock at build time.\n#include <cstdint>\n\n");
  std::fprintf(f, "extern const uint8_t kProgramImageBlock[];\nextern const uint64_t kProgramImageBlockSize;\n");
  std::fprintf(f, "const uint64_t kProgramImageBlockSize = %zu;\n", block.size());
  std::fprintf(f, "alignas(16) const uint8_t kProgramImageBlock[] = {\n");
  for (size_t i = 0; i < block.size(); ++i)
    std::fprintf(f, "%u,%s", unsigned(block[i]), i % 32 == 31 ? "\n" : "");
  std::fprintf(f, "};\n");
  const bool ok = std::fflush(f) == 0 && !std::ferror(f);
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), argv[1]) != 0) {
    std::perror(argv[1]);
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
