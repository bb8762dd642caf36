// The index-based interface through which other subsystems (worker threads included) build and
// read maps, lists, grids, stacks and queues without script calls, and the shutdown of every
// container. Map operations hold "DsMutex"; an index naming no live container reports "Data
// structure with index does not exist." unless a function says otherwise.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CDS_HashMap;
class CDS_List;

int32_t DSMap_New();
// count triples (const char* key, double real, const char* text or null): the value is a copy of
// the text when given, else the real; the first of repeated keys wins.
int32_t DSMap_NewFromEntries(int32_t count, ...);
// The same from an array, without the varargs' need for exact double and pointer arguments.
struct DSMapEntry {
  const char* key;
  double real;
  const char* text;  // null: the value is the real
};
int32_t DSMap_NewFromEntryList(const DSMapEntry* entries, int32_t count);
bool DSMap_AddDirect(int32_t index, const RValue* key, const RValue* value);
void DSMap_InsertReal(int32_t index, const char* key, double value);
void DSMap_InsertInt(int32_t index, const char* key, int32_t value);
void DSMap_InsertInt64(int32_t index, const char* key, int64_t value);
void DSMap_InsertText(int32_t index, const char* key, const char* value);
void DSMap_InsertList(int32_t index, const char* key, int32_t listIndex);
void DSMap_EraseAll(int32_t index);
bool DSMap_SafeInsertReal(int32_t index, const char* key, double value);
CDS_HashMap* DSMap_FromIndex(int32_t index);
void DSMap_Free(int32_t index);
bool DSMap_TryInsertText(int32_t index, const char* key, const char* value);
bool DSMap_TryInsertReal(int32_t index, const char* key, double value);
// Destroys the map at a live index (nested marked containers first) and empties its slot.
void DSMap_Destroy(int32_t index);

int32_t DSList_New();
void DSList_AppendInt64(int32_t index, int64_t value);
void DSList_AppendMap(int32_t index, int32_t mapIndex);
void DSList_EraseAll(int32_t index);
CDS_List* DSList_FromIndex(int32_t index);
void DSList_Destroy(int32_t index);
int32_t DSGrid_New(int32_t width, int32_t height);
int32_t DSStack_New();
void DSQueue_Pop(int32_t index, RValue* out);
int32_t DSQueue_Count(int32_t index);

void DS_FreeAll();
// Called at the end of DS_FreeAll to set async_load to -1 (filled by the async request list).
extern void (*DS_ResetAsyncLoad)();
