// The engine's own JSON document model and its writer.
//
// Values are reference counted (plain integers: one thread uses a document at a time) and live on
// the C runtime heap, not the memory manager. JSON null is usually "no value" (a null pointer); a
// record of type JSON_NULL exists for producers that want a real record. Every accessor accepts no
// value. Objects keep their members in an open-addressing table that also chains entries in
// insertion order; arrays are growable pointer lists.
#pragma once

#include <cstdint>

enum JsonType : int32_t {
  JSON_NULL = 0,
  JSON_BOOLEAN = 1,
  JSON_DOUBLE = 2,
  JSON_INT = 3,
  JSON_OBJECT = 4,
  JSON_ARRAY = 5,
  JSON_STRING = 6,
};

// Growable zero-terminated text; a new buffer has capacity 32.
struct JsonPrintBuffer {
  char* text;
  int32_t length;    // bytes in use, terminator not counted
  int32_t capacity;  // bytes allocated
};

struct JsonArrayList {
  void** items;
  int32_t length;
  int32_t capacity;
  void (*freeItem)(void* item);
};

// Slot of a member table. key: all bits set = empty slot, all bits set but the lowest = freed.
struct JsonMemberEntry {
  const void* key;
  const void* value;
  JsonMemberEntry* next;  // insertion order
  JsonMemberEntry* prev;
};

struct JsonMemberTable {
  int32_t size;
  int32_t count;
  int32_t collisions;
  int32_t resizes;
  int32_t lookups;
  int32_t inserts;
  int32_t deletes;
  const char* name;
  JsonMemberEntry* head;
  JsonMemberEntry* tail;
  JsonMemberEntry* entries;
  void (*freeEntry)(JsonMemberEntry* entry);
  uint32_t (*hash)(const void* key);
  bool (*equal)(const void* a, const void* b);
};

struct JsonValue {
  int32_t type;
  void (*destroy)(JsonValue* value);
  int32_t (*toText)(JsonValue* value, JsonPrintBuffer* out);
  int32_t refCount;
  JsonPrintBuffer* textCache;
  union {
    int32_t boolean;
    double dbl;
    int32_t integer;
    JsonMemberTable* object;
    JsonArrayList* array;
    char* string;
  } payload;
};

inline const void* const kJsonEntryEmpty = reinterpret_cast<const void*>(~uintptr_t{0});
inline const void* const kJsonEntryFreed = reinterpret_cast<const void*>(~uintptr_t{1});

// Print buffer.
JsonPrintBuffer* JsonPrintBuffer_New();
int32_t JsonPrintBuffer_Append(JsonPrintBuffer* pb, const char* bytes, int32_t count);
int32_t JsonPrintBuffer_AppendFormat(JsonPrintBuffer* pb, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void JsonPrintBuffer_Reset(JsonPrintBuffer* pb);
void JsonPrintBuffer_Free(JsonPrintBuffer* pb);

// Array list.
JsonArrayList* JsonArrayList_New(void (*freeItem)(void*));
int32_t JsonArrayList_Add(JsonArrayList* list, void* item);
int32_t JsonArrayList_Put(JsonArrayList* list, int32_t index, void* item);
void* JsonArrayList_Get(JsonArrayList* list, int32_t index);
int32_t JsonArrayList_Length(JsonArrayList* list);
void JsonArrayList_Free(JsonArrayList* list);

// Member table.
JsonMemberTable* lh_table_new(int32_t size, const char* name, void (*freeEntry)(JsonMemberEntry*),
                              uint32_t (*hash)(const void*), bool (*equal)(const void*, const void*));
JsonMemberTable* JsonMemberTable_New(int32_t size, const char* name, void (*freeEntry)(JsonMemberEntry*));
int32_t JsonMemberTable_Insert(JsonMemberTable* t, const void* key, const void* value);
JsonMemberEntry* JsonMemberTable_LookupEntry(JsonMemberTable* t, const void* key);
const void* JsonMemberTable_Find(JsonMemberTable* t, const void* key);
int32_t JsonMemberTable_DeleteEntry(JsonMemberTable* t, JsonMemberEntry* entry);
int32_t JsonMemberTable_DeleteKey(JsonMemberTable* t, const void* key);
void JsonMemberTable_Resize(JsonMemberTable* t, int32_t newSize);
void JsonMemberTable_Free(JsonMemberTable* t);
uint32_t JsonStringHash(const void* key);

// Values.
JsonValue* JsonNewNull();
JsonValue* JsonNewBoolean(int32_t flag);
JsonValue* JsonNewDouble(double d);
JsonValue* JsonNewInt(int32_t i);
JsonValue* JsonNewString(const char* text);
JsonValue* JsonNewObject();
JsonValue* JsonNewArray();
JsonValue* JsonRetain(JsonValue* v);
void JsonRelease(JsonValue* v);
int32_t JsonTypeOf(const JsonValue* v);
bool JsonAsBoolean(const JsonValue* v);
double JsonAsDouble(const JsonValue* v);
int32_t JsonAsInt(const JsonValue* v);
const char* JsonAsString(JsonValue* v);
JsonMemberTable* JsonObjectTable(const JsonValue* v);
void JsonObjectAdd(JsonValue* object, const char* name, JsonValue* value);
JsonValue* JsonObjectFind(const JsonValue* object, const char* name);
void JsonArrayAdd(JsonValue* array, JsonValue* value);
int32_t JsonArrayLength(const JsonValue* array);
JsonValue* JsonArrayItem(const JsonValue* array, int32_t index);
// The value's compact JSON text, valid until the value is released or written again.
const char* JsonToText(JsonValue* v);
