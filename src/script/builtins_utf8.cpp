#include "script/builtins_utf8.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <cwctype>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x0101010101010101ull;

inline uint64_t Load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

#if defined(__SSE2__)
// Characters in the sixteen bytes at p (a character start) when they hold only ASCII and whole
// well-formed two-byte characters (lead C2-DF, then a continuation byte); -1 otherwise. Over such
// bytes every reading of the text agrees, and the block ends on a character boundary.
int SimpleBlockChars(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const int high = _mm_movemask_epi8(v);
  if (high == 0) return 16;
  auto bytesWith = [&v](int mask, int value) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(mask))), _mm_set1_epi8(char(value))));
  };
  const int cont = bytesWith(0xC0, 0x80);
  const int lead = bytesWith(0xE0, 0xC0);
  if (bytesWith(0xE0, 0xE0) || bytesWith(0xFE, 0xC0) || (lead << 1) != cont || (lead & 0x8000)) return -1;
  return 16 - __builtin_popcount(unsigned(cont));
}
#endif

// Byte length of the well-formed character at p (below end), or 0 when none starts there (no
// overlong forms, no stray or missing continuation bytes).
inline size_t WellFormedCharBytes(const char* p, const char* end) {
  const uint8_t b = uint8_t(*p);
  if (b < 0x80) return 1;
  const int len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF7 ? 4 : 0;
  if (len == 0 || end - p < len) return 0;
  uint32_t cp = b & (len == 2 ? 0x1Fu : len == 3 ? 0x0Fu : 0x07u);
  bool ok = true;
  for (int i = 1; i < len; ++i) {
    const uint8_t c = uint8_t(p[i]);
    ok = ok && (c & 0xC0) == 0x80;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  if (!ok || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return 0;
  return size_t(len);
}

// Bytes that start a character in well-formed text: all but continuation bytes (0x80-0xBF,
// -128..-65 as signed).
inline bool StartsCharacter(char c) {
  return int8_t(c) > -65;
}

// The scalar form of the byte search, from offset i; starts accumulates over the bytes passed.
template <bool kCount>
size_t FindBytesFrom(const char* h, size_t hn, const char* nd, size_t nn, size_t i, size_t& starts) {
  for (; i + nn <= hn; ++i) {
    if (h[i] == nd[0]) {
      size_t k = 1;
      while (k < nn && h[i + k] == nd[k]) ++k;
      if (k == nn) return i;
    }
    if (kCount) starts += StartsCharacter(h[i]);
  }
  if (kCount) {
    for (; i < hn; ++i) starts += StartsCharacter(h[i]);
  }
  return std::string_view::npos;
}

#if defined(__x86_64__)
// Byte-lane counts folded into four 64-bit sums.
__attribute__((target("avx2"))) inline __m256i AddStarts(__m256i total, __m256i acc0, __m256i acc1) {
  const __m256i zero = _mm256_setzero_si256();
  total = _mm256_add_epi64(total, _mm256_sad_epu8(acc0, zero));
  return _mm256_add_epi64(total, _mm256_sad_epu8(acc1, zero));
}

__attribute__((target("avx2"))) inline size_t SumStarts(__m256i total) {
  const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
  return size_t(_mm_cvtsi128_si64(t)) + size_t(_mm_extract_epi64(t, 1));
}

// Sixty-four positions at a time: each byte equal to the needle's first is compared in full, as
// std::string::find does (a second byte test costs this loop more than the compares it saves on
// texts like the benchmark's). With kCount the character starts before the match are counted in
// the same pass.
// The needle's bytes at c (the first already matched).
inline bool RestMatches(const char* c, const char* nd, size_t nn) {
  size_t k = 1;
  while (k < nn && c[k] == nd[k]) ++k;
  return k == nn;
}

// How far ahead of the AVX2 search its text is asked for: texts past the core's own cache arrive
// late otherwise, as the search does twice a plain search's work a byte and the hardware's own
// prefetch runs too little ahead of it. A hint past the text's end is harmless (it never faults),
// so the address is made as a number, not as a pointer past the text.
constexpr size_t kPrefetchAhead = 512;

inline void PrefetchAhead(const char* h, size_t i) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(h) + i + kPrefetchAhead;
  _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(at + 64), _MM_HINT_T0);
}

