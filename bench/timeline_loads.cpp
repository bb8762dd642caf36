// Reading sequence and curve chunks of growing size: keyframes of one track, empty sequence
// records, keys of one keyframe, curves a track owns and points of one curve channel. Each pair
// of sizes is 8x apart; the time should grow about 8x too.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "core/gc.h"
#include "runner/game_load.h"
#include "script/runtime_hooks.h"
#include "timeline/anim_curve.h"
#include "timeline/sequence.h"
#include "wadbuild/chunks.h"
#include "wadbuild/timeline_chunks.h"
#include "world/game_wad.h"

namespace {

using namespace wadbuild;

// Builds the data file once, then reads its one chunk of the tag per iteration.
void readChunk(benchmark::State& state, const char* tag, const std::function<void(WadBuilder&)>& write,
               bool (*reader)(uint32_t, uint32_t)) {
  ScriptRuntime_InstallHooks();
  GC_SetEnabled(false);  // freed at once
  WadBuilder b;
  writeGen8(b, Gen8Fields{});
  write(b);
  GameWad_SetData(b.build());
  GameWad_ReadHeader();
  TheGameWad().EndLoadBudget();  // read many times over here
  uint32_t body = 0, length = 0;
  // Finds the chunk once, outside the timed loop. The loop doesn't stop at a match, so a later
  // chunk with the same tag would win; with no match, both values stay 0.
  for (const WadChunk& c : GameWad_Chunks(TheGameWad()))
    if (c.tag == tag) {
      body = c.body;
      length = c.length;
    }
  // Only the reader call is timed. The cleanup runs in every pass, with the clock stopped, so what
  // one pass loaded doesn't pile up in the next.
  for (auto _ : state) {
    reader(body, length);
    state.PauseTiming();
    Sequence_FreeAll();
    Sequence_ResetCounters();
    state.ResumeTiming();
  }
  // Items are passes times the size argument, so a linear reader shows about the same items per
  // second at both sizes. A quadratic one would take 64x the time for 8x the items, and its rate
  // would drop to about an eighth.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

SeqKeyDesc graphicKey(int32_t channel) {
  SeqKeyDesc k;
  k.channel = channel;
  k.index = 0;
  return k;
}

// One sequence with one track, whose N keyframes sit at frames 0 to N-1 with a single key each. A
// float holds whole numbers of this size exactly, so no two keyframes share a frame.
void BM_LoadKeyframesOfOneTrack(benchmark::State& state) {
  readChunk(state, "SEQN", [&](WadBuilder& b) {
    SequenceDesc s;
    SeqTrackDesc t;
    t.type = TRACK_GRAPHIC;
    for (int64_t i = 0; i < state.range(0); ++i) {
      SeqKeyframeDesc k;
      k.frame = static_cast<float>(i);
      k.channels = {graphicKey(0)};
      t.keyframes.push_back(k);
    }
    // The braces copy the track, so its keyframes have to be complete by here.
    s.tracks = {t};
    writeSeqn(b, {s});
  }, Sequence_Load);
}
BENCHMARK(BM_LoadKeyframesOfOneTrack)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);

// N records, all marked as not present, so no track or key adds to the cost per record.
void BM_LoadEmptySequenceRecords(benchmark::State& state) {
  readChunk(state, "SEQN", [&](WadBuilder& b) {
    std::vector<SequenceDesc> list(static_cast<size_t>(state.range(0)));
    for (SequenceDesc& s : list) s.present = false;
    writeSeqn(b, list);
  }, Sequence_Load);
}
BENCHMARK(BM_LoadEmptySequenceRecords)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The opposite shape to many keyframes: a single keyframe holding N keys, each on its own channel
// from 0 to N-1.
void BM_LoadKeysOfOneKeyframe(benchmark::State& state) {
  readChunk(state, "SEQN", [&](WadBuilder& b) {
    SequenceDesc s;
    SeqTrackDesc t;
    t.type = TRACK_GRAPHIC;
    SeqKeyframeDesc k;
    for (int64_t i = 0; i < state.range(0); ++i) k.channels.push_back(graphicKey(static_cast<int32_t>(i)));
    t.keyframes = {k};
    s.tracks = {t};
    writeSeqn(b, {s});
  }, Sequence_Load);
}
BENCHMARK(BM_LoadKeysOfOneKeyframe)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

// A curve of fixed small size, one channel with two points, so that in the benchmarks using it
// only the number of curves grows.
CurveDesc twoPointCurve() {
  CurveDesc c;
  c.channels = {CurveChannelDesc{"x", 0, 16, {{0, 0}, {1, 1}}}};
  return c;
}

// All N curves hang on one track inside the sequence chunk, so Sequence_Load reads them;
// BM_LoadCurves puts the same curves in a chunk of their own, for AnimCurve_Load.
void BM_LoadCurvesATrackOwns(benchmark::State& state) {
  readChunk(state, "SEQN", [&](WadBuilder& b) {
    SequenceDesc s;
    SeqTrackDesc t;
    t.type = TRACK_REAL;
    for (int64_t i = 0; i < state.range(0); ++i) t.ownedCurves.push_back(SeqOwnedCurveDesc{"ADAnimCurve", twoPointCurve()});
    s.tracks = {t};
    writeSeqn(b, {s});
  }, Sequence_Load);
}
BENCHMARK(BM_LoadCurvesATrackOwns)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_LoadCurves(benchmark::State& state) {
  readChunk(state, "ACRV", [&](WadBuilder& b) {
    std::vector<CurveDesc> list(static_cast<size_t>(state.range(0)), twoPointCurve());
    writeAcrv(b, list);
  }, AnimCurve_Load);
}
BENCHMARK(BM_LoadCurves)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

// One curve with one channel of N points. Each point's first value is i / N, rising from 0 to just
// under 1: for 5000 points the steps are 0.0002 and the last is 0.9998.
void BM_LoadPointsOfOneChannel(benchmark::State& state) {
  readChunk(state, "ACRV", [&](WadBuilder& b) {
    CurveDesc c;
    CurveChannelDesc ch{"x", 0, 16, {}};
    for (int64_t i = 0; i < state.range(0); ++i)
      ch.points.push_back(CurvePointDesc{static_cast<float>(i) / static_cast<float>(state.range(0)), 0, 0, 0, 0, 0});
    c.channels = {ch};
    writeAcrv(b, {c});
  }, AnimCurve_Load);
}
BENCHMARK(BM_LoadPointsOfOneChannel)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Keyframes added to a store in order, as the readers add them.
void BM_AddKeyframes(benchmark::State& state) {
  GC_SetEnabled(false);  // freed at once
  for (auto _ : state) {
    auto* store = new CKeyFrameStore(TRACK_GRAPHIC);
    for (int64_t i = 0; i < state.range(0); ++i) {
      const auto frame = static_cast<float>(i);
      auto* key = new CTrackKey(TRACK_GRAPHIC);
      key->channel = 0;
      // Frames rise with each call, so a new keyframe belongs after all those already in the
      // store. Creating the key is part of the measured time.
      store->AddKeyframe(frame, 1, false, false, {{0, key}});
    }
    // Each pass fills a new store, and releasing it stays out of the measurement.
    state.PauseTiming();
    store->Free(false);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddKeyframes)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
