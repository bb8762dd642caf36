/*
 * Turns JSON text into reference-counted values that live in an arena made for the parse.
 * JsonParseText first tries a small recursive reader, and when that gives up, a state machine
 * reads the same text again from the start and settles the value or the error code. The state
 * machine keeps one level per open container. A finished nested value leaves its level through a
 * single hand-over slot, and the parent level picks it up on the next dispatch. JSON null is a
 * null pointer, so a null result has to be told from a failure by the error code. A tokenizer
 * keeps its levels between runs and must be reset before it reads another text.
 */
#include "data/json_tokenizer.h"

#include <strings.h>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Tells Go what to do after a step: kConsume moves on by the bytes eaten, kRedispatch steps the
// same code point again in the state just set, kStop ends with a finished top value, and kError
// ends with tok->error set.
enum StepResult { kConsume, kRedispatch, kStop, kError };

bool IsSpace(uint32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Deliberately loose: it only marks how far a run of number characters reaches. Whether the run is
// a number is left to NumberValue, so a lone "-" is collected and refused there.
bool IsNumberChar(uint8_t c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
}

// The value of a number run [s, e): an integer when it has no point or exponent and fits 32 bits
// (64-bit integers become doubles); false when the run starts with no number.
bool NumberValue(JsonArena* arena, const char* s, const char* e, bool isDouble, JsonValue** out) {
  // Integers are tried as 64-bit first: 2147483647 stays an integer, while 2147483648 is read
  // exactly and then stored as a double because it does not fit 32 bits.
  if (!isDouble) {
    int64_t i = 0;
    auto r = std::from_chars(s, e, i);
    if (r.ec == std::errc()) {
      *out = i >= INT32_MIN && i <= INT32_MAX ? JsonArenaNewInt(arena, int32_t(i)) : JsonArenaNewDouble(arena, double(i));
      return true;
    }
    // Only an integer too large for 64 bits goes on to the double parse, so 99999999999999999999
    // becomes about 1e20. A run such as "-" is refused here.
    if (r.ec != std::errc::result_out_of_range) return false;
  }
  double d = 0;
  auto r = std::from_chars(s, e, d);
  if (r.ptr == s) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Past the double's range from_chars leaves the value alone; strtod gives what the rest of
    // the engine reads there (+-infinity, or a zero of the number's sign).
    const std::string text(s, r.ptr);
    // strtod needs a terminated string and the run sits inside a longer text, hence the copy. For
    // example 1e999 comes out as infinity.
    d = std::strtod(text.c_str(), nullptr);
  }
  *out = JsonArenaNewDouble(arena, d);
  return true;
}

// A direct reader for the plain form most texts take (double quotes, lower-case escapes, no
// comments, no trailing commas, shallow nesting), building the same values as the tokenizer. It
// gives up on anything else, errors included, and the tokenizer reads the text instead.
struct FastReader {
  JsonArena* arena;
  // The text must end in a zero byte. Each scan stops at that byte, so p does not go past it.
  const char* p;
  std::string scratch;

  void Space() {
    while (IsSpace(uint8_t(*p))) ++p;
  }

  // word must be in lower case, since only the text's bytes are folded. p moves only when the
  // whole word has matched.
  bool Literal(const char* word) {
    const char* q = p;
    for (const char* w = word; *w; ++w, ++q) {
      uint8_t b = uint8_t(*q);
      if (b >= 'A' && b <= 'Z') b = uint8_t(b + 32);
      if (b != uint8_t(*w)) return false;  // the terminator never matches
    }
    if (!*q) return false;  // the tokenizer reads one byte past a literal
    p = q;
    return true;
  }

