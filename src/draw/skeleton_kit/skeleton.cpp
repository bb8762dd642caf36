// Skeleton data lookups, posed skeletons, attachments' world vertices and skins.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/skeleton_kit/kit.h"

namespace {

// Shared by the whole process and read while a root bone's world transform is worked out, so a
// change shows up only after spSkeleton_updateWorldTransform has run again.
bool g_yDown = false;
std::string g_lastError;

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

float cosDeg(float d) {
  return std::cos(d * kDegRad);
}
float sinDeg(float d) {
  return std::sin(d * kDegRad);
}
float clamp01(float v) {
  // Values inside 0 to 1 pass through as they are; -0.2 becomes 0 and 1.5 becomes 1.
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Scans in list order, so the first of two equal names wins. The returned pointer still belongs to
// the list and must not be deleted by the caller. A null name finds nothing.
template <typename T>
T* findByName(const std::vector<std::unique_ptr<T>>& list, const char* name) {
  if (!name) return nullptr;
  for (const auto& p : list)
    if (p->name == name) return p.get();
  return nullptr;
}

}  // namespace

void spColor_setFromFloats(spColor* c, float r, float g, float b, float a) {
  c->r = clamp01(r);
  c->g = clamp01(g);
  c->b = clamp01(b);
  c->a = clamp01(a);
}

// The pointer looks into g_lastError's own buffer, so copy the text if it must survive the next
// spKit_setError.
const char* spKit_lastError() {
  return g_lastError.c_str();
}
void spKit_setError(const std::string& text) {
  g_lastError = text;
}

void spBone_setYDown(bool yDown) {
  g_yDown = yDown;
}
bool spBone_isYDown() {
  return g_yDown;
}

// ---- Attachments ----

void spAttachment_dispose(spAttachment* a) {
  delete a;
}

// Corners are stored bottom-left, upper-left, upper-right, bottom-right.
// spRegionAttachment_updateOffset uses the same order, so pair i here belongs to corner i of the
// world vertices; change both or neither.
void spRegionAttachment_setUVs(spRegionAttachment* r, float u, float v, float u2, float v2, bool rotate) {
  float* uv = r->uvs;
  if (rotate) {
    // Packed turned a quarter clockwise: the picture's left edge lies along the stored top.
    uv[0] = u, uv[1] = v;    // bottom-left
    uv[2] = u2, uv[3] = v;   // upper-left
    uv[4] = u2, uv[5] = v2;  // upper-right
    uv[6] = u, uv[7] = v2;   // bottom-right
  } else {
    // v is the top edge of the stored picture and v2 the bottom one, so the bottom corners take
    // v2.
    uv[0] = u, uv[1] = v2;
    uv[2] = u, uv[3] = v;
    uv[4] = u2, uv[5] = v;
    uv[6] = u2, uv[7] = v2;
  }
}

// Works out the four corners in the bone's space, with the attachment's own scale, rotation and
// position baked in. Run it again after changing any of those or the region sizes, because
// spRegionAttachment_computeWorldVertices reads nothing but the stored corners.
void spRegionAttachment_updateOffset(spRegionAttachment* r) {
  // An original size of zero or less is replaced by 1, which keeps the divisions below defined.
  const float ow = r->regionOriginalWidth > 0 ? r->regionOriginalWidth : 1;
  const float oh = r->regionOriginalHeight > 0 ? r->regionOriginalHeight : 1;
  const float rsx = r->width / ow * r->scaleX, rsy = r->height / oh * r->scaleY;
  // The region may be a trimmed part of the original picture, so its corner is placed inside the
  // full rectangle. With width 100, original width 50, scaleX 1, regionOffsetX 5 and regionWidth
  // 40, rsx is 2, lx is -50 + 10 = -40 and lx2 is -40 + 80 = 40.
  const float lx = -r->width / 2 * r->scaleX + r->regionOffsetX * rsx;
  const float ly = -r->height / 2 * r->scaleY + r->regionOffsetY * rsy;
  const float lx2 = lx + r->regionWidth * rsx, ly2 = ly + r->regionHeight * rsy;
  const float c = cosDeg(r->rotation), s = sinDeg(r->rotation);
  // The position is added to the cosine terms and left out of the sine terms, so each corner sum
  // below includes it exactly once.
  const float lxc = lx * c + r->x, lxs = lx * s, lyc = ly * c + r->y, lys = ly * s;
  const float lx2c = lx2 * c + r->x, lx2s = lx2 * s, ly2c = ly2 * c + r->y, ly2s = ly2 * s;
  float* o = r->offset;
  o[0] = lxc - lys, o[1] = lyc + lxs;     // bottom-left
  o[2] = lxc - ly2s, o[3] = ly2c + lxs;   // upper-left
  o[4] = lx2c - ly2s, o[5] = ly2c + lx2s; // upper-right
  o[6] = lx2c - lys, o[7] = lyc + lx2s;   // bottom-right
}

// offset and stride count floats in out. Four x, y pairs are written, the last at offset + 3 *
// stride, so the gaps can hold other vertex data. The bone's world transform must be up to date.
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* r, const spBone* bone, float* out,
                                             int32_t offset, int32_t stride) {
  const float* o = r->offset;
  for (int i = 0; i < 4; ++i) {
    const float ox = o[2 * i], oy = o[2 * i + 1];
    out[offset] = ox * bone->a + oy * bone->b + bone->worldX;
    out[offset + 1] = ox * bone->c + oy * bone->d + bone->worldY;
    offset += stride;
  }
}

