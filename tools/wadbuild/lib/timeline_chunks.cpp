#include "wadbuild/timeline_chunks.h"

namespace wadbuild {

void writeTmln(WadBuilder& b, const std::vector<TimelineDesc>& timelines) {
  Chunk& c = b.add("TMLN");
  c.u32(static_cast<uint32_t>(timelines.size()));
  std::vector<Label> records;
  for (const auto& t : timelines) {
    records.push_back(t.name.empty() ? Label{} : b.newLabel());
    c.ref(records.back());
  }
  for (size_t i = 0; i < timelines.size(); ++i) {
    const TimelineDesc& t = timelines[i];
    if (!records[i]) continue;
    c.bind(records[i]);
    c.text(t.name);
    c.u32(static_cast<uint32_t>(t.moments.size()));
    std::vector<Label> events;
    for (const auto& m : t.moments) {
      c.i32(m.time);
      events.push_back(b.newLabel());
      c.ref(events.back());
    }
    for (size_t k = 0; k < t.moments.size(); ++k) {
      c.bind(events[k]);
      c.i32(0);
      const bool hasAction = t.moments[k].codeIndex >= 0;
      c.u32(hasAction ? 1 : 0);
      if (!hasAction) continue;
      Label action = b.newLabel();
      c.ref(action);
      c.bind(action);
      c.zeros(32);
      c.i32(t.moments[k].codeIndex);
      c.zeros(16);
    }
  }
}

void writeCurveBody(Chunk& c, const CurveDesc& curve) {
  c.u32(0);
  c.u32(static_cast<uint32_t>(curve.channels.size()));
  for (const auto& ch : curve.channels) {
    c.text(ch.name);
    c.i32(ch.type);
    c.i32(ch.iterations);
    c.u32(static_cast<uint32_t>(ch.points.size()));
    for (const auto& p : ch.points)
      for (float f : {p.posx, p.value, p.inHandleX, p.inHandleY, p.outHandleX, p.outHandleY}) c.f32(f);
  }
}

void writeAcrv(WadBuilder& b, const std::vector<CurveDesc>& curves) {
  Chunk& c = b.add("ACRV");
  c.u32(1);
  c.u32(static_cast<uint32_t>(curves.size()));
  std::vector<Label> records;
  for (size_t i = 0; i < curves.size(); ++i) {
    records.push_back(b.newLabel());
    c.ref(records.back());
  }
  for (size_t i = 0; i < curves.size(); ++i) {
    c.bind(records[i]);
    c.text(curves[i].name);
    writeCurveBody(c, curves[i]);
  }
}

}  // namespace wadbuild
