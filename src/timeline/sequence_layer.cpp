// Sequence layer elements: the live part the layer side starts and stops (a sequence instance
// per element), and the drawing of an element's tracks from its instance's evaluation tree.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/float_int.h"
#include "core/gc.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_table.h"
#include "gfx/render_state.h"
#include "gfx/view.h"
#include "room/camera.h"
#include "room/layer_draw.h"
#include "script/builtins_matrix.h"
#include "timeline/sequence.h"
#include "timeline/sequence_layer.h"
#include "timeline/sprite_sequence.h"
#include "world/events.h"
#include "world/game_wad.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

// Ties element and instance together both ways: the instance keeps the element's id and the
// element keeps the instance's id. When no instance can be made it returns false before the room
// or the element has been changed.
bool initialise(CGameRoom* room, CRoomLayerElement* el) {
  auto* e = static_cast<CRoomLayerSequence*>(el);
  CSequenceInstance* inst = SequenceManager::NewInstance();
  if (!inst) {
    DebugConsole->WriteFormatted("Couldn't create new sequence instance for layer element\n");
    return false;
  }
  inst->sequence = e->sequenceIndex;
  inst->headPosition = e->headPosition;
  inst->elementID = e->id;
  // A missing sequence does not stop the set-up. The instance then keeps the speed scale it was
  // created with, and drawElement draws nothing while the look-up fails.
  if (CSequence* s = SequenceManager::GetSequence(e->sequenceIndex)) {
    GC_WriteBarrier(inst, s);
    inst->speedScale = e->speedScale;
  }
  room->sequenceElements.push_back(e->id);
  e->sequenceInstanceId = inst->id;
  // The create event may destroy the element: marked live first so that its removal runs the
  // clean-up, and false when it is gone so that the layer side no longer touches it.
  const int32_t id = e->id;
  e->initialised = true;
  SequenceManager::PerformInstanceEvent(inst, 0, 0);
  // Looks the element up by the id copied before the event, because e may no longer point to a
  // live element here.
  return Layer_FindElement(room, id) != nullptr;
}

// Undoes initialise. The id is removed by overwriting it with the last one and shrinking the list,
// so order is not kept: removing 4 from 4, 7, 9 leaves 9, 7.
void deinitialise(CGameRoom* room, CRoomLayerElement* el) {
  auto* e = static_cast<CRoomLayerSequence*>(el);
  auto& ids = room->sequenceElements;
  if (auto it = std::find(ids.begin(), ids.end(), e->id); it != ids.end()) {
    *it = ids.back();
    ids.pop_back();
  }
  CSequenceInstance* inst = SequenceManager::GetInstance(e->sequenceInstanceId);
  // Cleared before event 12 runs, so code in that event sees an element with no instance attached.
  // The local pointer keeps the instance reachable until it is removed.
  e->sequenceInstanceId = -1;
  if (!inst) return;
  SequenceManager::PerformInstanceEvent(inst, 12, 0);
  SequenceManager::RemoveInstance(inst);
}

// ---- drawing ----

float g_world[16];

// Multiplies m onto the current matrix 2 and returns the previous one in saved. Nothing is stacked
// here, so each caller must put saved back itself with Gfx_SetMatrix.
void pushWorld(const float m[16], float saved[16]) {
  Gfx_GetMatrix(2, saved);
  float w[16];
  Matrix_Multiply(w, m, saved);
  Gfx_SetMatrix(2, w);
}

// Declared early because the drawing is recursive: drawTracks reaches sequenceDraw and
// clipMaskDraw, which come back to it through drawSequence and clipPass.
void drawTracks(CRoomLayer* layer, CRoomLayerSequence* e, TrackEvalNode* node, float head, float lastHead,
                float direction, CSequenceBaseTrack* tracks, CSequence* seq);

