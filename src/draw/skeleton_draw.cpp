// Posed skeletons drawn through the batch (slot blend modes, packed colours, the tint-black
// uniform, clipping), their outlines, bounds, slot picking and the collision tests.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "draw/draw2d.h"
#include "draw/draw_batch.h"
#include "draw/draw_state.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "world/instance.h"
#include "world/skeleton_hooks.h"

namespace {

// Remembers what was last sent to the tint uniform, so RenderAttachments uploads and flushes only
// on a real change. A uniform of -1 means the shader has none, and the upload is skipped.
struct TintCache {
  const ShaderAsset* shader = nullptr;
  int32_t uniform = -1;
  float values[4] = {0, 0, 0, 0};
  // Set on a shader switch to force one upload even when the values match, because they were sent
  // to the previous shader.
  bool changed = false;
};
TintCache g_tint;

// World vertices of one attachment; grown in powers of two and never shrunk.
struct Scratch {
  std::vector<float> floats;
  // Takes a count of x,y pairs and returns room for twice as many floats: 40 pairs need 80 floats
  // and get 128. The pointer holds only until a later call has to grow the vector, and each user
  // overwrites the last one's vertices.
  float* Need(int32_t pairs) {
    size_t want = 64;
    while (want < static_cast<size_t>(pairs) * 2) want *= 2;
    if (floats.size() < want) floats.resize(want);
    return floats.data();
  }
};
// Shared by drawing and slot picking, so its contents must be used up before the next attachment
// is computed.
Scratch g_world;

// Two triangles over a region's four corners, sharing corners 0 and 2.
const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};

// Gives one source and destination pair per mode; the caller applies it to colour and alpha alike.
// Normal and any unlisted mode take the default pair.
void blendFactors(spBlendMode mode, uint32_t* src, uint32_t* dst) {
  switch (mode) {
    case SP_BLEND_MODE_ADDITIVE:
      *src = 5, *dst = 2;
      break;
    case SP_BLEND_MODE_MULTIPLY:
      *src = 9, *dst = 6;
      break;
    case SP_BLEND_MODE_SCREEN:
      *src = 2, *dst = 4;
      break;
    default:
      *src = 5, *dst = 6;
      break;
  }
}

// Truncates rather than rounds: 1.0 gives 255 and 0.5 gives 127. The mask keeps the result to one
// byte so it cannot spill into its neighbours when the channels are shifted together.
uint32_t channel(float v) {
  return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFF;
}

}  // namespace

// Forgets the shader as well as the values, so the next draw with a shader looks the uniform up
// again and uploads it.
void Skeleton_ResetTintCache() {
  g_tint = TintCache{};
}
const float* Skeleton_TintCacheValues() {
  return g_tint.values;
}

