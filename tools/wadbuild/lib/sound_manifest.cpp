#include <fstream>
#include <iterator>

#include "wadbuild/sounds.h"

namespace wadbuild {

namespace {

OggEncoder g_encoder = nullptr;

std::vector<uint8_t> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void setOggEncoder(OggEncoder encoder) { g_encoder = encoder; }

void writeSoundAssets(WadBuilder& b, const nlohmann::json& root, const std::string& baseDir) {
  if (!root.contains("sounds")) return;
  std::vector<SoundSpec> specs;
  std::vector<std::vector<uint8_t>> entries;
  for (const nlohmann::json& s : root.at("sounds")) {
    SoundSpec spec;
    spec.name = s.at("name").get<std::string>();
    spec.gain = s.value("gain", 1.0f);
    spec.audioFile = static_cast<int32_t>(entries.size());
    if (s.contains("wav")) {
      spec.fileName = s.at("wav").get<std::string>();
      entries.push_back(readWhole(baseDir + "/" + spec.fileName));
    } else if (s.contains("tone")) {
      const nlohmann::json& t = s.at("tone");
      const int32_t channels = t.value("channels", 1), rate = t.value("rate", 44100);
      const auto samples = tone(t.value("hz", 440.0f), t.value("seconds", 0.5f), channels, rate,
                                t.value("amplitude", 0.5f));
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
  writeAudo(b, entries);
}

}  // namespace wadbuild
