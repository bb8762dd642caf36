// Timeline chunks: after the load, every timeline's moments are searched at and around each
// moment's time.
#include "timeline/timeline.h"
#include "timeline_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_timeline::Load(data, size)) return 0;
  for (int32_t i = 0; i < TimeLine_CountAll(); ++i) {
    CTimeLine* t = TimeLine_Get(i);
    if (!t) continue;
    TimeLine_GetName(i);
    for (int32_t k = 0; k < t->MomentCount(); ++k) {
      const int32_t time = t->MomentTime(k);
      t->MomentEvent(k);
      t->FindMoment(time);
      t->FirstMomentAtOrAfter(time - 0.5);
      t->LastMomentAtOrBefore(time + 0.5);
    }
  }
  fuzz_timeline::End();
  return 0;
}
