/*
 * Renders a JSON sound description into 16-bit mono samples. synthesise checks rate and tempo,
 * lets renderVoice add each voice to one shared buffer of doubles, and then applies length, gain
 * and clipping. A voice parses its note string, with noteFrequency turning names into hertz, and
 * sends an oscillator or noise source through an optional low-pass filter and an envelope. All
 * voices start at time zero and lengthen the buffer as they need.
 */
#include "wadbuild/synth.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

namespace {

using nlohmann::json;

constexpr double kPi = 3.14159265358979323846;

struct Note {
  double freq;  // 0 rest, -1 noise hit
  double beats;
};

// Tokens are separated by whitespace, and a lone "|" is skipped as a bar mark. The part after the
// slash is a length in beats, 1 when absent: "C4/0.5 - x/2" is a half-beat note, a one-beat rest
// and a two-beat noise hit.
std::vector<Note> parseNotes(const std::string& text) {
  std::vector<Note> notes;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) {
    if (tok == "|") continue;
    const auto slash = tok.find('/');
    const std::string name = tok.substr(0, slash);
    double beats = 1;
    if (slash != std::string::npos) {
      try {
        beats = std::stod(tok.substr(slash + 1));
      } catch (const std::exception&) {
        throw BuildError("synth: bad length in \"" + tok + "\"");
      }
      // Written as a negation so that NaN, which std::stod accepts, is rejected along with zero
      // and negative lengths.
      if (!(beats > 0)) throw BuildError("synth: bad length in \"" + tok + "\"");
    }
    double f = name == "-" ? 0 : name == "x" ? -1 : noteFrequency(name);
    notes.push_back({f, beats});
  }
  return notes;
}

// env holds attack, decay, sustain level and release; all but the level are in seconds, as are t
// and held. Zero durations are tested for, so no stage divides by zero.
double envelope(const std::vector<double>& env, double t, double held) {
  const double a = env[0], d = env[1], s = env[2], r = env[3];
  double level;
  if (t < a)
    level = a > 0 ? t / a : 1;
  else if (t < a + d)
    level = 1 - (1 - s) * (d > 0 ? (t - a) / d : 1);
  else
    level = s;
  if (t > held) {
    // The release falls from the level reached at held, not from the sustain level, so a note cut
    // short in its attack does not jump. With attack 0.1 and held 0.05 it starts from 0.5.
    const double from = held < a ? (a > 0 ? held / a : 1) : held < a + d ? 1 - (1 - s) * (held - a) / d : s;
    level = r > 0 ? from * std::max(0.0, 1 - (t - held) / r) : 0;
  }
  return level;
}

// A small deterministic noise source, so the same description renders the same bytes.
struct Noise {
  // Must not be zero: the shifts and xors below would then return zero forever.
  uint32_t state = 0x1234567u;
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return double(state) / 2147483648.0 - 1.0;
  }
};

