#include "script/builtins_text.h"

#include <langinfo.h>
#include <locale.h>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

#include "script/builtins_utf8.h"

namespace {

constexpr size_t kNpos = std::string_view::npos;
constexpr size_t kMaxText = 0x7FFFFFFF;  // a counted string's length is a signed 32-bit count

size_t IndexFromPos(int32_t pos) {
  return pos > 1 ? size_t(pos) - 1 : 0;
}

}  // namespace

size_t String_Length(std::string_view s) {
  return Utf8_Length(s);
}

void String_CharAt(std::string_view s, int32_t pos, std::string& out) {
  out.clear();
  const size_t off = Utf8_OffsetOfChar(s, IndexFromPos(pos));
  if (off >= s.size()) return;
  const char* p = s.data() + off;
  Utf8_PutCodePoint(out, Utf8_NextCodePoint(p, s.data() + s.size()));
}

int64_t String_OrdAt(std::string_view s, int32_t pos) {
  const size_t off = Utf8_OffsetOfChar(s, IndexFromPos(pos));
  if (off >= s.size()) return -1;
  const char* p = s.data() + off;
  return Utf8_NextCodePoint(p, s.data() + s.size());
}

uint32_t String_Ord(std::string_view s) {
  if (s.empty()) return 0;
  const char* p = s.data();
  return Utf8_NextCodePoint(p, p + s.size());
}

void String_Chr(int32_t c, std::string& out) {
  out.clear();
  if (c == 0) return;
  if (c < 0) {
    const char b = char(c & 0x7F);
    if (b != 0) out.push_back(b);
    return;
  }
  Utf8_PutCodePoint(out, uint32_t(c));
}

void String_AnsiChar(int32_t b, std::string& out) {
  out.clear();
  if ((b & 0xFF) != 0) out.push_back(char(b & 0xFF));
}

int32_t String_ByteAt(std::string_view s, int32_t pos) {
  if (s.empty()) return 0;
  int64_t i = int64_t(pos) - 1;
  if (i < 0) i = 0;
  if (i > int64_t(s.size()) - 1) i = int64_t(s.size()) - 1;
  return uint8_t(s[size_t(i)]);
}

bool String_SetByteAt(std::string_view s, int32_t pos, int32_t byte, std::string& out) {
  out.assign(s);
  const int64_t i = int64_t(pos) - 1;
  if (i < 0 || i >= int64_t(s.size())) return false;
  out[size_t(i)] = char(byte & 0xFF);
  return true;
}

void String_Copy(std::string_view s, int32_t pos, int32_t count, std::string& out) {
  out.clear();
  if (count <= 0) return;
  const size_t from = Utf8_OffsetOfChar(s, IndexFromPos(pos));
  const std::string_view rest = s.substr(from);
  out.assign(rest.substr(0, Utf8_OffsetOfChar(rest, size_t(count))));
}

void String_Delete(std::string_view s, int32_t pos, int32_t count, std::string& out) {
  out.assign(s);
  if (count <= 0 || pos < 1) return;
  const size_t from = Utf8_OffsetOfChar(s, size_t(pos) - 1);
  if (from >= s.size()) return;
  const std::string_view rest = s.substr(from);
  const size_t len = Utf8_OffsetOfChar(rest, size_t(count));
  out.erase(from, len);
}

void String_Insert(std::string_view substr, std::string_view s, int32_t pos, std::string& out) {
  const size_t at = Utf8_OffsetOfChar(s, IndexFromPos(pos));
  out.clear();
  out.reserve(s.size() + substr.size());
  out.append(s.substr(0, at)).append(substr).append(s.substr(at));
}

int64_t String_Pos(std::string_view substr, std::string_view s, int32_t* wellFormed) {
  if (substr.empty() || s.empty()) return 0;
  size_t before = 0;
  const size_t off = Utf8_FindSubstring(s, substr, &before, wellFormed);
  return off == kNpos ? 0 : int64_t(before) + 1;
}

int64_t String_PosExt(std::string_view substr, std::string_view s, int32_t start) {
  if (start < 0 || s.empty()) return 0;
  const size_t from = Utf8_OffsetOfChar(s, size_t(start));
  if (from >= s.size()) return 0;
  if (substr.empty()) return int64_t(start) + 1;
  size_t before = 0;
  const size_t off = Utf8_FindSubstring(s.substr(from), substr, &before);
  return off == kNpos ? 0 : int64_t(start) + int64_t(before) + 1;
}