// start and count are in floats, two per vertex: start 2 with count 4 yields the second and third
// vertices. Unweighted vertices follow the slot's bone, weighted ones blend several bones of the
// skeleton. A non-empty slot deform is added to the local positions before they are transformed.
void spVertexAttachment_computeWorldVertices(const spVertexAttachment* a, const spSlot* slot, int32_t start,
                                             int32_t count, float* out, int32_t offset, int32_t stride) {
  const int32_t end = start + count;
  const std::vector<float>& deform = slot->deform;
  const bool deformed = !deform.empty();
  if (a->bones.empty()) {
    const float* v = deformed ? nullptr : a->vertices.data();
    const spBone* bone = slot->bone;
    const int32_t n = static_cast<int32_t>(a->vertices.size());
    for (int32_t i = start, w = offset; i < end && i + 1 < n; i += 2, w += stride) {
      float vx, vy;
      // A deform shorter than the vertex list moves just the pairs it covers; the rest keep their
      // stored position.
      if (deformed && i + 1 < static_cast<int32_t>(deform.size())) {
        vx = a->vertices[i] + deform[i];
        vy = a->vertices[i + 1] + deform[i + 1];
      } else {
        vx = v ? v[i] : a->vertices[i];
        vy = v ? v[i + 1] : a->vertices[i + 1];
      }
      out[w] = vx * bone->a + vy * bone->b + bone->worldX;
      out[w + 1] = vx * bone->c + vy * bone->d + bone->worldY;
    }
    return;
  }
  // Weighted: walk to the first vertex asked for.
  const std::vector<spBone>& bones = slot->bone->skeleton->bones;
  const int32_t nb = static_cast<int32_t>(a->bones.size());
  int32_t v = 0, skip = 0, f = 0;
  // bones holds, per vertex, a count followed by that many bone indices, while vertices holds x, y
  // and weight for each influence. With bones {2, 0, 1, 1, 3} and start 2, one vertex is skipped:
  // v becomes 3, skip becomes 2 and f becomes 6.
  for (int32_t i = 0; i < start && v < nb; i += 2) {
    const int32_t n = a->bones[v];
    v += n + 1;
    skip += n;
  }
  f = skip * 3;
  const int32_t nv = static_cast<int32_t>(a->vertices.size());
  for (int32_t i = start, w = offset; i < end && v < nb; i += 2, w += stride) {
    float wx = 0, wy = 0;
    int32_t n = a->bones[v++];
    // Turns the count into the index just past this vertex's last bone: a count of 2 read at index
    // 0 leaves v at 1 and n at 3.
    n += v;
    for (; v < n && v < nb; ++v, f += 3) {
      const int32_t bi = a->bones[v];
      // An influence with a bad bone index or too few floats adds nothing. The loop header still
      // advances v and f together, so later influences stay matched to their bones.
      if (bi < 0 || bi >= static_cast<int32_t>(bones.size()) || f + 2 >= nv) continue;
      const spBone& b = bones[static_cast<size_t>(bi)];
      float vx = a->vertices[f], vy = a->vertices[f + 1];
      const float weight = a->vertices[f + 2];
      // deform has two floats per influence where vertices has three, so f = 6 maps to di = 4.
      const int32_t di = (f / 3) * 2;
      if (deformed && di + 1 < static_cast<int32_t>(deform.size())) {
        vx += deform[di];
        vy += deform[di + 1];
      }
      // The influence's position is local to its own bone, so it is moved to world space first and
      // weighted afterwards. The weights are not normalised here; a sum other than 1 scales the
      // result.
      wx += (vx * b.a + vy * b.b + b.worldX) * weight;
      wy += (vx * b.c + vy * b.d + b.worldY) * weight;
    }
    out[w] = wx;
    out[w + 1] = wy;
  }
}

