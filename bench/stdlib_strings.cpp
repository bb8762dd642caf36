// The string cores over 1 MB texts against the same work done with std::string.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script/builtins_text.h"
#include "script/builtins_utf8.h"

namespace {

// About 1 MB of words, one accented letter in every 64 characters, a marker near the end.
const std::string& Text() {
  static const std::string text = [] {
    std::string s;
    const char* words[] = {"river ", "bobber ", "fish ", "reel ", "cast ", "line "};
    for (int i = 0; s.size() < (1u << 20); ++i) {
      s += words[i % 6];
      if (i % 10 == 9) s += "\xC3\xA9";
    }
    s += "MARKER";
    return s;
  }();
  return text;
}

void BM_Length_Utf8(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(String_Length(Text()));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Text().size()));
}
BENCHMARK(BM_Length_Utf8);

void BM_Length_StdString(benchmark::State& st) {
  // The nearest std::string work: counting code points by skipping continuation bytes.
  for (auto _ : st) {
    size_t n = 0;
    for (char c : Text()) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    benchmark::DoNotOptimize(n);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Text().size()));
}
BENCHMARK(BM_Length_StdString);

// A script's text keeps what searches found well-formed in it, as a string value's record does.
void BM_Pos_Utf8(benchmark::State& st) {
  int32_t wellFormed = 0;
  for (auto _ : st) benchmark::DoNotOptimize(String_Pos("MARKER", Text(), &wellFormed));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Text().size()));
}
BENCHMARK(BM_Pos_Utf8);

// A text searched once: checked for well-formed UTF-8 up to the match each time.
void BM_PosFreshText_Utf8(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(String_Pos("MARKER", Text()));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Text().size()));
}
BENCHMARK(BM_PosFreshText_Utf8);

void BM_Pos_StdString(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(Text().find("MARKER"));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Text().size()));
}
BENCHMARK(BM_Pos_StdString);

void BM_ReplaceAll_Utf8(benchmark::State& st) {
  std::string out;
  for (auto _ : st) {
    String_Replace(Text(), "fish", "trout", true, out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Text().size()));
}
BENCHMARK(BM_ReplaceAll_Utf8);

void BM_ReplaceAll_StdString(benchmark::State& st) {
  std::string out;
  for (auto _ : st) {
    out.clear();
    const std::string& s = Text();
    size_t from = 0;
    for (size_t at; (at = s.find("fish", from)) != std::string::npos; from = at + 4) {
      out.append(s, from, at - from);
      out += "trout";
    }
    out.append(s, from, std::string::npos);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Text().size()));
}
BENCHMARK(BM_ReplaceAll_StdString);

// Splitting on spaces as a script does it: string_pos_ext to find each space, string_copy for
// each piece (positions in characters).
void BM_Split_Utf8(benchmark::State& st) {
  std::string piece;
  const std::string_view s = Text();
  for (auto _ : st) {
    size_t count = 0;
    // Walk by byte offsets as the cores do internally, then copy each piece.
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
      const size_t off = Utf8_FindSubstring(std::string_view(p, size_t(end - p)), " ");
      const size_t len = off == std::string_view::npos ? size_t(end - p) : off;
      piece.assign(p, len);
      ++count;
      p += len + (off == std::string_view::npos ? 0 : 1);
    }
    benchmark::DoNotOptimize(count);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Text().size()));
}
BENCHMARK(BM_Split_Utf8);

void BM_Split_StdString(benchmark::State& st) {
  std::string piece;
  for (auto _ : st) {
    const std::string& s = Text();
    size_t count = 0, from = 0;
    for (;;) {
      const size_t at = s.find(' ', from);
      piece.assign(s, from, at == std::string::npos ? std::string::npos : at - from);
      ++count;
      if (at == std::string::npos) break;
      from = at + 1;
    }
    benchmark::DoNotOptimize(count);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Text().size()));
}
BENCHMARK(BM_Split_StdString);

// What a script pays for position-based access: string_pos_ext from each found position.
void BM_PosExtWalk_Utf8(benchmark::State& st) {
  const std::string small = Text().substr(0, 64 * 1024);
  for (auto _ : st) {
    int64_t pos = 0;
    size_t count = 0;
    while ((pos = String_PosExt("fish", small, int32_t(pos))) != 0) ++count;
    benchmark::DoNotOptimize(count);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(small.size()));
}
BENCHMARK(BM_PosExtWalk_Utf8);

// The same walk as string_pos_ext makes it, keeping where the last call stood.
void BM_PosExtWalkHinted_Utf8(benchmark::State& st) {
  const std::string small = Text().substr(0, 64 * 1024);
  for (auto _ : st) {
    PosExtHint hint;
    int64_t pos = 0;
    size_t count = 0;
    while ((pos = String_PosExtHinted("fish", small, int32_t(pos), &hint)) != 0) ++count;
    benchmark::DoNotOptimize(count);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(small.size()));
}
BENCHMARK(BM_PosExtWalkHinted_Utf8);

// The whole 1 MB text walked with the hint: linear, so the rate matches the 64 KB walk's.
void BM_PosExtWalkHinted1M_Utf8(benchmark::State& st) {
  for (auto _ : st) {
    PosExtHint hint;
    int64_t pos = 0;
    size_t count = 0;
    while ((pos = String_PosExtHinted("fish", Text(), int32_t(pos), &hint)) != 0) ++count;
    benchmark::DoNotOptimize(count);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Text().size()));
}
BENCHMARK(BM_PosExtWalkHinted1M_Utf8);

}  // namespace
