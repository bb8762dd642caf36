#include "draw/font_table.h"

#include <string>
#include <vector>

#include "draw/font.h"
#include "draw/font_freetype.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "world/game_wad.h"

namespace {

struct Slot {
  CFontAD* font = nullptr;
  std::string name;
};
std::vector<Slot>& slots() {
  static auto* v = new std::vector<Slot>();
  return *v;
}

std::string mapFrom(int32_t sprite, int32_t first) {
  std::string map;
  CSprite* s = SpriteTable_At(sprite);
  int32_t n = s ? s->frameCount : 0;
  // Codes count in 64 bits from any first code a script gives; the map ends before the first one
  // that no UTF-8 text can hold (below 0 or past 0x10FFFF), so frames and codes stay paired.
  for (int32_t i = 0; i < n && i < 0x10000; ++i) {
    const int64_t code = int64_t(first) + i;
    if (code < 0 || code > 0x10FFFF) break;
    Utf8_Append(map, static_cast<uint32_t>(code));
  }
  return map;
}

int32_t append(CFontAD* f) {
  if (!f->valid) {
    delete f;
    return -1;
  }
  int32_t index = FontTable_Count();
  slots().push_back(Slot{f, "__newfont" + std::to_string(index)});
  return index;
}

bool replace(int32_t index, CFontAD* f) {
  if (index < 0 || index >= FontTable_Count() || !f->valid) {
    delete f;
    return false;
  }
  Slot& s = slots()[static_cast<size_t>(index)];
  delete s.font;
  s.font = f;
  return true;
}

}  // namespace

void FontTable_Init() {
  FreeType_Init();
  for (Slot& s : slots()) delete s.font;
  slots().clear();
}

int32_t FontTable_AddFromFile(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last) {
  auto* f = new CFontAD();
  f->CreateFromFile(file, size, bold, italic, first, last);
  return append(f);
}

void FontTable_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  FontTable_Init();
  uint32_t n = w.U32(body);
  if (uint64_t(n) * 4 + 4 > length) w.Fail(body, "font list longer than its chunk");
  slots().resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t rec = w.U32(body + 4 + 4ull * i);
    if (!rec) continue;
    auto* f = new CFontAD();
    slots()[i].font = f;
    f->LoadFromChunk(rec);
    slots()[i].name = w.TextOr(w.U32(rec), "");
  }
}

int32_t FontTable_AddFromSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return FontTable_AddFromSpriteExt(sprite, mapFrom(sprite, first).c_str(), proportional, separation);
}

int32_t FontTable_AddFromSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
  auto* f = new CFontAD();
  f->CreateFromSprite(sprite, map, proportional, separation);
  return append(f);
}

bool FontTable_ReplaceFromSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return FontTable_ReplaceFromSpriteExt(font, sprite, mapFrom(sprite, first).c_str(), proportional, separation);
}

bool FontTable_ReplaceFromSpriteExt(int32_t font, int32_t sprite, const char* map, bool proportional,
                                    int32_t separation) {
  if (font < 0 || font >= FontTable_Count()) return false;
  auto* f = new CFontAD();
  f->CreateFromSprite(sprite, map, proportional, separation);
  return replace(font, f);
}

bool FontTable_Delete(int32_t index) {
  if (!FontTable_Contains(index)) return false;
  Slot& s = slots()[static_cast<size_t>(index)];
  delete s.font;
  s = Slot{};
  return true;
}

CFontAD* FontTable_At(int32_t index) {
  if (index < 0 || index >= FontTable_Count()) return nullptr;
  return slots()[static_cast<size_t>(index)].font;
}

bool FontTable_Contains(int32_t index) {
  return FontTable_At(index) != nullptr;
}

int32_t FontTable_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < FontTable_Count(); ++i)
    if (slots()[static_cast<size_t>(i)].font && slots()[static_cast<size_t>(i)].name == name) return i;
  return -1;
}

const char* FontTable_NameOf(int32_t index) {
  return FontTable_Contains(index) ? slots()[static_cast<size_t>(index)].name.c_str() : "<undefined>";
}

int32_t FontTable_Count() {
  return static_cast<int32_t>(slots().size());
}

int32_t FontTable_CountLive() {
  int32_t n = 0;
  for (const Slot& s : slots()) n += s.font != nullptr;
  return n;
}

void FontTable_ReleaseTextures() {
  for (Slot& s : slots())
    if (s.font) s.font->ReleaseTexture();
  FontTable_Init();
}
