#include "wadbuild/timeline_chunks.h"

namespace wadbuild {

void writeTmln(WadBuilder& b, const std::vector<TimelineSpec>& timelines) {
  Chunk& c = b.add("TMLN");
  c.u32(static_cast<uint32_t>(timelines.size()));
  std::vector<Label> records;
  for (const auto& t : timelines) {
    records.push_back(t.name.empty() ? Label{} : b.newLabel());
    c.ref(records.back());
  }
  for (size_t i = 0; i < timelines.size(); ++i) {
    const TimelineSpec& t = timelines[i];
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

}  // namespace wadbuild
