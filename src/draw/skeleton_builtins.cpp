// The skeleton built-ins: animation, skin and attachment selection on self, bone and slot
// reading back through maps and lists, bounds, event frames and the four skeleton draw calls.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/array_record.h"
#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_core.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "script/builtins_rows.h"
#include "script/object_kind.h"
#include "world/instance.h"

// Implements the script functions for skeletal animation and the name table that
// Skeleton_OwnBuiltin searches. Many of them act on the calling instance: State turns self into
// its SkeletonInstance, or null, and the function reads or edits that. Others take a sprite index
// and fill a script list through spriteSkeleton, while the draw calls pass through skeletalSprite
// before drawing. Larger answers travel through maps, lists or arrays, and the functions that read
// or fill maps hold a DsLock while they do so.
void MakeRealArrayResult(RValue& result, int32_t n, const double* values);
void Skeleton_DrawBounds(spSkeletonBounds* b);

namespace {

#define BI(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

float F(const RValue* a, int i) {
  return RValue_ArgFloat(a, i);
}
int32_t I(const RValue* a, int i) {
  return RValue_ArgInt32(a, i);
}
bool B(const RValue* a, int i) {
  return RValue_ArgBool(a, i);
}
// Returns an owned copy. A temporary from T lives until the end of the full expression, so passing
// T(...).c_str() straight into a call works, but storing that pointer would not.
std::string T(const RValue* a, int i) {
  return std::string(Builtin_ArgText(a, i));
}
void Real(RValue& r, double v) {
  Builtin_SetReal(r, v);
}
// A null text becomes an empty string, so name getters can pass on a missing name directly.
void Text(RValue& r, const char* t) {
  Builtin_SetString(r, t ? t : "");
}

// The downcast happens only after the object's kind is confirmed; anything that is not an instance
// gives null.
CInstance* Self(VXObjectBase* o) {
  return Object_IsInstance(o) ? static_cast<CInstance*>(o) : nullptr;
}
// A state whose skeleton is missing counts as no state at all, which lets callers use s->skeleton
// without a further test.
SkeletonInstance* State(VXObjectBase* self) {
  SkeletonInstance* s = Instance_GetSkeletonState(Self(self));
  return s && s->skeleton ? s : nullptr;
}

// Rewinds the instance's image index and track 0 together so the two stay in agreement. Self's
// result is used without a test, so call this only after State has found a skeleton for the same
// object.
void ResetFrame(VXObjectBase* self, SkeletonInstance* s) {
  Self(self)->SetImageIndex(0);
  s->SetTrackFrame(0, 0);
}

// ---- Animation and skin ----

BI(F_SkeletonAnimationSet) {
  SkeletonInstance* s = State(self);
  // No skeleton answers 0 here, whereas the variant with a track argument answers -1. With a
  // skeleton the answer is 1, whatever SetAnimation returned.
  if (!s) return Real(result, 0);
  if (!s->SetAnimation(T(args, 0).c_str())) ResetFrame(self, s);
  Real(result, 1);
}
BI(F_SkeletonAnimationSetExt) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  const int32_t track = I(args, 1);
  // Only track 0 is tied to the image index, so a false return on another track leaves the
  // instance's frame alone.
  if (!s->SetAnimationOnTrack(T(args, 0).c_str(), track) && track == 0) ResetFrame(self, s);
  Real(result, 1);
}
BI(F_SkeletonAnimationGet) {
  SkeletonInstance* s = State(self);
  Text(result, s ? s->GetTrackAnimationName(0) : "");
}
BI(F_SkeletonAnimationGetExt) {
  SkeletonInstance* s = State(self);
  Text(result, s ? s->GetTrackAnimationName(I(args, 0)) : "");
}
BI(F_SkeletonAnimationMix) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  s->SetMix(T(args, 0).c_str(), T(args, 1).c_str(), F(args, 2));
  Real(result, 1);
}
BI(F_SkeletonAnimationClear) {
  if (SkeletonInstance* s = State(self)) s->ClearTrack(I(args, 0));
  Real(result, 0);
}
BI(F_SkeletonAnimationGetDuration) {
  SkeletonInstance* s = State(self);
  // The name is read before the state test because the warning needs it.
  const std::string name = T(args, 0);
  if (!s) {
    DebugConsole->WriteFormatted("WARNING: Could not find animation \"%s\"\n", name.c_str());
    return Real(result, 0);
  }
  Real(result, s->GetAnimationDuration(name.c_str()));
}
BI(F_SkeletonAnimationGetFrames) {
  SkeletonInstance* s = State(self);
  const std::string name = T(args, 0);
  if (!s) {
    DebugConsole->WriteFormatted("WARNING: Could not find animation \"%s\"\n", name.c_str());
    return Real(result, 0);
  }
  Real(result, s->GetAnimationFrames(name.c_str()));
}
// Without a skeleton the answer is -1, which keeps it distinct from frame 0.
BI(F_SkeletonAnimationGetFrame) {
  SkeletonInstance* s = State(self);
  Real(result, s ? s->GetTrackFrame(I(args, 0)) : -1);
}
BI(F_SkeletonAnimationSetFrame) {
  if (SkeletonInstance* s = State(self)) s->SetTrackFrame(I(args, 0), F(args, 1));
  Real(result, 0);
}
BI(F_SkeletonAnimationGetEventFrames) {
  SkeletonInstance* s = State(self);
  std::vector<double> frames;
  if (s)
    for (float f : s->GetEventFrames(T(args, 0).c_str(), T(args, 1).c_str())) frames.push_back(f);
  // The array is never empty: no skeleton, or no matching events, gives a single element of -1.
  // Scripts should test the first element and not the length.
  if (frames.empty()) frames.push_back(-1);
  MakeRealArrayResult(result, static_cast<int32_t>(frames.size()), frames.data());
}
BI(F_SkeletonSkinSet) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  s->SetSkin(T(args, 0).c_str());
  // The answer 1 only says that a skeleton was present; SetSkin's outcome is not reported.
  Real(result, 1);
}
BI(F_SkeletonSkinGet) {
  SkeletonInstance* s = State(self);
  Text(result, s ? s->GetSkinName() : "");
}