  // The text of a string whose opening quote is behind p; false on an escape the tokenizer
  // refuses (it gives the error) or the end of the text.
  bool Text(const char** text, int32_t* length) {
    // Without an escape the result points straight into the source text. With one it points into
    // scratch, which the next escaped string overwrites, so the caller has to use it before
    // calling Text again.
    const char* start = p;
    while (*p && *p != '"' && *p != '\\') ++p;
    if (*p == '"') {
      *text = start;
      *length = int32_t(p - start);
      ++p;
      return true;
    }
    // Starts scratch with the plain part before the first backslash. Each turn of the loop then
    // decodes one escape and appends the plain run after it, until a quote or the end of the text.
    scratch.assign(start, size_t(p - start));
    while (*p == '\\') {
      ++p;
      switch (*p) {
        case '"':
        case '/':
        case '\\':
          scratch += *p++;
          break;
        case 'b':
          scratch += '\b', ++p;
          break;
        case 'n':
          scratch += '\n', ++p;
          break;
        case 'r':
          scratch += '\r', ++p;
          break;
        case 't':
          scratch += '\t', ++p;
          break;
        case 'u': {
          uint32_t cp = 0;
          for (int i = 1; i <= 4; ++i) {
            // The digits are read in order and the first one that is no lower-case hex digit ends
            // the attempt, so a text cut short inside the escape is not read beyond its
            // terminator.
            const char h = p[i];
            if (h >= '0' && h <= '9')
              cp = cp * 16 + uint32_t(h - '0');
            else if (h >= 'a' && h <= 'f')
              cp = cp * 16 + uint32_t(h - 'a' + 10);
            else
              return false;
          }
          // Steps over the 'u' and its four digits.
          p += 5;
          if (cp < 0x80) {
            scratch += char(cp);
          } else if (cp < 0x800) {
            scratch += char(0xC0 | (cp >> 6));
            scratch += char(0x80 | (cp & 0x3F));
          } else {
            scratch += char(0xE0 | (cp >> 12));
            scratch += char(0x80 | ((cp >> 6) & 0x3F));
            scratch += char(0x80 | (cp & 0x3F));
          }
          break;
        }
        default:
          return false;
      }
      const char* run = p;
      while (*p && *p != '"' && *p != '\\') ++p;
      scratch.append(run, size_t(p - run));
    }
    if (*p != '"') return false;
    ++p;
    *text = scratch.data();
    *length = int32_t(scratch.size());
    return true;
  }

  // Expects p on the first byte of the value, with space already skipped. Containers are stored in
  // *out before they are filled, so even after false *out may hold a partly built value that the
  // caller has to release.
  bool Value(int32_t depth, JsonValue** out) {
    *out = nullptr;
    const char c = *p;
    if (c == '"') {
      ++p;
      const char* t;
      int32_t n;
      if (!Text(&t, &n)) return false;
      *out = JsonArenaNewString(arena, t, n);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const char* start = p;
      bool isDouble = false;
      while (IsNumberChar(uint8_t(*p))) {
        isDouble |= *p == '.' || *p == 'e' || *p == 'E';
        ++p;
      }
      return NumberValue(arena, start, p, isDouble, out);
    }
    if (c == 't' || c == 'T') {
      if (!Literal("true")) return false;
      *out = JsonArenaNewBoolean(arena, 1);
      return true;
    }
    if (c == 'f' || c == 'F') {
      if (!Literal("false")) return false;
      *out = JsonArenaNewBoolean(arena, 0);
      return true;
    }
    // *out is already null, which is how JSON null is represented; the return value alone tells it
    // from a failure.
    if (c == 'n' || c == 'N') return Literal("null");
    // The tokenizer's levels allow this many containers inside one another.
    if (depth >= kJsonMaxDepth - 1) return false;
    if (c == '[') {
      ++p;
      JsonValue* arr = JsonArenaNewArray(arena);
      *out = arr;
      Space();
      if (*p == ']') {
        ++p;
        return true;
      }
      for (;;) {
        JsonValue* item;
        if (!Value(depth + 1, &item)) {
          // The failed item was not yet added to the array, so releasing the array would not reach
          // it.
          JsonRelease(item);
          return false;
        }
        JsonArrayAdd(arr, item);
        Space();
        if (*p == ',') {
          ++p;
          Space();
          if (*p == ']') return false;  // a trailing comma: the tokenizer's business
          continue;
        }
        if (*p != ']') return false;
        ++p;
        return true;
      }
    }
    if (c == '{') {
      ++p;
      JsonValue* obj = JsonArenaNewObject(arena);
      *out = obj;
      Space();
      if (*p == '}') {
        ++p;
        return true;
      }
      for (;;) {
        // After a comma this also turns away a closing brace and a single-quoted name. The
        // tokenizer accepts both, so {"a":1,} still parses on the second attempt.
        if (*p != '"') return false;
        ++p;
        const char* t;
        int32_t n;
        if (!Text(&t, &n)) return false;
        // The name is interned before the value is read because t may point into scratch, which a
        // string inside the value can overwrite.
        const char* name = JsonArenaIntern(arena, t, n);
        Space();
        if (*p != ':') return false;
        ++p;
        Space();
        JsonValue* value;
        if (!Value(depth + 1, &value)) {
          JsonRelease(value);
          return false;
        }
        JsonObjectAddOwnName(obj, name, value);
        Space();
        if (*p == ',') {
          ++p;
          Space();
          continue;
        }
        if (*p != '}') return false;
        ++p;
        return true;
      }
    }
    return false;
  }
};