// The bulk of the AVX2 search, 128 positions at a time: continuation bytes (below -64 as signed,
// one compare with the text as the memory operand) are counted instead of character starts, so
// that the count costs a compare and an add per vector. Stops at a match (returning its offset
// and the continuation bytes before it) or where fewer than 128 positions are left (returning
// npos, with *i and *conts where it stopped).
template <bool kCount>
__attribute__((target("avx2"))) size_t FindBytesAvx2Bulk(const char* h, size_t hn, const char* nd, size_t nn,
                                                         size_t* iOut, size_t* contsOut) {
  const __m256i first = _mm256_set1_epi8(nd[0]);
  const __m256i contEnd = _mm256_set1_epi8(-64);
  const __m256i zero = _mm256_setzero_si256();
  __m256i total = zero;
  size_t i = 0;
  while (i + 128 + nn - 1 <= hn) {
    // Per-byte counts grow by at most 4 a round: 63 rounds, then they are folded into total.
    const size_t rounds = (hn - nn + 1 - i) / 128;
    const size_t runEnd = i + 128 * (rounds < 63 ? rounds : 63);
    __m256i acc = zero;
    for (; i < runEnd; i += 128) {
      __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
      __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + 32));
      __m256i a2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + 64));
      __m256i a3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + 96));
      // Each vector loaded once: the compiler would otherwise load it again for every compare.
      __asm__("" : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3));
      PrefetchAhead(h, i);
      const __m256i m0 = _mm256_cmpeq_epi8(a0, first);
      const __m256i m1 = _mm256_cmpeq_epi8(a1, first);
      const __m256i m2 = _mm256_cmpeq_epi8(a2, first);
      const __m256i m3 = _mm256_cmpeq_epi8(a3, first);
      __m256i c0 = zero, c1 = zero, c2 = zero, c3 = zero;
      if (kCount) {
        c0 = _mm256_cmpgt_epi8(contEnd, a0);
        c1 = _mm256_cmpgt_epi8(contEnd, a1);
        c2 = _mm256_cmpgt_epi8(contEnd, a2);
        c3 = _mm256_cmpgt_epi8(contEnd, a3);
      }
      const __m256i any = _mm256_or_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m2, m3));
      // A mask move is one operation where a vector test is two.
      if (_mm256_movemask_epi8(any) != 0) {
        const __m256i ms[4] = {m0, m1, m2, m3};
        size_t before = 0;  // continuation bytes before this round
        if (kCount) {
          const __m256i t = _mm256_add_epi64(total, _mm256_sad_epu8(acc, zero));
          const __m128i u = _mm_add_epi64(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
          before = size_t(_mm_cvtsi128_si64(u)) + size_t(_mm_extract_epi64(u, 1));
        }
        const __m256i cs[4] = {c0, c1, c2, c3};
        for (int v = 0; v < 4; ++v) {
          uint32_t mask = uint32_t(_mm256_movemask_epi8(ms[v]));
          const uint32_t contBits = kCount ? uint32_t(_mm256_movemask_epi8(cs[v])) : 0;
          while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            if (RestMatches(h + i + size_t(v) * 32 + bit, nd, nn)) {
              if (kCount) *contsOut = before + size_t(__builtin_popcount(contBits & ((1u << bit) - 1)));
              return i + size_t(v) * 32 + bit;
            }
            mask &= mask - 1;
          }
          if (kCount) before += size_t(__builtin_popcount(contBits));
        }
      }
      if (kCount) {
        // A compare gives -1 per continuation byte; subtracting counts it.
        acc = _mm256_sub_epi8(acc, _mm256_add_epi8(_mm256_add_epi8(c0, c1), _mm256_add_epi8(c2, c3)));
      }
    }
    if (kCount) total = _mm256_add_epi64(total, _mm256_sad_epu8(acc, zero));
  }
  *iOut = i;
  if (kCount) {
    const __m128i u = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    *contsOut = size_t(_mm_cvtsi128_si64(u)) + size_t(_mm_extract_epi64(u, 1));
  }
  return std::string_view::npos;
}

