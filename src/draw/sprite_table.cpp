/*
 * Holds the program's sprites in one list, where a sprite's number is its position, beside a map
 * from name to number. Sprites enter from the data file or as slots appended at run time, and
 * deletion empties a slot without moving the others, so numbers stay valid. A name has to leave
 * the map before its text is freed, and the functions that rename or delete keep that order.
 * Collision and asset code reach the list through functions installed at the end.
 */
#include "draw/sprite_table.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "draw/sprite.h"
#include "script/builtins_resource.h"
#include "world/bbox.h"
#include "world/game_wad.h"

namespace {

// Owns both pointers but has no destructor, so slots can be copied as the list grows without
// freeing anything; whoever drops a slot must free it by hand. A null sprite marks an empty slot.
struct Slot {
  CSprite* sprite = nullptr;
  std::string* name = nullptr;
};

std::vector<Slot>& slots() {
  // Created on first use and never deleted, so it can be used during start-up and shutdown
  // whatever the order of static objects.
  static auto* v = new std::vector<Slot>();
  return *v;
}
// Names are compared as texts: two names with the same hash are two sprites.
std::unordered_map<std::string, int32_t>& names() {
  static auto* m = new std::unordered_map<std::string, int32_t>();
  return *m;
}

void enterName(int32_t index) {
  Slot& s = slots()[static_cast<size_t>(index)];
  // emplace does not overwrite: when two slots share a name, the one entered first keeps it.
  if (s.name) names().emplace(*s.name, index);
  if (s.sprite) {
    s.sprite->index = index;
    // Points into the slot's own string, so it must be set again whenever that string is replaced.
    s.sprite->name = s.name ? s.name->c_str() : nullptr;
  }
}

void forgetName(int32_t index) {
  Slot& s = slots()[static_cast<size_t>(index)];
  if (!s.name) return;
  auto it = names().find(*s.name);
  // The entry goes only if it is this slot's. With slots 2 and 5 both named "a" and the map
  // leading to 2, renaming 5 must leave it alone.
  if (it != names().end() && it->second == index) names().erase(it);
}

// Call forgetName first, as it needs the text deleted here. The slot is reset so that a second
// call frees nothing.
void freeSlot(Slot& s) {
  delete s.sprite;
  delete s.name;
  s = Slot{};
}

// When there is no sprite, out is left unwritten, so the answer must be checked before using it.
bool lookup(int32_t sprite, CollisionSpriteInfo* out) {
  CSprite* s = SpriteTable_At(sprite);
  if (!s) return false;
  out->bboxLeft = s->bboxLeft;
  out->bboxTop = s->bboxTop;
  out->bboxRight = s->bboxRight;
  out->bboxBottom = s->bboxBottom;
  out->originX = s->xOrigin;
  out->originY = s->yOrigin;
  out->frameCount = s->frameCount;
  out->width = s->width;
  out->height = s->height;
  out->precise = s->precise;
  out->rotatedRect = s->rotatedBox;
  out->playbackSpeed = s->playbackSpeed;
  out->playbackSpeedType = s->playbackSpeedType;
  out->skeletal = s->type == SPRITE_SKELETAL;
  return true;
}

void boxOf(const MaskPlacement& p, int32_t box[4]) {
  box[0] = p.left, box[1] = p.top, box[2] = p.right, box[3] = p.bottom;
}

bool masksOverlap(const MaskPlacement& a, const MaskPlacement& b) {
  CSprite* sa = SpriteTable_At(a.sprite);
  if (!sa) return false;
  int32_t ba[4], bb[4];
  boxOf(a, ba);
  boxOf(b, bb);
  return sa->MasksOverlap(a.frame, ba, a.x, a.y, a.xscale, a.yscale, a.angle, SpriteTable_At(b.sprite),
                          b.frame, bb, b.x, b.y, b.xscale, b.yscale, b.angle);
}
bool containsPoint(const MaskPlacement& a, int32_t px, int32_t py) {
  CSprite* s = SpriteTable_At(a.sprite);
  return s && s->MaskContainsPoint(a.frame, a.x, a.y, a.xscale, a.yscale, a.angle, px, py);
}
bool overlapsRect(const MaskPlacement& a, int32_t l, int32_t t, int32_t r, int32_t b) {
  CSprite* s = SpriteTable_At(a.sprite);
  int32_t box[4], rect[4] = {l, t, r, b};
  boxOf(a, box);
  return s && s->MaskOverlapsRectangle(a.frame, box, a.x, a.y, a.xscale, a.yscale, a.angle, rect);
}
bool overlapsEllipse(const MaskPlacement& a, int32_t l, int32_t t, int32_t r, int32_t b) {
  CSprite* s = SpriteTable_At(a.sprite);
  int32_t box[4], rect[4] = {l, t, r, b};
  boxOf(a, box);
  return s && s->MaskOverlapsEllipse(a.frame, box, a.x, a.y, a.xscale, a.yscale, a.angle, rect);
}
bool overlapsLine(const MaskPlacement& a, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  CSprite* s = SpriteTable_At(a.sprite);
  int32_t box[4];
  boxOf(a, box);
  return s && s->MaskOverlapsLine(a.frame, box, a.x, a.y, a.xscale, a.yscale, a.angle, x1, y1, x2, y2);
}

const char* assetName(int32_t index) {
  const Slot* s = index >= 0 && index < SpriteTable_Count() ? &slots()[static_cast<size_t>(index)] : nullptr;
  return s && s->sprite && s->name ? s->name->c_str() : nullptr;
}

}  // namespace

