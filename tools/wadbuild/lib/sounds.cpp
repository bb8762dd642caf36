/*
 * Serialises audio into little-endian binary: WAV files, the SOND, AGRP and AUDO chunks, and
 * standalone audio group files. The chunk writers work in two passes, first a count and a table of
 * label references, then the records, binding each label where its record starts. Empty sounds and
 * empty blobs keep a zero slot in their tables, so indices held elsewhere still match.
 * makeAudioGroupFile builds the same kind of table without a Chunk, so it has to compute the
 * offsets itself before it writes any blob.
 */
#include "wadbuild/sounds.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace wadbuild {

namespace {

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void putTag(std::vector<uint8_t>& v, const char* t) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(t[i]));
}

std::vector<uint8_t> wav(const uint8_t* data, size_t bytes, int32_t channels, int32_t rate, int32_t bits) {
  std::vector<uint8_t> v;
  putTag(v, "RIFF");
  // The 36 covers what follows this field: 4 bytes of WAVE, 24 of the fmt chunk and 8 of the data
  // header. The pad byte counts here but not in the data size, so 3 data bytes give 40 here and 3
  // there.
  put32(v, static_cast<uint32_t>(36 + bytes + (bytes & 1)));
  putTag(v, "WAVE");
  putTag(v, "fmt ");
  put32(v, 16);
  // Format 1 is uncompressed PCM, which the 16-byte fmt body above describes in full.
  put16(v, 1);
  put16(v, static_cast<uint16_t>(channels));
  put32(v, static_cast<uint32_t>(rate));
  // Bytes per second, then bytes per frame: 44100 Hz stereo at 16 bits gives 176400 and 4.
  put32(v, static_cast<uint32_t>(rate * channels * bits / 8));
  put16(v, static_cast<uint16_t>(channels * bits / 8));
  put16(v, static_cast<uint16_t>(bits));
  putTag(v, "data");
  put32(v, static_cast<uint32_t>(bytes));
  v.insert(v.end(), data, data + bytes);
  if (bytes & 1) v.push_back(0);
  return v;
}

}  // namespace

void writeSond(WadBuilder& b, const std::vector<SoundDesc>& sounds) {
  Chunk& c = b.add("SOND");
  c.u32(static_cast<uint32_t>(sounds.size()));
  std::vector<Label> labels;
  for (const SoundDesc& s : sounds) {
    if (s.name.empty()) {
      c.u32(0);
      // The placeholder keeps labels parallel to sounds, so the second pass can index both with i.
      labels.emplace_back();
    } else {
      labels.push_back(b.newLabel());
      c.ref(labels.back());
    }
  }
  for (size_t i = 0; i < sounds.size(); ++i) {
    const SoundDesc& s = sounds[i];
    if (s.name.empty()) continue;
    c.bind(labels[i]);
    c.text(s.name);
    c.u32(s.kind);
    c.u32(0);
    if (s.fileName.empty()) c.u32(0);
    else c.text(s.fileName);
    c.u32(0);
    c.f32(s.gain);
    c.u32(0);
    c.i32(s.group);
    c.i32(s.audioFile);
  }
}

void writeAgrp(WadBuilder& b, const std::vector<std::string>& groups) {
  Chunk& c = b.add("AGRP");
  c.u32(static_cast<uint32_t>(groups.size()));
  std::vector<Label> labels;
  for (size_t i = 0; i < groups.size(); ++i) {
    labels.push_back(b.newLabel());
    c.ref(labels.back());
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    c.bind(labels[i]);
    c.text(groups[i]);
  }
}

void writeAudo(WadBuilder& b, const std::vector<std::vector<uint8_t>>& entries) {
  Chunk& c = b.add("AUDO");
  c.u32(static_cast<uint32_t>(entries.size()));
  std::vector<Label> labels;
  for (const auto& e : entries) {
    if (e.empty()) {
      c.u32(0);
      labels.emplace_back();
    } else {
      labels.push_back(b.newLabel());
      c.ref(labels.back());
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].empty()) continue;
    // Aligning has to come before binding, or the label would point at the padding instead of the
    // length word.
    c.align(4);
    c.bind(labels[i]);
    c.u32(static_cast<uint32_t>(entries[i].size()));
    c.bytes(entries[i].data(), entries[i].size());
  }
}

std::vector<uint8_t> makeAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> body;
  put32(body, static_cast<uint32_t>(entries.size()));
  const size_t bodyStart = 16;
  // Offsets count from the start of the finished file, so they include the 16 bytes of FORM and
  // AUDO headers that are only added at the end. With two entries the table ends at 16 + 4 + 8 =
  // 28.
  size_t at = bodyStart + 4 + 4 * entries.size();
  std::vector<uint32_t> offsets;
  for (const auto& e : entries) {
    if (e.empty()) {
      offsets.push_back(0);
      continue;
    }
    // Rounds up to a multiple of 4. After a table ending at 28, a 5-byte blob sits at 28 and ends
    // at 37, so the next one starts at 40.
    at = (at + 3) & ~size_t{3};
    offsets.push_back(static_cast<uint32_t>(at));
    at += 4 + e.size();
  }
  for (uint32_t o : offsets) put32(body, o);
  for (size_t i = 0; i < entries.size(); ++i) {
    // This pass must skip the same entries and apply the same sizes as the offset pass; the loop
    // below then pads the body up to the promised offset.
    if (entries[i].empty()) continue;
    while (bodyStart + body.size() < offsets[i]) body.push_back(0);
    put32(body, static_cast<uint32_t>(entries[i].size()));
    body.insert(body.end(), entries[i].begin(), entries[i].end());
  }
  std::vector<uint8_t> file;
  putTag(file, "FORM");
  // The 8 is the AUDO tag and its size field, which sit inside FORM.
  put32(file, static_cast<uint32_t>(8 + body.size()));
  putTag(file, "AUDO");
  put32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<uint8_t> makeWav(const std::vector<int16_t>& samples, int32_t channels, int32_t rate) {
  std::vector<uint8_t> bytes;
  for (int16_t s : samples) put16(bytes, static_cast<uint16_t>(s));
  return wav(bytes.data(), bytes.size(), channels, rate, 16);
}

// 8-bit WAV samples are unsigned bytes, so the input passes through without conversion.
std::vector<uint8_t> makeWav8(const std::vector<uint8_t>& samples, int32_t channels, int32_t rate) {
  return wav(samples.data(), samples.size(), channels, rate, 8);
}

std::vector<float> tone(float hz, float seconds, int32_t channels, int32_t rate, float amplitude) {
  // A fractional frame is dropped. Each frame puts the same value in every channel, interleaved,
  // so the result holds frames * channels floats.
  const size_t frames = static_cast<size_t>(seconds * static_cast<float>(rate));
  std::vector<float> v;
  v.reserve(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const float x = amplitude * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / static_cast<float>(rate));
    for (int32_t c = 0; c < channels; ++c) v.push_back(x);
  }
  return v;
}

}  // namespace wadbuild
