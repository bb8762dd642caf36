// The PATH chunk writer: uint32 N, N record offsets (0 for an empty slot); each record a name
// text, kind, closed, precision, point count, then the points as x, y, speed float32.
#pragma once

#include <string>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

struct PathPointDesc {
  float x, y, speed;
};
struct PathDesc {
  std::string name;  // empty: an empty slot
  int32_t kind = 0;
  bool closed = true;
  int32_t precision = 4;
  std::vector<PathPointDesc> points;
};
void writePath(WadBuilder& b, const std::vector<PathDesc>& paths);

}  // namespace wadbuild
