// Parse and write a 10 MB JSON document with the engine's model, against RapidJSON.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "data/json_tokenizer.h"
#include "data/json_value.h"

namespace {

const std::string& Document() {
  static const std::string doc = [] {
    std::string s = "[";
    for (int i = 0; s.size() < 10u * 1024 * 1024; ++i) {
      if (i) s += ",";
      s += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) +
           "\",\"value\":" + std::to_string(i * 0.25) +
           ",\"tags\":[\"a\",\"b\\n\"],\"ok\":true,\"none\":null}";
    }
    return s + "]";
  }();
  return doc;
}

void BM_Json_Parse(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    JsonParseResult r = JsonParseText(doc.c_str());
    benchmark::DoNotOptimize(r.value);
    JsonRelease(r.value);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(doc.size()));
}
BENCHMARK(BM_Json_Parse)->Unit(benchmark::kMillisecond);

void BM_Json_Write(benchmark::State& state) {
  const std::string& doc = Document();
  JsonParseResult r = JsonParseText(doc.c_str());
  size_t n = 0;
  for (auto _ : state) {
    const char* t = JsonToText(r.value);
    n = strlen(t);
    benchmark::DoNotOptimize(t);
  }
  JsonRelease(r.value);
  state.SetBytesProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_Json_Write)->Unit(benchmark::kMillisecond);

void BM_RapidJson_Parse(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(doc.c_str());
    benchmark::DoNotOptimize(d.IsArray());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(doc.size()));
}
BENCHMARK(BM_RapidJson_Parse)->Unit(benchmark::kMillisecond);

void BM_RapidJson_Write(benchmark::State& state) {
  const std::string& doc = Document();
  rapidjson::Document d;
  d.Parse(doc.c_str());
  size_t n = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    d.Accept(w);
    n = sb.GetSize();
    benchmark::DoNotOptimize(sb.GetString());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_RapidJson_Write)->Unit(benchmark::kMillisecond);

}  // namespace
