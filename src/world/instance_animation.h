// The animation stage of one instance, inline for the frame step's loop over every instance.
#pragma once

#include <cmath>

#include "world/bbox.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"

// The game's speed in frames a second, which the frame step keeps: a sprite timed in frames a
// second advances by its speed over this each frame.
inline float Animation_GameSpeed = 60.0f;

inline void CInstance::UpdateAnimation() {
  // Only an existing sprite can carry a sequence.
  if (spriteIndex >= 0 && SpriteSequence_Hooks.animate && SpriteSequence_Hooks.animate(this)) return;
  // Other sprites advance by image_speed times their own speed.
  CollisionSpriteInfo info;
  const bool known = spriteIndex >= 0 && CollisionSprite_Get(spriteIndex, &info);
  // A skeleton's length is its track-0 animation's, not the sprite's frame count.
  const int32_t frames = known ? (skeletonState ? GetImageNumber() : info.frameCount) : 0;
  float perFrame = 1.0f;
  if (known) {
    perFrame = info.playbackSpeed;
    if (info.playbackSpeedType != 1 && Animation_GameSpeed > 0) perFrame /= Animation_GameSpeed;
  }
  imageIndex += imageSpeed * perFrame;
  // n is whole, so the whole part of the index reaches n exactly when the index does.
  float n = static_cast<float>(frames);
  if (imageIndex >= n) {
    imageIndex -= n;
    // Without a sprite this happens every step: most objects have no handler to call.
    if (ObjectTable_FindEvent(objectIndex, EV_OTHER, EV_OTHER_ANIMATION_END))
      PerformInstanceEvent(this, this, EV_OTHER, EV_OTHER_ANIMATION_END);
  }
}