void renderVoice(const json& v, double beatSeconds, int32_t rate, std::vector<double>& mix) {
  const std::string wave = v.value("wave", "square");
  if (wave != "square" && wave != "triangle" && wave != "noise" && wave != "saw")
    throw BuildError("synth: unknown wave \"" + wave + "\"");
  const double duty = v.value("duty", 0.5), volume = v.value("volume", 0.3);
  const double slide = v.value("slide", 0.0), octave = v.value("octave", 0.0);
  const double lowpass = v.value("lowpass", 0.0), lowpassEnd = v.value("lowpassEnd", lowpass);
  std::vector<double> env = v.value("env", std::vector<double>{0.005, 0.05, 0.7, 0.05});
  if (env.size() != 4) throw BuildError("synth: \"env\" needs four numbers");
  const std::vector<Note> notes = parseNotes(v.value("notes", std::string("C4/1")));
  const int repeat = v.value("repeat", 1);
  Noise noise;
  // Phase and filter state carry over from note to note, so a new pitch continues the waveform
  // instead of restarting it.
  double t0 = 0, phase = 0, filtered = 0;
  for (int rep = 0; rep < repeat; ++rep) {
    for (const Note& n : notes) {
      const double len = n.beats * beatSeconds;
      if (n.freq != 0) {
        // The release is taken out of the note's own length: a 0.5 s note with a 0.05 s release is
        // held for 0.45 s and fades out as the next one begins.
        const double held = std::max(0.0, len - env[3]);
        const size_t start = size_t(t0 * rate), count = size_t((held + env[3]) * rate);
        if (mix.size() < start + count) mix.resize(start + count, 0);
        double noiseHold = 0;
        int noiseCount = 0;
        for (size_t i = 0; i < count; ++i) {
          const double t = double(i) / rate, k = held > 0 ? std::min(1.0, t / (held + env[3])) : 1;
          // octave shifts by whole octaves and slide by semitones, growing with k over the note: a
          // slide of 12 ends near double the starting frequency.
          const double f = n.freq > 0 ? n.freq * std::pow(2.0, (octave * 12 + slide * k) / 12.0) : 0;
          double s;
          if (wave == "noise" || n.freq < 0) {
            // Pitched noise: a new random value at the note's rate (a plain hit changes every sample).
            const int period = f > 0 ? std::max(1, int(rate / f)) : 1;
            // At 22050 Hz a 440 Hz note has a period of 50, so one draw serves its own sample and
            // the next 49.
            if (noiseCount-- <= 0) {
              noiseHold = noise.next();
              noiseCount = period - 1;
            }
            s = noiseHold;
          } else {
            phase += f / rate;
            phase -= std::floor(phase);
            if (wave == "square")
              s = phase < duty ? 1 : -1;
            else if (wave == "saw")
              s = 2 * phase - 1;
            else
              s = 4 * std::fabs(phase - 0.5) - 1;
          }
          const double cut = lowpass + (lowpassEnd - lowpass) * k;
          if (cut > 0) {
            // One-pole smoothing, where a higher cutoff brings alpha closer to 1 and follows the
            // input faster. A cutoff of 0 bypasses the filter.
            const double alpha = 1 - std::exp(-2 * kPi * cut / rate);
            filtered += alpha * (s - filtered);
            s = filtered;
          }
          mix[start + i] += s * volume * envelope(env, t, held);
        }
      }
      t0 += len;
    }
  }
  // Rests write no samples, so a voice that ends in one needs the buffer extended to its full
  // length.
  const size_t end = size_t(t0 * rate);
  if (mix.size() < end) mix.resize(end, 0);
}

}  // namespace

double noteFrequency(const std::string& name) {
  static const int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw BuildError("synth: bad note \"" + name + "\"");
  int semi = kSemis[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#')
    ++semi, ++i;
  else if (name[i] == 'b')
    --semi, ++i;
  // The octave must be one digit from 0 to 8 and the last character, which also rejects "C#" with
  // no octave.
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '8')
    throw BuildError("synth: bad note \"" + name + "\"");
  // MIDI numbering, with A4 as the 440 Hz reference: (4 + 1) * 12 + 9 = 69. C4 comes out as 60.
  const int midi = (name[i] - '0' + 1) * 12 + semi;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

SynthResult synthesise(const json& d) {
  SynthResult r;
  r.rate = d.value("rate", 22050);
  if (r.rate < 8000 || r.rate > 96000) throw BuildError("synth: rate out of range");
  const double tempo = d.value("tempo", 120.0);
  if (!(tempo > 0)) throw BuildError("synth: tempo must be positive");
  std::vector<double> mix;
  for (const json& v : d.value("voices", json::array())) renderVoice(v, 60.0 / tempo, r.rate, mix);
  // An explicit length in seconds either cuts the mix or pads it with silence.
  if (d.contains("length")) mix.resize(size_t(d.at("length").get<double>() * r.rate), 0);
  if (mix.empty()) throw BuildError("synth: the sound is empty");
  const double gain = d.value("gain", 1.0);
  r.samples.reserve(mix.size());
  // Clamping before scaling makes a loud mix clip: 1.5 becomes 32767 instead of overflowing
  // int16_t.
  for (double s : mix) r.samples.push_back(int16_t(std::lround(std::clamp(s * gain, -1.0, 1.0) * 32767)));
  return r;
}

}  // namespace wadbuild
