// The animation stage of one instance, inline for the frame step's loop over every instance.
#pragma once

#include <cmath>
#include <cstdint>

#include "world/bbox.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"

// The frame timer's rate in frames a second, which the frame step keeps: a sprite timed in frames
// a second advances by its speed over this each frame.
inline float Animation_GameSpeed = 60.0f;
// Layered data files time sprites by their own speed; older ones (whose sprites carry no speed)
// advance every sprite by image_speed alone.
inline bool Animation_BySpriteSpeed = true;

// What one pass of the animation stage keeps from one instance to the next: neighbours mostly
// share their sprite and object. Anything that runs code (an event, a sequence) forgets it, since
// code may change a sprite or an object's handlers.
// The common cases stay inline and call nothing; the rest is out of line, so that the loop over
// every instance keeps its few values in registers.
struct AnimationPass {
  int32_t sprite = INT32_MIN;
  bool spriteKnown = false;
  float frames = 0.0f;  // whole
  float perFrame = 1.0f;
  // The last object found to have no Animation End handler; one that has it forgets it anyway.
  int32_t objectWithoutEnd = INT32_MIN;
  void Forget() { sprite = objectWithoutEnd = INT32_MIN; }
  // The index reached the frame count: Animation End, when the object has a handler for it.
  // True when it ran the handler.
  bool Ended(CInstance* inst) {
    if (inst->objectIndex == objectWithoutEnd) [[likely]]
      return false;
    return EndedElsewhere(inst);
  }
  [[gnu::noinline]] bool EndedElsewhere(CInstance* inst) {
    if (!ObjectTable_FindEvent(inst->objectIndex, EV_OTHER, EV_OTHER_ANIMATION_END)) {
      objectWithoutEnd = inst->objectIndex;
      return false;
    }
    PerformInstanceEvent(inst, inst, EV_OTHER, EV_OTHER_ANIMATION_END);
    Forget();
    return true;
  }
  // Another sprite than the last, or a skeleton's; true, as hooks ran.
  [[gnu::noinline]] bool Sprited(CInstance* inst) {
    if (inst->spriteIndex != sprite) {
      // Only an existing sprite can carry a sequence. The hook's answer is the sprite's, so the
      // pass asks it again only for another sprite or once code ran.
      if (SpriteSequence_Hooks.animate && SpriteSequence_Hooks.animate(inst)) {
        Forget();
        return true;
      }
      // Other sprites advance by image_speed times their own speed.
      CollisionSpriteInfo info;
      sprite = inst->spriteIndex;
      spriteKnown = CollisionSprite_Get(sprite, &info);
      frames = spriteKnown ? static_cast<float>(info.frameCount) : 0.0f;
      perFrame = 1.0f;
      if (spriteKnown && Animation_BySpriteSpeed) {
        perFrame = info.playbackSpeed;
        // Frames a second over the rate; with no rate the index stays where it is.
        if (info.playbackSpeedType != 1) perFrame = Animation_GameSpeed != 0 ? perFrame / Animation_GameSpeed : 0.0f;
      }
    }
    // A skeleton's length is its track-0 animation's, not the sprite's frame count.
    const float n = spriteKnown && inst->skeletonState ? static_cast<float>(inst->GetImageNumber()) : frames;
    inst->imageIndex += inst->imageSpeed * perFrame;
    if (inst->imageIndex >= n) {
      inst->imageIndex -= n;
      Ended(inst);
    }
    return true;
  }
};

// True when it may have run code (so the instance list may have changed).
inline bool CInstance::UpdateAnimation(AnimationPass& pass) {
  if (spriteIndex < 0) {
    // No sprite: no frames, one image a step (a speed of 1 per frame), so every step that leaves
    // the index at 0 or more ends the animation; taking 0 frames away changes nothing.
    imageIndex += imageSpeed;
    if (imageIndex >= 0) return pass.Ended(this);
    return false;
  }
  if (spriteIndex != pass.sprite || skeletonState) [[unlikely]]
    return pass.Sprited(this);
  imageIndex += imageSpeed * pass.perFrame;
  // frames is whole, so the whole part of the index reaches it exactly when the index does.
  if (imageIndex >= pass.frames) {
    imageIndex -= pass.frames;
    return pass.Ended(this);
  }
  return false;
}

inline void CInstance::UpdateAnimation() {
  AnimationPass alone;
  UpdateAnimation(alone);
}