// ---- Attachments ----

uint32_t kWhite = 0xFFFFFFFFu;

BI(F_SkeletonAttachmentSet) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  const std::string slot = T(args, 0);
  std::string name;
  bool haveName = false;
  // The second argument is either an attachment name or a sprite index. For an index, the sprite's
  // own name becomes the attachment name.
  if (args[1].Kind() == VALUE_STRING) {
    name = T(args, 1);
    haveName = true;
  } else {
    const int32_t index = I(args, 1);
    if (CSprite* sp = SpriteTable_At(index)) {
      const char* n = SpriteTable_NameOf(index);
      name = n ? n : "";
      haveName = true;
      // The attachment is built from the sprite's frame 0 and origin only if the slot has none of
      // that name. Repeated calls with the same sprite therefore reuse the first one, and a later
      // change to the sprite's origin is not picked up.
      if (!s->HasAttachment(slot.c_str(), name.c_str()))
        s->SetAttachmentFromSprite(name.c_str(), sp, 0, static_cast<float>(sp->xOrigin), static_cast<float>(sp->yOrigin),
                                   1, 1, 0, kWhite, 1);
    }
  }
  // A null name is passed when the argument was neither a string nor the index of an existing
  // sprite; haveName keeps that case apart from an empty name.
  s->SetSlotAttachment(slot.c_str(), haveName ? name.c_str() : nullptr, false);
  Real(result, 1);
}
BI(F_SkeletonAttachmentGet) {
  SkeletonInstance* s = State(self);
  Text(result, s ? s->GetSlotAttachmentName(T(args, 0).c_str()) : "");
}

