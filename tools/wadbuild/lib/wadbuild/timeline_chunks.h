// Writers of the timeline, animation curve and sequence chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

struct TimelineMomentSpec {
  int32_t time;
  int32_t codeIndex;  // -1: an event without actions
};
struct TimelineSpec {
  std::string name;  // empty: an empty slot
  std::vector<TimelineMomentSpec> moments;
};
// TMLN: count, record offsets; record: name, moment count, (time, event offset) pairs; each
// event entry is {sub-kind 0, action count, action offsets} with the code index in word 8 of
// its one action.
void writeTmln(WadBuilder& b, const std::vector<TimelineSpec>& timelines);

}  // namespace wadbuild
