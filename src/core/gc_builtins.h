// Script built-ins of the collector, weak references and two small value built-ins. The families
// that list them (the math and the debug families) put these in their rows.
#pragma once

#include "core/rvalue.h"

void F_GcCollect(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_GcEnable(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_GcIsEnabled(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_GcGetStats(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_GcTargetFrameTime(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_GcGetTargetFrameTime(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

void F_WeakRefCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_WeakRefAlive(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_WeakRefAnyAlive(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

// typeof: the kind name of the argument; vxAsm: no effect.
void F_Typeof(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_VxAsm(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
