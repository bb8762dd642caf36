#include "timeline/sprite_sequence.h"

#include <vector>

#include "core/gc.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "timeline/sequence.h"

namespace {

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
  const int32_t n = SpriteTable_Count();
  for (int32_t i = 0; i < n; ++i) {
    CSprite* sprite = SpriteTable_At(i);
    if (!sprite || !sprite->sequenceOffset) continue;
    if (static_cast<int32_t>(g_spriteSequences.size()) <= i) g_spriteSequences.resize(i + 1, nullptr);
    auto* s = new CSequence;
    if (GC_IsEnabled()) GC_PinObject(s);
    g_spriteSequences[i] = s;
    Sequence_ReadFromData(s, sprite->sequenceOffset + 4);
  }
}

void SpriteSequence_FreeAll() {
  for (CSequence*& s : g_spriteSequences) {
    if (!s) continue;
    CSequence* victim = s;
    s = nullptr;
    if (GC_IsEnabled())
      GC_UnpinObject(victim);
    else
      victim->Free(false);
  }
  g_spriteSequences.clear();
}

void SpriteSequence_InstallHooks() {}