template <bool kCount>
__attribute__((target("avx2"))) size_t FindBytesAvx2(const char* h, size_t hn, const char* nd, size_t nn,
                                                     size_t* startsOut) {
  const __m256i first = _mm256_set1_epi8(nd[0]);
  const __m256i contTop = _mm256_set1_epi8(-65);
  const __m256i zero = _mm256_setzero_si256();
  __m256i total = zero;
  size_t i = 0, conts = 0;
  const size_t bulk = FindBytesAvx2Bulk<kCount>(h, hn, nd, nn, &i, &conts);
  if (bulk != std::string_view::npos) {
    if (kCount) *startsOut = bulk - conts;
    return bulk;
  }
  // The rest starts from the character starts of what the bulk passed.
  size_t passed = kCount ? i - conts : 0;
  while (i + 64 + nn - 1 <= hn) {
    // Per-byte counts hold 255 rounds; they are folded into total after each run.
    const size_t rounds = (hn - nn + 1 - i) / 64;
    const size_t runEnd = i + 64 * (rounds < 255 ? rounds : 255);
    __m256i acc0 = zero, acc1 = zero;
    for (; i < runEnd; i += 64) {
      const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
      const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + 32));
      const __m256i m0 = _mm256_cmpeq_epi8(a0, first);
      const __m256i m1 = _mm256_cmpeq_epi8(a1, first);
      const __m256i s0 = _mm256_cmpgt_epi8(a0, contTop);
      const __m256i s1 = _mm256_cmpgt_epi8(a1, contTop);
      const __m256i any = _mm256_or_si256(m0, m1);
      if (!_mm256_testz_si256(any, any)) {
        uint64_t mask = uint64_t(uint32_t(_mm256_movemask_epi8(m0))) |
                        (uint64_t(uint32_t(_mm256_movemask_epi8(m1))) << 32);
        while (mask) {
          const unsigned bit = unsigned(__builtin_ctzll(mask));
          const char* c = h + i + bit;
          size_t k = 1;
          while (k < nn && c[k] == nd[k]) ++k;
          if (k == nn) {
            if (kCount) {
              const uint64_t startBits = uint64_t(uint32_t(_mm256_movemask_epi8(s0))) |
                                         (uint64_t(uint32_t(_mm256_movemask_epi8(s1))) << 32);
              *startsOut = passed + SumStarts(AddStarts(total, acc0, acc1)) +
                           size_t(__builtin_popcountll(startBits & ((uint64_t(1) << bit) - 1)));
            }
            return i + bit;
          }
          mask &= mask - 1;
        }
      }
      if (kCount) {
        // A compare gives -1 per start; subtracting counts it.
        acc0 = _mm256_sub_epi8(acc0, s0);
        acc1 = _mm256_sub_epi8(acc1, s1);
      }
    }
    if (kCount) total = AddStarts(total, acc0, acc1);
  }
  size_t starts = kCount ? passed + SumStarts(total) : 0;
  const size_t at = FindBytesFrom<kCount>(h, hn, nd, nn, i, starts);
  if (kCount) *startsOut = starts;
  return at;
}

// The same with 64-byte vectors and compare masks.
template <bool kCount>
__attribute__((target("avx512f,avx512bw,popcnt"))) size_t FindBytesAvx512(const char* h, size_t hn,
                                                                          const char* nd, size_t nn,
                                                                          size_t* startsOut) {
  const __m512i first = _mm512_set1_epi8(nd[0]);
  const __m512i contTop = _mm512_set1_epi8(-65);
  size_t starts = 0;
  size_t i = 0;
  for (; i + 128 + nn - 1 <= hn; i += 128) {
    const __m512i a0 = _mm512_loadu_si512(h + i);
    const __m512i a1 = _mm512_loadu_si512(h + i + 64);
    const uint64_t m0 = _mm512_cmpeq_epi8_mask(a0, first);
    const uint64_t m1 = _mm512_cmpeq_epi8_mask(a1, first);
    const uint64_t s0 = kCount ? uint64_t(_mm512_cmpgt_epi8_mask(a0, contTop)) : 0;
    const uint64_t s1 = kCount ? uint64_t(_mm512_cmpgt_epi8_mask(a1, contTop)) : 0;
    if ((m0 | m1) != 0) {
      for (int half = 0; half < 2; ++half) {
        uint64_t mask = half == 0 ? m0 : m1;
        const uint64_t startBits = half == 0 ? s0 : s1;
        while (mask) {
          const unsigned bit = unsigned(__builtin_ctzll(mask));
          const char* c = h + i + size_t(half) * 64 + bit;
          size_t k = 1;
          while (k < nn && c[k] == nd[k]) ++k;
          if (k == nn) {
            if (kCount) {
              if (half == 1) starts += size_t(__builtin_popcountll(s0));
              *startsOut = starts + size_t(__builtin_popcountll(startBits & ((uint64_t(1) << bit) - 1)));
            }
            return i + size_t(half) * 64 + bit;
          }
          mask &= mask - 1;
        }
      }
    }
    if (kCount) starts += size_t(__builtin_popcountll(s0)) + size_t(__builtin_popcountll(s1));
  }
  const size_t at = FindBytesFrom<kCount>(h, hn, nd, nn, i, starts);
  if (kCount) *startsOut = starts;
  return at;
}

