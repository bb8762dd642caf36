/*
 * Tells whether an address is a page entry by comparing addresses alone, against a set of
 * registered entries and the byte range of the loaded data file.
 */
#include "draw/page_rect.h"

#include <unordered_set>

#include "world/game_wad.h"

namespace {
std::unordered_set<const void*>& owned() {
  static auto* set = new std::unordered_set<const void*>();
  return *set;
}
}  // namespace

void PageRect_RegisterOwned(const TexturePageRect* rect) {
  if (rect) owned().insert(rect);
}

void PageRect_UnregisterOwned(const TexturePageRect* rect) {
  owned().erase(rect);
}

bool PageRect_IsKnown(const void* p) {
  if (!p) return false;
  if (owned().count(p)) return true;
  const GameWad& w = TheGameWad();
  auto* b = static_cast<const uint8_t*>(p);
  // The whole record must fit.
  return !w.bytes.empty() && b >= w.bytes.data() && b + sizeof(TexturePageRect) <= w.bytes.data() + w.bytes.size();
}