// Shared by the plain and coloured forms. The plain form uses args[0] to args[7] with white and
// alpha 1, and the coloured form reads colour and alpha from args[8] and args[9] itself, so this
// body must not read past args[7].
void createAttachment(RValue& result, VXObjectBase* self, RValue* args, uint32_t colour, float alpha) {
  SkeletonInstance* s = State(self);
  const int32_t index = I(args, 1), frame = I(args, 2);
  CSprite* sp = SpriteTable_At(index);
  // A missing skeleton, missing sprite or negative frame fails silently with -1; only the wrong
  // sprite type below writes a message.
  if (!s || !sp || frame < 0) return Real(result, -1);
  if (sp->type != SPRITE_BITMAP) {
    const char* n = SpriteTable_NameOf(index);
    ReleaseConsole->WriteFormatted("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                                   n ? n : "");
    return Real(result, -1);
  }
  const bool made = s->SetAttachmentFromSprite(T(args, 0).c_str(), sp, frame, F(args, 3), F(args, 4), F(args, 5),
                                               F(args, 6), F(args, 7), colour, alpha);
  Real(result, made ? 1 : -1);
}
BI(F_SkeletonAttachmentCreate) {
  createAttachment(result, self, args, kWhite, 1);
}
BI(F_SkeletonAttachmentCreateColour) {
  createAttachment(result, self, args, static_cast<uint32_t>(I(args, 8)), F(args, 9));
}

// ---- Bones and slots ----

const RValue* mapValue(CDS_HashMap* map, const char* key) {
  // The key is a temporary value, released once the lookup is over. The returned pointer refers
  // into the map's element, so it must be used before the map changes; the callers hold a DsLock
  // during that time.
  RValue k;
  RValue_InitCString(&k, key);
  DSMapElement* e = map->FindElement(&k);
  RValue_Release(&k);
  return e ? &e->value : nullptr;
}
// A missing key leaves the field as it was, so a map holding only "angle" changes the rotation and
// nothing else.
void readKey(CDS_HashMap* map, const char* key, float* field) {
  if (const RValue* v = mapValue(map, key)) *field = static_cast<float>(RValue_ToReal(v));
}

// 1 done, 0 no such bone or map, -1 no skeleton.
BI(F_SkeletonBoneDataGet) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  // The lock is taken before the map index is resolved and lasts until the function returns, so it
  // covers the whole use of the map pointer.
  DsLock lock;
  // This reads the bone's setup data and not its current pose, which skeleton_bone_state_get
  // returns.
  spBoneData* b = spSkeletonData_findBone(s->skeletonData, T(args, 0).c_str());
  const int32_t m = I(args, 1);
  CDS_HashMap* map = DSMap_FromIndex(m);
  if (!b || !map) return Real(result, 0);
  // The map is emptied only after both bone and map were found, so a failed call leaves its
  // contents in place.
  map->Clear();
  DSMap_InsertReal(m, "length", b->length);
  DSMap_InsertReal(m, "x", b->x);
  DSMap_InsertReal(m, "y", b->y);
  DSMap_InsertReal(m, "angle", b->rotation);
  DSMap_InsertReal(m, "xscale", b->scaleX);
  DSMap_InsertReal(m, "yscale", b->scaleY);
  // A root bone gets an empty "parent" here, while the state version leaves the key out.
  DSMap_InsertText(m, "parent", b->parent ? b->parent->name.c_str() : "");
  Real(result, 1);
}
BI(F_SkeletonBoneDataSet) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  DsLock lock;
  spBoneData* b = spSkeletonData_findBone(s->skeletonData, T(args, 0).c_str());
  CDS_HashMap* map = DSMap_FromIndex(I(args, 1));
  if (!b || !map) return Real(result, 0);
  // Takes the same keys as the getter writes, except "parent": the bone hierarchy cannot be
  // changed this way, and the key is ignored.
  readKey(map, "length", &b->length);
  readKey(map, "x", &b->x);
  readKey(map, "y", &b->y);
  readKey(map, "angle", &b->rotation);
  readKey(map, "xscale", &b->scaleX);
  readKey(map, "yscale", &b->scaleY);
  Real(result, 1);
}
BI(F_SkeletonBoneStateGet) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  DsLock lock;
  spBone* b = spSkeleton_findBone(s->skeleton, T(args, 0).c_str());
  const int32_t m = I(args, 1);
  CDS_HashMap* map = DSMap_FromIndex(m);
  if (!b || !map) return Real(result, 0);
  map->Clear();
  // The first five values are local to the parent bone, and those starting with "world" are in
  // skeleton space. The local ones are what skeleton_bone_state_set can write back.
  DSMap_InsertReal(m, "x", b->x);
  DSMap_InsertReal(m, "y", b->y);
  DSMap_InsertReal(m, "angle", b->rotation);
  DSMap_InsertReal(m, "xscale", b->scaleX);
  DSMap_InsertReal(m, "yscale", b->scaleY);
  DSMap_InsertReal(m, "worldX", b->worldX);
  DSMap_InsertReal(m, "worldY", b->worldY);
  DSMap_InsertReal(m, "worldAngleX", spBone_getWorldRotationX(b));
  DSMap_InsertReal(m, "worldAngleY", spBone_getWorldRotationY(b));
  DSMap_InsertReal(m, "worldScaleX", spBone_getWorldScaleX(b));
  DSMap_InsertReal(m, "worldScaleY", spBone_getWorldScaleY(b));
  // The applied rotation is kept apart from "angle" because constraints can make the two differ.
  DSMap_InsertReal(m, "appliedAngle", b->arotation);
  if (b->parent) DSMap_InsertText(m, "parent", b->parent->data->name.c_str());
  Real(result, 1);
}
BI(F_SkeletonBoneStateSet) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  DsLock lock;
  spBone* b = spSkeleton_findBone(s->skeleton, T(args, 0).c_str());
  CDS_HashMap* map = DSMap_FromIndex(I(args, 1));
  if (!b || !map) return Real(result, 0);
  // Only local values are read. World values and "appliedAngle" in the map are ignored, so a map
  // from the getter can be edited and passed straight back.
  readKey(map, "x", &b->x);
  readKey(map, "y", &b->y);
  readKey(map, "angle", &b->rotation);
  readKey(map, "xscale", &b->scaleX);
  readKey(map, "yscale", &b->scaleY);
  Real(result, 1);
}
BI(F_SkeletonCollisionDrawSet) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  s->drawCollision = B(args, 0) ? 1 : 0;
  Real(result, 1);
}