void drawSequence(CRoomLayer* layer, CRoomLayerSequence* e, TrackEvalNode* node, float head, float lastHead,
                  float direction, CSequence* seq, bool nested) {
  float saved[16];
  // Only the element's own sequence is shifted by its origin: an origin of (32, 16) moves the
  // tracks by (-32, -16). A nested sequence skips this shift.
  const bool moved = !nested && (seq->xorigin != 0 || seq->yorigin != 0);
  if (moved) {
    float t[16];
    Matrix_BuildTransform(t, -seq->xorigin, -seq->yorigin, 0, 0, 0, 0, 1, 1, 1);
    pushWorld(t, saved);
  }
  drawTracks(layer, e, node, head, lastHead, direction, seq->tracks, seq);
  if (moved) Gfx_SetMatrix(2, saved);
}

// Draws the sprite of the key under the head. The track's position and rotation are already in the
// world matrix set by drawTracks, so only frame, size, colour and alpha are worked out here.
void graphicDraw(CRoomLayer* layer, CRoomLayerSequence* e, TrackEvalNode* node, CSequenceBaseTrack* track,
                 float head, float lastHead, CSequence* seq) {
  CKeyFrameStore* s = track->ResolveKeyframeStore();
  if (!s) return;
  const int32_t k = s->FindKeyAt(head, seq->length);
  if (k < 0) return;
  CTrackKey* key = s->keyframes[k]->FirstKey();
  CSprite* sprite = key ? SpriteTable_At(key->spriteIndex) : nullptr;
  if (!sprite) return;
  const ParameterBlock& b = node->block;
  float frame = 0;
  const int32_t frames = sprite->frameCount;
  // With fewer than two frames the frame stays 0 and all the timing below is skipped.
  if (frames >= 2) {
    const float start = s->keyframes[k]->frame;
    // Time since the key began, held within the key. For a key at 10 with length 20, head 35 is
    // limited to 30 and gives 20.
    const float t = std::min(std::max(head, start), start + s->KeyLength(k, seq->length)) - start;
    CSequence* own = SpriteSequence_Get(key->spriteIndex);
    // m is the number of sprite frames per frame of the sequence. With speed type 0, a sprite
    // speed of 15 in a sequence running at 60 gives 0.25, so t = 20 lands on frame 5. A sequence
    // speed of zero would divide by zero, so those branches use 0 and hold the start of the
    // animation.
    double m;
    if (own) {
      m = own->playbackSpeed;
      if (own->playbackSpeedType != 0)
        m *= seq->playbackSpeed != 0 ? Sequence_Fps() / seq->playbackSpeed : 0;
      else
        m = seq->playbackSpeed != 0 ? m / seq->playbackSpeed : 0;
    } else {
      m = sprite->playbackSpeed == 0 ? 1 : sprite->playbackSpeed;
      if (sprite->playbackSpeedType == 0) m = seq->playbackSpeed != 0 ? m / seq->playbackSpeed : 0;
    }
    if (b.fixedFlags & 4) m *= b.imagespeed;
    // An explicit image index replaces the timed frame altogether, so the rate in m has no effect
    // in this case.
    if (b.fixedFlags & 8) {
      frame = std::min(std::max(0.0f, std::trunc(b.imageindex)), static_cast<float>(frames - 1));  // NaN: 0
    } else if (own) {
      float pos = static_cast<float>(t * m), dir = lastHead > head ? -1.0f : 1.0f;
      bool f, w;
      Sequence_ApplyLoopMode(own, &pos, &dir, &f, &w);
      frame = own->tracks && own->tracks->type == TRACK_SPRITE_FRAMES ? SpriteFramesTrack_FrameAt(own->tracks, pos)
                                                                       : -1;
    } else {
      // The remainder keeps the sign of the dividend, and m is negative when imagespeed is. With 4
      // frames, -1 % 4 is -1, and adding 4 wraps it to frame 3.
      int64_t f = Float_ToInt64(t * m) % frames;
      if (f < 0) f += frames;
      frame = static_cast<float>(f);
    }
  }
  uint32_t colour = 0;
  // Each of the three low bytes of the blend is scaled by multiply plus add, then limited to a
  // byte. With 0.5 and 0.25, a blend byte of 200 becomes 150.
  for (int c = 0; c < 3; ++c) {
    const float byte = static_cast<float>((e->blend >> (8 * c)) & 0xFF);
    const float v = std::min(std::max(0.0f, (b.colormultiply[c] + b.coloradd[c]) * byte), 255.0f);  // NaN: 0
    colour |= static_cast<uint32_t>(v) << (8 * c);
  }
  const float alpha = std::min(std::max(0.0f, (b.colormultiply[3] + b.coloradd[3]) * e->alpha), 1.0f);
  float xs = 1, ys = 1;
  // A size set in the block becomes a scale: width 64 on a sprite 32 wide gives 2. A sprite
  // without width or height keeps scale 1, which avoids dividing by zero.
  if (b.fixedFlags & 0x10) xs = sprite->width > 0 ? b.width / static_cast<float>(sprite->width) : 1;
  if (b.fixedFlags & 0x20) ys = sprite->height > 0 ? b.height / static_cast<float>(sprite->height) : 1;
  // The origin is scaled with the image before the layer offset is added: origin 16 at scale 2
  // with offset 5 gives 37.
  Sprite_RenderTransformed(*sprite, frame, static_cast<float>(sprite->xOrigin) * xs + layer->xOffset,
                           static_cast<float>(sprite->yOrigin) * ys + layer->yOffset, xs, ys, 0, colour, alpha);
}

