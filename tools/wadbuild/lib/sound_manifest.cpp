/*
 * Turns the "sounds" section of a JSON manifest into the sound chunks of a wad and, for groups
 * past the first, into separate audio group files. Each entry becomes a SoundDesc plus one blob of
 * audio that is synthesised, read from disk or generated as a tone, and the blob is filed under
 * its group. The descriptors then go to writeSond, the group names to writeAgrp and the blobs of
 * group 0 to writeAudo, while makeAudioGroupFile wraps the rest. An encoder must be installed
 * through setOggEncoder before a manifest that asks for Ogg output is processed.
 */
#include <algorithm>
#include <fstream>
#include <iterator>

#include "wadbuild/sounds.h"
#include "wadbuild/synth.h"

namespace wadbuild {

namespace {

// While this is null, synth and tone entries with "ogg" set fail with a BuildError; WAV output
// does not need it.
OggEncoder g_encoder = nullptr;

std::vector<uint8_t> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void setOggEncoder(OggEncoder encoder) {
  g_encoder = encoder;
}

void writeSoundAssets(WadBuilder& b, const nlohmann::json& root, const std::string& baseDir,
                      std::map<std::string, std::vector<uint8_t>>* files) {
  if (!root.contains("sounds")) return;
  std::vector<std::string> groups;
  for (const nlohmann::json& g : root.value("audioGroups", nlohmann::json::array()))
    groups.push_back(g.get<std::string>());
  std::vector<SoundDesc> descs;
  // One slot exists even when no groups are named, so group 0 is valid for every manifest and
  // groupEntries[0] can be read below.
  std::vector<std::vector<std::vector<uint8_t>>> groupEntries(std::max<size_t>(groups.size(), 1));
  for (const nlohmann::json& s : root.at("sounds")) {
    SoundDesc desc;
    // A null entry keeps its place as a nameless descriptor without audio, so the sounds after it
    // keep their indices.
    if (s.is_null()) {
      descs.push_back(desc);
      continue;
    }
    desc.name = s.at("name").get<std::string>();
    desc.gain = s.value("gain", 1.0f);
    desc.group = s.value("group", 0);
    if (desc.group < 0 || static_cast<size_t>(desc.group) >= groupEntries.size())
      throw BuildError("sound " + desc.name + ": no audio group " + std::to_string(desc.group));
    std::vector<std::vector<uint8_t>>& entries = groupEntries[static_cast<size_t>(desc.group)];
    // Taken before the blob is pushed and counted per group: the third sound of group 1 gets 2,
    // however many group 0 holds.
    desc.audioFile = static_cast<int32_t>(entries.size());
    if (s.contains("synth")) {
      nlohmann::json d = s.at("synth");
      // A string names a description file relative to baseDir; any other value is used as the
      // description itself.
      if (d.is_string()) {
        const std::vector<uint8_t> text = readWhole(baseDir + "/" + d.get<std::string>());
        try {
          d = nlohmann::json::parse(text.begin(), text.end());
        } catch (const nlohmann::json::exception& e) {
          throw BuildError("sound " + desc.name + ": " + e.what());
        }
      }
      SynthResult r = synthesise(d);
      if (s.value("ogg", false)) {
        if (!g_encoder) throw BuildError("sound " + desc.name + ": no Ogg encoder in this build");
        std::vector<float> samples;
        for (int16_t x : r.samples) samples.push_back(static_cast<float>(x) / 32768.0f);
        desc.kind = 102;
        desc.fileName = desc.name + ".ogg";
        entries.push_back(g_encoder(samples, 1, r.rate, 0.4f));
      } else {
        desc.fileName = desc.name + ".wav";
        entries.push_back(makeWav(r.samples, 1, r.rate));
      }
    } else if (s.contains("wav")) {
      desc.fileName = s.at("wav").get<std::string>();
      entries.push_back(readWhole(baseDir + "/" + desc.fileName));
    } else if (s.contains("tone")) {
      const nlohmann::json& t = s.at("tone");
      const int32_t channels = t.value("channels", 1), rate = t.value("rate", 44100);
      const auto samples =
          tone(t.value("hz", 440.0f), t.value("seconds", 0.5f), channels, rate, t.value("amplitude", 0.5f));
      if (s.value("ogg", false)) {
        if (!g_encoder) throw BuildError("sound " + desc.name + ": no Ogg encoder in this build");
        desc.kind = 102;
        desc.fileName = desc.name + ".ogg";
        entries.push_back(g_encoder(samples, channels, rate, 0.4f));
      } else {
        std::vector<int16_t> pcm;
        for (float x : samples) pcm.push_back(static_cast<int16_t>(x * 32767.0f));
        desc.fileName = desc.name + ".wav";
        entries.push_back(makeWav(pcm, channels, rate));
      }
    } else {
      throw BuildError("sound " + desc.name + ": needs \"wav\" or \"tone\"");
    }
    descs.push_back(std::move(desc));
  }
  writeSond(b, descs);
  if (!groups.empty()) writeAgrp(b, groups);
  writeAudo(b, groupEntries[0]);
  // Group 0 is already in the wad, so file numbering starts at audiogroup1.dat.
  for (size_t g = 1; g < groupEntries.size(); ++g)
    if (files) (*files)["audiogroup" + std::to_string(g) + ".dat"] = makeAudioGroupFile(groupEntries[g]);
}

}  // namespace wadbuild
