/*
 * Writes the tag names, then an offset table and one record per asset. Tags that only an asset
 * mentions are appended to the given ones, so the name list covers each tag in the records.
 */
#include "wadbuild/chunk_tags.h"

#include <algorithm>

namespace wadbuild {

void writeTags(WadBuilder& builder, const std::vector<std::string>& tags,
               const std::vector<TaggedAsset>& assets, uint32_t version) {
  std::vector<std::string> all = tags;
  for (const TaggedAsset& a : assets)
    for (const std::string& t : a.tags)
      if (std::find(all.begin(), all.end(), t) == all.end()) all.push_back(t);

  Chunk& c = builder.add("TAGS");
  c.u32(version);
  c.i32(int32_t(all.size()));
  for (const std::string& t : all) c.text(t);
  c.i32(int32_t(assets.size()));
  std::vector<Label> records;
  for (size_t i = 0; i < assets.size(); ++i) {
    records.push_back(builder.newLabel());
    c.ref(records.back());
  }
  for (size_t i = 0; i < assets.size(); ++i) {
    const TaggedAsset& a = assets[i];
    c.bind(records[i]);
    // The kind fills the top byte and the index the lower 24 bits: kind 1 with index 5 gives
    // 0x01000005.
    c.u32((uint32_t(a.kind & 0xFF) << 24) | (uint32_t(a.index) & 0xFFFFFF));
    c.i32(int32_t(a.tags.size()));
    for (const std::string& t : a.tags) c.text(t);
  }
}

}  // namespace wadbuild