void spMeshAttachment_updateUVs(spMeshAttachment* m) {
  const spAtlasRegion* r = m->rendererObject;
  // Without a region the mapping is the identity, so uvs ends up as a copy of regionUVs.
  const float u = r ? r->u : 0, v = r ? r->v : 0;
  const float w = r ? r->u2 - r->u : 1, h = r ? r->v2 - r->v : 1;
  m->uvs.resize(m->regionUVs.size());
  for (size_t i = 0; i + 1 < m->regionUVs.size(); i += 2) {
    if (r && r->rotate) {
      m->uvs[i] = u + m->regionUVs[i + 1] * w;
      m->uvs[i + 1] = v + h - m->regionUVs[i] * h;
    } else {
      m->uvs[i] = u + m->regionUVs[i] * w;
      m->uvs[i + 1] = v + m->regionUVs[i + 1] * h;
    }
  }
}

// The atlas is searched whenever a region or mesh is requested, so it must stay alive while the
// loader is in use. Release the loader with spAttachmentLoader_dispose.
spAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas) {
  auto* l = new spAttachmentLoader;
  l->atlas = atlas;
  return l;
}

void spAttachmentLoader_dispose(spAttachmentLoader* loader) {
  delete loader;
}

// On failure the result is null and the loader's error holds the reason; it is cleared at the
// start of each call. A new attachment belongs to the caller until it is handed over, for instance
// to spSkin_addAttachment.
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spSkin*, spAttachmentType type,
                                                  const char* name, const char* path) {
  loader->error.clear();
  switch (type) {
    case SP_ATTACHMENT_REGION: {
      spAtlasRegion* region = spAtlas_findRegion(loader->atlas, path);
      if (!region) {
        loader->error = std::string("Region not found: ") + (path ? path : "");
        return nullptr;
      }
      auto* r = new spRegionAttachment;
      r->name = name ? name : "";
      r->path = path ? path : "";
      r->rendererObject = region;
      // Texture coordinates can be set now because they depend on the region alone. The corner
      // offsets also need the attachment's size and transform, so spRegionAttachment_updateOffset
      // has to run once those are filled in.
      spRegionAttachment_setUVs(r, region->u, region->v, region->u2, region->v2, region->rotate);
      r->regionOffsetX = static_cast<float>(region->offsetX);
      r->regionOffsetY = static_cast<float>(region->offsetY);
      r->regionWidth = static_cast<float>(region->width);
      r->regionHeight = static_cast<float>(region->height);
      r->regionOriginalWidth = static_cast<float>(region->originalWidth);
      r->regionOriginalHeight = static_cast<float>(region->originalHeight);
      return r;
    }
    case SP_ATTACHMENT_MESH:
    case SP_ATTACHMENT_LINKED_MESH: {
      spAtlasRegion* region = spAtlas_findRegion(loader->atlas, path);
      if (!region) {
        loader->error = std::string("Region not found: ") + (path ? path : "");
        return nullptr;
      }
      auto* m = new spMeshAttachment;
      m->name = name ? name : "";
      m->path = path ? path : "";
      // uvs are not computed here: spMeshAttachment_updateUVs needs regionUVs filled in first.
      m->rendererObject = region;
      return m;
    }
    case SP_ATTACHMENT_BOUNDING_BOX: {
      auto* b = new spBoundingBoxAttachment;
      b->name = name ? name : "";
      return b;
    }
    case SP_ATTACHMENT_CLIPPING: {
      auto* c = new spClippingAttachment;
      c->name = name ? name : "";
      return c;
    }
    default:
      loader->error = "Unknown attachment type";
      return nullptr;
  }
}