void sequenceDraw(CRoomLayer* layer, CRoomLayerSequence* e, TrackEvalNode* node, CSequenceBaseTrack* track,
                  float head, float lastHead, float direction, CSequence* seq) {
  CKeyFrameStore* s = track->ResolveKeyframeStore();
  // Limits how deep nesting can go, since every level adds entries to the context path.
  if (!s || SequenceContext_Path().size() > 512) return;
  int32_t first[2], last[2];
  // The range search gets the speed without its sign, so a negative speed is expressed by flipping
  // the direction instead.
  const float dir = seq->playbackSpeed < 0 ? -direction : direction;
  s->FindKeysInRange(seq->loopmode, std::fabs(seq->playbackSpeed), seq->length, lastHead, head, dir, first, last,
                     false);
  for (int r = 0; r < 2; ++r) {
    if (first[r] == -1 || first[r] > last[r]) continue;
    for (int32_t i = first[r]; i <= last[r]; ++i) {
      CKeyframe* kf = s->keyframes[i];
      CTrackKey* key = kf->FirstKey();
      CSequence* n = key ? SequenceManager::GetSequence(key->sequence) : nullptr;
      // A sequence already on the path is skipped; drawing it inside itself would recurse until
      // the path limit.
      if (!n || SequenceContext_Holds(n)) continue;
      // These three entries become part of the path that instanceDraw uses as a map key, so their
      // order matters, and each push needs its pop below.
      SequenceContext_Push(kf);
      SequenceContext_Push(key);
      SequenceContext_Push(n);
      // A stretched key lasts until the next key, or to the end of the sequence if it is the last.
      // A key at 10 followed by one at 25 is 15 long, whatever its own length says.
      const float w =
          kf->stretch ? (i + 1 < s->Count() ? s->keyframes[i + 1]->frame : seq->length) - kf->frame : kf->length;
      const float th = std::trunc(head);
      // The range may include keys the head has already left, so only one under the truncated head
      // is drawn. A key at 10 with length 5 shows at 14.9 but not at 15.
      if (kf->frame <= th && th < kf->frame + w) {
        // Converts the outer head into the nested sequence's time. With B = 10 and w = 5, D is 14;
        // a nested speed of 60 inside 30 makes G 2, so head 14.9 is held to 14 and becomes 8. The
        // loop mode is then applied to the current head only, not to the previous one.
        const float B = kf->frame, D = B + w - 1;
        float G = 1;
        if (seq->playbackSpeed != 0)
          G = seq->playbackSpeedType == 0 ? n->playbackSpeed / seq->playbackSpeed : n->playbackSpeed;
        if (node->block.fixedFlags & 4) G *= node->block.imagespeed;
        float lh = (std::min(D, std::max(head, B)) - B) * G;
        const float lp = (std::min(D, std::max(lastHead, B)) - B) * G;
        float ldir = head < lastHead ? -1.0f : 1.0f;
        bool f, wr;
        Sequence_ApplyLoopMode(n, &lh, &ldir, &f, &wr);
        drawSequence(layer, e, node->activeTracks, lh, lp, ldir, n, true);
      }
      SequenceContext_Pop();
      SequenceContext_Pop();
      SequenceContext_Pop();
    }
  }
}

