// Allocation used by the value module (the memory manager's entry points behind one seam).
#pragma once

#include <cstddef>

void* Value_Alloc(size_t size);
// Resizes block from oldSize to newSize bytes; bytes past oldSize read as zero.
void* Value_Realloc(void* block, size_t oldSize, size_t newSize);
void Value_Free(void* block);
