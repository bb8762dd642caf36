// Seam to the collector: write barrier and the container root stack.
#pragma once

class VXObjectBase;

// Records that container now refers to object (both may be null).
void Value_WriteBarrier(VXObjectBase* container, VXObjectBase* object);
VXObjectBase* Value_TopRoot();
void Value_PushRoot(VXObjectBase* object);
void Value_PopRoot();
// The global object, the container of last resort for the write barrier.
VXObjectBase* Value_GlobalObject();