// Draws the game instances belonging to the key under the head, one look-up per channel.
void instanceDraw(CRoomLayerSequence* e, CSequenceBaseTrack* track, float head, CSequence* seq) {
  CKeyFrameStore* s = track->ResolveKeyframeStore();
  if (!s) return;
  const int32_t k = s->FindKeyAt(head, seq->length);
  if (k < 0) return;
  CKeyframe* kf = s->keyframes[k];
  CSequenceInstance* inst = SequenceManager::GetInstance(e->sequenceInstanceId);
  SequenceContext_Push(kf);
  if (inst) {
    float saved[16], id[16];
    Gfx_GetMatrix(2, saved);
    Matrix_Identity(id);
    // drawTracks has already multiplied in the track's matrix. Identity takes it out while the
    // instances draw, and the saved matrix is put back for the tracks that follow.
    Gfx_SetMatrix(2, id);
    for (auto& [ch, key] : kf->channels) {
      SequenceContext_Push(key);
      // The map is keyed by the whole context path. Adding, dropping or reordering a push anywhere
      // on the way here changes the key and makes the look-up miss.
      auto it = inst->trackInstanceMap.find(SequenceContext_Path());
      if (it != inst->trackInstanceMap.end())
        if (CInstance* ci = InstanceIdMap::Find(it->second.instanceId)) LayerInstance_Draw(ci);
      SequenceContext_Pop();
    }
    Gfx_SetMatrix(2, saved);
  }
  SequenceContext_Pop();
}

// Stencil record: render states 30, 25, 29, 28, 24, 4, 5, 10, 11; kUnchanged leaves one as it is.
constexpr uint32_t kUnchanged = 0xCAFEBABE;
// The position in this list is also the index into StencilRecord::v, so v[6] is state 5 and v[7]
// is state 10. clipMaskDraw relies on that order.
constexpr int32_t kStencilIds[9] = {30, 25, 29, 28, 24, 4, 5, 10, 11};
struct StencilRecord {
  uint32_t v[9];
};
// Holds one record for each clip mask being drawn, so its size is the nesting depth. g_clipBase
// holds the states from before the outermost one.
std::vector<StencilRecord> g_clipStack;
StencilRecord g_clipBase;

void applyRecord(const StencilRecord& r) {
  for (int i = 0; i < 9; ++i)
    if (r.v[i] != kUnchanged) RenderState_Set(g_RenderStates, kStencilIds[i], r.v[i]);
}

void captureRecord(StencilRecord& r) {
  for (int i = 0; i < 9; ++i) r.v[i] = RenderState_Get(g_RenderStates, kStencilIds[i]);
}

// Draws the children of a mask or subject track with the track itself on the path. drawTracks
// passes over these two track types, so their children are drawn from here. A missing track or
// node draws nothing.
void clipPass(CRoomLayer* layer, CRoomLayerSequence* e, CSequenceBaseTrack* t, TrackEvalNode* n, float head,
              float lastHead, float direction, CSequence* seq) {
  if (!t || !n) return;
  SequenceContext_Push(t);
  drawTracks(layer, e, n->activeTracks, head, lastHead, direction, t->tracks, seq);
  SequenceContext_Pop();
}

