// Sounds synthesised from short descriptions (JSON), rendered to 16-bit mono PCM.
//
//   { "rate": 22050, "tempo": 96, "gain": 0.8, "length": 61.0 (seconds, optional: pads or cuts),
//     "voices": [ { "wave": "square"|"triangle"|"noise"|"saw", "duty": 0.5,
//                   "env": [attack, decay, sustain, release] (seconds, level 0..1),
//                   "volume": 0.3, "lowpass": 3000 (Hz, 0 off), "lowpassEnd": Hz (sweeps per note),
//                   "slide": semitones over each note, "octave": 0 (shift),
//                   "notes": "C4/1 E4/0.5 -/1 ..." (name/beats; "-" rest; "|" ignored),
//                   "repeat": 1 } ] }
// Note names: C D E F G A B with '#' or 'b' and an octave digit; "x" plays noise at the
// voice's pitch-free rate. Seconds of a beat are 60 / tempo.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace wadbuild {

struct SynthResult {
  std::vector<int16_t> samples;
  int32_t rate = 22050;
};

SynthResult synthesise(const nlohmann::json& description);
// The frequency of a note name ("A4" 440 Hz); throws BuildError on a bad name.
double noteFrequency(const std::string& name);

}  // namespace wadbuild