float clamp01(float v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}

BI(F_SkeletonSlotColourSet) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  if (spSlot* slot = spSkeleton_findSlot(s->skeleton, T(args, 0).c_str())) {
    // Red sits in the lowest byte, then green, then blue: 0x0080FF gives red 255, green 128 and
    // blue 0. Dividing by 255 maps each byte to the range 0 to 1.
    const uint32_t c = static_cast<uint32_t>(I(args, 1));
    spColor_setFromFloats(&slot->color, static_cast<float>(c & 0xFF) / 255.0f,
                          static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                          slot->color.a);
    // The colour call above was given the old alpha, so the slot's alpha comes only from this
    // clamped argument; 1.5 is stored as 1.
    slot->color.a = clamp01(F(args, 2));
  }
  // A slot that does not exist also answers 1; only a missing skeleton gives -1.
  Real(result, 1);
}
BI(F_SkeletonSlotColourGet) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  const spSlot* slot = spSkeleton_findSlot(s->skeleton, T(args, 0).c_str());
  // The number is 0xFFFFFFFF, so an unknown slot reads as opaque white.
  if (!slot) return Real(result, 4294967295.0);
  // Channels are clamped and then cut off, not rounded: 0.5 * 255 = 127.5 becomes 127.
  auto ch = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(clamp01(v) * 255.0f)); };
  // The top byte is fixed at 0xFF and does not carry the slot's alpha, which has its own getter.
  // Red 1, green 0.5 and blue 0 give 0xFF007FFF. The value goes out as a double, which holds any
  // 32-bit number exactly.
  const uint32_t v = 0xFF000000u + ch(slot->color.b) * 65536u + ch(slot->color.g) * 256u + ch(slot->color.r);
  Real(result, static_cast<double>(v));
}
BI(F_SkeletonSlotAlphaGet) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  const spSlot* slot = spSkeleton_findSlot(s->skeleton, T(args, 0).c_str());
  // An unknown slot answers 1, in line with the white colour given for it above.
  Real(result, slot ? slot->color.a : 1);
}

// Creates a new map on each call and returns its index. Nothing in these functions destroys it, so
// the script that receives the index has to. A null attachment is written as the text "(none)".
int32_t slotMap(const char* name, const char* bone, const char* attachment) {
  const DSMapEntry e[3] = {{"name", 0, name}, {"bone", 0, bone}, {"attachment", 0, attachment ? attachment : "(none)"}};
  return DSMap_NewFromEntryList(e, 3);
}

