/*
 * Writes one instance to a buffer in a fixed field order, reads it back in that order, and copies
 * one live instance onto another without a buffer. Writer and reader share the put and take
 * helpers and must change together: a field added on one side only shifts everything after it.
 * Script variables come last, as id and value pairs found through memberCell. The reader and the
 * copy also rebuild what plain fields do not cover: the object binding, the collision tree entry
 * and the path and timeline record.
 */
#include "world/instance_save.h"
#include "world/skeleton_hooks.h"

#include "core/array_record.h"
#include "core/gc.h"
#include "core/ibuffer.h"
#include "core/property_map.h"
#include "core/value_compare.h"
#include "core/value_ops.h"
#include "world/bbox.h"
#include "world/collision.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/path_follow.h"

namespace {

// Goes through an RValue because the buffer's typed access takes one. A double holds every 32-bit
// integer and every float value exactly, so the detour costs no precision.
void put(IBuffer* b, BufferDataType type, double v) {
  RValue value = RValue_Real(v);
  b->Write(type, &value);
}

double take(IBuffer* b, BufferDataType type) {
  RValue value = RValue_Undefined();
  b->Read(type, &value);
  // A Read that leaves the value undefined counts as 0, so undefined is not passed on to the
  // numeric conversion.
  const double d = value.Kind() == VALUE_UNDEFINED ? 0.0 : RValue_ToReal(&value);
  RValue_Release(&value);
  return d;
}

int32_t takeS32(IBuffer* b) {
  return static_cast<int32_t>(take(b, eBuffer_S32));
}
float takeF32(IBuffer* b) {
  return static_cast<float>(take(b, eBuffer_F32));
}
uint32_t takeU32(IBuffer* b) {
  // By way of int64, so that a value of -1 becomes 4294967295; casting a negative double straight
  // to an unsigned type is undefined.
  return static_cast<uint32_t>(static_cast<int64_t>(take(b, eBuffer_U32)));
}

// An instance with a slot array keeps the member at slots[id]; otherwise the cell is looked up by
// id and added when missing. Writer and reader both come here, so they address the same cell.
RValue* memberCell(CInstance* inst, int32_t id) {
  return inst->slots ? &inst->slots[id] : inst->GetOrAddMemberById(id);
}

}  // namespace

void Instance_WriteToBuffer(CInstance* inst, IBuffer* b) {
  // Must come before the flags and the bbox fields are written, since both go into the record as
  // they stand at that moment.
  Instance_EnsureBox(inst, true);
  put(b, eBuffer_S32, inst->id);
  put(b, eBuffer_U32, inst->flags);
  put(b, eBuffer_S32, inst->objectIndex);
  put(b, eBuffer_S32, inst->spriteIndex);
  for (float f : {inst->imageIndex, inst->imageSpeed, inst->imageXScale, inst->imageYScale, inst->imageAngle,
                  inst->imageAlpha})
    put(b, eBuffer_F32, f);
  put(b, eBuffer_U32, inst->imageBlend);
  put(b, eBuffer_S32, inst->maskIndex);
  for (float f : {inst->depth, float(inst->x), float(inst->y), inst->xstart, inst->ystart, inst->xprevious,
                  inst->yprevious, inst->direction, inst->speed, float(inst->friction),
                  inst->gravityDirection, float(inst->gravity), float(inst->hspeed), float(inst->vspeed)})
    put(b, eBuffer_F32, f);
  // The order is left, right, top, bottom. The reader uses the same one; a left, top, right,
  // bottom order on one side would swap the two middle fields without any error.
  for (int32_t v : {inst->bboxLeft, inst->bboxRight, inst->bboxTop, inst->bboxBottom}) put(b, eBuffer_S32, v);
  put(b, eBuffer_S32, (inst->flags & INST_PERSISTENT) ? 1 : 0);
  for (int32_t a : inst->alarms) put(b, eBuffer_S32, a);
  // When there is no record a single 0 is written and no path fields follow; the reader then skips
  // its path setters.
  const CInstancePathTimeline* pt = inst->pathTimeline;
  put(b, eBuffer_S32, pt ? 1 : 0);
  if (pt) {
    put(b, eBuffer_S32, pt->pathIndex);
    for (float f :
         {pt->pathPosition, pt->pathPositionPrevious, pt->pathSpeed, pt->pathScale, pt->pathOrientation})
      put(b, eBuffer_F32, f);
    put(b, eBuffer_S32, pt->pathEndAction);
    put(b, eBuffer_F32, pt->pathXOffset);
    put(b, eBuffer_F32, pt->pathYOffset);
    put(b, eBuffer_S32, pt->timelineIndex);
    for (float f : {pt->timelinePrevious, pt->timelinePosition, pt->timelineSpeed}) put(b, eBuffer_F32, f);
  }
  put(b, eBuffer_S32, inst->layerId);
  const PropertyMap* map = inst->propertyMap;
  const int32_t n = map ? map->count : 0;
  put(b, eBuffer_S32, n);
  // Without a path record and without members the whole record is 184 bytes: 176 fixed, 4 for the
  // layer id and 4 for the zero count.
  if (!map) return;
  int32_t written = 0;
  // Used entries lie scattered over the capacity, the empty ones having a null cell. The test on
  // written ends the walk early and keeps the record from holding more pairs than the count
  // announced.
  for (int32_t i = 0; i < map->capacity && written < n; ++i) {
    const PropertyMap::Entry& e = map->entries[i];
    if (!e.cell) continue;
    put(b, eBuffer_S32, e.key);
    // The value comes from memberCell rather than e.cell, because an instance with slots is read
    // through its slot; the map entry supplies the key.
    RValue_Serialize(memberCell(inst, e.key), b);
    ++written;
  }
}