int64_t String_PosExtHinted(std::string_view substr, std::string_view s, int32_t start, PosExtHint* hint,
                            int32_t* wellFormed) {
  if (start < 0 || s.empty()) return 0;
  size_t knownChar = 0, knownByte = 0;
  if (size_t(start) >= hint->charPos && hint->bytePos <= s.size()) {
    knownChar = hint->charPos;
    knownByte = hint->bytePos;
  }
  const size_t from = knownByte + Utf8_OffsetOfChar(s.substr(knownByte), size_t(start) - knownChar);
  if (from >= s.size()) return 0;
  hint->charPos = size_t(start);
  hint->bytePos = from;
  if (substr.empty()) return int64_t(start) + 1;
  size_t before = 0;
  // What is known of the whole text, moved to the searched rest and back.
  int32_t restKnown = 0;
  const int32_t known =
      wellFormed ? std::atomic_ref<int32_t>(*wellFormed).load(std::memory_order_relaxed) : 0;
  if (known > 0 && size_t(known) > from) restKnown = int32_t(size_t(known) - from);
  const size_t off = Utf8_FindSubstring(s.substr(from), substr, &before, wellFormed ? &restKnown : nullptr);
  // Raised only when nothing unchecked lies between the known part and the searched rest.
  if (wellFormed && known >= 0 && size_t(known) >= from && from + size_t(restKnown) > size_t(known) &&
      from + size_t(restKnown) <= kMaxText)
    std::atomic_ref<int32_t>(*wellFormed).store(int32_t(from + size_t(restKnown)), std::memory_order_relaxed);
  if (off == kNpos) return 0;
  hint->charPos = size_t(start) + before;
  hint->bytePos = from + off;
  return int64_t(start) + int64_t(before) + 1;
}

namespace {

// Backward search from 1-based character position pos down to 1.
int64_t LastPosFrom(std::string_view substr, std::string_view s, int64_t pos, int64_t len) {
  if (pos < 1) return 0;
  const size_t n = Utf8_Length(substr);
  size_t off;
  if (pos > len) {
    off = s.size();
    pos = len + 1;
  } else {
    off = Utf8_OffsetOfChar(s, size_t(pos - 1));
  }
  for (;;) {
    if (Utf8_CompareN(s.substr(off), substr, n) == 0) return pos;
    if (off == 0) return 0;
    off = Utf8_PrevChar(s, off);
    --pos;
  }
}

}  // namespace

int64_t String_LastPos(std::string_view substr, std::string_view s) {
  const int64_t len = int64_t(Utf8_Length(s));
  return LastPosFrom(substr, s, len, len);
}

int64_t String_LastPosExt(std::string_view substr, std::string_view s, int32_t start) {
  const int64_t len = int64_t(Utf8_Length(s));
  int64_t p = len - int64_t(Utf8_Length(substr));
  if (int64_t(start) < p) p = start;
  return LastPosFrom(substr, s, p + 1, len);
}

int64_t String_Count(std::string_view substr, std::string_view s) {
  if (substr.empty()) return int64_t(s.size());
  int64_t count = 0;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t off = Utf8_FindSubstring(s.substr(pos), substr);
    if (off == kNpos) break;
    ++count;
    // Overlapping matches count: go on one character past the start of this match (stepping a
    // single byte would land inside a multi-byte character and miss the matches after it).
    pos += off + Utf8_CharBytes(s.data() + pos + off, s.data() + s.size());
  }
  return count;
}

void String_ReplaceByCharacters(std::string_view s, std::string_view substr, std::string_view newstr, bool all,
                                std::string& out) {
  out.clear();
  if (substr.empty()) {
    out.assign(s);
    return;
  }
  out.reserve(s.size());
  const char* p = s.data();
  const char* end = p + s.size();
  const char* runStart = p;  // bytes copied unchanged are appended in runs
  const unsigned char first = static_cast<unsigned char>(substr[0]);
  // Matches start at character starts holding the first byte: ASCII runs are searched a word at
  // a time, other characters are stepped over whole.
  const unsigned char stop = first < 0x80 ? first : 0x80;
  while (p < end) {
    p = Utf8_SkipAscii(p, end, stop);
    if (p >= end) break;
    if (static_cast<unsigned char>(*p) == first && size_t(end - p) >= substr.size() &&
        std::memcmp(p, substr.data(), substr.size()) == 0) {
      out.append(runStart, size_t(p - runStart));
      out.append(newstr);
      p += substr.size();
      runStart = p;
      if (!all) break;
      continue;
    }
    p += Utf8_CharBytes(p, end);
  }
  // Re-encoding a decoded character gives back its bytes for well-formed text; the unmatched
  // runs are copied as they stand.
  out.append(runStart, size_t(end - runStart));
}

