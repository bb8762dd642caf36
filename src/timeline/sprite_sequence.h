// Sprites whose frames come from a sequence of their own (the sprite record's sequence offset):
// the sequences read for them, the animation of instances that show them, and the messages their
// heads cross.
#pragma once

#include <cstdint>

class CSequence;
class CInstance;

// The sequence the sprite carries, null when none.
CSequence* SpriteSequence_Get(int32_t sprite);
// After the chunks: reads the sequence of every sprite that has one (pinned, outside the table).
void SpriteSequence_LoadAll();
void SpriteSequence_FreeAll();
// The sequence's sprite-frames track when its first track is one, else null.
class CSequenceBaseTrack;
CSequenceBaseTrack* SpriteSequence_FramesTrack(int32_t sprite);
// Installs the world's hooks: the animation stage, image_index and the layer sprites' frames.
void SpriteSequence_InstallHooks();