void Instance_ReadFromBuffer(CInstance* inst, IBuffer* b, bool link) {
  inst->id = takeS32(b);
  const uint32_t saved = takeU32(b);
  // The tree entry is not part of the record: whatever the saved word says, this instance has none.
  inst->flags = (saved & ~(INST_ON_LAYER | INST_IN_COLLISION_TREE)) | (inst->flags & INST_ON_LAYER);
  const int32_t objectIndex = takeS32(b);
  // An instance saved while deactivated is bound to its object with link off, whatever the caller
  // asked for.
  inst->SetObjectIndex(objectIndex, link && !(saved & INST_DEACTIVATED));
  // Binding took solid and visible from the object; the instance keeps what it had when saved.
  inst->flags = (inst->flags & ~(INST_VISIBLE | INST_SOLID)) | (saved & (INST_VISIBLE | INST_SOLID));
  if (saved & INST_SOLID) {
    inst->flags |= INST_BOX_DIRTY;
    inst->UpdateInCollisionTree();
  }
  inst->frameCountSeen = -1.0f;
  inst->spriteIndex = takeS32(b);
  for (float* f : {&inst->imageIndex, &inst->imageSpeed, &inst->imageXScale, &inst->imageYScale,
                   &inst->imageAngle, &inst->imageAlpha})
    *f = takeF32(b);
  inst->imageBlend = takeU32(b);
  inst->maskIndex = takeS32(b);
  // The motion fields are assigned, not written through pointers, so that the motion pass sees them.
  inst->depth = takeF32(b);
  inst->x = takeF32(b);
  inst->y = takeF32(b);
  for (float* f :
       {&inst->xstart, &inst->ystart, &inst->xprevious, &inst->yprevious, &inst->direction, &inst->speed})
    *f = takeF32(b);
  inst->friction = takeF32(b);
  inst->gravityDirection = takeF32(b);
  inst->gravity = takeF32(b);
  inst->hspeed = takeF32(b);
  inst->vspeed = takeF32(b);
  for (int32_t* v : {&inst->bboxLeft, &inst->bboxRight, &inst->bboxTop, &inst->bboxBottom}) *v = takeS32(b);
  // This word has the last say over the persistent bit that already came in with the saved flags.
  if (takeS32(b) != 0)
    inst->flags |= INST_PERSISTENT;
  else
    inst->flags &= ~INST_PERSISTENT;
  for (int32_t& a : inst->alarms) a = takeS32(b);
  if (takeS32(b) != 0) {
    // One take per statement: as arguments of a single call their evaluation order would be
    // unspecified and fields could change places.
    Instance_SetPathIndex(inst, takeS32(b));
    Instance_SetPathPosition(inst, takeF32(b));
    Instance_SetPathPositionPrevious(inst, takeF32(b));
    Instance_SetPathSpeed(inst, takeF32(b));
    Instance_SetPathScale(inst, takeF32(b));
    Instance_SetPathOrientation(inst, takeF32(b));
    Instance_SetPathEndAction(inst, takeS32(b));
    Instance_SetPathXOffset(inst, takeF32(b));
    Instance_SetPathYOffset(inst, takeF32(b));
    inst->SetTimelineIndex(takeS32(b));
    inst->SetTimelinePreviousPosition(takeF32(b));
    inst->SetTimelinePosition(takeF32(b));
    inst->SetTimelineSpeed(takeF32(b));
  }
  inst->layerId = takeS32(b);
  const int32_t n = takeS32(b);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = takeS32(b);
    if (id < 0) break;  // a record from elsewhere: stop rather than index with it
    RValue* cell = memberCell(inst, id);
    // Binding may already have put a value in this cell, so it is released before the new one is
    // written over it.
    RValue_Release(cell);
    RValue_Deserialize(cell, b);
  }
}