void String_Replace(std::string_view s, std::string_view substr, std::string_view newstr, bool all,
                    std::string& out) {
  if (substr.empty() || static_cast<unsigned char>(substr[0]) >= 0x80)
    return String_ReplaceByCharacters(s, substr, newstr, all, out);
  // A pattern starting with an ASCII byte: a byte search, each hit kept when it starts a
  // character. An ASCII byte with three ASCII bytes (or the last known start) before it always
  // does, since no character is longer than four bytes; otherwise the characters are walked from
  // the last known start. The answer is the character walk's, on any text.
  // The hits first, then the result written once at its exact size.
  thread_local std::vector<size_t> hits;
  hits.clear();
  const char* base = s.data();
  const char* end = base + s.size();
  const char* known = base;  // a character start at or before the search
  size_t from = 0;
  constexpr size_t kBatch = 256;
  size_t batch[kBatch];
  for (bool more = true; more && from < s.size();) {
    // Byte matches a batch at a time; a hit that starts no character sends the search on from
    // the byte after it, and the rest of the batch (found past that hit's end) is looked for again.
    const size_t cap = all ? kBatch : 1;
    const size_t n = Utf8_FindAllBytes(s, substr, from, batch, cap);
    more = n == cap;
    for (size_t j = 0; j < n; ++j) {
      const char* q = base + batch[j];
      bool starts;
      if (q < known) {
        starts = false;  // inside the character the last walk stepped over
      } else {
        starts = q - known > 3 ? uint8_t(q[-1] | q[-2] | q[-3]) < 0x80 : Utf8_SkipAscii(known, q, 0x80) == q;
        if (!starts) {
          while (known < q) {
            known = Utf8_SkipAscii(known, q, 0x80);  // ASCII runs are characters byte by byte
            if (known < q) known += Utf8_CharBytes(known, end);
          }
          starts = known == q;
        }
      }
      if (!starts) {
        from = size_t(q - base) + 1;
        more = true;
        break;
      }
      hits.push_back(size_t(q - base));
      from = size_t(q - base) + substr.size();
      known = base + from;
      if (!all) {
        more = false;
        break;
      }
    }
  }
  const size_t total = s.size() - hits.size() * substr.size() + hits.size() * newstr.size();
  // Short pieces are copied as one fixed 32-byte move (a call per piece costs more than the
  // copy); the move may write past the piece, into what the next piece overwrites or into the
  // slack cut off at the end, and never reads past its source.
  constexpr size_t kMove = 32;
  out.resize(total + kMove);
  char pad[kMove] = {};
  const bool shortNew = newstr.size() <= kMove;
  if (shortNew) std::memcpy(pad, newstr.data(), newstr.size());
  char* w = out.data();
  size_t copied = 0;
  for (size_t at : hits) {
    const size_t run = at - copied;
    if (run <= kMove && copied + kMove <= s.size()) {
      std::memcpy(w, base + copied, kMove);
    } else {
      std::memcpy(w, base + copied, run);
    }
    w += run;
    if (shortNew) {
      std::memcpy(w, pad, kMove);
    } else {
      std::memcpy(w, newstr.data(), newstr.size());
    }
    w += newstr.size();
    copied = at + substr.size();
  }
  std::memcpy(w, base + copied, s.size() - copied);
  out.resize(total);
}

bool String_Repeat(std::string_view s, int32_t count, std::string& out) {
  out.clear();
  if (count <= 0 || s.empty()) return true;
  if (uint64_t(s.size()) * uint64_t(count) > kMaxText) return false;
  out.reserve(s.size() * size_t(count));
  for (int32_t i = 0; i < count; ++i) out.append(s);
  return true;
}