// Readies a level for a new value: skip space, then JTS_START. It drops the level's reference to
// current, so code that still wants the value must retain it first, as JTS_FINISH does.
void ResetLevel(JsonTokenizerLevel& level) {
  level.state = JTS_SKIP_SPACE;
  level.savedState = JTS_START;
  JsonRelease(level.current);
  level.current = nullptr;
  level.memberName = nullptr;
}


// One parse over a text. Bytes are scanned directly for the runs: every byte the runs stop at is
// ASCII, and no byte of a multi-byte UTF-8 sequence is below 0x80.
struct Run {
  JsonTokenizer* tok;
  JsonArena* arena;
  const uint8_t* text;
  int32_t length;  // -1: up to the terminating zero
  int32_t pos = 0;
  JsonValue* child = nullptr;  // a finished nested value on its way to the parent level

  // With length -1 the positions must be tested in ascending order, because a byte may only be
  // looked at once the ones before it are known not to be the terminator. With a given length a
  // zero byte is ordinary text.
  bool AtEnd(int32_t p) const { return length < 0 ? text[p] == 0 : p >= length; }

  // Decodes the code point at pos; a truncated or malformed sequence counts as its lead byte alone,
  // so decoding never reads past the end or the terminator.
  void Decode(uint32_t* c, int32_t* width) const {
    uint8_t lead = text[pos];
    *c = lead;
    *width = 1;
    // A stray continuation byte or an over-long lead stays one byte: decoded, it could pass for
    // ASCII (0x80 0xAF would read as '/').
    if (lead < 0xC2 || lead > 0xF4) return;
    // The lead byte gives the sequence length: C2 to DF two bytes, E0 to EF three, F0 to F4 four.
    // For C3 A9 the bits join as (3 << 6) | 0x29 = 0xE9.
    int32_t n = (lead & 0x20) == 0 ? 2 : (lead & 0x10) == 0 ? 3 : 4;
    uint32_t cp = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (int32_t i = 1; i < n; ++i) {
      if (AtEnd(pos + i) || (text[pos + i] & 0xC0) != 0x80) return;
      cp = (cp << 6) | (text[pos + i] & 0x3F);
    }
    // Refuses longer encodings than needed and values above 10FFFF. E0 80 AF would decode to 0x2F
    // and pass for '/'; it stays the single byte E0 instead.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return;
    *c = cp;
    *width = n;
  }

  // Returns the first position at or after from whose byte satisfies stop, or the end of the text,
  // so callers must check AtEnd before they read the byte there.
  int32_t ScanUntil(int32_t from, bool (*stop)(uint8_t, char), char q) const {
    int32_t p = from;
    while (!AtEnd(p) && !stop(text[p], q)) ++p;
    return p;
  }

  void Append(int32_t from, int32_t to) {
    JsonPrintBuffer_Append(tok->printBuffer, reinterpret_cast<const char*>(text) + from, to - from);
  }

  StepResult Fail(int64_t code) {
    tok->error = code;
    return kError;
  }

  // Opens a level for a nested value. The parent's state is set now but runs only when the child
  // has finished, so addState names the step that takes the child in. Nothing is consumed, because
  // c is already the first byte of the nested value: the 7 in "[7]" is dispatched again on the new
  // level.
  StepResult Push(int32_t addState) {
    // Keeps depth at or below kJsonMaxDepth - 1, the bound FastReader observes too.
    if (tok->depth >= kJsonMaxDepth - 1) return Fail(JTE_DEPTH);
    tok->levels[tok->depth].state = addState;
    tok->depth++;
    ResetLevel(tok->levels[tok->depth]);
    return kRedispatch;
  }

  // Takes over the caller's reference to v. The value does not move up at once: space and comments
  // after it are read first, and JTS_FINISH follows at the next other byte.
  StepResult Done(JsonValue* v) {
    JsonTokenizerLevel& L = tok->levels[tok->depth];
    JsonRelease(L.current);
    L.current = v;
    L.savedState = JTS_FINISH;
    L.state = JTS_SKIP_SPACE;
    return kRedispatch;
  }