// Draws the mask, then the subject, then the mask again, changing the stencil states before each
// pass. The stack entry stays in place for all three, so masks nested inside see the right depth.
void clipMaskDraw(CRoomLayer* layer, CRoomLayerSequence* e, TrackEvalNode* node, CSequenceBaseTrack* track,
                  float head, float lastHead, float direction, CSequence* seq) {
  CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
  TrackEvalNode *maskNode = nullptr, *subjectNode = nullptr;
  TrackEvalNode* child = node->activeTracks;
  // Tracks and evaluation nodes are paired by position, so child moves on with t. Only the first
  // mask and the first subject count.
  for (CSequenceBaseTrack* t = track->tracks; t && (!mask || !subject); t = t->next) {
    if (t->type == TRACK_CLIPMASK_MASK && !mask) {
      mask = t;
      maskNode = child;
    } else if (t->type == TRACK_CLIPMASK_SUBJECT && !subject) {
      subject = t;
      subjectNode = child;
    }
    if (child) child = child->next;
  }
  // Captured by the outermost mask alone; a nested one would record states its parent has already
  // changed.
  if (g_clipStack.empty()) {
    captureRecord(g_clipBase);
    RenderState_Set(g_RenderStates, 25, 1);
  }
  StencilRecord r;
  std::fill(std::begin(r.v), std::end(r.v), kUnchanged);
  // Depth counted from one: 1 for an outermost mask, 2 for a mask inside it.
  r.v[0] = static_cast<uint32_t>(g_clipStack.size() + 1);
  r.v[2] = 5;
  r.v[3] = 3;
  r.v[4] = 0;
  r.v[5] = 0;
  applyRecord(r);
  g_clipStack.push_back(r);
  // When the base value of state 5 is zero, states 5, 10 and 11 are switched for both mask passes
  // and returned to the base values for the subject.
  const bool colourOn = g_clipBase.v[6] == 0;
  if (colourOn) {
    RenderState_Set(g_RenderStates, 5, 1);
    RenderState_Set(g_RenderStates, 10, 0);
    RenderState_Set(g_RenderStates, 11, 5);
  }
  clipPass(layer, e, mask, maskNode, head, lastHead, direction, seq);
  RenderState_Set(g_RenderStates, 28, 7);
  // This mask's record is already on the stack, so a size of 1 means there is no enclosing mask.
  const bool outer = g_clipStack.size() < 2;
  RenderState_Set(g_RenderStates, 29, outer ? 4 : 3);
  RenderState_Set(g_RenderStates, 24, outer ? g_clipBase.v[4] : 0);
  RenderState_Set(g_RenderStates, 4, outer ? g_clipBase.v[5] : 0);
  if (colourOn) {
    RenderState_Set(g_RenderStates, 5, 0);
    RenderState_Set(g_RenderStates, 10, g_clipBase.v[7]);
    RenderState_Set(g_RenderStates, 11, g_clipBase.v[8]);
  }
  clipPass(layer, e, subject, subjectNode, head, lastHead, direction, seq);
  if (colourOn) {
    RenderState_Set(g_RenderStates, 5, 1);
    RenderState_Set(g_RenderStates, 10, 0);
    RenderState_Set(g_RenderStates, 11, 5);
  }
  RenderState_Set(g_RenderStates, 28, 2);
  RenderState_Set(g_RenderStates, 29, 3);
  RenderState_Set(g_RenderStates, 24, 0);
  RenderState_Set(g_RenderStates, 4, 0);
  clipPass(layer, e, mask, maskNode, head, lastHead, direction, seq);
  g_clipStack.pop_back();
  // Chosen after the pop. An empty stack brings back all nine captured states; otherwise the
  // enclosing mask's record is applied, leaving its unchanged entries alone.
  applyRecord(g_clipStack.empty() ? g_clipBase : g_clipStack.back());
}