BI(F_SkeletonSlotDataInstance) {
  SkeletonInstance* s = State(self);
  if (!s) return Real(result, -1);
  const int32_t list = I(args, 0);
  if (!DSList_FromIndex(list)) {
    Runtime_FatalError("Data structure with index does not exist.");
    return;
  }
  DsLock lock;
  // Walks the instance's live slots, so "attachment" is what each slot shows now;
  // skeleton_slot_data reports the setup attachment instead.
  for (const spSlot& slot : s->skeleton->slots) {
    if (!slot.data) continue;
    const int32_t m = slotMap(slot.data->name.c_str(), slot.data->boneData->name.c_str(),
                              slot.attachment ? slot.attachment->name.c_str() : nullptr);
    // Entries are added behind whatever the list already holds, so two calls on a skeleton with 5
    // slots leave 10 maps in it.
    DSList_AppendInt64(list, m);
  }
  Real(result, 1);
}

// The sprite's skeleton data for the sprite-and-list built-ins; raises their errors.
spSkeletonData* spriteSkeleton(const RValue* args, const char* what, int32_t* list) {
  // The list index is written only once the sprite has passed its test, so callers must not use it
  // unless the return value is non-null.
  CSprite* sp = SpriteTable_At(I(args, 0));
  if (!sp || sp->type != SPRITE_SKELETAL) {
    Runtime_FatalError("%s: Sprite is not a Skeleton", what);
    return nullptr;
  }
  *list = I(args, 1);
  if (!DSList_FromIndex(*list)) {
    Runtime_FatalError("Data structure with index does not exist.");
    return nullptr;
  }
  // A skeletal sprite whose skeleton did not become valid gives null without raising an error.
  return sp->skeleton && sp->skeleton->IsValid() ? sp->skeleton->skeletonData : nullptr;
}

void appendText(int32_t list, const std::string& t) {
  // The list is looked up again for each text and not kept as a pointer between calls. If it is
  // gone the text is dropped quietly.
  CDS_List* l = DSList_FromIndex(list);
  if (!l) return;
  RValue v;
  RValue_InitCString(&v, t.c_str());
  l->Append(&v);
  RValue_Release(&v);
}

BI(F_SkeletonSlotData) {
  int32_t list;
  spSkeletonData* d = spriteSkeleton(args, "skeleton_slot_map", &list);
  if (!d) return Real(result, -1);
  DsLock lock;
  for (const auto& slot : d->slots)
    DSList_AppendInt64(list, slotMap(slot->name.c_str(), slot->boneData->name.c_str(),
                                     slot->hasAttachmentName ? slot->attachmentName.c_str() : nullptr));
  Real(result, 1);
}
BI(F_SkeletonAnimationList) {
  int32_t list;
  if (spSkeletonData* d = spriteSkeleton(args, "skeleton_animation_list", &list))
    for (const auto& a : d->animations) appendText(list, a->name);
  // The list functions for animations, skins, bones and slots answer -1 in every case. Only the
  // list's contents show whether anything was found.
  Real(result, -1);
}
BI(F_SkeletonSkinList) {
  int32_t list;
  if (spSkeletonData* d = spriteSkeleton(args, "skeleton_skin_list", &list))
    for (const auto& s : d->skins) appendText(list, s->name);
  Real(result, -1);
}
BI(F_SkeletonBoneList) {
  int32_t list;
  if (spSkeletonData* d = spriteSkeleton(args, "skeleton_bone_list", &list))
    for (const auto& b : d->bones) appendText(list, b->name);
  Real(result, -1);
}
BI(F_SkeletonSlotList) {
  int32_t list;
  if (spSkeletonData* d = spriteSkeleton(args, "skeleton_slot_list", &list))
    for (const auto& s : d->slots) appendText(list, s->name);
  Real(result, -1);
}

// ---- Bounds and picking ----

