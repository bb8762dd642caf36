// Parse and write a 10 MB JSON document with the engine's model, against RapidJSON and
// nlohmann-json. The parse benchmarks also report the heap held after one parse, as a multiple of
// the document's size (memory_ratio).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <memory>
#include <string>

#include "data/json_tokenizer.h"
#include "data/json_value.h"

namespace {

// Compares three JSON implementations at parsing and writing one generated document, which is
// built on first use and then shared. Each parse benchmark first takes its heap figure through
// MemoryRatio, outside the timed loop, then parses and frees in each iteration. The write
// benchmarks parse once and time the output alone. Parse rates count the bytes of the input, write
// rates the bytes of that library's own output.
const std::string& Document() {
  static const std::string doc = [] {
    std::string s = "[";
    // The size is tested before an element is added, so the text ends a little above 10485760
    // bytes.
    for (int i = 0; s.size() < 10u * 1024 * 1024; ++i) {
      if (i) s += ",";
      // For i = 3 the value is written as 0.750000, since std::to_string prints six decimals. The
      // doubled backslash leaves an escape in the document, so parsers have a string to unescape.
      s += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) +
           "\",\"value\":" + std::to_string(i * 0.25) +
           ",\"tags\":[\"a\",\"b\\n\"],\"ok\":true,\"none\":null}";
    }
    return s + "]";
  }();
  return doc;
}

// Adds the blocks malloc served by mmap (hblkhd) to those from its arenas (uordblks); large
// allocations would otherwise be missed.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Heap held by what make() returns, over the document's size.
template <typename Make>
double MemoryRatio(Make make) {
  // The callers have already called Document(), so building the text does not fall between the two
  // readings.
  const size_t before = HeapInUse();
  // The result stays alive until the function returns, so the second reading includes it.
  auto held = make();
  const size_t after = HeapInUse();
  benchmark::DoNotOptimize(held);
  return double(after - before) / double(Document().size());
}

void BM_Json_Parse(benchmark::State& state) {
  const std::string& doc = Document();
  state.counters["memory_ratio"] = MemoryRatio([&] {
    // The deleter releases the tree when MemoryRatio returns, before timing starts.
    return std::unique_ptr<JsonValue, void (*)(JsonValue*)>(JsonParseText(doc.c_str()).value, JsonRelease);
  });
  for (auto _ : state) {
    JsonParseResult r = JsonParseText(doc.c_str());
    benchmark::DoNotOptimize(r.value);
    // Freeing is timed here as it is for the other two, whose documents are destroyed at the end
    // of each iteration.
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
  // Released after the loop, because all iterations write the same tree.
  JsonRelease(r.value);
  state.SetBytesProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_Json_Write)->Unit(benchmark::kMillisecond);

void BM_RapidJson_Parse(benchmark::State& state) {
  const std::string& doc = Document();
  state.counters["memory_ratio"] = MemoryRatio([&] {
    // A RapidJSON document owns the allocator its values live in, so holding the document holds
    // all its memory.
    auto d = std::make_unique<rapidjson::Document>();
    d->Parse(doc.c_str());
    return d;
  });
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
    // A new buffer each time keeps its growth in the measurement, like the new string that dump()
    // returns below.
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    d.Accept(w);
    n = sb.GetSize();
    benchmark::DoNotOptimize(sb.GetString());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_RapidJson_Write)->Unit(benchmark::kMillisecond);

void BM_Nlohmann_Parse(benchmark::State& state) {
  const std::string& doc = Document();
  state.counters["memory_ratio"] =
      MemoryRatio([&] { return std::make_unique<nlohmann::json>(nlohmann::json::parse(doc)); });
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(j.is_array());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(doc.size()));
}
BENCHMARK(BM_Nlohmann_Parse)->Unit(benchmark::kMillisecond);

void BM_Nlohmann_Write(benchmark::State& state) {
  const nlohmann::json j = nlohmann::json::parse(Document());
  size_t n = 0;
  for (auto _ : state) {
    std::string t = j.dump();
    n = t.size();
    benchmark::DoNotOptimize(t.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_Nlohmann_Write)->Unit(benchmark::kMillisecond);

}  // namespace
