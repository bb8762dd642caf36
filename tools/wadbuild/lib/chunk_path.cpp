/*
 * Writes the offset table first, with an empty label for each unnamed path, then binds each label
 * as its record is written.
 */
#include "chunk_path.h"

namespace wadbuild {

void writePath(WadBuilder& b, const std::vector<PathDesc>& paths) {
  Chunk& c = b.add("PATH");
  c.u32(static_cast<uint32_t>(paths.size()));
  std::vector<Label> labels;
  for (const PathDesc& p : paths) {
    labels.push_back(p.name.empty() ? Label{} : b.newLabel());
    c.ref(labels.back());
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    // An unnamed path gets no record but keeps its place, so later indices do not shift.
    if (!labels[i]) continue;
    const PathDesc& p = paths[i];
    c.bind(labels[i]);
    c.text(p.name);
    c.i32(p.kind);
    c.i32(p.closed ? 1 : 0);
    c.i32(p.precision);
    c.i32(static_cast<int32_t>(p.points.size()));
    for (const PathPointDesc& pt : p.points) {
      c.f32(pt.x);
      c.f32(pt.y);
      c.f32(pt.speed);
    }
  }
}

}  // namespace wadbuild
