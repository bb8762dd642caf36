// Sequence chunks: after the load, every sequence is played at a few heads through its evaluation
// tree, its event keys are searched in every loop mode and its instance objects collected.
#include <cmath>

#include "script/builtins_matrix.h"
#include "timeline/sequence.h"
#include "timeline_load.h"

namespace {

void play(CSequence* s) {
  CSequenceInstance* inst = SequenceManager::NewInstance();
  if (!inst) return;
  inst->sequence = s->index;
  const float length = std::isfinite(s->length) ? s->length : 0;
  const float heads[] = {0, 0.5f, 1, length / 2, length - 0.5f, length, length + 3};
  float last = 0;
  SequenceContext_Push(s);
  for (float head : heads) {
    float m[16];
    Matrix_Identity(m);
    TrackEvalNode_Evaluate(nullptr, s, inst, &inst->activeTracks, nullptr, m, nullptr, s->tracks, head, last, 1,
                           false);
    for (CKeyFrameStore* store : {s->messageEventKeyframes, s->momentKeyframes})
      for (int32_t mode = 0; mode < 3; ++mode) {
        int32_t first[2], lastKey[2];
        store->FindKeysInRange(mode, 1, length, last, head, head < last ? -1.0f : 1.0f, first, lastKey, true);
      }
    last = head;
  }
  SequenceContext_Pop();
  for (CSequenceBaseTrack* t = s->tracks; t; t = t->next) SpriteFramesTrack_FrameAt(t, length / 3);
  SequenceManager::RemoveInstance(inst);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_timeline::Load(data, size)) return 0;
  for (int32_t i = 0; i < SequenceManager::SequenceTableLength(); ++i)
    if (CSequence* s = SequenceManager::GetSequence(i)) {
      Sequence_CollectObjects(s);
      play(s);
    }
  fuzz_timeline::End();
  return 0;
}