// Null both for an index out of range and for an emptied slot.
CSprite* SpriteTable_At(int32_t index) {
  if (index < 0 || index >= SpriteTable_Count()) return nullptr;
  return slots()[static_cast<size_t>(index)].sprite;
}

bool SpriteTable_Contains(int32_t index) {
  return SpriteTable_At(index) != nullptr;
}

// Never null, so the result can go straight into a std::string; assetName is the one that tells a
// missing sprite by null.
const char* SpriteTable_NameOf(int32_t index) {
  const char* n = assetName(index);
  return n ? n : "<undefined>";
}

int32_t SpriteTable_Count() {
  return static_cast<int32_t>(slots().size());
}

// Leaves out emptied slots, which SpriteTable_Count includes.
int32_t SpriteTable_CountLive() {
  int32_t n = 0;
  for (const Slot& s : slots()) n += s.sprite != nullptr;
  return n;
}

int32_t SpriteTable_Find(const char* name) {
  if (!name) return -1;
  auto it = names().find(name);
  return it == names().end() ? -1 : it->second;
}

void SpriteTable_Clear() {
  for (Slot& s : slots()) freeSlot(s);
  slots().clear();
  names().clear();
}

void SpriteTable_FreeAll() {
  for (Slot& s : slots())
    if (s.sprite) s.sprite->FreeTextures();
  SpriteTable_Clear();
}

int32_t SpriteTable_NewSlot() {
  int32_t index = SpriteTable_Count();
  Slot s;
  s.sprite = new CSprite();
  s.name = new std::string("__newsprite" + std::to_string(index));
  slots().push_back(s);
  // Must follow the push_back, since enterName finds the slot by its index.
  enterName(index);
  return index;
}

// Undoes the latest SpriteTable_NewSlot; the list shrinks, so that index will be given out again.
void SpriteTable_DropLast() {
  if (slots().empty()) return;
  int32_t last = SpriteTable_Count() - 1;
  forgetName(last);
  freeSlot(slots().back());
  slots().pop_back();
}

void SpriteTable_SetName(int32_t index, const char* name) {
  if (index < 0 || index >= SpriteTable_Count()) return;
  forgetName(index);
  Slot& s = slots()[static_cast<size_t>(index)];
  // From here the old text is gone. A name obtained from SpriteTable_NameOf for this same slot
  // must be copied before the call.
  delete s.name;
  s.name = new std::string(name ? name : "");
  enterName(index);
}

CSprite* SpriteTable_EnsureSprite(int32_t index) {
  if (index < 0 || index >= SpriteTable_Count()) return nullptr;
  Slot& s = slots()[static_cast<size_t>(index)];
  if (!s.sprite) {
    s.sprite = new CSprite();
    // A slot emptied by SpriteTable_Delete has lost its name too, so it gets a default one: slot 7
    // becomes "__newsprite7".
    if (!s.name) s.name = new std::string("__newsprite" + std::to_string(index));
    enterName(index);
  }
  return s.sprite;
}

// The slot stays in the list, empty, and SpriteTable_NewSlot does not reuse it;
// SpriteTable_EnsureSprite can fill it again.
bool SpriteTable_Delete(int32_t index) {
  if (!SpriteTable_Contains(index)) return false;
  forgetName(index);
  freeSlot(slots()[static_cast<size_t>(index)]);
  return true;
}

void SpriteTable_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  SpriteTable_Clear();
  uint32_t n = w.U32(body);
  // Checked before the list is sized by n. The sum is 64-bit because a count of 0x40000000 times 4
  // would wrap to 0 in 32 bits.
  if (uint64_t(n) * 4 + 4 > length) w.Fail(body, "sprite list longer than its chunk");
  slots().resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t rec = w.U32(body + 4 + 4ull * i);
    // A zero offset leaves an empty slot, so later sprites keep the numbers the file gives them.
    if (!rec) continue;
    auto* sprite = new CSprite();
    Slot& s = slots()[i];
    s.sprite = sprite;
    // A shared static, set to the end of the chunk for this one load and put back to 0 after it.
    CSprite::RecordLimit = body + length;
    sprite->LoadFromChunk(rec);
    CSprite::RecordLimit = 0;
    // The first word of a record is the offset of its name.
    s.name = new std::string(w.TextOr(w.U32(rec), ""));
    enterName(static_cast<int32_t>(i));
  }
}

// Covers the sprites present now; those made later get their textures as they are loaded.
void Sprite_InitTextures() {
  for (Slot& s : slots()) {
    if (!s.sprite) continue;
    s.sprite->FramesToTextures();
    s.sprite->FramesToPageEntries();
  }
}

void Sprite_InstallHooks() {
  CollisionSprite_Hooks.lookup = lookup;
  CollisionSprite_Hooks.masksOverlap = masksOverlap;
  CollisionSprite_Hooks.maskContainsPoint = containsPoint;
  CollisionSprite_Hooks.maskOverlapsRectangle = overlapsRect;
  CollisionSprite_Hooks.maskOverlapsEllipse = overlapsEllipse;
  CollisionSprite_Hooks.maskOverlapsLine = overlapsLine;
  Asset_SetTable(ASSET_SPRITE, SpriteTable_Find, assetName);
  // The count includes empty slots, for which assetName answers null.
  Asset_SetCount(ASSET_SPRITE, SpriteTable_Count);
}
