/*
 * Keeps one sorted score table in memory, loads and saves it as a small binary file, and offers it
 * to scripts. HighScore_Add inserts in order and marks the table changed; HighScore_SaveOnExit
 * writes only when that mark is set, and loading or saving drops it. The loader checks each
 * entry's bounds before storing it, and the writer pads and cuts names so that its output passes
 * those checks.
 */
#include "script/builtins_highscore.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "core/value_ops.h"
#include "platform/save_area.h"
#include "script/builtins_rows.h"

namespace {

constexpr const char kDefaultName[] = "<nobody>";

struct Entry {
  // An unset name and an empty one both read as "" and are both saved with length 0, so both load
  // as unset.
  std::optional<std::string> name;
  int32_t value = 0;
};

struct HighScoreTable {
  Entry entries[kHighScorePlaces];
  bool changed = false;
};

HighScoreTable& Table() {
  // Made on first use; until a reset or a load, the places have no name and value 0.
  static HighScoreTable table;
  return table;
}

int32_t ReadI32(const unsigned char* p) {
  // Widening to unsigned first keeps the top byte from being shifted into a sign bit, and the
  // result does not depend on the host's byte order.
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

void PutI32(std::string& out, int32_t v) {
  const uint32_t u = uint32_t(v);
  const char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
  out.append(b, 4);
}

}  // namespace

void HighScore_Reset() {
  for (Entry& e : Table().entries) {
    e.name = std::string(kDefaultName);
    e.value = 0;
  }
}

void HighScore_Clear() {
  HighScore_Reset();
}

bool HighScore_Add(const char* name, int32_t value) {
  HighScoreTable& t = Table();
  // With 50, 40, 40, 10 at the top, a new 40 passes the first three and takes index 3, pushing the
  // 10 down.
  int place = 0;
  while (place < kHighScorePlaces && t.entries[place].value >= value) ++place;
  if (place == kHighScorePlaces) return false;
  // Works from the bottom up so that each entry is moved before it is overwritten; the last one
  // drops out.
  for (int i = kHighScorePlaces - 1; i > place; --i) t.entries[i] = std::move(t.entries[i - 1]);
  t.entries[place].name = std::string(name ? name : "");
  t.entries[place].value = value;
  t.changed = true;
  return true;
}

const char* HighScore_Name(int place) {
  if (place < 1 || place > kHighScorePlaces) return "";
  const Entry& e = Table().entries[place - 1];
  // The pointer refers into the table, so it holds only until that entry changes.
  return e.name ? e.name->c_str() : "";
}

int32_t HighScore_Value(int place) {
  if (place < 1 || place > kHighScorePlaces) return 0;
  return Table().entries[place - 1].value;
}

bool HighScore_Changed() {
  return Table().changed;
}

bool HighScore_LoadFile(const std::string& path) {
  HighScoreTable& t = Table();
  std::string data;
  bool loaded = false;
  if (SaveArea_ReadFile(path, &data) && data.size() >= 8 && std::memcmp(data.data(), "HISC", 4) == 0) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const int32_t total = ReadI32(p + 4);
    // The stored length may be smaller than the data, but not larger.
    if (total >= 0 && data.size() >= size_t(total)) {
      loaded = true;
      size_t pos = 8;
      const size_t end = data.size();
      // A break keeps the entries already read and leaves the later places as they were; the load
      // still counts as done.
      for (Entry& e : t.entries) {
        if (end - pos < 4) break;
        const int32_t n = ReadI32(p + pos);
        // A negative length is as foreign as an over-long one; either ends the load.
        if (n < 0 || n > kHighScoreMaxNameLength) break;
        // Rounds up to a multiple of four, the space the writer uses: 5 becomes 8, and 8 stays 8.
        const size_t padded = (size_t(n) + 3) & ~size_t(3);
        // Asks for the padded name and the value together, so both reads below stay inside the
        // data and end - pos cannot wrap on the next turn.
        if (end - pos - 4 < padded + 4) break;  // the entry runs past the data
        pos += 4;
        if (n == 0) {
          e.name.reset();
        } else {
          e.name = std::string(data.data() + pos, size_t(n));
        }
        pos += padded;
        e.value = ReadI32(p + pos);
        pos += 4;
      }
    }
  }
  t.changed = false;
  return loaded;
}

bool HighScore_SaveFile(const std::string& path) {
  HighScoreTable& t = Table();
  t.changed = false;
  std::string out("HISC", 4);
  // Placeholder for the total length, filled in once the size is known.
  PutI32(out, 0);
  for (const Entry& e : t.entries) {
    // Names longer than a load accepts are cut (at a character start) so the file reads back.
    size_t n = e.name ? e.name->size() : 0;
    if (n > size_t(kHighScoreMaxNameLength)) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character starts at
      // byte 255, byte 256 is such a byte and the cut moves back to 255.
      n = size_t(kHighScoreMaxNameLength);
      while (n > 0 && (static_cast<unsigned char>((*e.name)[n]) & 0xC0) == 0x80) --n;
    }
    PutI32(out, int32_t(n));
    if (n) out.append(e.name->data(), n);
    // The outer % 4 turns a full four bytes of padding into none when n is already a multiple of
    // four.
    out.append((4 - n % 4) % 4, char(0xF0));
    PutI32(out, e.value);
  }
  const uint32_t total = uint32_t(out.size());
  for (int i = 0; i < 4; ++i) out[4 + size_t(i)] = char(total >> (8 * i));
  return SaveArea_WriteFile(path, out.data(), out.size());
}

void HighScore_Load() {
  std::string path;
  if (SaveArea_MapPath("hiscore.dat", &path)) HighScore_LoadFile(path);
}

void HighScore_SaveOnExit() {
  if (!HighScore_Changed()) return;
  std::string path;
  if (SaveArea_MapPath("hiscore.dat", &path)) HighScore_SaveFile(path);
}

namespace {

void F_HighscoreAdd(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  const char* name = RValue_ArgString(args, 0);
  const int32_t value = RValue_ArgInt32(args, 1);
  RValue_Release(&result);
  HighScore_Add(name, value);
}

void F_HighscoreClear(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  RValue_Release(&result);
  HighScore_Clear();
}

void F_HighscoreName(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  Builtin_SetString(result, HighScore_Name(RValue_ArgInt32(args, 0)));
}

void F_HighscoreValue(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  Builtin_SetReal(result, HighScore_Value(RValue_ArgInt32(args, 0)));
}

}  // namespace

void HighScore_ProvideBuiltins() {
  Builtin_Provide("highscore_add", F_HighscoreAdd);
  Builtin_Provide("highscore_clear", F_HighscoreClear);
  Builtin_Provide("highscore_name", F_HighscoreName);
  Builtin_Provide("highscore_value", F_HighscoreValue);
}