// Every match that does not overlap the one before, from offset from, into out (at most cap);
// returns how many were written. Each match starts at the end of the last or later.
__attribute__((target("avx512f,avx512bw"))) size_t FindAllAvx512(const char* h, size_t hn, const char* nd,
                                                                 size_t nn, size_t from, size_t* out,
                                                                 size_t cap) {
  const __m512i first = _mm512_set1_epi8(nd[0]);
  size_t count = 0;
  size_t i = from;
  size_t next = from;  // no match may start before this
  for (; i + 64 + nn - 1 <= hn; i += 64) {
    uint64_t mask = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(h + i), first);
    if (next > i) mask &= next - i >= 64 ? 0 : ~uint64_t(0) << (next - i);
    while (mask) {
      const size_t at = i + size_t(__builtin_ctzll(mask));
      size_t k = 1;
      while (k < nn && h[at + k] == nd[k]) ++k;
      if (k == nn) {
        out[count++] = at;
        if (count == cap) return count;
        next = at + nn;
        mask &= next - i >= 64 ? 0 : ~uint64_t(0) << (next - i);
      } else {
        mask &= mask - 1;
      }
    }
  }
  if (next > i) i = next;
  while (count < cap && i + nn <= hn) {
    size_t dummy = 0;
    const size_t at = FindBytesFrom<false>(h, hn, nd, nn, i, dummy);
    if (at == std::string_view::npos) break;
    out[count++] = at;
    i = at + nn;
  }
  return count;
}

// SimpleBlockChars over thirty-two bytes at a time, for as long as the blocks are that simple;
// returns the bytes passed and adds their characters to *chars.
__attribute__((target("avx2"))) inline uint32_t BytesWith(__m256i v, char mask, char value) {
  return uint32_t(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(mask)), _mm256_set1_epi8(value))));
}

__attribute__((target("avx2"))) size_t SimpleBlocksAvx2(const char* p, const char* end, size_t* chars) {
  const char* start = p;
  size_t n = 0;
  while (end - p >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_movemask_epi8(v) != 0) {
      const uint32_t cont = BytesWith(v, char(0xC0), char(0x80));
      const uint32_t lead = BytesWith(v, char(0xE0), char(0xC0));
      if (BytesWith(v, char(0xE0), char(0xE0)) || BytesWith(v, char(0xFE), char(0xC0)) || (lead << 1) != cont ||
          (lead >> 31))
        break;
      n -= size_t(__builtin_popcount(cont));
    }
    p += 32;
    n += 32;
  }
  *chars += n;
  return size_t(p - start);
}

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt");
  return has;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

int g_searchWidth = 512;

template <bool kCount>
size_t FindBytes(std::string_view hay, std::string_view needle, size_t* starts) {
  if (needle.empty()) {
    if (kCount) *starts = 0;
    return 0;
  }
#if defined(__x86_64__)
  if (g_searchWidth >= 512 && HasAvx512())
    return FindBytesAvx512<kCount>(hay.data(), hay.size(), needle.data(), needle.size(), starts);
  if (g_searchWidth >= 256 && HasAvx2())
    return FindBytesAvx2<kCount>(hay.data(), hay.size(), needle.data(), needle.size(), starts);
#endif
  size_t n = 0;
  const size_t at = FindBytesFrom<kCount>(hay.data(), hay.size(), needle.data(), needle.size(), 0, n);
  if (kCount) *starts = n;
  return at;
}

}  // namespace

