// The engine's own JSON document model and its writer.
//
// Values are reference counted (plain integers: one thread uses a document at a time). JSON null
// is usually "no value" (a null pointer); a record of type JSON_NULL exists for producers that
// want a real record. Every accessor accepts no value.
//
// Two homes for values:
// - the heap (JsonNew*): each value is its own block and counts its own references;
// - a document arena (the parser's): values, texts and member names live in large aligned chunks
//   freed at once. References to any value of an arena count on the arena; the links from an
//   arena's containers to values of the same arena are not counted, so releasing the last outside
//   reference frees the whole document. Links to values of other homes are counted as usual.
// Objects keep their members in insertion order in one array, with a hash index beside it once
// they outgrow a linear search; arrays are growable pointer lists. Both start small.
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

struct JsonArena;

struct JsonMember {
  const char* name;
  struct JsonValue* value;
};

struct JsonObjectBody {
  JsonMember* members;  // insertion order
  int32_t count;
  int32_t capacity;
  int32_t* index;  // open addressing over member positions (-1 empty); null while small
  int32_t indexSize;
};

struct JsonArrayBody {
  struct JsonValue** items;
  int32_t length;
  int32_t capacity;
};

struct JsonValue {
  int32_t type;
  int32_t refCount;  // heap values only; arena values count on their arena
  union {
    int32_t boolean;
    double dbl;
    int32_t integer;
    JsonObjectBody* object;
    JsonArrayBody* array;
    char* string;
  } payload;
};

// Print buffer.
JsonPrintBuffer* JsonPrintBuffer_New();
int32_t JsonPrintBuffer_Append(JsonPrintBuffer* pb, const char* bytes, int32_t count);
int32_t JsonPrintBuffer_AppendFormat(JsonPrintBuffer* pb, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void JsonPrintBuffer_Reset(JsonPrintBuffer* pb);
void JsonPrintBuffer_Free(JsonPrintBuffer* pb);

// Arenas. A new arena holds one reference of its maker's, dropped with JsonArenaRelease.
JsonArena* JsonArenaNew();
void JsonArenaRelease(JsonArena* arena);
// The arena a value lives in; null for heap values.
JsonArena* JsonArenaOf(const JsonValue* v);
// Values made in an arena (arena null: on the heap, as JsonNew*).
JsonValue* JsonArenaNewBoolean(JsonArena* arena, int32_t flag);
JsonValue* JsonArenaNewDouble(JsonArena* arena, double d);
JsonValue* JsonArenaNewInt(JsonArena* arena, int32_t i);
JsonValue* JsonArenaNewString(JsonArena* arena, const char* text, int32_t length);
JsonValue* JsonArenaNewObject(JsonArena* arena);
JsonValue* JsonArenaNewArray(JsonArena* arena);
// The arena's single copy of a member name (arena null: a copy the caller frees).
const char* JsonArenaIntern(JsonArena* arena, const char* name, int32_t length);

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
// The object's member list; null for anything else.
const JsonObjectBody* JsonObjectMembers(const JsonValue* v);
// Adds value under name (the value's reference passes to the object); a member of that name is
// replaced and the new one goes to the end.
void JsonObjectAdd(JsonValue* object, const char* name, JsonValue* value);
// The same with name already the object's arena's own copy (JsonArenaIntern): no copy is made.
void JsonObjectAddOwnName(JsonValue* object, const char* name, JsonValue* value);
JsonValue* JsonObjectFind(const JsonValue* object, const char* name);
// Removes the member called name; false when there is none.
bool JsonObjectDelete(JsonValue* object, const char* name);
void JsonArrayAdd(JsonValue* array, JsonValue* value);
// Puts value at index (growing with no values between); an item there before is released.
bool JsonArrayPut(JsonValue* array, int32_t index, JsonValue* value);
int32_t JsonArrayLength(const JsonValue* array);
JsonValue* JsonArrayItem(const JsonValue* array, int32_t index);
// The value's compact JSON text, valid until the value is released or written again.
const char* JsonToText(JsonValue* v);
