// The sprite table the collision layer reads in tests that load no sprites: a map from sprite
// index to its collision info behind CollisionSprite_Hooks.lookup.
#pragma once

#include <map>

#include "world/bbox.h"

namespace sprite_fixture {

inline std::map<int32_t, CollisionSpriteInfo>& Sprites() {
  static std::map<int32_t, CollisionSpriteInfo> s;
  return s;
}

inline bool lookupSprite(int32_t sprite, CollisionSpriteInfo* out) {
  auto it = Sprites().find(sprite);
  if (it == Sprites().end()) return false;
  *out = it->second;
  return true;
}

// A w x h sprite of the given frames, its box the whole frame; returns its entry to adjust.
inline CollisionSpriteInfo& Sprite(int32_t index, int32_t w, int32_t h, int32_t frames = 1, int32_t ox = 0,
                                   int32_t oy = 0) {
  CollisionSpriteInfo s;
  s.bboxRight = w - 1;
  s.bboxBottom = h - 1;
  s.originX = ox;
  s.originY = oy;
  s.frameCount = frames;
  return Sprites()[index] = s;
}

// Installs the table (and only the lookup) for a scope; the hooks found are put back after.
class ScopedSpriteTable {
 public:
  ScopedSpriteTable() : saved_(CollisionSprite_Hooks) {
    Sprites().clear();
    CollisionSprite_Hooks = CollisionSpriteHooks{};
    CollisionSprite_Hooks.lookup = lookupSprite;
  }
  ~ScopedSpriteTable() {
    Sprites().clear();
    CollisionSprite_Hooks = saved_;
  }
  ScopedSpriteTable(const ScopedSpriteTable&) = delete;
  ScopedSpriteTable& operator=(const ScopedSpriteTable&) = delete;

 private:
  CollisionSpriteHooks saved_;
};

}  // namespace sprite_fixture