  StepResult ConvertNumber() {
    const char* s = tok->printBuffer->text;
    JsonValue* v = nullptr;
    if (!NumberValue(arena, s, s + tok->printBuffer->length, tok->isDouble != 0, &v))
      return Fail(JTE_NUMBER_EXPECTED);
    return Done(v);
  }

  // Shared by string values and member names: the run up to the quote or a backslash.
  StepResult StringRun(int32_t* consumed, bool memberName) {
    JsonTokenizerLevel& L = tok->levels[tok->depth];
    // Only the quote that opened the string ends it, so the other kind of quote is plain text
    // inside.
    int32_t end = ScanUntil(
        pos, [](uint8_t b, char q) { return b == uint8_t(q) || b == '\\'; }, tok->quoteChar);
    // A whole string without escapes goes from the text to its value without the buffer.
    if (tok->printBuffer->length == 0 && !AtEnd(end) && text[end] == uint8_t(tok->quoteChar)) {
      const char* run = reinterpret_cast<const char*>(text) + pos;
      *consumed = end - pos + 1;
      if (memberName) {
        L.memberName = JsonArenaIntern(arena, run, end - pos);
        L.savedState = JTS_MEMBER_NAME_END;
      } else {
        JsonRelease(L.current);
        L.current = JsonArenaNewString(arena, run, end - pos);
        L.savedState = JTS_FINISH;
      }
      L.state = JTS_SKIP_SPACE;
      return kConsume;
    }
    // A string with escapes is gathered in pieces over several steps. In "a\tb" the first call
    // appends a and eats the backslash, the escape state appends the tab, and the second call
    // appends b and closes the string.
    if (end > pos) Append(pos, end);
    // At the end of the text the piece found so far is consumed without finishing the string. If
    // the next step starts at the terminator, nothing is left to scan and it reports JTE_EOF.
    if (AtEnd(end)) {
      if (end == pos) return Fail(JTE_EOF);
      *consumed = end - pos;
      return kConsume;
    }
    *consumed = end - pos + 1;
    if (text[end] == '\\') {
      // savedState serves here as the place to return to once the escape is decoded, which lets
      // values and names share the escape states.
      L.savedState = memberName ? JTS_MEMBER_NAME : JTS_STRING;
      L.state = JTS_STRING_ESCAPE;
      return kConsume;
    }
    if (memberName) {
      L.memberName = JsonArenaIntern(arena, tok->printBuffer->text, tok->printBuffer->length);
      L.savedState = JTS_MEMBER_NAME_END;
    } else {
      JsonRelease(L.current);
      L.current = JsonArenaNewString(arena, tok->printBuffer->text, tok->printBuffer->length);
      L.savedState = JTS_FINISH;
    }
    L.state = JTS_SKIP_SPACE;
    return kConsume;
  }

  // The literal (lower case) spelled at pos in any case, with a byte after it: the step-by-step
  // states below read the same, that byte included.
  bool Literal(const char* word) const {
    int32_t i = 0;
    for (; word[i]; ++i) {
      if (AtEnd(pos + i)) return false;
      uint8_t b = text[pos + i];
      if (b >= 'A' && b <= 'Z') b = uint8_t(b + 32);
      if (b != uint8_t(word[i])) return false;
    }
    return !AtEnd(pos + i);
  }

  // cp comes from four hex digits and is at most FFFF, so three bytes are enough.
  void AppendUtf8(uint32_t cp) {
    char b[3];
    int32_t n;
    if (cp < 0x80) {
      b[0] = char(cp);
      n = 1;
    } else if (cp < 0x800) {
      b[0] = char(0xC0 | (cp >> 6));
      b[1] = char(0x80 | (cp & 0x3F));
      n = 2;
    } else {
      b[0] = char(0xE0 | (cp >> 12));
      b[1] = char(0x80 | ((cp >> 6) & 0x3F));
      b[2] = char(0x80 | (cp & 0x3F));
      n = 3;
    }
    JsonPrintBuffer_Append(tok->printBuffer, b, n);
  }