// Draws the skeleton as it is currently posed, so callers pose it first. The clipper lives in
// data; with a null data, clipping attachments have no effect and the rest is still drawn.
void SkeletonInstance::RenderAttachments(SkeletonSpriteData* data, spSkeleton* sk, uint32_t colour, float alpha) {
  if (!sk) return;
  // Read once, so that the save here and the restore at the end always agree.
  const bool blendModes = DrawState.skeletonBlendModes;
  uint32_t saved[4] = {};
  if (blendModes) {
    saved[0] = RenderState_Get(g_RenderStates, RS_SRCBLEND);
    saved[1] = RenderState_Get(g_RenderStates, RS_DESTBLEND);
    saved[2] = RenderState_Get(g_RenderStates, RS_SRCBLENDALPHA);
    saved[3] = RenderState_Get(g_RenderStates, RS_DESTBLENDALPHA);
  }
  // Red is the low byte of colour, then green, then blue. The top byte is ignored, as opacity
  // comes from alpha.
  const float r = static_cast<float>(colour & 0xFF) / 255.0f, g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
              b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f, a = alpha;
  const ShaderAsset* shader = Shader_Current();
  // A uniform index belongs to one shader, so it is looked up again only when the shader changes.
  if (shader != g_tint.shader) {
    g_tint.shader = shader;
    g_tint.changed = true;
    g_tint.uniform = shader ? NativeShader_FindUniform(shader, "ad_SpineTintBlackColour") : -1;
  }
  const float z = DrawState.depth;
  for (spSlot* slot : sk->drawOrder) {
    spAttachment* att = slot->attachment;
    if (!att) continue;
    if (blendModes) {
      uint32_t src, dst;
      blendFactors(slot->data->blendMode, &src, &dst);
      RenderState_Set(g_RenderStates, RS_SRCBLEND, src);
      RenderState_Set(g_RenderStates, RS_SRCBLENDALPHA, src);
      RenderState_Set(g_RenderStates, RS_DESTBLEND, dst);
      RenderState_Set(g_RenderStates, RS_DESTBLENDALPHA, dst);
    }
    spColor ac;
    if (att->type == SP_ATTACHMENT_REGION) ac = static_cast<spRegionAttachment*>(att)->color;
    if (att->type == SP_ATTACHMENT_MESH) ac = static_cast<spMeshAttachment*>(att)->color;
    // Each channel is the product of skeleton, slot, attachment and caller tints, packed with
    // alpha on top and red lowest. With all tints at 1, colour 0x0000FF and alpha 0.5 give
    // 0x7F0000FF.
    const uint32_t packed = channel(sk->color.a * slot->color.a * ac.a * a) << 24 |
                            channel(sk->color.b * slot->color.b * ac.b * b) << 16 |
                            channel(sk->color.g * slot->color.g * ac.g * g) << 8 |
                            channel(sk->color.r * slot->color.r * ac.r * r);
    if (shader && g_tint.uniform != -1) {
      // A slot without a dark colour sends zeros for the three colour values, which also clears
      // the tint left by an earlier slot.
      const spColor dark = slot->darkColor ? *slot->darkColor : spColor{0, 0, 0, 0};
      const float v[4] = {r * dark.r, g * dark.g, b * dark.b, a};
      if (g_tint.changed || std::memcmp(v, g_tint.values, sizeof v) != 0) {
        // Vertices already queued belong to the old tint, so they must be drawn before the uniform
        // changes. Neighbouring slots with equal tints skip this and can share a batch.
        DrawBatch_Flush();
        std::memcpy(g_tint.values, v, sizeof v);
        NativeShader_SetFloats(g_tint.uniform, 4, g_tint.values);
        g_tint.changed = false;
      }
    }
    const float* world = nullptr;
    const float* uvs = nullptr;
    const uint16_t* indices = nullptr;
    // The texture stays -1 when an attachment has no atlas page; the validity check before the
    // allocation decides whether the slot is drawn.
    int32_t vertexCount = 0, indexCount = 0, texture = -1;
    if (att->type == SP_ATTACHMENT_REGION) {
      auto* region = static_cast<spRegionAttachment*>(att);
      float* w = g_world.Need(4);
      spRegionAttachment_computeWorldVertices(region, slot->bone, w, 0, 2);
      world = w;
      uvs = region->uvs;
      indices = kQuadIndices;
      vertexCount = 4;
      indexCount = 6;
      texture = region->rendererObject && region->rendererObject->page ? region->rendererObject->page->rendererObject : -1;
    } else if (att->type == SP_ATTACHMENT_MESH) {
      auto* mesh = static_cast<spMeshAttachment*>(att);
      // worldVerticesLength counts floats, two per vertex, so it is halved to get pairs.
      float* w = g_world.Need(mesh->worldVerticesLength / 2);
      spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, w, 0, 2);
      world = w;
      uvs = mesh->uvs.data();
      indices = mesh->triangles.data();
      vertexCount = mesh->worldVerticesLength / 2;
      indexCount = mesh->trianglesCount;
      texture = mesh->rendererObject && mesh->rendererObject->page ? mesh->rendererObject->page->rendererObject : -1;
    } else if (att->type == SP_ATTACHMENT_CLIPPING) {
      // Created at the first clipping attachment met and kept in data, so later draws reuse it.
      if (data && !data->clipper) data->clipper = spSkeletonClipping_create();
      if (data) spSkeletonClipping_clipStart(data->clipper, slot, static_cast<spClippingAttachment*>(att));
      // Skips the clipEnd call at the foot of the loop; the clip just started has to stay open for
      // the slots that follow.
      continue;
    }
    // Clipping writes new vertices, UVs and indices into the clipper's own arrays, so all three
    // pointers and both counts must switch together. A fully clipped attachment ends with zero
    // counts and is not drawn.
    if (data && data->clipper && spSkeletonClipping_isClipping(data->clipper) && vertexCount > 0) {
      spSkeletonClipping_clipTriangles(data->clipper, world, vertexCount * 2, indices, indexCount, uvs, 2);
      world = data->clipper->clippedVertices.data();
      uvs = data->clipper->clippedUVs.data();
      indices = data->clipper->clippedTriangles.data();
      vertexCount = static_cast<int32_t>(data->clipper->clippedVertices.size() / 2);
      indexCount = static_cast<int32_t>(data->clipper->clippedTriangles.size());
    }
    if (vertexCount > 0 && indexCount > 0 && DrawBatch_TextureValid(texture)) {
      // The batch takes plain triangles, so indices are expanded to one vertex each: a region's 4
      // corners become 6 vertices. If the allocation yields null, the slot is left out.
      auto* v = static_cast<Vertex24*>(DrawBatch_Alloc(PRIM_TRIANGLELIST, texture, 24, indexCount));
      if (v)
        for (int32_t i = 0; i < indexCount; ++i) {
          const int32_t k = indices[i];
          v[i].u = uvs[2 * k];
          v[i].v = uvs[2 * k + 1];
          v[i].colour = packed;
          v[i].x = world[2 * k];
          v[i].y = world[2 * k + 1];
          v[i].z = z;
        }
    }
    // Ends the clip only if this slot is the one named as its end; for other slots it does
    // nothing.
    if (data && data->clipper) spSkeletonClipping_clipEnd(data->clipper, slot);
  }
  // Closes a clip whose end slot was not reached, so it cannot carry over into the next skeleton
  // drawn with the same data.
  if (data && data->clipper) spSkeletonClipping_clipEnd2(data->clipper);
  if (blendModes) {
    RenderState_Set(g_RenderStates, RS_SRCBLEND, saved[0]);
    RenderState_Set(g_RenderStates, RS_DESTBLEND, saved[1]);
    RenderState_Set(g_RenderStates, RS_SRCBLENDALPHA, saved[2]);
    RenderState_Set(g_RenderStates, RS_DESTBLENDALPHA, saved[3]);
  }
}

