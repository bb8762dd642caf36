// Writers of the sound chunks and the audio-group files, and the sample files they carry.
//
// SOND: u32 N, N x u32 record offsets (0: no sound); record of 36 bytes: name, kind flags, 0,
// file name, 0, f32 gain, 0, s32 group, s32 AUDO entry index (texts are pooled offsets).
// AGRP: u32 N, N x u32 record offsets; a record holds the offset of the group's name.
// AUDO: u32 N, N x u32 entry offsets; an entry is a u32 byte length and the file's bytes.
// Group file "audiogroup<N>.dat": "FORM", u32 length, "AUDO", u32 chunk length, the AUDO body
// with its entry offsets counted from the start of that file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

struct SoundDesc {
  std::string name;  // empty: a hole at this index
  uint32_t kind = 101;  // 100 streamed, 101 WAVE in memory, 102 Ogg in memory, 103 Ogg decoded on load
  std::string fileName;
  float gain = 1.0f;
  int32_t group = 0;
  int32_t audioFile = 0;
};
void writeSond(WadBuilder& b, const std::vector<SoundDesc>& sounds);
void writeAgrp(WadBuilder& b, const std::vector<std::string>& groups);
// An empty entry writes offset 0.
void writeAudo(WadBuilder& b, const std::vector<std::vector<uint8_t>>& entries);
std::vector<uint8_t> makeAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries);

// A RIFF WAVE image of PCM samples (interleaved; 16-bit or 8-bit).
std::vector<uint8_t> makeWav(const std::vector<int16_t>& samples, int32_t channels, int32_t rate);
std::vector<uint8_t> makeWav8(const std::vector<uint8_t>& samples, int32_t channels, int32_t rate);
// An Ogg Vorbis stream of the samples (interleaved, -1..1), at the encoder's quality q. Only the
// wadbuild command has it (library wadbuild_ogg), never a program that decodes.
std::vector<uint8_t> encodeOgg(const std::vector<float>& samples, int32_t channels, int32_t rate, float quality = 0.4f);
// A sine tone.
std::vector<float> tone(float hz, float seconds, int32_t channels, int32_t rate, float amplitude = 0.5f);

}  // namespace wadbuild

namespace wadbuild {

// The manifest's "sounds" section:
//   "sounds" [{name, wav: "file.wav" | tone: {hz, seconds, channels, rate, amplitude} |
//              synth: {description} or "file.json" (wadbuild/synth.h), ogg (encode the tone or the
//              synthesised sound as Ogg Vorbis, kept compressed), gain, group} | null (a hole)]
//   "audioGroups" [names]: the groups (AGRP); group 0's sounds go in the data file's AUDO, group
//   N's in the file "audiogroup<N>.dat" handed back in *files.           -> SOND, AGRP, AUDO
// Ogg needs the encoder, which only the wadbuild command installs.
using OggEncoder = std::vector<uint8_t> (*)(const std::vector<float>& samples, int32_t channels, int32_t rate,
                                            float quality);
void setOggEncoder(OggEncoder encoder);
void writeSoundAssets(WadBuilder& b, const nlohmann::json& root, const std::string& baseDir,
                      std::map<std::string, std::vector<uint8_t>>* files = nullptr);

}  // namespace wadbuild
