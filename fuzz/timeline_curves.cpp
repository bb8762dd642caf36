// Curve chunks: after the load, every channel of every curve is evaluated across and past its
// range, which samples it by its type.
#include "timeline/anim_curve.h"
#include "timeline_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_timeline::Load(data, size)) return 0;
  for (int32_t i = 0; i < AnimCurve_Count(); ++i)
    if (CAnimCurve* c = AnimCurve_Get(i))
      for (CAnimCurveChannel* ch : c->channels)
        for (float x : {-1.0f, 0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 2.0f}) ch->Evaluate(x);
  fuzz_timeline::End();
  return 0;
}