  // One dispatch of code point c (width w, 0 for the terminator); *consumed gets the bytes eaten.
  StepResult Step(uint32_t c, int32_t w, int32_t* consumed) {
    // L stays bound to the level the step began on, even after Push or JTS_FINISH has changed the
    // depth.
    JsonTokenizerLevel& L = tok->levels[tok->depth];
    *consumed = w;
    // Skipping space that is not there: go on in the saved state without a dispatch of its own.
    if (L.state == JTS_SKIP_SPACE && c != '/' && !(c < 128 && IsSpace(c))) L.state = L.savedState;
    switch (L.state) {
      case JTS_SKIP_SPACE:
        if (c < 128 && IsSpace(c)) return kConsume;
        if (c == '/') {
          // The buffer is free for comment text because skip-space is entered only after a string
          // or number has been turned into its value. savedState is left alone through the
          // comment, so parsing resumes where it was.
          JsonPrintBuffer_Reset(tok->printBuffer);
          JsonPrintBuffer_Append(tok->printBuffer, "/", 1);
          L.state = JTS_COMMENT_START;
          return kConsume;
        }
        L.state = L.savedState;
        return kRedispatch;

      case JTS_START:
        if (c == '"' || c == '\'') {
          tok->quoteChar = char(c);
          JsonPrintBuffer_Reset(tok->printBuffer);
          L.state = JTS_STRING;
          return kConsume;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
          JsonPrintBuffer_Reset(tok->printBuffer);
          tok->isDouble = 0;
          L.state = JTS_NUMBER;
          // The first digit or sign is not consumed, so that the number state scans it as part of
          // the run.
          return kRedispatch;
        }
        if (c == 't' || c == 'T' || c == 'f' || c == 'F') {
          JsonPrintBuffer_Reset(tok->printBuffer);
          tok->stPos = 0;
          L.state = JTS_BOOLEAN;
          return kRedispatch;
        }
        if (c == 'n' || c == 'N') {
          JsonPrintBuffer_Reset(tok->printBuffer);
          tok->stPos = 0;
          L.state = JTS_NULL;
          return kRedispatch;
        }
        if (c == '[') {
          JsonRelease(L.current);
          L.current = JsonArenaNewArray(arena);
          L.state = JTS_SKIP_SPACE;
          L.savedState = JTS_ARRAY;
          return kConsume;
        }
        if (c == '{') {
          JsonRelease(L.current);
          L.current = JsonArenaNewObject(arena);
          L.state = JTS_SKIP_SPACE;
          L.savedState = JTS_MEMBER_START;
          return kConsume;
        }
        return Fail(JTE_UNEXPECTED);

      case JTS_FINISH: {
        // A finished top value ends the parse with the rest of the text unread: "1 2" gives 1.
        if (tok->depth == 0) return kStop;
        JsonRelease(child);
        // The retain has to come before ResetLevel, which drops the level's own reference. The
        // redispatch then runs the add state that Push left in the parent.
        child = JsonRetain(L.current);
        ResetLevel(L);
        tok->depth--;
        return kRedispatch;
      }

      // Takes the whole word in one step when a byte follows it. Otherwise it goes letter by
      // letter, with stPos counting the letters matched; that is how a word ending the text is
      // read.
      case JTS_NULL: {
        if (tok->stPos == 0 && Literal("null")) {
          Done(nullptr);
          *consumed = 4;
          return kConsume;
        }
        // The terminator goes in as a real zero byte, so a word cut short, such as "nul", fails
        // the comparison.
        if (w)
          Append(pos, pos + w);
        else
          JsonPrintBuffer_Append(tok->printBuffer, "", 1);
        int32_t n = tok->stPos + 1 < 4 ? tok->stPos + 1 : 4;
        if (strncasecmp(tok->printBuffer->text, "null", size_t(n)) != 0) return Fail(JTE_NULL_EXPECTED);
        // The byte after the word is only looked at. Done asks for a redispatch, so that byte is
        // handled again in the next state.
        if (tok->stPos == 4) return Done(nullptr);
        tok->stPos++;
        return kConsume;
      }

      case JTS_BOOLEAN: {
        if (tok->stPos == 0 && (c == 't' || c == 'T') && Literal("true")) {
          Done(JsonArenaNewBoolean(arena, 1));
          *consumed = 4;
          return kConsume;
        }
        if (tok->stPos == 0 && (c == 'f' || c == 'F') && Literal("false")) {
          Done(JsonArenaNewBoolean(arena, 0));
          *consumed = 5;
          return kConsume;
        }
        if (w)
          Append(pos, pos + w);
        else
          JsonPrintBuffer_Append(tok->printBuffer, "", 1);
        // Compares just the prefix gathered so far: after "tr" two letters are checked, and from
        // the fourth or fifth letter on the whole word.
        int32_t n4 = tok->stPos + 1 < 4 ? tok->stPos + 1 : 4;
        int32_t n5 = tok->stPos + 1 < 5 ? tok->stPos + 1 : 5;
        if (strncasecmp(tok->printBuffer->text, "true", size_t(n4)) == 0) {
          if (tok->stPos == 4) return Done(JsonArenaNewBoolean(arena, 1));
        } else if (strncasecmp(tok->printBuffer->text, "false", size_t(n5)) == 0) {
          if (tok->stPos == 5) return Done(JsonArenaNewBoolean(arena, 0));
        } else {
          return Fail(JTE_BOOLEAN_EXPECTED);
        }
        tok->stPos++;
        return kConsume;
      }

      case JTS_NUMBER: {
        int32_t end = pos;
        // The whole run is scanned in one step. A point or exponent anywhere in it makes the
        // number a double, so 1e2 is stored as 100.0 and not as an integer.
        while (!AtEnd(end) && IsNumberChar(text[end])) {
          if (text[end] == '.' || text[end] == 'e' || text[end] == 'E') tok->isDouble = 1;
          ++end;
        }
        Append(pos, end);
        StepResult r = ConvertNumber();
        if (r == kError) return r;
        // The code point after the run is dispatched by the next step, in skip-space.
        *consumed = end - pos;
        return end > pos ? kConsume : kRedispatch;
      }

      case JTS_STRING:
        return StringRun(consumed, false);
      case JTS_MEMBER_NAME:
        return StringRun(consumed, true);

      case JTS_STRING_ESCAPE:
        switch (c) {
          case '"':
          case '/':
          case '\\': {
            char ch = char(c);
            JsonPrintBuffer_Append(tok->printBuffer, &ch, 1);
            L.state = L.savedState;
            return kConsume;
          }
          case 'b':
          case 'n':
          case 'r':
          case 't': {
            char ch = c == 'b' ? '\b' : c == 'n' ? '\n' : c == 'r' ? '\r' : '\t';
            JsonPrintBuffer_Append(tok->printBuffer, &ch, 1);
            L.state = L.savedState;
            return kConsume;
          }
          case 'u':
            tok->ucsChar = 0;
            tok->stPos = 0;
            L.state = JTS_UNICODE_ESCAPE;
            return kConsume;
          default:
            return Fail(JTE_STRING);
        }

      case JTS_UNICODE_ESCAPE: {
        uint32_t digit;
        if (c >= '0' && c <= '9')
          digit = c - '0';
        else if (c >= 'a' && c <= 'f')
          digit = c - 'a' + 10;
        else
          return Fail(JTE_STRING);
        tok->ucsChar += digit << (4 * (3 - tok->stPos));
        if (++tok->stPos == 4) {
          AppendUtf8(tok->ucsChar);
          L.state = L.savedState;
        }
        return kConsume;
      }

      case JTS_COMMENT_START:
        if (c == '*') {
          JsonPrintBuffer_Append(tok->printBuffer, "*", 1);
          L.state = JTS_COMMENT;
          return kConsume;
        }
        if (c == '/') {
          JsonPrintBuffer_Append(tok->printBuffer, "/", 1);
          L.state = JTS_LINE_COMMENT;
          return kConsume;
        }
        return Fail(JTE_COMMENT);

      case JTS_COMMENT: {
        int32_t end = ScanUntil(
            pos, [](uint8_t b, char) { return b == '*'; }, 0);
        if (AtEnd(end)) {
          if (end == pos) return Fail(JTE_EOF);
          Append(pos, end);
          *consumed = end - pos;
          return kConsume;
        }
        Append(pos, end + 1);
        L.state = JTS_COMMENT_END;
        *consumed = end - pos + 1;
        return kConsume;
      }

      case JTS_COMMENT_END:
        L.state = c == '/' ? JTS_SKIP_SPACE : JTS_COMMENT;
        return w ? kConsume : Fail(JTE_EOF);

      case JTS_LINE_COMMENT: {
        // The newline is eaten with the comment. At the end of the text there is none, and when
        // nothing at all was scanned the step is dispatched again in skip-space.
        int32_t end = ScanUntil(
            pos, [](uint8_t b, char) { return b == '\n'; }, 0);
        Append(pos, end);
        L.state = JTS_SKIP_SPACE;
        *consumed = end - pos + (AtEnd(end) ? 0 : 1);
        return *consumed ? kConsume : kRedispatch;
      }

      // Reached after '[' and again after each comma, which is why both [] and [1,] are accepted
      // here.
      case JTS_ARRAY:
        if (c == ']') {
          L.savedState = JTS_FINISH;
          L.state = JTS_SKIP_SPACE;
          return kConsume;
        }
        return Push(JTS_ARRAY_ADD);

      case JTS_ARRAY_ADD:
        JsonArrayAdd(L.current, child);
        // The array was handed the reference, so the slot is cleared and not released. The same
        // happens after a member is added.
        child = nullptr;
        L.savedState = JTS_ARRAY_SEPARATOR;
        L.state = JTS_SKIP_SPACE;
        return kRedispatch;

      case JTS_ARRAY_SEPARATOR:
        if (c == ']' || c == ',') {
          L.savedState = c == ']' ? JTS_FINISH : JTS_ARRAY;
          L.state = JTS_SKIP_SPACE;
          return kConsume;
        }
        return Fail(JTE_ARRAY_SEPARATOR);

      // Serves both the opening brace and the comma between members, so a closing brace is
      // accepted after either.
      case JTS_MEMBER_START:
        if (c == '"' || c == '\'') {
          tok->quoteChar = char(c);
          JsonPrintBuffer_Reset(tok->printBuffer);
          L.state = JTS_MEMBER_NAME;
          return kConsume;
        }
        if (c == '}') {
          L.savedState = JTS_FINISH;
          L.state = JTS_SKIP_SPACE;
          return kConsume;
        }
        return Fail(JTE_PROPERTY_NAME);

      case JTS_MEMBER_NAME_END:
        if (c == ':') {
          L.savedState = JTS_MEMBER_VALUE;
          L.state = JTS_SKIP_SPACE;
          return kConsume;
        }
        return Fail(JTE_PROPERTY_SEPARATOR);

      case JTS_MEMBER_VALUE:
        return Push(JTS_MEMBER_VALUE_ADD);

      case JTS_MEMBER_VALUE_ADD:
        // memberName was interned in this parse's arena, so it is added as its own name only to an
        // object of that same arena. Otherwise the plain add is used.
        if (L.memberName && JsonArenaOf(L.current) == arena)
          JsonObjectAddOwnName(L.current, L.memberName, child);
        else
          JsonObjectAdd(L.current, L.memberName ? L.memberName : "", child);
        child = nullptr;
        L.memberName = nullptr;
        L.savedState = JTS_MEMBER_SEPARATOR;
        L.state = JTS_SKIP_SPACE;
        return kRedispatch;

      case JTS_MEMBER_SEPARATOR:
        if (c == '}' || c == ',') {
          L.savedState = c == '}' ? JTS_FINISH : JTS_MEMBER_START;
          L.state = JTS_SKIP_SPACE;
          return kConsume;
        }
        return Fail(JTE_VALUE_SEPARATOR);

      default:
        return Fail(JTE_UNEXPECTED);
    }
  }