// ---- Outlines ----

void Skeleton_DrawLine(float x1, float y1, float x2, float y2) {
  // Without a shader the ordinary line routine does the work. With one, the line goes into the
  // batch as two vertices on the white texture, in the current draw colour and depth.
  if (!Shader_Current()) {
    Draw2D_Line(x1, y1, x2, y2);
    return;
  }
  auto* v = static_cast<Vertex24*>(DrawBatch_Alloc(PRIM_LINELIST, kWhiteTexture, 24, 2));
  if (!v) return;
  const uint32_t c = DrawState.colour;
  v[0] = Vertex24{0, 0, c, x1, y1, DrawState.depth};
  v[1] = Vertex24{0, 0, c, x2, y2, DrawState.depth};
}

// Draws the enclosing box of all polygons first, then each polygon's own outline.
void Skeleton_DrawBounds(spSkeletonBounds* b) {
  if (!b) return;
  Skeleton_DrawLine(b->minX, b->minY, b->minX, b->maxY);
  Skeleton_DrawLine(b->minX, b->maxY, b->maxX, b->maxY);
  Skeleton_DrawLine(b->maxX, b->maxY, b->maxX, b->minY);
  Skeleton_DrawLine(b->maxX, b->minY, b->minX, b->minY);
  for (int32_t i = 0; i < b->count; ++i) {
    const spPolygon* p = b->polygons[static_cast<size_t>(i)].get();
    // A polygon's count is in floats: 8 means 4 corners, and the modulo below joins corner 3 back
    // to corner 0.
    const int32_t n = p->count / 2;
    for (int32_t j = 0; j < n; ++j) {
      const int32_t k = (j + 1) % n;
      Skeleton_DrawLine(p->vertices[2 * j], p->vertices[2 * j + 1], p->vertices[2 * k], p->vertices[2 * k + 1]);
    }
  }
}

// ---- Draw operations ----

void SkeletonInstance::Draw(SkeletonSpriteData* data, float frame, float x, float y, float xs, float ys, float angle,
                            uint32_t colour, float alpha) {
  // The y direction is a global setting of the Spine runtime, so each entry point sets it before
  // posing instead of relying on what ran earlier.
  spBone_setYDown(true);
  if (CurrentDrawInstance) {
    // An instance with its own skeleton state is posed and drawn from that state, keeping its
    // animation and skin. If the state has no skeleton, nothing is drawn and the path below is not
    // tried.
    if (SkeletonInstance* st = Instance_GetSkeletonState(CurrentDrawInstance)) {
      if (!st->skeleton) return;
      st->Pose(frame, x, y, xs, ys, angle, CurrentDrawInstance, nullptr);
      st->RenderAttachments(data, st->skeleton, colour, alpha);
      if (st->drawCollision) Skeleton_DrawBounds(st->bounds);
      return;
    }
  }
  // With no instance state, a temporary skeleton is drawn with the first animation and the default
  // skin, which is what the null names select.
  if (data) data->DrawSkeleton(nullptr, nullptr, frame, x, y, xs, ys, angle, colour, alpha, nullptr);
}