BI(F_SkeletonGetMinmax) {
  SkeletonInstance* s = State(self);
  float box[4] = {0, 0, 0, 0};
  // The box is zeroed again because a failing GetMinMax may already have written to it.
  if (!s || !s->GetMinMax(box)) box[0] = box[1] = box[2] = box[3] = 0;
  const double v[4] = {box[0], box[1], box[2], box[3]};
  MakeRealArrayResult(result, 4, v);
}
BI(F_SkeletonGetNumBounds) {
  SkeletonInstance* s = State(self);
  Real(result, s ? s->GetBoundsCount() : 0);
}
BI(F_SkeletonGetBounds) {
  SkeletonInstance* s = State(self);
  const char* name = nullptr;
  int32_t count = 0;
  const float* points = nullptr;
  RValue_Release(&result);
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  // Failure keeps the layout of success, with a count of 0 and an empty name, so scripts can
  // always read the first two elements.
  if (!s || !s->GetBoundsPolygon(I(args, 0), &name, &count, &points)) {
    RValue_ArraySetLength(a, 2);
    a->elements[0] = RValue_Real(0);
    RValue_InitCString(&a->elements[1], "");
  } else {
    // Two leading elements and an x, y pair for each point: a triangle has count 3 and fills 2 + 2
    // * 3 = 8 elements.
    RValue_ArraySetLength(a, 2 + 2 * count);
    a->elements[0] = RValue_Real(count);
    RValue_InitCString(&a->elements[1], name ? name : "");
    for (int32_t i = 0; i < 2 * count; ++i) a->elements[2 + i] = RValue_Real(points[i]);
  }
  RValue_InitArray(&result, a);
}
BI(F_SkeletonFindSlot) {
  CInstance* inst = Self(self);
  SkeletonInstance* s = State(self);
  if (!s) return;
  const int32_t list = I(args, 2);
  if (!DSList_FromIndex(list)) {
    Runtime_FatalError("Data structure with index does not exist.");
    return;
  }
  // The search runs on the sprite the instance currently shows, and its findings go into the list;
  // result is left untouched, also when there is no skeleton.
  if (CSprite* sp = SpriteTable_At(inst->spriteIndex)) sp->SkeletonFindSlot(inst, F(args, 0), F(args, 1), list);
}

// ---- Drawing ----

CSprite* skeletalSprite(int32_t index) {
  CSprite* sp = SpriteTable_At(index);
  // Returns the sprite only if it can really be drawn as a skeleton. The draw calls then end
  // quietly, with no message for a wrong or broken sprite.
  return sp && sp->type == SPRITE_SKELETAL && sp->skeleton && sp->skeleton->IsValid() ? sp : nullptr;
}
const char* optText(const RValue* args, int i, std::string* hold) {
  *hold = T(args, i);
  // The pointer refers to the caller's string, which must stay alive and unchanged until the draw
  // call returns. That is why each text argument has a string of its own.
  return hold->c_str();
}