// ---- Skins and data ----

void spSkin_addAttachment(spSkin* skin, int32_t slotIndex, const char* name, spAttachment* attachment) {
  // The skin takes ownership of the attachment. Slot and name together form the key, and name must
  // not be null.
  for (auto& e : skin->entries)
    if (e.slotIndex == slotIndex && e.name == name) {
      // Replacing destroys the previous attachment, so no slot may still be showing it.
      e.attachment.reset(attachment);
      return;
    }
  skin->entries.push_back({slotIndex, name, std::unique_ptr<spAttachment>(attachment)});
}

spAttachment* spSkin_getAttachment(const spSkin* skin, int32_t slotIndex, const char* name) {
  if (!skin || !name) return nullptr;
  for (const auto& e : skin->entries)
    if (e.slotIndex == slotIndex && e.name == name) return e.attachment.get();
  return nullptr;
}

const char* spSkin_getAttachmentName(const spSkin* skin, int32_t slotIndex, int32_t n) {
  if (!skin) return nullptr;
  // n is decremented only for entries of the wanted slot, because the slot test comes first. With
  // entries for slots 0, 1, 0, asking for slot 0 and n = 1 gives the third entry. Null means n is
  // past the last one, so callers can count up from 0 until they get it.
  for (const auto& e : skin->entries)
    if (e.slotIndex == slotIndex && n-- == 0) return e.name.c_str();
  return nullptr;
}

// Skeletons, their bones and their slots keep pointers into this data, so it must outlive their
// use.
void spSkeletonData_dispose(spSkeletonData* data) {
  delete data;
}
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* data, const char* name) {
  return findByName(data->animations, name);
}
spBoneData* spSkeletonData_findBone(const spSkeletonData* data, const char* name) {
  return findByName(data->bones, name);
}
spSlotData* spSkeletonData_findSlot(const spSkeletonData* data, const char* name) {
  return findByName(data->slots, name);
}
spSkin* spSkeletonData_findSkin(const spSkeletonData* data, const char* name) {
  return findByName(data->skins, name);
}
spEventData* spSkeletonData_findEvent(const spSkeletonData* data, const char* name) {
  return findByName(data->events, name);
}

bool spAnimation::keys(int32_t id) const {
  // Binary search needs propertyIds sorted in ascending order.
  return std::binary_search(propertyIds.begin(), propertyIds.end(), id);
}

// ---- Bones ----

void spBone_setToSetupPose(spBone* bone) {
  // Resets the local pose only; the world matrix stays as it was until spBone_updateWorldTransform
  // runs.
  const spBoneData* d = bone->data;
  bone->x = d->x, bone->y = d->y, bone->rotation = d->rotation;
  bone->scaleX = d->scaleX, bone->scaleY = d->scaleY;
  bone->shearX = d->shearX, bone->shearY = d->shearY;
}

// Builds the matrix a, b, c, d that maps a local point to x * a + y * b + worldX and x * c + y * d
// + worldY. The parent must already be updated, since its matrix is used as it stands.
void spBone_updateWorldTransform(spBone* bone) {
  bone->arotation = bone->rotation;
  const spSkeleton* sk = bone->skeleton;
  const spBone* p = bone->parent;
  if (!p) {
    // The root's own rotation turns the other way in a y-down world, so the flipped picture keeps
    // turning with it.
    float rot = g_yDown ? -bone->rotation : bone->rotation;
    // A mirrored skeleton is mirrored before it turns, as sprites are.
    if ((sk->scaleX < 0) != (sk->scaleY < 0)) rot = -rot;
    // The y axis starts 90 degrees ahead of the x axis, and shearY moves it alone.
    const float rotY = rot + 90 + bone->shearY;
    // With y down, sy is negated as well as the rotation. For rotation 30 and unit scales, rot is
    // -30 and sy is -1, giving a of about 0.866 and c = 0.5, so spBone_getWorldRotationX still
    // reports 30.
    const float sx = sk->scaleX, sy = g_yDown ? -sk->scaleY : sk->scaleY;
    bone->a = cosDeg(rot + bone->shearX) * bone->scaleX * sx;
    bone->b = cosDeg(rotY) * bone->scaleY * sx;
    bone->c = sinDeg(rot + bone->shearX) * bone->scaleX * sy;
    bone->d = sinDeg(rotY) * bone->scaleY * sy;
    bone->worldX = bone->x * sx + sk->x;
    bone->worldY = bone->y * sy + sk->y;
    return;
  }
  const float rotY = bone->rotation + 90 + bone->shearY;
  const float la = cosDeg(bone->rotation + bone->shearX) * bone->scaleX, lb = cosDeg(rotY) * bone->scaleY;
  const float lc = sinDeg(bone->rotation + bone->shearX) * bone->scaleX, ld = sinDeg(rotY) * bone->scaleY;
  bone->worldX = p->a * bone->x + p->b * bone->y + p->worldX;
  bone->worldY = p->c * bone->x + p->d * bone->y + p->worldY;
  // Parent matrix times local matrix, in that order. The skeleton's scale and the y flip entered
  // at the root and arrive through the parent, so they must not be applied again here.
  bone->a = p->a * la + p->b * lc;
  bone->b = p->a * lb + p->b * ld;
  bone->c = p->c * la + p->d * lc;
  bone->d = p->c * lb + p->d * ld;
}