// Uses the instance's own state when it has one, and the animation, skin and pose set here then
// stay on it. Otherwise a temporary state serves for this one call.
void SkeletonSpriteData::DrawSkeleton(const char* animation, const char* skin, float frame, float x, float y,
                                      float xs, float ys, float angle, uint32_t colour, float alpha,
                                      CInstance* instance) {
  spBone_setYDown(true);
  SkeletonInstance* st = instance ? Instance_GetSkeletonState(instance) : nullptr;
  // Built from this sprite only when needed; when the instance supplies the state it is
  // constructed from null and not used.
  SkeletonInstance temp(st ? nullptr : this);
  if (!st) st = &temp;
  if (!st->skeleton) return;
  if (animation) {
    // Setting the animation only when the name differs lets one already on track 0 run on from
    // draw to draw.
    if (std::strcmp(animation, st->GetTrackAnimationName(0)) != 0) st->SetAnimation(animation);
  } else if (!skeletonData->animations.empty() && st->state) {
    spAnimation* first = skeletonData->animations[0].get();
    spTrackEntry* e = spAnimationState_setAnimation(st->state, 0, first, true);
    // lastFrame goes back to 0 only when there is no mix; while the new entry mixes in, the old
    // value is kept.
    if (e && e->mixDuration == 0) st->lastFrame = 0;
    st->currentAnimation = first;
  }
  if (skin) {
    // Resetting the slots makes them take their setup attachments from the new skin. It is done
    // only on a change, so a repeated draw with the same skin keeps the slots as they are.
    if (std::strcmp(skin, st->GetSkinName()) != 0) {
      spSkeleton_setSkinByName(st->skeleton, skin);
      spSkeleton_setSlotsToSetupPose(st->skeleton);
    }
  } else {
    if (skeletonData->defaultSkin) spSkeleton_setSkinByName(st->skeleton, skeletonData->defaultSkin->name.c_str());
    spSkeleton_setSlotsToSetupPose(st->skeleton);
  }
  // Has to follow the slot reset, which would otherwise put setup colours and attachments back
  // over the posed ones.
  st->Pose(frame, x, y, xs, ys, angle, nullptr, nullptr);
  st->RenderAttachments(this, st->skeleton, colour, alpha);
}

// Like DrawSkeleton, but posed by time instead of frame and always on a fresh state, so nothing
// carries over between calls.
void SkeletonSpriteData::DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xs,
                                    float ys, float angle, uint32_t colour, float alpha) {
  spBone_setYDown(true);
  SkeletonInstance st(this);
  if (!st.skeleton) return;
  st.SetAnimation(animation);
  if (skin)
    spSkeleton_setSkinByName(st.skeleton, skin);
  else if (skeletonData->defaultSkin)
    spSkeleton_setSkinByName(st.skeleton, skeletonData->defaultSkin->name.c_str());
  spSkeleton_setSlotsToSetupPose(st.skeleton);
  st.PoseAtTime(time, x, y, xs, ys, angle);
  st.RenderAttachments(this, st.skeleton, colour, alpha);
}

// Draws the source's look in another animation, skin or pose without touching the source:
// everything is done on a local copy, whose slots then take over the source's current attachments.
void SkeletonSpriteData::DrawInstanceCopy(const SkeletonInstance& source, const char* animation, const char* skin,
                                          float frame, float x, float y, float xs, float ys, float angle,
                                          uint32_t colour, float alpha) {
  spBone_setYDown(true);
  SkeletonInstance st(nullptr);
  st.CopyFrom(source);
  if (!st.skeleton) return;
  st.SetAnimation(animation);
  if (skin)
    spSkeleton_setSkinByName(st.skeleton, skin);
  else if (skeletonData->defaultSkin)
    spSkeleton_setSkinByName(st.skeleton, skeletonData->defaultSkin->name.c_str());
  spSkeleton_setSlotsToSetupPose(st.skeleton);
  st.Pose(frame, x, y, xs, ys, angle, nullptr, nullptr);
  // Runs after Pose, since the slot reset and the animation may both change attachments and the
  // source's choice has to win.
  if (source.skeleton)
    for (const spSlot& s : source.skeleton->slots) {
      spSlot* mine = spSkeleton_findSlot(st.skeleton, s.data->name.c_str());
      if (!mine) continue;
      // A slot that is empty in the source is emptied in the copy too, even if the setup pose
      // filled it.
      if (!s.attachment) {
        spSlot_setAttachment(mine, nullptr);
        continue;
      }
      // Matched by name among the copy's own created attachments, so the copy never points at the
      // source's objects. With no match the slot keeps what the pose gave it.
      for (spAttachment* a : st.createdAttachments)
        if (a->name == s.attachment->name) {
          spSlot_setAttachment(mine, a);
          break;
        }
    }
  st.RenderAttachments(this, st.skeleton, colour, alpha);
}