  JsonValue* Go() {
    tok->charOffset = 0;
    tok->error = 0;
    for (;;) {
      bool end = AtEnd(pos);
      // With a given length there is no terminator to dispatch, so the outcome is judged from the
      // state reached.
      if (end && length >= 0) {
        // A literal read up to the end of the text completes there, as it does at a terminator.
        const int32_t state = tok->levels[tok->depth].state;
        if (state == JTS_NULL || state == JTS_BOOLEAN) {
          int32_t consumed = 0;
          Step(0, 0, &consumed);
        }
        const JsonTokenizerLevel& top = tok->levels[0];
        // Complete means that the top value is done and at most space or a finished comment
        // followed it. Anything else, empty text included, gives 1, which JsonTokenizerErrorText
        // lists as "continue".
        tok->error = (tok->depth == 0 && top.state == JTS_SKIP_SPACE && top.savedState == JTS_FINISH) ? 0 : 1;
        break;
      }
      uint32_t c = 0;
      int32_t w = 0;
      // At the terminator c and w stay 0, and the step still runs so that pending values can be
      // finished and closed levels moved up.
      if (!end) Decode(&c, &w);
      StepResult r;
      int32_t consumed = 0;
      while ((r = Step(c, w, &consumed)) == kRedispatch) {
      }
      if (end) {
        const JsonTokenizerLevel& L = tok->levels[tok->depth];
        // Running out of text replaces the error of the last step: "[1" reports JTE_EOF and not a
        // missing separator.
        if (L.state != JTS_FINISH && L.savedState != JTS_FINISH) tok->error = JTE_EOF;
        break;
      }
      if (r == kStop || r == kError) break;
      // The sum is made in 64 bits because pos + consumed could overflow before the comparison.
      if (int64_t(pos) + consumed > INT32_MAX) {
        // Offsets are 32-bit: a text this long is read no further.
        tok->error = JTE_CONTINUE;
        break;
      }
      pos += consumed;
      tok->charOffset += consumed;
    }
    JsonRelease(child);
    child = nullptr;
    if (tok->error != 0) return nullptr;
    // The level keeps its own reference until it is reset, so the caller gets a separate one that
    // outlives the tokenizer.
    return JsonRetain(tok->levels[tok->depth].current);
  }
};

}  // namespace

