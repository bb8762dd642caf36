// Seeds of the timeline targets: data files with sequence, curve and timeline chunks that use
// every track, key and channel kind the builder writes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "wadbuild/chunks.h"
#include "wadbuild/timeline_chunks.h"

namespace timeline_seeds {

using Put = std::function<void(const std::string&, const std::string&, const std::vector<uint8_t>&)>;

inline wadbuild::CurveDesc curve(int32_t type, int32_t iterations, int points) {
  wadbuild::CurveDesc c;
  c.name = "c" + std::to_string(type);
  wadbuild::CurveChannelDesc ch{"x", type, iterations, {}};
  for (int i = 0; i < points; ++i) {
    const float x = points > 1 ? static_cast<float>(i) / static_cast<float>(points - 1) : 0;
    ch.points.push_back({x, x * x, -0.1f, 0.2f, 0.1f, -0.2f});
  }
  c.channels = {ch, wadbuild::CurveChannelDesc{"y", 0, 16, {{0, 1}, {1, 0}}}};
  return c;
}

inline wadbuild::SeqKeyframeDesc keyframe(float frame, float length, bool stretch, wadbuild::SeqKeyDesc key) {
  wadbuild::SeqKeyframeDesc k;
  k.frame = frame;
  k.length = length;
  k.stretch = stretch;
  k.channels = {key};
  return k;
}

inline wadbuild::SeqTrackDesc track(int32_t type, const char* name, std::vector<wadbuild::SeqKeyframeDesc> keys) {
  wadbuild::SeqTrackDesc t;
  t.type = type;
  t.name = name;
  t.keyframes = std::move(keys);
  return t;
}

// Every track kind under one sequence, and a second sequence nested by the first (and by itself).
inline std::vector<wadbuild::SequenceDesc> sequences() {
  using namespace wadbuild;
  SequenceDesc s;
  s.name = "all";
  s.loopmode = 1;
  s.length = 30;
  SeqKeyDesc message;
  message.events = {"hello", "world"};
  s.messages = {keyframe(0, 1, false, message), keyframe(10, 1, true, message)};
  SeqKeyDesc moment;
  moment.text = "scr_moment";
  s.moments = {keyframe(5, 1, false, moment)};
  s.eventFunctions = {{0, "scr_create"}, {-1, "scr_none"}, {3, ""}};
  SeqKeyDesc real;
  real.value = 2;
  SeqKeyDesc curved = real;
  curved.hasCurve = true;
  curved.curve = curve(1, 4, 3);
  SeqKeyDesc colour;
  colour.colour = 0x80FF0010;
  SeqKeyDesc index;
  index.index = 1;
  SeqKeyDesc text;
  text.text = "words";
  SeqKeyDesc audio;
  audio.index = 0;
  audio.mode = 1;
  SeqTrackDesc group = track(11, "group", {});
  SeqTrackDesc position = track(3, "position", {keyframe(0, 10, true, real), keyframe(10, 5, false, curved)});
  position.subType = 14;
  position.interpolation = 1;
  position.ownedCurves = {SeqOwnedCurveDesc{"ADAnimCurve", curve(2, 8, 2)}, SeqOwnedCurveDesc{"other", {}}};
  SeqTrackDesc blend = track(4, "image_blend", {keyframe(0, 30, true, colour)});
  blend.subType = 20;
  group.subTracks = {position, blend, track(1, "sprite", {keyframe(0, 15, false, index)})};
  group.tags = {SeqTagDesc{1, -1}, SeqTagDesc{7, -1}};
  SeqTrackDesc linked = track(1, "linked", {});
  linked.tags = {SeqTagDesc{0, 0}};
  SeqTrackDesc clip = track(8, "clip", {});
  clip.subTracks = {track(9, "mask", {}), track(10, "subject", {})};
  s.tracks = {group,
              linked,
              clip,
              track(2, "audio", {keyframe(0, 20, false, audio)}),
              track(5, "bool", {keyframe(0, 1, false, SeqKeyDesc{})}),
              track(6, "string", {keyframe(2, 3, false, text)}),
              track(7, "nested", {keyframe(0, 15, false, index), keyframe(15, 15, true, SeqKeyDesc{})}),
              track(13, "frames", {keyframe(0, 1, false, index), keyframe(1, 1, false, SeqKeyDesc{})}),
              track(14, "instances", {keyframe(0, 30, false, index)})};
  SequenceDesc inner;
  inner.name = "inner";
  inner.loopmode = 2;
  inner.length = 8;
  SeqKeyDesc self;
  self.index = 1;
  inner.tracks = {track(7, "self", {keyframe(0, 8, false, self), keyframe(4, 8, false, self)}),
                  track(14, "objects", {keyframe(1, 2, false, index)})};
  SequenceDesc hole;
  hole.present = false;
  return {s, inner, hole};
}

inline void write(const Put& put) {
  using namespace wadbuild;
  {
    WadBuilder b;
    writeGen8(b, Gen8Fields{});
    writeSeqn(b, sequences());
    put("timeline_sequences", "every_track_kind.win", b.build());
  }
  {
    WadBuilder b;
    writeGen8(b, Gen8Fields{});
    writeAcrv(b, {curve(0, 16, 3), curve(1, 16, 4), curve(2, 16, 3), curve(1, 100000, 2), curve(2, 3, 1)});
    writeSeqn(b, sequences());
    put("timeline_curves", "every_channel_kind.win", b.build());
  }
  {
    WadBuilder b;
    writeGen8(b, Gen8Fields{});
    writeTmln(b, {{"tl_walk", {{0, 0}, {5, -1}, {30, 0}}}, {"", {}}, {"tl_one", {{-2, -1}}}});
    put("timeline_timelines", "moments.win", b.build());
  }
}

}  // namespace timeline_seeds