size_t Utf8_FindBytes(std::string_view hay, std::string_view needle) {
  return FindBytes<false>(hay, needle, nullptr);
}

void Utf8_LimitSearchWidth(int bits) {
  g_searchWidth = bits;
}

size_t Utf8_FindAllBytes(std::string_view hay, std::string_view needle, size_t from, size_t* out,
                         size_t cap) {
  if (needle.empty() || cap == 0) return 0;
#if defined(__x86_64__)
  if (g_searchWidth >= 512 && HasAvx512())
    return FindAllAvx512(hay.data(), hay.size(), needle.data(), needle.size(), from, out, cap);
#endif
  size_t count = 0;
  while (count < cap && from < hay.size()) {
    const size_t at = Utf8_FindBytes(hay.substr(from), needle);
    if (at == std::string_view::npos) break;
    out[count++] = from + at;
    from += at + needle.size();
  }
  return count;
}

size_t Utf8_FindBytesCounting(std::string_view hay, std::string_view needle, size_t* starts) {
  return FindBytes<true>(hay, needle, starts);
}

const char* Utf8_SkipAscii(const char* p, const char* end, unsigned char stop) {
  const uint64_t pattern = kLowBits * stop;
  while (end - p >= 8) {
    const uint64_t w = Load8(p);
    const uint64_t x = w ^ pattern;
    // High bit set in a byte that is non-ASCII or (for ASCII bytes) equal to stop.
    const uint64_t hit = (w | ((x - kLowBits) & ~x)) & kHighBits;
    if (hit) return p + (__builtin_ctzll(hit) >> 3);
    p += 8;
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80 && static_cast<unsigned char>(*p) != stop) ++p;
  return p;
}

size_t Utf8_Length(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  size_t n = 0;
  while (p < end) {
    // ASCII runs: eight characters a word.
    while (end - p >= 8 && (Load8(p) & kHighBits) == 0) {
      p += 8;
      n += 8;
    }
    if (p >= end) break;
    p += uint8_t(*p) < 0x80 ? 1 : Utf8_CharBytes(p, end);
    ++n;
  }
  return n;
}