// Poses a temporary skeleton and draws only its bounds, with no attachments rendered.
void SkeletonSpriteData::DrawCollision(const char* animation, float frame, float x, float y, float xs, float ys,
                                       float angle, CSprite* sprite) {
  spBone_setYDown(true);
  SkeletonInstance st(this);
  if (!st.skeleton) return;
  st.SetAnimation(animation);
  st.Pose(frame, x, y, xs, ys, angle, nullptr, sprite);
  Skeleton_DrawBounds(st.bounds);
}

// ---- Bounds ----

bool SkeletonInstance::GetBoundingBox(int32_t out[4], float frame, float x, float y, float xs, float ys,
                                      float angle) {
  // Judged on the polygons found by the last bounds update, before posing; on false, out is left
  // unwritten.
  if (!bounds || bounds->count == 0) return false;
  spBone_setYDown(true);
  Pose(frame, x, y, xs, ys, angle, CurrentDrawInstance, nullptr);
  // Adds a half and cuts towards zero: 10.6 becomes 11 and -10.6 becomes -10. NaN and values
  // beyond the int32 range give 0, because converting them would be undefined.
  auto trunc = [](float v) {
    const float r = v + 0.5f;
    return r > -2147483520.0f && r < 2147483520.0f ? static_cast<int32_t>(r) : 0;
  };
  out[0] = trunc(bounds->minX);
  out[1] = trunc(bounds->minY);
  out[2] = trunc(bounds->maxX);
  out[3] = trunc(bounds->maxY);
  return true;
}

// Unlike GetBoundingBox it measures the current pose and returns unrounded floats.
bool SkeletonInstance::GetMinMax(float out[4]) {
  if (!bounds || bounds->count == 0 || !skeleton) return false;
  spBone_setYDown(true);
  // Bounds are built from the bones' world transforms, so these are brought up to date first.
  spSkeleton_updateWorldTransform(skeleton);
  spSkeletonBounds_update(bounds, skeleton, true);
  out[0] = bounds->minX, out[1] = bounds->minY, out[2] = bounds->maxX, out[3] = bounds->maxY;
  return true;
}

// Updates first, because the number of polygons follows the bounding boxes attached at the moment.
int32_t SkeletonInstance::GetBoundsCount() {
  if (!bounds || !skeleton) return 0;
  spSkeletonBounds_update(bounds, skeleton, true);
  return bounds->count;
}

bool SkeletonInstance::GetBoundsPolygon(int32_t n, const char** name, int32_t* count, const float** points) {
  if (!bounds || !skeleton || n < 0 || n >= bounds->count) return false;
  *name = bounds->boundingBoxes[static_cast<size_t>(n)]->name.c_str();
  spBone_setYDown(true);
  spSkeleton_updateWorldTransform(skeleton);
  spSkeletonBounds_update(bounds, skeleton, true);
  // The update rebuilds the polygon list from the slots' current attachments and may shorten it,
  // so n is checked again.
  if (n >= bounds->count) return false;
  const spPolygon* p = bounds->polygons[static_cast<size_t>(n)].get();
  *count = p->count / 2;
  // Points into the polygon's own storage, which a later bounds update may overwrite; count is in
  // points, two floats each.
  if (points) *points = p->vertices.data();
  return true;
}

// ---- Slot picking ----

