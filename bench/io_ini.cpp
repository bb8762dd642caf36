// INI parse speed: a document of 200 sections of 20 keys, against splitting the same text into
// lines and cutting each at '=' (the least any reader must do).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/ini_file.h"

namespace {

// Values count up across sections: s = 3, k = 5 gives key5 = "value number 65". The quotes,
// trailing note and CRLF give the parser more to handle than a bare split.
std::string document() {
  std::string t;
  for (int s = 0; s < 200; ++s) {
    t += "[section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 20; ++k)
      t += "key" + std::to_string(k) + " = \"value number " + std::to_string(s * 20 + k) + "\" ; note\r\n";
  }
  return t;
}

void BM_IniParse(benchmark::State& state) {
  const std::string text = document();
  for (auto _ : state) {
    // A new object per pass keeps sections from piling up, so its construction and destruction are
    // timed too.
    IniFile doc(nullptr, false);
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc.Sections().size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IniParse);

void BM_SplitLinesBaseline(benchmark::State& state) {
  const std::string text = document();
  for (auto _ : state) {
    std::vector<std::pair<std::string, std::string>> kv;
    size_t i = 0;
    while (i < text.size()) {
      size_t e = text.find('\n', i);
      if (e == std::string::npos) e = text.size();
      // This search may run past the line end. For "[section0]" the newline is at 11 and the next
      // '=' at 17, so the test below drops the header; npos fails it as well.
      const size_t eq = text.find('=', i);
      if (eq < e) kv.emplace_back(text.substr(i, eq - i), text.substr(eq + 1, e - eq - 1));
      i = e + 1;
    }
    benchmark::DoNotOptimize(kv.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SplitLinesBaseline);

void BM_IniLookup(benchmark::State& state) {
  auto doc = IniFile::FromText(document().c_str());
  int i = 0;
  for (auto _ : state) {
    // Every lookup names an existing key: i = 205 asks for section5, key5. Building the two name
    // strings is part of the time.
    benchmark::DoNotOptimize(doc->FindKey("section" + std::to_string(i % 200), "key" + std::to_string(i % 20)));
    ++i;
  }
}
BENCHMARK(BM_IniLookup);

}  // namespace