// Walks the tracks and their evaluation nodes side by side. Nodes carry no track reference that is
// checked here, so the pairing depends entirely on advancing node for the right tracks.
void drawTracks(CRoomLayer* layer, CRoomLayerSequence* e, TrackEvalNode* node, float head, float lastHead,
                float direction, CSequenceBaseTrack* tracks, CSequence* seq) {
  if (!seq) return;
  for (CSequenceBaseTrack* t = tracks; t; t = t->next) {
    // These tracks are skipped without advancing node, while a hidden track does advance it. With
    // a disabled A, a hidden B and a visible C, the second node goes to C; treating both cases
    // alike would give C the wrong matrix.
    if ((t->type >= TRACK_REAL && t->type <= TRACK_STRING) || !t->IsEnabled()) continue;
    if (!t->IsVisible()) {
      if (node) node = node->next;
      continue;
    }
    SequenceContext_Push(t);
    if (node && t->type != TRACK_CLIPMASK_MASK && t->type != TRACK_CLIPMASK_SUBJECT) {
      float saved[16];
      // Stays in force while the child tracks are drawn, so they inherit this track's transform.
      pushWorld(node->block.matrix, saved);
      switch (t->type) {
        case TRACK_GRAPHIC: graphicDraw(layer, e, node, t, head, lastHead, seq); break;
        case TRACK_SEQUENCE: sequenceDraw(layer, e, node, t, head, lastHead, direction, seq); break;
        case TRACK_CLIPMASK: clipMaskDraw(layer, e, node, t, head, lastHead, direction, seq); break;
        case TRACK_INSTANCE: instanceDraw(e, t, head, seq); break;
        default: break;
      }
      // The children of a clip mask are left to clipMaskDraw, which draws them under its stencil
      // states.
      if (t->tracks && t->type != TRACK_CLIPMASK)
        drawTracks(layer, e, node->activeTracks, head, lastHead, direction, t->tracks, seq);
      Gfx_SetMatrix(2, saved);
    }
    SequenceContext_Pop();
    if (node) node = node->next;
  }
}

void drawElement(const VisibleRegion&, CRoomLayer* layer, CRoomLayerElement* el) {
  auto* e = static_cast<CRoomLayerSequence*>(el);
  CSequenceInstance* inst = SequenceManager::GetInstance(e->sequenceInstanceId);
  CSequence* seq = inst ? SequenceManager::GetSequence(inst->sequence) : nullptr;
  // Nothing is drawn until the instance has an evaluation tree, as the matrices and parameters
  // come from its nodes.
  if (!inst || !inst->activeTracks || !seq) return;
  float saved[16];
  const bool moved = e->x != 0 || e->y != 0 || e->angle != 0 || e->xScale != 1 || e->yScale != 1;
  if (moved) {
    float m[16], r[16];
    // Scale is combined with rotation first, and the position is then written straight into the
    // translation cells, so neither scales or turns it.
    Matrix_Identity(m);
    m[0] = e->xScale;
    m[5] = e->yScale;
    Matrix_RotationZ(r, e->angle);
    Matrix_Multiply(g_world, m, r);
    g_world[12] = e->x;
    g_world[13] = e->y;
    pushWorld(g_world, saved);
  }
  // The sequence is the root of the path, which also lets sequenceDraw recognise a sequence that
  // contains itself.
  SequenceContext_Push(seq);
  drawSequence(layer, e, inst->activeTracks, inst->headPosition, inst->lastHeadPosition, inst->headDirection, seq,
               false);
  SequenceContext_Pop();
  if (moved) Gfx_SetMatrix(2, saved);
}

// Builds one layer at depth 0 with an element per listed sequence. Indices with no sequence are
// skipped, but the layer remains even if none are left.
void addLayerElements(CGameRoom* room, uint32_t list) {
  if (!list) return;
  const GameWad& w = TheGameWad();
  const uint32_t count = w.ListCount(list);
  if (count == 0) return;
  CRoomLayer* layer = Layer_Create(room, 0, "Sequence");
  if (!layer) return;
  Layer_SetIdFloor(layer->id);
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are 32-bit values starting four bytes into the list, so entry 2 is at list + 12. The
    // 4ull makes the offset 64-bit and keeps it from wrapping.
    const int32_t index = w.I32(list + 4 + 4ull * i);
    if (!SequenceManager::GetSequence(index)) continue;
    auto* e = static_cast<CRoomLayerSequence*>(Layer_NewElement(kLayerSequence));
    e->sequenceIndex = index;
    Layer_AddElement(room, layer, e, false);
  }
}

}  // namespace

// The functions above are local to this file, so room and layer code reaches them through the
// hooks set here; this must run before a room with sequence elements is set up or drawn.
void SequenceLayer_Install() {
  Room_AddSequenceElements = addLayerElements;
  LayerKindHooks hooks;
  hooks.initialise = initialise;
  hooks.deinitialise = deinitialise;
  Layer_SetKindHooks(kLayerSequence, hooks);
  LayerDraw_KindHooks[kLayerSequence] = drawElement;
}