namespace {

// The sign tells on which side of the edge the point lies, and 0 means on its line. For the edge
// (0,0) to (10,0), the point (5,5) gives -50 and (5,-5) gives 50.
float cross(float x0, float y0, float x1, float y1, float px, float py) {
  return (y1 - y0) * (px - x0) - (x1 - x0) * (py - y0);
}

// Expects a slot with an attachment and an already posed skeleton. Types other than bounding box,
// mesh and region never match.
bool pointInAttachment(spSlot* slot, float px, float py) {
  spAttachment* a = slot->attachment;
  if (a->type == SP_ATTACHMENT_BOUNDING_BOX) {
    auto* box = static_cast<spBoundingBoxAttachment*>(a);
    const int32_t n = box->worldVerticesLength;
    // Fewer than three corners enclose no area.
    if (n < 6) return false;
    float* w = g_world.Need(n / 2);
    spVertexAttachment_computeWorldVertices(box, slot, 0, n, w, 0, 2);
    for (int32_t k = 0; k < n; k += 2) {
      const int32_t j = (k + 2) % n;
      // The point must be strictly on the positive side of every edge, so one on an edge misses.
      // For corners (0,0), (0,10), (10,10), (10,0), the point (5,5) gives 50 four times.
      if (!(cross(w[k], w[k + 1], w[j], w[j + 1], px, py) > 0)) return false;
    }
    return true;
  }
  if (a->type == SP_ATTACHMENT_MESH) {
    auto* m = static_cast<spMeshAttachment*>(a);
    float* w = g_world.Need(m->worldVerticesLength / 2);
    spVertexAttachment_computeWorldVertices(m, slot, 0, m->worldVerticesLength, w, 0, 2);
    // One triangle with the point strictly on the negative side of all three edges is enough. The
    // t + 2 bound keeps an incomplete last triple from being read.
    for (int32_t t = 0; t + 2 < m->trianglesCount; t += 3) {
      const int32_t i0 = m->triangles[t], i1 = m->triangles[t + 1], i2 = m->triangles[t + 2];
      if (cross(w[2 * i0], w[2 * i0 + 1], w[2 * i1], w[2 * i1 + 1], px, py) < 0 &&
          cross(w[2 * i1], w[2 * i1 + 1], w[2 * i2], w[2 * i2 + 1], px, py) < 0 &&
          cross(w[2 * i2], w[2 * i2 + 1], w[2 * i0], w[2 * i0 + 1], px, py) < 0)
        return true;
    }
    return false;
  }
  if (a->type == SP_ATTACHMENT_REGION) {
    float w[8];
    spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(a), slot->bone, w, 0, 2);
    // A, B, C, D in corner order.
    return cross(w[0], w[1], w[2], w[3], px, py) < 0 && cross(w[4], w[5], w[6], w[7], px, py) < 0 &&
           cross(w[2], w[3], w[4], w[5], px, py) < 0 && cross(w[6], w[7], w[0], w[1], px, py) < 0;
  }
  return false;
}

}  // namespace

void SkeletonSpriteData::FindSlotsAt(CInstance* inst, float frame, float x, float y, float xs, float ys, float angle,
                                     float px, float py, int32_t list) {
  // Emptied before any check, so a failed lookup leaves an empty list and not old results.
  DSList_EraseAll(list);
  SkeletonInstance* st = Instance_GetSkeletonState(inst);
  if (!st || !st->skeleton) return;
  spBone_setYDown(true);
  // Poses the instance's own state, which stays in this pose afterwards.
  st->Pose(frame, x, y, xs, ys, angle, inst, nullptr);
  CDS_List* l = DSList_FromIndex(list);
  if (!l) return;
  // Walks the draw order backwards, so the slot drawn on top comes first in the list.
  for (auto it = st->skeleton->drawOrder.rbegin(); it != st->skeleton->drawOrder.rend(); ++it) {
    spSlot* s = *it;
    if (!s->attachment || !pointInAttachment(s, px, py)) continue;
    RValue v;
    RValue_InitCString(&v, s->data->name.c_str());
    l->Append(&v);
    RValue_Release(&v);
  }
}

// ---- Collision ----

namespace {

// With no edge of one shape crossing the other, one corner tells whether a shape lies inside.
bool polygonCornerInBox(const spSkeletonBounds* b, float x1, float y1, float x2, float y2) {
  // The corners may come in any order: x1 = 20 and x2 = 5 give left 5 and right 20. Points on the
  // border count as inside.
  const float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2),
              bottom = std::max(y1, y2);
  for (int32_t i = 0; i < b->count; ++i) {
    const spPolygon* p = b->polygons[static_cast<size_t>(i)].get();
    if (p->count >= 2 && p->vertices[0] >= left && p->vertices[0] <= right && p->vertices[1] >= top &&
        p->vertices[1] <= bottom)
      return true;
  }
  return false;
}

// Tests the first corner of each inner polygon, which settles containment only after the caller
// has ruled out crossing edges.
bool polygonCornerInside(spSkeletonBounds* outer, const spSkeletonBounds* inner) {
  for (int32_t i = 0; i < inner->count; ++i) {
    const spPolygon* p = inner->polygons[static_cast<size_t>(i)].get();
    if (p->count >= 2 && spSkeletonBounds_containsPoint(outer, p->vertices[0], p->vertices[1])) return true;
  }
  return false;
}

}  // namespace

bool SkeletonInstance::CollidesWithPoint(float frame, float x, float y, float xs, float ys, float angle, float px,
                                         float py) {
  spBone_setYDown(true);
  // Posing refreshes the bounds that the test reads, so it has to come first; the other collision
  // tests do the same.
  Pose(frame, x, y, xs, ys, angle, nullptr, nullptr);
  return bounds && spSkeletonBounds_containsPoint(bounds, px, py) != nullptr;
}

bool SkeletonInstance::CollidesWithLine(float frame, float x, float y, float xs, float ys, float angle, float x1,
                                        float y1, float x2, float y2) {
  spBone_setYDown(true);
  Pose(frame, x, y, xs, ys, angle, nullptr, nullptr);
  // A segment that crosses no edge lies wholly inside or wholly outside a polygon, so testing one
  // end is enough.
  return bounds && (spSkeletonBounds_intersectsSegment(bounds, x1, y1, x2, y2) != nullptr ||
                    spSkeletonBounds_containsPoint(bounds, x1, y1) != nullptr);
}