float spBone_getWorldRotationX(const spBone* b) {
  // Dividing by kDegRad turns radians into degrees, in the range -180 to 180.
  return std::atan2(b->c, b->a) / kDegRad;
}
float spBone_getWorldRotationY(const spBone* b) {
  return std::atan2(b->d, b->b) / kDegRad;
}
float spBone_getWorldScaleX(const spBone* b) {
  // This is the length of the transformed x axis, so it is never negative and does not reveal
  // mirroring.
  return std::sqrt(b->a * b->a + b->c * b->c);
}
float spBone_getWorldScaleY(const spBone* b) {
  return std::sqrt(b->b * b->b + b->d * b->d);
}

// ---- Slots and skeletons ----

void spSlot_setAttachment(spSlot* slot, spAttachment* attachment) {
  // Setting the same attachment again keeps the current deform. A different one drops it, because
  // the offsets are laid out for the old attachment's vertices.
  if (slot->attachment == attachment) return;
  slot->attachment = attachment;
  slot->deform.clear();
}

void spSlot_setToSetupPose(spSlot* slot) {
  const spSlotData* d = slot->data;
  slot->color = d->color;
  // darkColor is null for slots whose data has no dark colour; spSkeleton_create decides this.
  if (slot->darkColor) *slot->darkColor = d->darkColor;
  const spSkeleton* sk = slot->bone->skeleton;
  spSlot_setAttachment(slot, d->hasAttachmentName ? spSkeleton_getAttachmentForSlotIndex(sk, d->index,
                                                                                          d->attachmentName.c_str())
                                                  : nullptr);
}

// Builds bones, then slots, then applies the setup pose, which needs the links between them. World
// transforms are not computed here, so call spSkeleton_updateWorldTransform before asking for
// world vertices. Null data gives null.
spSkeleton* spSkeleton_create(spSkeletonData* data) {
  if (!data) return nullptr;
  auto* sk = new spSkeleton;
  sk->data = data;
  // The list gets its final size before any address is taken. Parent links, root and the slots'
  // bone pointers point into it, so it must not be resized later.
  sk->bones.resize(data->bones.size());
  for (size_t i = 0; i < data->bones.size(); ++i) {
    spBone& b = sk->bones[i];
    b.data = data->bones[i].get();
    b.skeleton = sk;
    // Relies on a bone's stored index being equal to its position in the data's list.
    if (b.data->parent) b.parent = &sk->bones[static_cast<size_t>(b.data->parent->index)];
    spBone_setToSetupPose(&b);
  }
  sk->root = sk->bones.empty() ? nullptr : &sk->bones[0];
  sk->slots.resize(data->slots.size());
  sk->drawOrder.resize(data->slots.size());
  for (size_t i = 0; i < data->slots.size(); ++i) {
    spSlot& s = sk->slots[i];
    s.data = data->slots[i].get();
    s.bone = &sk->bones[static_cast<size_t>(s.data->boneData->index)];
    // This points into the slot itself, so a slot must stay where it is; drawOrder depends on that
    // too.
    if (s.data->hasDarkColor) s.darkColor = &s.darkStore;
    sk->drawOrder[i] = &s;
  }
  for (spSlot& s : sk->slots) spSlot_setToSetupPose(&s);
  return sk;
}

