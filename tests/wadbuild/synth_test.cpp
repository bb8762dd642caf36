// Sounds made from descriptions: lengths, notes, determinism and the errors of a bad description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "wadbuild/synth.h"
#include "wadbuild/wad_writer.h"

namespace {

using nlohmann::json;
using wadbuild::synthesise;

// The longest voice sets the length: 1 + 1 + 2 beats of half a second make 2 seconds, or 16000
// samples at 8000 a second. The noise lasts 2 × 0.5 = 1 beat, to sample 4000, and the rest runs to
// 8000; the silence check starts 200 samples into it.
TEST(Synth, NotesSetTheLengthAndTheSameDescriptionGivesTheSameSamples) {
  const json d = json::parse(R"({"rate": 8000, "tempo": 120, "voices": [
      {"wave": "square", "notes": "C4/1 -/1 E4/2"}, {"wave": "noise", "notes": "x/0.5", "repeat": 2}]})");
  const auto a = synthesise(d), b = synthesise(d);
  EXPECT_EQ(a.rate, 8000);
  EXPECT_EQ(a.samples.size(), 16000u);  // 4 beats at 120 bpm
  EXPECT_EQ(a.samples, b.samples);
  // The rest is silent apart from the noise voice, which ended at one beat.
  EXPECT_TRUE(
      std::all_of(a.samples.begin() + 4200, a.samples.begin() + 8000, [](int16_t s) { return s == 0; }));
}

TEST(Synth, LengthPadsOrCutsAndLoudVoicesClipWithoutWrapping) {
  // A gain of 4 drives the square wave past full scale. The peaks must stop at 32767 and -32767,
  // not wrap to the other sign.
  const json d = json::parse(R"({"rate": 8000, "length": 3, "gain": 4,
      "voices": [{"wave": "square", "volume": 1, "env": [0, 0, 1, 0], "notes": "A4/1"}]})");
  const auto r = synthesise(d);
  EXPECT_EQ(r.samples.size(), 24000u);
  EXPECT_EQ(*std::max_element(r.samples.begin(), r.samples.end()), 32767);
  EXPECT_EQ(*std::min_element(r.samples.begin(), r.samples.end()), -32767);
}

TEST(Synth, NoteNames) {
  EXPECT_NEAR(wadbuild::noteFrequency("A4"), 440.0, 1e-9);
  EXPECT_NEAR(wadbuild::noteFrequency("A5"), 880.0, 1e-9);
  // Nine semitones below A4: 440 × 2^(-9/12) is about 261.6256.
  EXPECT_NEAR(wadbuild::noteFrequency("C4"), 261.6256, 1e-3);
  EXPECT_NEAR(wadbuild::noteFrequency("C#4"), wadbuild::noteFrequency("Db4"), 1e-9);
}

TEST(Synth, BadDescriptionsAreBuildErrors) {
  const char* bad[] = {
      R"({"voices": [{"notes": "H4/1"}]})", R"({"voices": [{"notes": "C4/0"}]})",
      R"({"voices": [{"notes": "C4/x"}]})", R"({"voices": [{"wave": "organ"}]})",
      R"({"voices": [{"env": [0, 0]}]})",   R"({"voices": []})",
      R"({"rate": 10, "voices": [{}]})",    R"({"tempo": 0, "voices": [{}]})",
  };
  // The texts are all valid JSON, so the BuildError has to come from synthesise and not from the
  // parser.
  for (const char* b : bad) EXPECT_THROW(synthesise(json::parse(b)), wadbuild::BuildError) << b;
}

}  // namespace