bool SkeletonInstance::CollidesWithRectangle(float frame, float x, float y, float xs, float ys, float angle, float x1,
                                             float y1, float x2, float y2) {
  spBone_setYDown(true);
  Pose(frame, x, y, xs, ys, angle, nullptr, nullptr);
  if (!bounds) return false;
  // The diagonal and the four sides; the diagonal also finds polygons in the middle of the
  // rectangle that no side touches.
  const float seg[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
  for (const auto& s : seg)
    if (spSkeletonBounds_intersectsSegment(bounds, s[0], s[1], s[2], s[3])) return true;
  // No edge crosses: the rectangle lies inside a polygon, or a polygon inside the rectangle.
  return spSkeletonBounds_containsPoint(bounds, x1, y1) || polygonCornerInBox(bounds, x1, y1, x2, y2);
}

// Tests whole-number points one by one where the bounds and rect overlap: each must lie in the
// ellipse, in the skeleton's box and in a polygon. The cost grows with the area of the overlap.
bool SkeletonInstance::CollidesWithEllipse(float frame, float x, float y, float xs, float ys, float angle,
                                           const int32_t rect[4]) {
  spBone_setYDown(true);
  Pose(frame, x, y, xs, ys, angle, nullptr, nullptr);
  if (!bounds || !skeleton || bounds->count <= 0) return false;
  // Widened to 64 bits so that sums and differences of extreme edges cannot overflow. The halves
  // below are whole numbers: edges 0 and 9 give centre 4 and radius 4.
  const int64_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
  const float cx = static_cast<float>((left + right) / 2), cy = static_cast<float>((top + bottom) / 2);
  const float rx = static_cast<float>((right - left) / 2), ry = static_cast<float>((bottom - top) / 2);
  const float minX = bounds->minX, minY = bounds->minY, maxX = bounds->maxX, maxY = bounds->maxY;
  const float w = maxX - minX, h = maxY - minY;
  // Offset of the skeleton's origin from the top left corner of its bounds.
  const float ox = skeleton->x - minX, oy = skeleton->y - minY;
  // Bounds that hold nothing or run to infinity hit nothing, and their offsets cannot be cells.
  const double baseX = static_cast<double>(x - ox - 0.5f), baseY = static_cast<double>(y - oy - 0.5f);
  if (!(std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0 && std::fabs(baseX) < 9e18 &&
        std::fabs(baseY) < 9e18))
    return false;
  auto toInt = [](double v) { return v > -2147483520.0 && v < 2147483520.0 ? static_cast<int64_t>(v) : 0; };
  // Bounds from 10.7 to 20.2 and a rect from 15 to 40 give cells 15 to 20. Ranges that lie clearly
  // apart give a start above the end, and the loops do not run.
  const int64_t i0 = toInt(std::max<double>(minX, left)), i1 = toInt(std::min<double>(maxX, right));
  const int64_t j0 = toInt(std::max<double>(minY, top)), j1 = toInt(std::min<double>(maxY, bottom));
  const bool plain = xs == 1 && ys == 1 && std::fabs(angle) < 0.0001f;
  // The negated angle, used with the formulas below, undoes the rotation: at 90 degrees a point 5
  // above the origin maps to 5 along the unrotated x axis.
  const float t = angle * -3.14159265f / 180.0f, c = std::cos(t), sn = std::sin(t);
  for (int64_t i = i0; i <= i1; ++i)
    for (int64_t j = j0; j <= j1; ++j) {
      // Distance from the centre in units of the radius: with centre 50 and radius 20, cell 60
      // gives 0.5. Squares adding up to more than 1 lie outside.
      const float di = static_cast<float>(i) - cx, dj = static_cast<float>(j) - cy;
      // A flat ellipse is its centre line: no 0/0 for the flat axis.
      const float ex = rx > 0 ? di / rx : (di == 0 ? 0.0f : INFINITY);
      const float ey = ry > 0 ? dj / ry : (dj == 0 ? 0.0f : INFINITY);
      if (ex * ex + ey * ey > 1) continue;
      float u, v;
      if (plain) {
        u = static_cast<float>(i - static_cast<int64_t>(baseX));
        v = static_cast<float>(j - static_cast<int64_t>(baseY));
      } else {
        const float dx = static_cast<float>(i) - x, dy = static_cast<float>(j) - y;
        u = std::floor((dx * c + dy * sn) / xs + ox);
        v = std::floor((dy * c - dx * sn) / ys + oy);
      }
      // Written as a negated test so that NaN, which a zero scale can produce above, is rejected
      // too.
      if (!(u >= 0 && u < w && v >= 0 && v < h)) continue;
      // Uses the cell's world position, since the polygons are already in world space; u and v
      // served only for the box test.
      if (spSkeletonBounds_containsPoint(bounds, static_cast<float>(i), static_cast<float>(j))) return true;
    }
  return false;
}

// Poses both skeletons, and both keep those poses. Each edge of the other's polygons is then tried
// against this one's.
bool SkeletonInstance::CollidesWithSkeleton(float frame, float x, float y, float xs, float ys, float angle,
                                            SkeletonInstance* other, float oframe, float ox, float oy, float oxs,
                                            float oys, float oangle) {
  if (!other) return false;
  spBone_setYDown(true);
  Pose(frame, x, y, xs, ys, angle, nullptr, nullptr);
  other->Pose(oframe, ox, oy, oxs, oys, oangle, nullptr, nullptr);
  if (!bounds || !other->bounds) return false;
  for (int32_t i = 0; i < other->bounds->count; ++i) {
    const spPolygon* p = other->bounds->polygons[static_cast<size_t>(i)].get();
    const int32_t n = p->count / 2;
    for (int32_t j = 0; j < n; ++j) {
      const int32_t k = (j + 1) % n;
      if (spSkeletonBounds_intersectsSegment(bounds, p->vertices[2 * j], p->vertices[2 * j + 1], p->vertices[2 * k],
                                             p->vertices[2 * k + 1]))
        return true;
    }
  }
  // No edge crosses: one skeleton may still lie inside the other.
  return polygonCornerInside(bounds, other->bounds) || polygonCornerInside(other->bounds, bounds);
}

bool SkeletonInstance::CollidesWithSpriteMask(float frame, float x, float y, float xs, float ys, float angle,
                                              CSprite* other, const int32_t rect[4], int32_t oframe, float ox,
                                              float oy, float oxs, float oys, float oangle) {
  if (!other || other->frameCount <= 0 || !bounds) return false;
  spBone_setYDown(true);
  Pose(frame, x, y, xs, ys, angle, nullptr, nullptr);
  // Must come before masks is read, as the count and the data below both rely on it.
  other->UnpackMasks();
  const int32_t nm = static_cast<int32_t>(other->masks.size());
  const uint8_t* mask = nullptr;
  if (nm > 0) {
    // Wraps the frame into range, also for negatives: with 4 masks, frame -1 gives 3 and frame 5
    // gives 1. With no masks, mask stays null and the whole frame rectangle counts as solid.
    int32_t m = oframe % nm;
    if (m < 0) m += nm;
    mask = other->masks[static_cast<size_t>(m)].data();
  }
  const float t = oangle * -0.0174532924f, s = std::sin(t), c = std::cos(t);
  auto toInt = [](double v) { return v > -2147483520.0 && v < 2147483520.0 ? static_cast<int64_t>(v) : 0; };
  const int64_t i0 = toInt(std::max<double>(bounds->minX, rect[0])), i1 = toInt(std::min<double>(bounds->maxX, rect[2]));
  const int64_t j0 = toInt(std::max<double>(bounds->minY, rect[1])), j1 = toInt(std::min<double>(bounds->maxY, rect[3]));
  for (int64_t i = i0; i <= i1; ++i)
    for (int64_t j = j0; j <= j1; ++j) {
      const float dx = static_cast<float>(i) - ox, dy = static_cast<float>(j) - oy;
      // Maps a world cell to a sprite pixel by undoing rotation, then scale, then adding the
      // origin. Unrotated with ox 100, scale 2 and origin 16, cell 110 gives 21.
      const double uf = (dy * s + dx * c) / oxs + other->xOrigin, vf = (dy * c - dx * s) / oys + other->yOrigin;
      // Done before the conversion to int, which is undefined for NaN, infinity or huge values, as
      // a zero scale can give. Values between -1 and 0 pass because they truncate to pixel 0.
      if (!(uf > -1 && uf < other->width && vf > -1 && vf < other->height)) continue;
      const int32_t u = static_cast<int32_t>(uf), v = static_cast<int32_t>(vf);
      if (u < 0 || u >= other->width || v < 0 || v >= other->height) continue;
      // One byte per pixel, row by row: at width 32, pixel (5, 2) is byte 69. This cheap look-up
      // comes before the polygon test.
      if (mask && !mask[static_cast<size_t>(v) * other->width + u]) continue;
      if (spSkeletonBounds_containsPoint(bounds, static_cast<float>(i), static_cast<float>(j))) return true;
    }
  return false;
}