namespace {

// The user's default locale as a locale object, made once per thread; uselocale-free *_l calls
// leave the process locale alone.
locale_t UserLocale() {
  thread_local locale_t loc = [] {
    locale_t l = newlocale(LC_ALL_MASK, "", locale_t(0));
    // Script texts are UTF-8 whatever the environment says; a default locale with another
    // character set (the plain C locale of an unset LANG) maps code points by C.UTF-8 instead.
    if (l && std::strcmp(nl_langinfo_l(CODESET, l), "UTF-8") != 0) {
      freelocale(l);
      l = locale_t(0);
    }
    if (!l) l = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(0));
    if (!l) l = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return l;
  }();
  return loc;
}

struct CaseTables {
  locale_t loc;
  char lower[128];
  char upper[128];
};

// ASCII is mapped through a table made once from the same locale (a locale may map ASCII letters
// out of ASCII, and then the table entry says so with 0).
const CaseTables& Tables() {
  thread_local CaseTables t = [] {
    CaseTables c{};
    c.loc = UserLocale();
    for (int i = 0; i < 128; ++i) {
      const wint_t lo = iswupper_l(wint_t(i), c.loc) ? towlower_l(wint_t(i), c.loc) : wint_t(i);
      const wint_t up = iswlower_l(wint_t(i), c.loc) ? towupper_l(wint_t(i), c.loc) : wint_t(i);
      c.lower[i] = lo < 0x80 ? char(lo) : 0;
      c.upper[i] = up < 0x80 ? char(up) : 0;
    }
    return c;
  }();
  return t;
}

template <bool kUpper>
void MapCase(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  const CaseTables& t = Tables();
  const char* table = kUpper ? t.upper : t.lower;
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    const uint8_t b = uint8_t(*p);
    if (b < 0x80 && (table[b] != 0 || b == 0)) {
      out.push_back(table[b]);
      ++p;
      continue;
    }
    uint32_t c = Utf8_NextCodePoint(p, end);
    const wint_t w = wint_t(c);
    if (kUpper) {
      if (iswlower_l(w, t.loc)) c = uint32_t(towupper_l(w, t.loc));
    } else {
      if (iswupper_l(w, t.loc)) c = uint32_t(towlower_l(w, t.loc));
    }
    Utf8_PutCodePoint(out, c);
  }
}

}  // namespace

void String_Lower(std::string_view s, std::string& out) {
  MapCase<false>(s, out);
}
void String_Upper(std::string_view s, std::string& out) {
  MapCase<true>(s, out);
}

void String_Filter(std::string_view s, int filter, std::string& out) {
  out.clear();
  for (char ch : s) {
    const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    const bool digit = ch >= '0' && ch <= '9';
    if (((filter & FILTER_LETTERS) && letter) || ((filter & FILTER_DIGITS) && digit)) out.push_back(ch);
  }
}

void String_Format(double value, int32_t total, int32_t decimals, std::string& out) {
  if (total < 0) total = 0;
  if (decimals < 0) decimals = 0;
  // Widths and precisions past these limits only pad with spaces or zeros; the cap keeps the
  // field arithmetic inside int and the text a sane size.
  constexpr int32_t kMaxWidth = 1 << 16;
  constexpr int32_t kMaxDecimals = 1100;  // enough for every digit of the smallest double
  if (total > kMaxWidth) total = kMaxWidth;
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  const int w = decimals > 0 ? total + decimals + 1 : total;
  char fmt[32];
  std::snprintf(fmt, sizeof fmt, "%%%d.%df", w, decimals);
  char small[256];
  const int n = std::snprintf(small, sizeof small, fmt, value);
  if (n < 0) {
    out.clear();
    return;
  }
  if (size_t(n) < sizeof small) {
    out.assign(small, size_t(n));
    return;
  }
  // Too long for the usual buffer (huge values, wide fields): format again into one that fits.
  out.resize(size_t(n) + 1);
  std::snprintf(out.data(), out.size(), fmt, value);
  out.resize(size_t(n));
}

void String_HashToNewline(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size() + 16);
  bool backslash = false;
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    const uint32_t c = Utf8_NextCodePoint(p, end);
    if (c == '#') {
      if (backslash) {
        out.push_back('#');
      } else {
        out.append("\r\n");
      }
      backslash = false;
      continue;
    }
    Utf8_PutCodePoint(out, c);
    backslash = c == '\\';
  }
}