JsonTokenizer* JsonTokenizerNew() {
  // The zeroed memory matters: ResetLevel releases current, which must be null and not garbage on
  // first use.
  auto* tok = static_cast<JsonTokenizer*>(calloc(1, sizeof(JsonTokenizer)));
  if (!tok) return nullptr;
  tok->printBuffer = JsonPrintBuffer_New();
  if (!tok->printBuffer) {
    free(tok);
    return nullptr;
  }
  for (auto& level : tok->levels) ResetLevel(level);
  return tok;
}

void JsonTokenizerReset(JsonTokenizer* tok) {
  if (!tok) return;
  // Levels above depth were already reset when their values moved up, so only the open ones are
  // cleared.
  for (int32_t i = tok->depth; i >= 0; --i) ResetLevel(tok->levels[i]);
  tok->depth = 0;
  tok->error = 0;
}

void JsonTokenizerFree(JsonTokenizer* tok) {
  if (!tok) return;
  JsonTokenizerReset(tok);
  JsonPrintBuffer_Free(tok->printBuffer);
  free(tok);
}

// tok must not be null. The caller owns the returned reference, and has to read tok->error to tell
// JSON null from a failure.
JsonValue* JsonTokenizerRun(JsonTokenizer* tok, const char* text, int32_t length) {
  if (!text) text = "";
  JsonArena* arena = JsonArenaNew();
  if (!arena) {
    tok->error = JTE_CONTINUE;
    return nullptr;
  }
  Run run{tok, arena, reinterpret_cast<const uint8_t*>(text), length};
  JsonValue* v = run.Go();
  JsonArenaRelease(arena);  // the values hold it now
  return v;
}