BI(F_DrawSkeleton) {
  // Drawing answers -1 on every path, so the value does not report failure.
  Real(result, -1);
  const int32_t index = I(args, 0);
  CSprite* sp = skeletalSprite(index);
  if (!sp) return;
  CInstance* inst = Self(self);
  // The calling instance is passed along only if it shows the very sprite being drawn. For any
  // other sprite null is passed, so its state is not mixed with a foreign skeleton.
  CInstance* use = inst && inst->spriteIndex == index ? inst : nullptr;
  std::string anim, skin;
  sp->skeleton->DrawSkeleton(optText(args, 1, &anim), optText(args, 2, &skin), static_cast<float>(I(args, 3)),
                             F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                             static_cast<uint32_t>(I(args, 9)), F(args, 10), use);
}
BI(F_DrawSkeletonTime) {
  Real(result, -1);
  CSprite* sp = skeletalSprite(I(args, 0));
  if (!sp) return;
  std::string anim, skin;
  // The third argument stays a fractional time here, whereas draw_skeleton reads a whole frame
  // number through I.
  sp->skeleton->DrawAtTime(optText(args, 1, &anim), optText(args, 2, &skin), F(args, 3), F(args, 4), F(args, 5),
                           F(args, 6), F(args, 7), F(args, 8), static_cast<uint32_t>(I(args, 9)), F(args, 10));
}
BI(F_DrawSkeletonInstance) {
  Real(result, -1);
  // The first argument is an instance id, not a sprite index; the sprite comes from that instance,
  // and self plays no part.
  const int32_t id = I(args, 0);
  VXObjectBase* o = Instance_FindById(id);
  CInstance* inst = Object_IsInstance(o) ? static_cast<CInstance*>(o) : nullptr;
  if (!inst) {
    DebugConsole->WriteFormatted("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  SkeletonInstance* st = Instance_GetSkeletonState(inst);
  if (!st) {
    DebugConsole->WriteFormatted("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  CSprite* sp = skeletalSprite(inst->spriteIndex);
  if (!sp) return;
  std::string anim, skin;
  sp->skeleton->DrawInstanceCopy(*st, optText(args, 1, &anim), optText(args, 2, &skin), static_cast<float>(I(args, 3)),
                                 F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                                 static_cast<uint32_t>(I(args, 9)), F(args, 10));
}
BI(F_DrawSkeletonCollision) {
  Real(result, -1);
  CSprite* sp = skeletalSprite(I(args, 0));
  if (!sp) return;
  std::string anim;
  // There is no skin argument, so each value after the animation name sits one place earlier than
  // in draw_skeleton: the frame is args[2] and the position starts at args[3].
  sp->skeleton->DrawCollision(optText(args, 1, &anim), static_cast<float>(I(args, 2)), F(args, 3), F(args, 4),
                              F(args, 5), F(args, 6), F(args, 7), sp);
}

struct Row {
  const char* name;
  BuiltinFunction fn;
};
// Both spellings of colour have a row leading to the same function. The functions are local to
// this unnamed namespace, so a new one needs a row here to be found.
const Row kRows[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet},
    {"skeleton_animation_get", F_SkeletonAnimationGet},
    {"skeleton_animation_mix", F_SkeletonAnimationMix},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGetExt},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration},
    {"skeleton_animation_get_frames", F_SkeletonAnimationGetFrames},
    {"skeleton_animation_clear", F_SkeletonAnimationClear},
    {"skeleton_skin_set", F_SkeletonSkinSet},
    {"skeleton_skin_get", F_SkeletonSkinGet},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate},
    {"skeleton_attachment_create_colour", F_SkeletonAttachmentCreateColour},
    {"skeleton_attachment_create_color", F_SkeletonAttachmentCreateColour},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet},
    {"draw_skeleton", F_DrawSkeleton},
    {"draw_skeleton_time", F_DrawSkeletonTime},
    {"draw_skeleton_instance", F_DrawSkeletonInstance},
    {"draw_skeleton_collision", F_DrawSkeletonCollision},
    {"skeleton_animation_list", F_SkeletonAnimationList},
    {"skeleton_skin_list", F_SkeletonSkinList},
    {"skeleton_bone_list", F_SkeletonBoneList},
    {"skeleton_slot_list", F_SkeletonSlotList},
    {"skeleton_slot_data", F_SkeletonSlotData},
    {"skeleton_slot_data_instance", F_SkeletonSlotDataInstance},
    {"skeleton_slot_colour_set", F_SkeletonSlotColourSet},
    {"skeleton_slot_color_set", F_SkeletonSlotColourSet},
    {"skeleton_slot_colour_get", F_SkeletonSlotColourGet},
    {"skeleton_slot_color_get", F_SkeletonSlotColourGet},
    {"skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet},
    {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame},
    {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame},
    {"skeleton_animation_get_event_frames", F_SkeletonAnimationGetEventFrames},
    {"skeleton_get_minmax", F_SkeletonGetMinmax},
    {"skeleton_get_num_bounds", F_SkeletonGetNumBounds},
    {"skeleton_get_bounds", F_SkeletonGetBounds},
    {"skeleton_find_slot", F_SkeletonFindSlot},
};

}  // namespace

// Compares names exactly, case included, and returns nullptr for an unknown one, so callers must
// test the result before calling it.
BuiltinFunction Skeleton_OwnBuiltin(const char* name) {
  for (const Row& r : kRows)
    if (std::strcmp(r.name, name) == 0) return r.fn;
  return nullptr;
}
