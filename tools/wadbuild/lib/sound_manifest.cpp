#include <algorithm>
#include <fstream>
#include <iterator>

#include "wadbuild/sounds.h"
#include "wadbuild/synth.h"

namespace wadbuild {

namespace {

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
  std::vector<SoundSpec> specs;
  std::vector<std::vector<std::vector<uint8_t>>> groupEntries(std::max<size_t>(groups.size(), 1));
  for (const nlohmann::json& s : root.at("sounds")) {
    SoundSpec spec;
    if (s.is_null()) {
      specs.push_back(spec);
      continue;
    }
    spec.name = s.at("name").get<std::string>();
    spec.gain = s.value("gain", 1.0f);
    spec.group = s.value("group", 0);
    if (spec.group < 0 || static_cast<size_t>(spec.group) >= groupEntries.size())
      throw BuildError("sound " + spec.name + ": no audio group " + std::to_string(spec.group));
    std::vector<std::vector<uint8_t>>& entries = groupEntries[static_cast<size_t>(spec.group)];
    spec.audioFile = static_cast<int32_t>(entries.size());
    if (s.contains("synth")) {
      nlohmann::json d = s.at("synth");
      if (d.is_string()) {
        const std::vector<uint8_t> text = readWhole(baseDir + "/" + d.get<std::string>());
        try {
          d = nlohmann::json::parse(text.begin(), text.end());
        } catch (const nlohmann::json::exception& e) {
          throw BuildError("sound " + spec.name + ": " + e.what());
        }
      }
      SynthResult r = synthesise(d);
      if (s.value("ogg", false)) {
        if (!g_encoder) throw BuildError("sound " + spec.name + ": no Ogg encoder in this build");
        std::vector<float> samples;
        for (int16_t x : r.samples) samples.push_back(static_cast<float>(x) / 32768.0f);
        spec.kind = 102;
        spec.fileName = spec.name + ".ogg";
        entries.push_back(g_encoder(samples, 1, r.rate, 0.4f));
      } else {
        spec.fileName = spec.name + ".wav";
        entries.push_back(makeWav(r.samples, 1, r.rate));
      }
    } else if (s.contains("wav")) {
      spec.fileName = s.at("wav").get<std::string>();
      entries.push_back(readWhole(baseDir + "/" + spec.fileName));
    } else if (s.contains("tone")) {
      const nlohmann::json& t = s.at("tone");
      const int32_t channels = t.value("channels", 1), rate = t.value("rate", 44100);
      const auto samples =
          tone(t.value("hz", 440.0f), t.value("seconds", 0.5f), channels, rate, t.value("amplitude", 0.5f));
      if (s.value("ogg", false)) {
        if (!g_encoder) throw BuildError("sound " + spec.name + ": no Ogg encoder in this build");
        spec.kind = 102;
        spec.fileName = spec.name + ".ogg";
        entries.push_back(g_encoder(samples, channels, rate, 0.4f));
      } else {
        std::vector<int16_t> pcm;
        for (float x : samples) pcm.push_back(static_cast<int16_t>(x * 32767.0f));
        spec.fileName = spec.name + ".wav";
        entries.push_back(makeWav(pcm, channels, rate));
      }
    } else {
      throw BuildError("sound " + spec.name + ": needs \"wav\" or \"tone\"");
    }
    specs.push_back(std::move(spec));
  }
  writeSond(b, specs);
  if (!groups.empty()) writeAgrp(b, groups);
  writeAudo(b, groupEntries[0]);
  for (size_t g = 1; g < groupEntries.size(); ++g)
    if (files) (*files)["audiogroup" + std::to_string(g) + ".dat"] = makeAudioGroupFile(groupEntries[g]);
}

}  // namespace wadbuild
