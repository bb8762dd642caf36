// The animation stage of one instance, inline for the frame step's loop over every instance.
#pragma once

#include <cmath>
#include <cstdint>

#include "world/bbox.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"

// The game's speed in frames a second, which the frame step keeps: a sprite timed in frames a
// second advances by its speed over this each frame.
inline float Animation_GameSpeed = 60.0f;

// What one pass of the animation stage keeps from one instance to the next: neighbours mostly
// share their sprite and object. Anything that runs code (an event, a sequence) forgets it, since
// code may change a sprite or an object's handlers.
struct AnimationPass {
  int32_t sprite = INT32_MIN;
  bool spriteKnown = false;
  int32_t frames = 0;
  float perFrame = 1.0f;
  int32_t object = INT32_MIN;
  bool objectHasEnd = false;
  void Forget() { sprite = object = INT32_MIN; }
  // The index reached the frame count: Animation End, when the object has a handler for it.
  void Ended(CInstance* inst) {
    if (inst->objectIndex != object) {
      object = inst->objectIndex;
      objectHasEnd = ObjectTable_FindEvent(object, EV_OTHER, EV_OTHER_ANIMATION_END) != nullptr;
    }
    if (objectHasEnd) {
      PerformInstanceEvent(inst, inst, EV_OTHER, EV_OTHER_ANIMATION_END);
      Forget();
    }
  }
};

inline void CInstance::UpdateAnimation(AnimationPass& pass) {
  if (spriteIndex < 0) {
    // No sprite: no frames, one image a step (a speed of 1 per frame), so every step that leaves
    // the index at 0 or more ends the animation; taking 0 frames away changes nothing.
    imageIndex += imageSpeed;
    if (imageIndex >= 0) pass.Ended(this);
    return;
  }
  if (spriteIndex != pass.sprite) {
    // Only an existing sprite can carry a sequence. The hook's answer is the sprite's, so the
    // pass asks it again only for another sprite or once code ran.
    if (SpriteSequence_Hooks.animate && SpriteSequence_Hooks.animate(this)) {
      pass.Forget();
      return;
    }
    // Other sprites advance by image_speed times their own speed.
    CollisionSpriteInfo info;
    pass.sprite = spriteIndex;
    pass.spriteKnown = CollisionSprite_Get(spriteIndex, &info);
    pass.frames = pass.spriteKnown ? info.frameCount : 0;
    pass.perFrame = 1.0f;
    if (pass.spriteKnown) {
      pass.perFrame = info.playbackSpeed;
      if (info.playbackSpeedType != 1 && Animation_GameSpeed > 0) pass.perFrame /= Animation_GameSpeed;
    }
  }
  // A skeleton's length is its track-0 animation's, not the sprite's frame count.
  const int32_t frames = pass.spriteKnown && skeletonState ? GetImageNumber() : pass.frames;
  imageIndex += imageSpeed * pass.perFrame;
  // n is whole, so the whole part of the index reaches n exactly when the index does.
  float n = static_cast<float>(frames);
  if (imageIndex >= n) {
    imageIndex -= n;
    pass.Ended(this);
  }
}

inline void CInstance::UpdateAnimation() {
  AnimationPass alone;
  UpdateAnimation(alone);
}
