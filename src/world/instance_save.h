// The saved-game record of one instance, and the copy of one live instance into another.
//
// Record (every fixed field 4 bytes little-endian, through the buffer's typed access): s32 id,
// u32 flags, s32 object_index, s32 sprite_index, f32 image_index, image_speed, image_xscale,
// image_yscale, image_angle, image_alpha, u32 image_blend, s32 mask_index, f32 depth, x, y,
// xstart, ystart, xprevious, yprevious, direction, speed, friction, gravity_direction, gravity,
// hspeed, vspeed, s32 bbox_left, bbox_right, bbox_top, bbox_bottom, s32 persistent, 12 x s32
// alarms, s32 has-path-record (176 bytes so far); when 1 the 52-byte path/timeline record; then
// s32 layer id, s32 member count n, and n times {s32 variable id, the value's serial form}.
#pragma once

class CInstance;
class IBuffer;

void Instance_WriteToBuffer(CInstance* inst, IBuffer* buffer);
// Reads one record into an instance constructed at (0, 0) with id 0 and no object lists.
void Instance_ReadFromBuffer(CInstance* inst, IBuffer* buffer, bool link);
void Instance_CopyFrom(CInstance* inst, CInstance* source, bool addToObjectLists);
