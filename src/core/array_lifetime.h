// Allocation and freeing of array records. The collector frees unreachable arrays; until it
// tracks them, the live records are kept in a list so that shutdown (and tests) can free them.
#pragma once

#include "core/array_record.h"

RefDynamicArrayOfRValue* Array_NewRecord();
// Releases every cell and frees the storage and the record.
void RValue_ArrayFree(RefDynamicArrayOfRValue* array);
// Frees every live array record.
void Array_FreeAll();
int Array_LiveCount();
