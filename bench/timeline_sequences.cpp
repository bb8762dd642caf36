// The per-frame update of 1,000 playing sequences of 10 tracks each (two groups holding a position
// track, a rotation track and a graphic track, and four graphic tracks of their own), against the
// same update when every sequence's keys changed since the last frame, so that each parameter
// track rebuilds its channel cache.
#include <benchmark/benchmark.h>

#include "script/runtime_hooks.h"
#include "timeline/sequence.h"
#include "timeline/sequence_layer.h"
#include "world/layers.h"
#include "world/room.h"

namespace {

// Two keyframes, at frames 0 and 50, each with a key on channels 0 and 1. Channel 1 gets twice the
// value: "rotation" with 0 and 360 runs from 0 to 720 there.
CSequenceBaseTrack* realTrack(const char* name, float a, float b) {
  auto* t = new CSequenceBaseTrack(TRACK_REAL);
  t->SetName(name);
  t->interpolation = 1;
  // Naming the pair type in the first element gives the whole list its type; the second can then
  // be plain braces.
  for (auto [frame, v] : {std::pair<float, float>{0, a}, {50, b}}) {
    auto* k0 = new CTrackKey(TRACK_REAL);
    k0->channel = 0;
    k0->value = v;
    auto* k1 = new CTrackKey(TRACK_REAL);
    k1->channel = 1;
    k1->value = v * 2;
    t->store->AddKeyframe(frame, 1, true, false, {{0, k0}, {1, k1}});
  }
  return t;
}

// Four keyframes 25 frames apart, spread over the 100-frame length that makeSequence sets.
CSequenceBaseTrack* graphicTrack() {
  auto* t = new CSequenceBaseTrack(TRACK_GRAPHIC);
  for (float frame : {0.0f, 25.0f, 50.0f, 75.0f}) {
    auto* k = new CTrackKey(TRACK_GRAPHIC);
    k->channel = 0;
    k->spriteIndex = -1;
    t->store->AddKeyframe(frame, 25, false, false, {{0, k}});
  }
  return t;
}

CSequence* makeSequence() {
  CSequence* s = SequenceManager::NewSequence();
  s->length = 100;
  s->loopmode = 1;
  s->playbackSpeed = 1;
  s->playbackSpeedType = 1;
  // Tracks are pushed to the front, so the last one added comes first: the groups precede these
  // four, and inside a group the order is position, rotation, graphic.
  for (int g = 0; g < 4; ++g) s->PushFrontTrack(graphicTrack());
  for (int g = 0; g < 2; ++g) {
    auto* group = new CSequenceBaseTrack(TRACK_GROUP);
    group->PushFront(graphicTrack());
    group->PushFront(realTrack("rotation", 0, 360));
    group->PushFront(realTrack("position", 0, 100));
    s->PushFrontTrack(group);
  }
  return s;
}

// Builds the room with its 1,000 sequences, one layer element for each, before any timing starts.
struct Scene {
  CGameRoom room;
  std::vector<CSequence*> sequences;
  Scene() {
    ScriptRuntime_InstallHooks();
    SequenceLayer_Install();
    CRoomLayer* layer = Layer_Create(&room, 0, "seq");
    for (int i = 0; i < 1000; ++i) {
      CSequence* s = makeSequence();
      sequences.push_back(s);
      auto* e = static_cast<CRoomLayerSequence*>(Layer_NewElement(kLayerSequence));
      e->sequenceIndex = s->index;
      // Start positions run from 0 to 99 and repeat, so ten sequences share each one and the
      // instances are spread over the whole length.
      e->headPosition = static_cast<float>(i % 100);
      e->x = static_cast<float>(i);
      Layer_AddElement(&room, layer, e, true);
    }
    SequenceInstances_Step(&room);  // start every instance
  }
  // The layer elements refer to sequences by index, so they go before the sequences do.
  ~Scene() {
    Layer_FreeAll(&room);
    Sequence_FreeAll();
  }
};

void BM_PlayingSequences(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) SequenceInstances_Step(&scene.room);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PlayingSequences)->Unit(benchmark::kMicrosecond);

// The marking is timed along with the step, so the gap to BM_PlayingSequences includes this walk
// over the tracks.
void BM_PlayingSequencesKeysChanged(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    // Only tracks inside groups are reached by the inner loop. Each sequence has four real ones,
    // position and rotation in two groups, so 4,000 keys are marked per pass, one per track.
    for (CSequence* s : scene.sequences)
      for (CSequenceBaseTrack* t = s->tracks; t; t = t->next)
        for (CSequenceBaseTrack* p = t->tracks; p; p = p->next)
          if (p->type == TRACK_REAL) p->store->keyframes[0]->FirstKey()->MarkChanged();
    SequenceInstances_Step(&scene.room);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PlayingSequencesKeysChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
