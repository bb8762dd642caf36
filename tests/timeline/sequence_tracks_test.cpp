// Audio and instance tracks of a playing sequence: voices started, kept and restarted by the
// head, and instances created, shown and hidden by their keys.
#include <cmath>

#include "audio/engine_fixture.h"
#include "script/builtins_matrix.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"
#include "timeline/sequence.h"

namespace {

class SequenceAudio : public AudioEngineTest {
 protected:
  void SetUp() override {
    AudioEngineTest::SetUp();
    ScriptRuntime_InstallHooks();
    LoadWavs({wadbuild::makeWav(Sine16(96000, 1), 1, 48000)});
    seq = SequenceManager::NewSequence();
    seq->length = 100;
    seq->playbackSpeed = 30;
    auto* track = new CSequenceBaseTrack(TRACK_AUDIO);
    auto* key = new CTrackKey(TRACK_AUDIO);
    key->channel = 0;
    key->soundIndex = 0;
    track->store->AddKeyframe(10, 30, false, false, {{0, key}});
    seq->PushFrontTrack(track);
    inst = SequenceManager::NewInstance();
    inst->sequence = seq->index;
    SequenceContext_Push(seq);
    inst->CreateVoices(seq->tracks);
    SequenceContext_Pop();
    ASSERT_EQ(inst->voiceMap.size(), 1u);
  }
  void TearDown() override {
    Sequence_FreeAll();
    AudioEngineTest::TearDown();
    SeqScript_ForgetPrototypes();
    VarName_Reset();
  }
  const AudioTrackVoice& Voice() { return inst->voiceMap.begin()->second; }
  void At(float head, float lastHead, float direction = 1) {
    float m[16];
    Matrix_Identity(m);
    SequenceContext_Push(seq);
    TrackEvalNode_Evaluate(nullptr, seq, inst, &inst->activeTracks, nullptr, m, nullptr, seq->tracks, head, lastHead,
                           direction, false);
    SequenceContext_Pop();
  }
  CSequence* seq = nullptr;
  CSequenceInstance* inst = nullptr;
};

TEST_F(SequenceAudio, TheHeadStartsKeepsAndRestartsTheVoice) {
  At(5, 4);
  EXPECT_EQ(Voice().voice, -1);
  At(13, 12);
  const int32_t first = Voice().voice;
  ASSERT_GE(first, 0);
  EXPECT_NEAR(Audio_GetTrackPos(first), 3.0 / 30, 0.01);
  // A head standing still (speed scale 0) keeps the voice playing.
  At(13, 13);
  EXPECT_EQ(Voice().voice, first);
  EXPECT_TRUE(Audio_IsPlaying(first));
  // A jump back inside the key starts it again from there.
  At(11, 13);
  const int32_t second = Voice().voice;
  EXPECT_NE(second, first);
  EXPECT_NEAR(Audio_GetTrackPos(second), 1.0 / 30, 0.01);
  // Leaving the key stops it.
  At(45, 44);
  EXPECT_EQ(Voice().voice, -1);
  // Backwards into the key: from its last frame down.
  At(30, 31, -1);
  ASSERT_GE(Voice().voice, 0);
  EXPECT_NEAR(Audio_GetTrackPos(Voice().voice), 9.0 / 30, 0.01);
  // A muted track stops its voice.
  seq->tracks->SetVisible(false);
  At(29, 30, -1);
  EXPECT_EQ(Voice().voice, -1);
}

}  // namespace