const char* JsonTokenizerErrorText(int64_t error) {
  // Indexed directly by error code, so the order must match the JTE_ values; a new code needs its
  // text at the same position.
  static const char* const kTexts[] = {
      "success",
      "continue",
      "nesting to deep",
      "unexpected end of data",
      "unexpected character",
      "null expected",
      "boolean expected",
      "number expected",
      "array value separator ',' expected",
      "quoted object property name expected",
      "object property name separator ':' expected",
      "object value separator ',' expected",
      "invalid string sequence",
      "expected comment",
  };
  if (error < 0 || error >= int64_t(sizeof kTexts / sizeof kTexts[0])) return "unknown error";
  return kTexts[error];
}

JsonParseResult JsonParseText(const char* text) {
  JsonParseResult result{nullptr, JTE_SUCCESS};
  JsonTokenizer* tok = JsonTokenizerNew();
  if (!tok) {
    result.error = JTE_CONTINUE;
    return result;
  }
  if (!text) text = "";
  // If no arena can be made here, the tokenizer below still gets its try with an arena of its own.
  if (JsonArena* arena = JsonArenaNew()) {
    FastReader reader{arena, text, {}};
    reader.Space();
    JsonValue* v = nullptr;
    bool read = reader.Value(0, &v);
    if (read) {
      reader.Space();
      read = *reader.p != '/';  // a comment after the value is the tokenizer's to judge
    }
    JsonArenaRelease(arena);
    if (read) {
      JsonTokenizerFree(tok);
      result.value = v;
      return result;
    }
    // Drops whatever the fast reader had built before it gave up; the tokenizer starts over from
    // the first byte.
    JsonRelease(v);
  }
  result.value = JsonTokenizerRun(tok, text, -1);
  // The code has to be copied out before the tokenizer is freed.
  result.error = int32_t(tok->error);
  JsonTokenizerFree(tok);
  return result;
}