uint32_t Utf8_NextCodePoint(const char*& p, const char* end) {
  const uint8_t b = uint8_t(*p);
  const int len = Utf8_CharLen(b);
  auto at = [&](int i) -> uint32_t { return p + i < end ? uint8_t(p[i]) : 0u; };
  uint32_t c;
  switch (len) {
    case 1:
      c = b;
      break;
    case 2:
      c = ((b & 0x1Fu) << 6) | (at(1) & 0x3F);
      break;
    case 3:
      c = ((b & 0x0Fu) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
      break;
    default:
      c = ((b & 0x07u) << 18) | ((at(1) & 0x3F) << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F);
      break;
  }
  p += Utf8_CharBytes(p, end);
  return c;
}

int Utf8_EncodeCodePoint(char* w, uint32_t c) {
  if (c < 0x80) {
    w[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    w[0] = char(0xC0 | ((c >> 6) & 0x1F));
    w[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    w[0] = char(0xE0 | ((c >> 12) & 0x0F));
    w[1] = char(0x80 | ((c >> 6) & 0x3F));
    w[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  w[0] = char(0xF0 | ((c >> 18) & 0x07));
  w[1] = char(0x80 | ((c >> 12) & 0x3F));
  w[2] = char(0x80 | ((c >> 6) & 0x3F));
  w[3] = char(0x80 | (c & 0x3F));
  return 4;
}

void Utf8_PutCodePoint(std::string& out, uint32_t c) {
  char buf[4];
  out.append(buf, size_t(Utf8_EncodeCodePoint(buf, c)));
}

int Utf8_CompareN(std::string_view a, std::string_view b, size_t n) {
  const char *pa = a.data(), *ea = pa + a.size();
  const char *pb = b.data(), *eb = pb + b.size();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t ca = pa < ea ? Utf8_NextCodePoint(pa, ea) : 0;
    const uint32_t cb = pb < eb ? Utf8_NextCodePoint(pb, eb) : 0;
    if (ca != cb) return int(ca) - int(cb);
    if (ca == 0) return 0;
  }
  return 0;
}

int Utf8_CompareNoCase(std::string_view a, std::string_view b) {
  const char *pa = a.data(), *ea = pa + a.size();
  const char *pb = b.data(), *eb = pb + b.size();
  for (;;) {
    const uint32_t ca = pa < ea ? uint32_t(std::towlower(wint_t(Utf8_NextCodePoint(pa, ea)))) : 0;
    const uint32_t cb = pb < eb ? uint32_t(std::towlower(wint_t(Utf8_NextCodePoint(pb, eb)))) : 0;
    if (ca != cb) return int(ca) - int(cb);
    if (ca == 0) return 0;
  }
}

size_t Utf8_ValidPrefix(std::string_view s, size_t* chars) {
  const char* p = s.data();
  const char* end = p + s.size();
  size_t n = 0;
  while (p < end) {
#if defined(__x86_64__)
    if (g_searchWidth >= 256 && HasAvx2()) p += SimpleBlocksAvx2(p, end, &n);
#endif
#if defined(__SSE2__)
    // Sixteen bytes at a time by the same rule as the words below.
    while (end - p >= 16) {
      const int chars = SimpleBlockChars(p);
      if (chars < 0) break;
      p += 16;
      n += size_t(chars);
    }
#endif
    while (end - p >= 8) {
      const uint64_t w = Load8(p);
      const uint64_t high = w & kHighBits;
      if (high == 0) {
        p += 8;
        n += 8;
        continue;
      }
      // A word whose only non-ASCII bytes are two-byte characters held whole (lead C2-DF, then
      // its continuation byte) is checked at once: continuation bytes are 10xxxxxx, leads 110xxxxx.
      const uint64_t cont = high & ~(w << 1);
      const uint64_t lead = high & (w << 1) & ~(w << 2);
      const uint64_t longer = high & (w << 1) & (w << 2);
      const uint64_t x = (w & 0xFEFEFEFEFEFEFEFEull) ^ 0xC0C0C0C0C0C0C0C0ull;  // 0 at C0 and C1
      const uint64_t c0c1 = (x - kLowBits) & ~x & kHighBits;
      if (longer || c0c1 || (lead << 8) != cont || (lead >> 56)) break;
      p += 8;
      n += 8 - size_t(__builtin_popcountll(cont));
#if defined(__SSE2__)
      break;  // back to sixteen at a time
#endif
    }
    if (p >= end) break;
    const size_t len = WellFormedCharBytes(p, end);
    if (len == 0) break;
    p += len;
    ++n;
  }
  *chars = n;
  return size_t(p - s.data());
}

size_t Utf8_FindSubstring(std::string_view hay, std::string_view needle, size_t* chars, int32_t* wellFormed) {
  if (needle.empty()) {
    if (chars) *chars = 0;
    return 0;
  }
  if (needle.size() == 1 && uint8_t(needle[0]) < 0x80) {
    // One ASCII byte: ASCII runs a word at a time, stepping over the well-formed characters
    // between them, so the bytes passed are their own character count and a text that ends
    // without the byte has no match. Near matches only: a malformed character, or many
    // characters or bytes to step over, leave it to the wide search below.
    const char* end = hay.data() + hay.size();
    const char* p = hay.data();
    size_t before = 0;  // characters before p
    for (int stepped = 0;; ++stepped) {
      const char* at = Utf8_SkipAscii(p, end, static_cast<unsigned char>(needle[0]));
      before += size_t(at - p);
      if (at == end) return std::string_view::npos;
      if (*at == needle[0]) {
        if (chars) *chars = before;
        return size_t(at - hay.data());
      }
      const size_t len = stepped < 16 && at - hay.data() < 256 ? WellFormedCharBytes(at, end) : 0;
      if (len == 0) break;
      p = at + len;
      ++before;
    }
  }
  // Well-formed texts: a byte search counting character starts on the way. The part of the text
  // it relies on (up to the match's end) must be well-formed; what a text is known to hold is
  // kept by the caller so that it is checked once.
  size_t needleChars = 0;
  if (Utf8_ValidPrefix(needle, &needleChars) == needle.size()) {
    size_t starts = 0;
    const size_t found = chars ? Utf8_FindBytesCounting(hay, needle, &starts) : Utf8_FindBytes(hay, needle);
    const bool hit = found != std::string_view::npos;
    const size_t need = hit ? found + needle.size() : hay.size();
    size_t known = 0;
    if (wellFormed) {
      const int32_t k = std::atomic_ref<int32_t>(*wellFormed).load(std::memory_order_relaxed);
      known = k > 0 && size_t(k) <= hay.size() ? size_t(k) : 0;
    }
    if (known < need) {
      size_t ignored = 0;
      known += Utf8_ValidPrefix(hay.substr(known, need - known), &ignored);
      if (wellFormed && known <= size_t(INT32_MAX))
        std::atomic_ref<int32_t>(*wellFormed).store(int32_t(known), std::memory_order_relaxed);
    }
    if (known >= need) {
      if (!hit) return std::string_view::npos;
      if (chars) *chars = starts;
      return found;
    }
  }
  const size_t off = Utf8_FindSubstringLenient(hay, needle);
  if (chars && off != std::string_view::npos) *chars = Utf8_Length(hay.substr(0, off));
  return off;
}

size_t Utf8_FindSubstringLenient(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return 0;
  const size_t n = Utf8_Length(needle);
  const char* np = needle.data();
  const uint32_t first = Utf8_NextCodePoint(np, needle.data() + needle.size());
  // An ASCII character matches only an equal byte; a non-ASCII start can match anything its
  // decoding gives (malformed text included), so every such start is compared in full.
  const unsigned char stop = first < 0x80 ? static_cast<unsigned char>(first) : 0x80;
  const char* p = hay.data();
  const char* end = p + hay.size();
  const bool asciiNeedle =
      Utf8_SkipAscii(needle.data(), needle.data() + needle.size(), 0x80) == needle.data() + needle.size();
  while (p < end) {
    p = Utf8_SkipAscii(p, end, stop);
    if (p >= end) break;
    const size_t left = size_t(end - p);
    if (asciiNeedle && static_cast<unsigned char>(*p) < 0x80) {
      // Equal bytes are equal characters; unequal bytes can still decode equal only where the
      // text holds non-ASCII bytes, so only then is the full comparison needed.
      const size_t span = left < needle.size() ? left : needle.size();
      if (span == needle.size() && std::memcmp(p, needle.data(), span) == 0) return size_t(p - hay.data());
      if (Utf8_SkipAscii(p, p + span, 0x80) == p + span) {
        ++p;
        continue;
      }
    }
    if (Utf8_CompareN(std::string_view(p, left), needle, n) == 0) return size_t(p - hay.data());
    p += Utf8_CharBytes(p, end);
  }
  return std::string_view::npos;
}

size_t Utf8_PrevChar(std::string_view s, size_t off) {
  if (off == 0) return 0;
  --off;
  while (off > 0 && int8_t(s[off]) < -64) --off;
  return off;
}

size_t Utf8_FindLastOf2(std::string_view s, uint32_t c1, uint32_t c2) {
  size_t off = s.size();
  while (off > 0) {
    off = Utf8_PrevChar(s, off);
    const char* p = s.data() + off;
    const uint32_t c = Utf8_NextCodePoint(p, s.data() + s.size());
    if (c == c1 || c == c2) return off;
  }
  return std::string_view::npos;
}

size_t Utf8_OffsetOfChar(std::string_view s, size_t i) {
  const char* p = s.data();
  const char* end = p + s.size();
  while (i > 0 && p < end) {
#if defined(__SSE2__)
    while (i >= 16 && end - p >= 16) {
      const int chars = SimpleBlockChars(p);
      if (chars < 0 || size_t(chars) > i) break;
      p += 16;
      i -= size_t(chars);
    }
#endif
    while (i >= 8 && end - p >= 8 && (Load8(p) & kHighBits) == 0) {
      p += 8;
      i -= 8;
    }
    if (i == 0) break;
    p += Utf8_CharBytes(p, end);
    --i;
  }
  return size_t(p - s.data());
}
