/*
 * Keeps one sequence per sprite that carries one and lets that sequence decide which frame is
 * shown. SpriteSequence_LoadAll fills a table indexed by sprite, and the functions hooked in by
 * SpriteSequence_InstallHooks read it afterwards. In an animation step, animate moves the
 * instance's head, turns the head into an image index and queues the messages passed on the way.
 * Writes of the image index go the other way, from frame to head, through frameToHead.
 */
#include "timeline/sprite_sequence.h"

#include "core/float_int.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/float_int.h"
#include "core/gc.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "timeline/sequence.h"
#include "world/events.h"
#include "world/game_header.h"
#include "world/game_wad.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_type.h"

namespace {

// Grown just as far as the highest sprite with a sequence, so it can be shorter than the sprite
// table; the bounds check in SpriteSequence_Get answers null for the rest.
std::vector<CSequence*> g_spriteSequences;  // by sprite index

}  // namespace

CSequence* SpriteSequence_Get(int32_t sprite) {
  return sprite >= 0 && sprite < static_cast<int32_t>(g_spriteSequences.size()) ? g_spriteSequences[sprite] : nullptr;
}

CSequenceBaseTrack* SpriteSequence_FramesTrack(int32_t sprite) {
  CSequence* s = SpriteSequence_Get(sprite);
  return s && s->tracks && s->tracks->type == TRACK_SPRITE_FRAMES ? s->tracks : nullptr;
}

void SpriteSequence_LoadAll() {
  SpriteSequence_FreeAll();
  // A damaged record is reported against the chunk that holds the sprite.
  GameWad& w = TheGameWad();
  const std::string chunk = w.currentChunk;
  w.currentChunk = "SPRT";
  // Puts the chunk name back however the loop is left, by return or by exception.
  struct Restore {
    GameWad& w;
    std::string chunk;
    ~Restore() { w.currentChunk = chunk; }
  } restore{w, chunk};
  const int32_t n = SpriteTable_Count();
  for (int32_t i = 0; i < n; ++i) {
    CSprite* sprite = SpriteTable_At(i);
    if (!sprite || !sprite->sequenceOffset) continue;
    if (static_cast<int32_t>(g_spriteSequences.size()) <= i) g_spriteSequences.resize(i + 1, nullptr);
    auto* s = new CSequence;
    if (GC_IsEnabled()) GC_PinObject(s);
    // Stored before the read, so SpriteSequence_FreeAll can still release it if the read does not
    // complete.
    g_spriteSequences[i] = s;
    Sequence_ReadFromData(s, sprite->sequenceOffset + 4);
  }
}

void SpriteSequence_FreeAll() {
  for (CSequence*& s : g_spriteSequences) {
    if (!s) continue;
    CSequence* victim = s;
    // The slot is emptied before the release, so a lookup made during it finds null.
    s = nullptr;
    // With the collector on, the sequence is unpinned and left to it; with it off, the sequence is
    // freed here.
    if (GC_IsEnabled())
      GC_UnpinObject(victim);
    else
      victim->Free(false);
  }
  g_spriteSequences.clear();
}

namespace {

// The frames track's key at a frame index wrapped into the key count; false without keys.
bool frameToHead(CSequenceBaseTrack* frames, float frame, float* index, float* head) {
  CKeyFrameStore* s = frames ? frames->ResolveKeyframeStore() : nullptr;
  if (!s || s->Count() == 0) return false;
  // Frame 5.5 over 4 keys wraps to 1.5: key 1, half way along. If that key starts at 2 with length
  // 2, the head is 2 + 0.5 * 2 = 3.
  const float i = static_cast<float>(PositiveFmod(frame, s->Count()));
  const int32_t whole = std::max(0, Float_ToInt32(i));  // a NaN frame gives key 0
  // Rounding to float can lift an index just under the count to the count itself, so the key
  // number is clamped.
  const CKeyframe* k = s->keyframes[std::min(whole, s->Count() - 1)];
  *index = i;
  *head = k->frame + (i - static_cast<float>(whole)) * k->length;
  return true;
}

bool animate(CInstance* inst) {
  if (!GameHeader().layered()) return false;
  CSequence* s = SpriteSequence_Get(inst->spriteIndex);
  if (!s) return false;
  const float previous = inst->seqHeadPosition;
  inst->seqHeadPrevious = previous;
  // Type 0 divides by the frame rate: speed 15 at 60 frames per second moves the head 0.25 per
  // step. Other types use the speed as the step.
  const double step = s->playbackSpeedType != 0 ? s->playbackSpeed : s->playbackSpeed / Sequence_Fps();
  float head = previous + static_cast<float>(inst->imageSpeed * inst->seqHeadDirection * step);
  float dir = inst->seqHeadDirection;
  bool finished, wrapped;
  Sequence_ApplyLoopMode(s, &head, &dir, &finished, &wrapped);
  inst->seqHeadPosition = head;
  inst->seqHeadDirection = dir;
  if (CSequenceBaseTrack* frames = SpriteSequence_FramesTrack(inst->spriteIndex)) {
    const float f = SpriteFramesTrack_FrameAt(frames, head);
    if (f >= 0) inst->imageIndex = f;
  }
  if (step != 0 && (inst->flags & INST_ON_LAYER))
    SequenceEvents_QueueSpriteMessages(s, inst->id, static_cast<float>(Sequence_Fps()), inst->imageSpeed, dir,
                                       previous, head);
  if (wrapped) PerformInstanceEvent(inst, inst, EV_OTHER, EV_OTHER_ANIMATION_END);
  return true;
}

bool setImageIndex(CInstance* inst, float i) {
  float index, head;
  if (!frameToHead(SpriteSequence_FramesTrack(inst->spriteIndex), i, &index, &head)) return false;
  inst->imageIndex = index;
  // Both heads are set together, so the jump does not count as a span the head has crossed.
  inst->seqHeadPosition = inst->seqHeadPrevious = head;
  return true;
}

// A script that sets the frame of a sprite standing still reports the message key at the head.
void imageIndexWritten(CInstance* inst) {
  CSequence* s = SpriteSequence_Get(inst->spriteIndex);
  // A moving head is left to animate, which queues messages for the span it covers.
  if (!s || s->playbackSpeed * inst->imageSpeed != 0) return;
  CKeyFrameStore* m = s->messageEventKeyframes;
  if (!m || m->Count() == 0) return;
  const int32_t k = m->FindKeyAt(inst->seqHeadPosition, s->length);
  // The key found may begin before the head, so the frames must match exactly.
  if (k >= 0 && m->keyframes[k]->frame == inst->seqHeadPosition) SeqEvents_QueueKey(m->keyframes[k], inst->id);
}

bool layerSpriteFrame(int32_t sprite, float frame, float* imageIndex, float* framePos) {
  return frameToHead(SpriteSequence_FramesTrack(sprite), frame, imageIndex, framePos);
}

}  // namespace

void SpriteSequence_InstallHooks() {
  SpriteSequence_Hooks.animate = animate;
  SpriteSequence_Hooks.setImageIndex = setImageIndex;
  SpriteSequence_Hooks.imageIndexWritten = imageIndexWritten;
  Layer_SpriteSequenceFrame = layerSpriteFrame;
}