void spSkeleton_dispose(spSkeleton* skeleton) {
  delete skeleton;
}

void spSkeleton_updateWorldTransform(spSkeleton* skeleton) {
  // Parents come before their children in the bone list.
  for (spBone& b : skeleton->bones) spBone_updateWorldTransform(&b);
}

void spSkeleton_setBonesToSetupPose(spSkeleton* skeleton) {
  for (spBone& b : skeleton->bones) spBone_setToSetupPose(&b);
}

void spSkeleton_setSlotsToSetupPose(spSkeleton* skeleton) {
  // Puts the draw order back to the order of the slot list, undoing any reordering.
  for (size_t i = 0; i < skeleton->slots.size(); ++i) skeleton->drawOrder[i] = &skeleton->slots[i];
  for (spSlot& s : skeleton->slots) spSlot_setToSetupPose(&s);
}

// Local values, slot colours, attachments and draw order are reset; world matrices need
// spSkeleton_updateWorldTransform afterwards.
void spSkeleton_setToSetupPose(spSkeleton* skeleton) {
  spSkeleton_setBonesToSetupPose(skeleton);
  spSkeleton_setSlotsToSetupPose(skeleton);
}

spBone* spSkeleton_findBone(const spSkeleton* skeleton, const char* name) {
  if (!name) return nullptr;
  for (const spBone& b : skeleton->bones)
    if (b.data->name == name) return const_cast<spBone*>(&b);
  return nullptr;
}

int32_t spSkeleton_findSlotIndex(const spSkeleton* skeleton, const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < skeleton->slots.size(); ++i)
    if (skeleton->slots[i].data->name == name) return static_cast<int32_t>(i);
  return -1;
}

spSlot* spSkeleton_findSlot(const spSkeleton* skeleton, const char* name) {
  const int32_t i = spSkeleton_findSlotIndex(skeleton, name);
  return i < 0 ? nullptr : const_cast<spSlot*>(&skeleton->slots[static_cast<size_t>(i)]);
}

// A null skin just clears the current one: slots keep the attachments they show.
void spSkeleton_setSkin(spSkeleton* skeleton, spSkin* skin) {
  if (skin) {
    if (skeleton->skin) {
      // Slots showing an attachment of the old skin take the new skin's of the same name.
      for (const auto& e : skeleton->skin->entries) {
        spSlot& slot = skeleton->slots[static_cast<size_t>(e.slotIndex)];
        // A slot showing something else is left alone, and one whose attachment has no counterpart
        // in the new skin keeps the old one.
        if (slot.attachment == e.attachment.get()) {
          if (spAttachment* a = spSkin_getAttachment(skin, e.slotIndex, e.name.c_str()))
            spSlot_setAttachment(&slot, a);
        }
      }
    } else {
      // With no earlier skin, slots go by their setup attachment name. A name the new skin lacks
      // leaves the slot unchanged.
      for (spSlot& slot : skeleton->slots) {
        if (!slot.data->hasAttachmentName) continue;
        if (spAttachment* a = spSkin_getAttachment(skin, slot.data->index, slot.data->attachmentName.c_str()))
          spSlot_setAttachment(&slot, a);
      }
    }
  }
  // Assigned last because the loop above still reads the old skin's entries.
  skeleton->skin = skin;
}

bool spSkeleton_setSkinByName(spSkeleton* skeleton, const char* name) {
  // A null name removes the skin and counts as success, while an unknown name returns false and
  // keeps the current skin.
  if (!name) {
    spSkeleton_setSkin(skeleton, nullptr);
    return true;
  }
  spSkin* skin = spSkeletonData_findSkin(skeleton->data, name);
  if (!skin) return false;
  spSkeleton_setSkin(skeleton, skin);
  return true;
}

spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* skeleton, int32_t slotIndex, const char* name) {
  if (!name) return nullptr;
  // The active skin wins and the default skin fills the gaps, so a skin needs to hold only the
  // attachments that differ.
  if (skeleton->skin)
    if (spAttachment* a = spSkin_getAttachment(skeleton->skin, slotIndex, name)) return a;
  return skeleton->data->defaultSkin ? spSkin_getAttachment(skeleton->data->defaultSkin, slotIndex, name) : nullptr;
}
