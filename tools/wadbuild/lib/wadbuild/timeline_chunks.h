// Writers of the timeline, animation curve and sequence chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

struct TimelineMomentDesc {
  int32_t time;
  int32_t codeIndex;  // -1: an event without actions
};
struct TimelineDesc {
  std::string name;  // empty: an empty slot
  std::vector<TimelineMomentDesc> moments;
};
// TMLN: count, record offsets; record: name, moment count, (time, event offset) pairs; each
// event entry is {sub-kind 0, action count, action offsets} with the code index in word 8 of
// its one action.
void writeTmln(WadBuilder& b, const std::vector<TimelineDesc>& timelines);

struct CurvePointDesc {
  float posx = 0, value = 0, inHandleX = 0, inHandleY = 0, outHandleX = 0, outHandleY = 0;
};
struct CurveChannelDesc {
  std::string name;
  int32_t type = 0, iterations = 16;
  std::vector<CurvePointDesc> points;
};
struct CurveDesc {
  std::string name;
  std::vector<CurveChannelDesc> channels;
};
// A curve body as sequence tracks and keys embed it: a word, the channel count, the channels.
void writeCurveBody(Chunk& c, const CurveDesc& curve);
// ACRV: a word, the curve count, record offsets; record: name, then the curve body.
void writeAcrv(WadBuilder& b, const std::vector<CurveDesc>& curves);

}  // namespace wadbuild