void Instance_CopyFrom(CInstance* inst, CInstance* src, bool addToObjectLists) {
  // Leaves the old type's list first; once objectType is overwritten, that list can no longer be
  // reached from the instance.
  if (inst->objectType) inst->objectType->RemoveInstance(inst);
  inst->objectType = nullptr;
  inst->frameCountSeen = -1.0f;
  // The id is copied too, so both instances carry the same one while they exist together.
  inst->id = src->id;
  inst->spriteIndex = src->spriteIndex;
  inst->seqHeadPosition = src->seqHeadPosition;
  inst->seqHeadPrevious = src->seqHeadPrevious;
  inst->seqHeadDirection = src->seqHeadDirection;
  inst->imageIndex = src->imageIndex;
  inst->imageSpeed = src->imageSpeed;
  inst->imageXScale = src->imageXScale;
  inst->imageYScale = src->imageYScale;
  inst->imageAngle = src->imageAngle;
  inst->imageAlpha = src->imageAlpha;
  inst->imageBlend = src->imageBlend;
  inst->maskIndex = src->maskIndex;
  inst->depth = src->depth;
  inst->x = src->x;
  inst->y = src->y;
  inst->xstart = src->xstart;
  inst->ystart = src->ystart;
  inst->xprevious = src->xprevious;
  inst->yprevious = src->yprevious;
  inst->direction = src->direction;
  inst->speed = src->speed;
  inst->friction = src->friction;
  inst->gravityDirection = src->gravityDirection;
  inst->gravity = src->gravity;
  inst->hspeed = src->hspeed;
  inst->vspeed = src->vspeed;
  inst->bboxLeft = src->bboxLeft;
  inst->bboxTop = src->bboxTop;
  inst->bboxRight = src->bboxRight;
  inst->bboxBottom = src->bboxBottom;
  inst->objectIndex = src->objectIndex;
  inst->objectType = src->objectType;
  // Waits until objectIndex and objectType hold the source's values, since the instance joins the
  // list of its new type.
  if (addToObjectLists && inst->objectType) inst->objectType->AddInstance(inst);
  if (src->flags & INST_BOX_DIRTY) {
    inst->flags |= INST_BOX_DIRTY;
    inst->UpdateInCollisionTree();
  } else {
    inst->flags &= ~INST_BOX_DIRTY;
  }
  for (int i = 0; i < 12; ++i) inst->alarms[i] = src->alarms[i];
  if (Skeleton_Hooks.copyState) Skeleton_Hooks.copyState(inst, src);
  if (const PropertyMap* map = src->propertyMap) {
    // Walks the source's members only: one that just the destination has keeps its value.
    for (int32_t i = 0; i < map->capacity; ++i) {
      const PropertyMap::Entry& e = map->entries[i];
      if (!e.cell) continue;
      RValue* cell = inst->GetOrAddMemberById(e.key);
      RValue_Release(cell);
      RValueOp_CopyInit(cell, e.cell);
      // The cell now refers to a collected object or array through inst, so the collector is told
      // of the new reference.
      if (cell->Kind() == VALUE_OBJECT) GC_WriteBarrier(inst, cell->obj);
      if (cell->Kind() == VALUE_ARRAY) GC_WriteBarrier(inst, Array_AsObject(cell->arr));
    }
  }
  inst->flags = src->flags;
  if (const CInstancePathTimeline* pt = src->pathTimeline) {
    Instance_SetPathIndex(inst, pt->pathIndex);
    Instance_SetPathPosition(inst, pt->pathPosition);
    Instance_SetPathSpeed(inst, pt->pathSpeed);
    Instance_SetPathScale(inst, pt->pathScale);
    Instance_SetPathOrientation(inst, pt->pathOrientation);
    Instance_SetPathEndAction(inst, pt->pathEndAction);
    // Written straight into the record, which the setters above must have created by this point.
    inst->pathTimeline->pathPositionPrevious = pt->pathPositionPrevious;
    // The offsets place the path: without them a relative path would jump to the room's origin.
    Instance_SetPathXOffset(inst, pt->pathXOffset);
    Instance_SetPathYOffset(inst, pt->pathYOffset);
    inst->SetTimelineIndex(pt->timelineIndex);
    inst->SetTimelinePreviousPosition(pt->timelinePrevious);
    inst->SetTimelinePosition(pt->timelinePosition);
    inst->SetTimelineSpeed(pt->timelineSpeed);
  }
  inst->creationCode = src->creationCode;
  inst->preCreationCode = src->preCreationCode;
  // Only the number is copied; no layer element is made for the copy here.
  inst->layerId = src->layerId;
}
