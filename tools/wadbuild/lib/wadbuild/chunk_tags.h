// Writer of the TAGS chunk: asset tags.
//
// Body: u32 version, s32 N, N x u32 tag text offset, s32 M, M x u32 record offset, then the M
// records { s32 key ((kind << 24) | index), s32 K, K x u32 tag text offset }. Texts are pooled, so
// a tag named in the list and in a record has one offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

struct TaggedAsset {
  int32_t kind = 0;
  int32_t index = 0;
  std::vector<std::string> tags;
};

// Adds a TAGS chunk; tags lists every tag text (those of the assets are added when missing).
void writeTags(WadBuilder& builder, const std::vector<std::string>& tags,
               const std::vector<TaggedAsset>& assets, uint32_t version = 1);

}  // namespace wadbuild
