#include "data/json_value.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- print buffer -------------------------------------------------------------------------------

JsonPrintBuffer* JsonPrintBuffer_New() {
  auto* pb = static_cast<JsonPrintBuffer*>(calloc(1, sizeof(JsonPrintBuffer)));
  if (!pb) return nullptr;
  pb->capacity = 32;
  pb->text = static_cast<char*>(calloc(1, 32));
  if (!pb->text) {
    free(pb);
    return nullptr;
  }
  return pb;
}

int32_t JsonPrintBuffer_Append(JsonPrintBuffer* pb, const char* bytes, int32_t count) {
  if (count < 0) return -1;
  if (count >= pb->capacity - pb->length) {
    int64_t want = int64_t(pb->length) + count + 8;
    int64_t twice = int64_t(pb->capacity) * 2;
    int64_t cap = twice > want ? twice : want;
    if (cap > INT32_MAX) return -1;
    char* t = static_cast<char*>(realloc(pb->text, size_t(cap)));
    if (!t) return -1;
    pb->text = t;
    pb->capacity = int32_t(cap);
  }
  if (count) memcpy(pb->text + pb->length, bytes, size_t(count));
  pb->length += count;
  pb->text[pb->length] = 0;
  return count;
}

int32_t JsonPrintBuffer_AppendFormat(JsonPrintBuffer* pb, const char* format, ...) {
  char local[128];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(local, sizeof local, format, ap);
  va_end(ap);
  if (n < 0) return -1;
  if (n < int(sizeof local)) return JsonPrintBuffer_Append(pb, local, n);
  char* big = static_cast<char*>(malloc(size_t(n) + 1));
  if (!big) return -1;
  va_start(ap, format);
  vsnprintf(big, size_t(n) + 1, format, ap);
  va_end(ap);
  int32_t r = JsonPrintBuffer_Append(pb, big, n);
  free(big);
  return r;
}

void JsonPrintBuffer_Reset(JsonPrintBuffer* pb) {
  pb->length = 0;
  pb->text[0] = 0;
}

void JsonPrintBuffer_Free(JsonPrintBuffer* pb) {
  if (!pb) return;
  free(pb->text);
  free(pb);
}

// ---- array list ---------------------------------------------------------------------------------

JsonArrayList* JsonArrayList_New(void (*freeItem)(void*)) {
  auto* list = static_cast<JsonArrayList*>(calloc(1, sizeof(JsonArrayList)));
  if (!list) return nullptr;
  list->capacity = 32;
  list->freeItem = freeItem;
  list->items = static_cast<void**>(calloc(32, sizeof(void*)));
  if (!list->items) {
    free(list);
    return nullptr;
  }
  return list;
}

int32_t JsonArrayList_Put(JsonArrayList* list, int32_t index, void* item) {
  if (index < 0 || index == INT32_MAX) return -1;
  if (index >= list->capacity) {
    int64_t cap = int64_t(list->capacity) * 2;
    if (cap < int64_t(index) + 1) cap = int64_t(index) + 1;
    if (cap > INT32_MAX / int64_t(sizeof(void*))) return -1;
    void** t = static_cast<void**>(realloc(list->items, size_t(cap) * sizeof(void*)));
    if (!t) return -1;
    memset(t + list->capacity, 0, size_t(cap - list->capacity) * sizeof(void*));
    list->items = t;
    list->capacity = int32_t(cap);
  }
  if (list->items[index] && list->freeItem) list->freeItem(list->items[index]);
  list->items[index] = item;
  if (list->length <= index) list->length = index + 1;
  return 0;
}

int32_t JsonArrayList_Add(JsonArrayList* list, void* item) {
  return JsonArrayList_Put(list, list->length, item);
}

void* JsonArrayList_Get(JsonArrayList* list, int32_t index) {
  if (index < 0 || index >= list->length) return nullptr;
  return list->items[index];
}

int32_t JsonArrayList_Length(JsonArrayList* list) {
  return list->length;
}

void JsonArrayList_Free(JsonArrayList* list) {
  if (!list) return;
  if (list->freeItem)
    for (int32_t i = 0; i < list->length; ++i)
      if (list->items[i]) list->freeItem(list->items[i]);
  free(list->items);
  free(list);
}

// ---- member table -------------------------------------------------------------------------------

uint32_t JsonStringHash(const void* key) {
  uint32_t h = 0;
  for (const signed char* p = static_cast<const signed char*>(key); *p; ++p)
    h = h * 129u + 0x9E370001u + uint32_t(int32_t(*p));
  return h;
}

static bool JsonStringEqual(const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

static JsonMemberEntry* NewSlots(int32_t size) {
  auto* e = static_cast<JsonMemberEntry*>(calloc(size_t(size), sizeof(JsonMemberEntry)));
  if (!e) {
    printf("lh_table_new: calloc failed\n");
    exit(1);
  }
  for (int32_t i = 0; i < size; ++i) e[i].key = kJsonEntryEmpty;
  return e;
}

JsonMemberTable* lh_table_new(int32_t size, const char* name, void (*freeEntry)(JsonMemberEntry*),
                              uint32_t (*hash)(const void*), bool (*equal)(const void*, const void*)) {
  if (size < 1) size = 1;
  auto* t = static_cast<JsonMemberTable*>(calloc(1, sizeof(JsonMemberTable)));
  if (!t) {
    printf("lh_table_new: calloc failed\n");
    exit(1);
  }
  t->size = size;
  t->name = name;
  t->entries = NewSlots(size);
  t->freeEntry = freeEntry;
  t->hash = hash;
  t->equal = equal;
  return t;
}

JsonMemberTable* JsonMemberTable_New(int32_t size, const char* name, void (*freeEntry)(JsonMemberEntry*)) {
  return lh_table_new(size, name, freeEntry, JsonStringHash, JsonStringEqual);
}

void JsonMemberTable_Resize(JsonMemberTable* t, int32_t newSize) {
  JsonMemberTable* n = lh_table_new(newSize, t->name, nullptr, t->hash, t->equal);
  for (JsonMemberEntry* e = t->head; e; e = e->next) JsonMemberTable_Insert(n, e->key, e->value);
  free(t->entries);
  t->size = n->size;
  t->count = n->count;
  t->entries = n->entries;
  t->head = n->head;
  t->tail = n->tail;
  t->resizes++;
  free(n);
}

int32_t JsonMemberTable_Insert(JsonMemberTable* t, const void* key, const void* value) {
  if (t->count > t->size * 0.66) JsonMemberTable_Resize(t, t->size * 2);
  uint32_t slot = t->hash(key) % uint32_t(t->size);
  while (t->entries[slot].key != kJsonEntryEmpty && t->entries[slot].key != kJsonEntryFreed) {
    t->collisions++;
    if (++slot == uint32_t(t->size)) slot = 0;
  }
  JsonMemberEntry* e = &t->entries[slot];
  e->key = key;
  e->value = value;
  t->count++;
  t->inserts++;
  e->next = nullptr;
  e->prev = t->tail;
  if (t->tail)
    t->tail->next = e;
  else
    t->head = e;
  t->tail = e;
  return 0;
}

JsonMemberEntry* JsonMemberTable_LookupEntry(JsonMemberTable* t, const void* key) {
  t->lookups++;
  uint32_t slot = t->hash(key) % uint32_t(t->size);
  for (int32_t visited = 0; visited < t->size; ++visited) {
    JsonMemberEntry* e = &t->entries[slot];
    if (e->key == kJsonEntryEmpty) return nullptr;
    if (e->key != kJsonEntryFreed && t->equal(e->key, key)) return e;
    if (++slot == uint32_t(t->size)) slot = 0;
  }
  return nullptr;
}

const void* JsonMemberTable_Find(JsonMemberTable* t, const void* key) {
  JsonMemberEntry* e = JsonMemberTable_LookupEntry(t, key);
  return e ? e->value : nullptr;
}

int32_t JsonMemberTable_DeleteEntry(JsonMemberTable* t, JsonMemberEntry* e) {
  if (e < t->entries || e >= t->entries + t->size) return -2;
  if (e->key == kJsonEntryEmpty || e->key == kJsonEntryFreed) return -1;
  t->count--;
  if (t->freeEntry) t->freeEntry(e);
  e->key = kJsonEntryFreed;
  e->value = nullptr;
  if (e->prev)
    e->prev->next = e->next;
  else
    t->head = e->next;
  if (e->next)
    e->next->prev = e->prev;
  else
    t->tail = e->prev;
  e->next = e->prev = nullptr;
  return 0;
}

int32_t JsonMemberTable_DeleteKey(JsonMemberTable* t, const void* key) {
  JsonMemberEntry* e = JsonMemberTable_LookupEntry(t, key);
  return e ? JsonMemberTable_DeleteEntry(t, e) : -1;
}

void JsonMemberTable_Free(JsonMemberTable* t) {
  if (!t) return;
  if (t->freeEntry)
    for (JsonMemberEntry* e = t->head; e; e = e->next) t->freeEntry(e);
  free(t->entries);
  free(t);
}

// ---- values -------------------------------------------------------------------------------------

static void FreeRecord(JsonValue* v) {
  JsonPrintBuffer_Free(v->textCache);
  free(v);
}
static void DestroyPlain(JsonValue* v) {
  FreeRecord(v);
}
static void DestroyString(JsonValue* v) {
  free(v->payload.string);
  FreeRecord(v);
}
static void DestroyObject(JsonValue* v) {
  JsonMemberTable_Free(v->payload.object);
  FreeRecord(v);
}
static void DestroyArray(JsonValue* v) {
  JsonArrayList_Free(v->payload.array);
  FreeRecord(v);
}

static int32_t WriteValue(JsonValue* v, JsonPrintBuffer* pb) {
  if (!v) return JsonPrintBuffer_Append(pb, "null", 4);
  return v->toText(v, pb);
}

static int32_t TextNull(JsonValue*, JsonPrintBuffer* pb) {
  return JsonPrintBuffer_Append(pb, "null", 4);
}
static int32_t TextBoolean(JsonValue* v, JsonPrintBuffer* pb) {
  return v->payload.boolean ? JsonPrintBuffer_Append(pb, "true", 4) : JsonPrintBuffer_Append(pb, "false", 5);
}
static int32_t TextInt(JsonValue* v, JsonPrintBuffer* pb) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v->payload.integer);
  return JsonPrintBuffer_Append(pb, buf, int32_t(r.ptr - buf));
}
static int32_t TextDouble(JsonValue* v, JsonPrintBuffer* pb) {
  // "%.32g" without the locale's decimal point.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf - 3, v->payload.dbl, std::chars_format::general, 32);
  char* end = r.ptr;
  if (!memchr(buf, '.', size_t(end - buf))) {
    *end++ = '.';
    *end++ = '0';
  }
  return JsonPrintBuffer_Append(pb, buf, int32_t(end - buf));
}

static int32_t WriteEscaped(JsonPrintBuffer* pb, const char* s) {
  static const char hex[] = "0123456789abcdef";
  const char* run = s;
  const char* p = s;
  for (; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    const char* rep = nullptr;
    switch (c) {
      case '\b':
        rep = "\\b";
        break;
      case '\t':
        rep = "\\t";
        break;
      case '\n':
        rep = "\\n";
        break;
      case '\r':
        rep = "\\r";
        break;
      case '"':
        rep = "\\\"";
        break;
      case '/':
        rep = "\\/";
        break;
      case '\\':
        rep = "\\\\";
        break;
      default:
        break;
    }
    if (!rep && c >= 32) continue;
    if (p > run && JsonPrintBuffer_Append(pb, run, int32_t(p - run)) < 0) return -1;
    if (rep) {
      if (JsonPrintBuffer_Append(pb, rep, 2) < 0) return -1;
    } else {
      char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      if (JsonPrintBuffer_Append(pb, u, 6) < 0) return -1;
    }
    run = p + 1;
  }
  if (p > run && JsonPrintBuffer_Append(pb, run, int32_t(p - run)) < 0) return -1;
  return 0;
}

static int32_t TextString(JsonValue* v, JsonPrintBuffer* pb) {
  if (JsonPrintBuffer_Append(pb, "\"", 1) < 0 || WriteEscaped(pb, v->payload.string) < 0) return -1;
  return JsonPrintBuffer_Append(pb, "\"", 1);
}

static int32_t TextArray(JsonValue* v, JsonPrintBuffer* pb) {
  if (JsonPrintBuffer_Append(pb, "[", 1) < 0) return -1;
  JsonArrayList* list = v->payload.array;
  for (int32_t i = 0; i < list->length; ++i) {
    if (JsonPrintBuffer_Append(pb, i ? ", " : " ", i ? 2 : 1) < 0) return -1;
    if (WriteValue(static_cast<JsonValue*>(list->items[i]), pb) < 0) return -1;
  }
  return JsonPrintBuffer_Append(pb, " ]", 2);
}

static int32_t TextObject(JsonValue* v, JsonPrintBuffer* pb) {
  if (JsonPrintBuffer_Append(pb, "{", 1) < 0) return -1;
  bool first = true;
  for (JsonMemberEntry* e = v->payload.object->head; e; e = e->next) {
    if (!first && JsonPrintBuffer_Append(pb, ",", 1) < 0) return -1;
    first = false;
    if (JsonPrintBuffer_Append(pb, " \"", 2) < 0) return -1;
    if (WriteEscaped(pb, static_cast<const char*>(e->key)) < 0) return -1;
    if (JsonPrintBuffer_Append(pb, "\": ", 3) < 0) return -1;
    if (WriteValue(static_cast<JsonValue*>(const_cast<void*>(e->value)), pb) < 0) return -1;
  }
  return JsonPrintBuffer_Append(pb, " }", 2);
}

static JsonValue* NewValue(int32_t type, void (*destroy)(JsonValue*),
                           int32_t (*toText)(JsonValue*, JsonPrintBuffer*)) {
  auto* v = static_cast<JsonValue*>(calloc(1, sizeof(JsonValue)));
  if (!v) return nullptr;
  v->type = type;
  v->destroy = destroy;
  v->toText = toText;
  v->refCount = 1;
  return v;
}

JsonValue* JsonNewNull() {
  return NewValue(JSON_NULL, DestroyPlain, TextNull);
}

JsonValue* JsonNewBoolean(int32_t flag) {
  JsonValue* v = NewValue(JSON_BOOLEAN, DestroyPlain, TextBoolean);
  if (v) v->payload.boolean = flag;
  return v;
}

JsonValue* JsonNewDouble(double d) {
  JsonValue* v = NewValue(JSON_DOUBLE, DestroyPlain, TextDouble);
  if (v) v->payload.dbl = d;
  return v;
}

JsonValue* JsonNewInt(int32_t i) {
  JsonValue* v = NewValue(JSON_INT, DestroyPlain, TextInt);
  if (v) v->payload.integer = i;
  return v;
}

JsonValue* JsonNewString(const char* text) {
  JsonValue* v = NewValue(JSON_STRING, DestroyString, TextString);
  if (!v) return nullptr;
  v->payload.string = strdup(text ? text : "");
  if (!v->payload.string) {
    free(v);
    return nullptr;
  }
  return v;
}

static void FreeObjectEntry(JsonMemberEntry* e) {
  free(const_cast<void*>(e->key));
  JsonRelease(static_cast<JsonValue*>(const_cast<void*>(e->value)));
}

JsonValue* JsonNewObject() {
  JsonValue* v = NewValue(JSON_OBJECT, DestroyObject, TextObject);
  if (v) v->payload.object = JsonMemberTable_New(16, nullptr, FreeObjectEntry);
  return v;
}

static void ReleaseItem(void* item) {
  JsonRelease(static_cast<JsonValue*>(item));
}

JsonValue* JsonNewArray() {
  JsonValue* v = NewValue(JSON_ARRAY, DestroyArray, TextArray);
  if (!v) return nullptr;
  v->payload.array = JsonArrayList_New(ReleaseItem);
  if (!v->payload.array) {
    free(v);
    return nullptr;
  }
  return v;
}

JsonValue* JsonRetain(JsonValue* v) {
  if (v) v->refCount++;
  return v;
}

void JsonRelease(JsonValue* v) {
  if (v && --v->refCount == 0) v->destroy(v);
}

int32_t JsonTypeOf(const JsonValue* v) {
  return v->type;
}

bool JsonAsBoolean(const JsonValue* v) {
  if (!v) return false;
  switch (v->type) {
    case JSON_BOOLEAN:
      return v->payload.boolean != 0;
    case JSON_DOUBLE:
      return !(v->payload.dbl == 0);
    case JSON_INT:
      return v->payload.integer != 0;
    case JSON_STRING:
      return v->payload.string[0] != 0;
    default:
      return false;
  }
}

double JsonAsDouble(const JsonValue* v) {
  if (!v) return 0;
  switch (v->type) {
    case JSON_BOOLEAN:
      return v->payload.boolean;
    case JSON_DOUBLE:
      return v->payload.dbl;
    case JSON_INT:
      return v->payload.integer;
    case JSON_STRING: {
      double d = 0;
      if (sscanf(v->payload.string, "%lg", &d) != 1) return 0;
      return d;
    }
    default:
      return 0;
  }
}

int32_t JsonAsInt(const JsonValue* v) {
  if (!v) return 0;
  switch (v->type) {
    case JSON_BOOLEAN:
      return v->payload.boolean;
    case JSON_INT:
      return v->payload.integer;
    case JSON_DOUBLE: {
      double d = v->payload.dbl;
      // Truncate toward zero; values outside int32 saturate instead of being undefined.
      if (!(d == d)) return 0;
      if (d >= 2147483647.0) return INT32_MAX;
      if (d <= -2147483648.0) return INT32_MIN;
      return int32_t(d);
    }
    case JSON_STRING: {
      int i = 0;
      if (sscanf(v->payload.string, "%d", &i) != 1) return 0;
      return i;
    }
    default:
      return 0;
  }
}

const char* JsonAsString(JsonValue* v) {
  if (v && v->type == JSON_STRING) return v->payload.string;
  return JsonToText(v);
}

JsonMemberTable* JsonObjectTable(const JsonValue* v) {
  return v && v->type == JSON_OBJECT ? v->payload.object : nullptr;
}

void JsonObjectAdd(JsonValue* object, const char* name, JsonValue* value) {
  JsonMemberTable* t = object->payload.object;
  JsonMemberEntry* e = JsonMemberTable_LookupEntry(t, name);
  if (e) JsonMemberTable_DeleteEntry(t, e);
  JsonMemberTable_Insert(t, strdup(name), value);
}

JsonValue* JsonObjectFind(const JsonValue* object, const char* name) {
  return static_cast<JsonValue*>(const_cast<void*>(JsonMemberTable_Find(object->payload.object, name)));
}

void JsonArrayAdd(JsonValue* array, JsonValue* value) {
  if (JsonArrayList_Add(array->payload.array, value) < 0) JsonRelease(value);
}

int32_t JsonArrayLength(const JsonValue* array) {
  return array->payload.array->length;
}

JsonValue* JsonArrayItem(const JsonValue* array, int32_t index) {
  return static_cast<JsonValue*>(JsonArrayList_Get(array->payload.array, index));
}

const char* JsonToText(JsonValue* v) {
  if (!v) return "null";
  if (!v->textCache) {
    v->textCache = JsonPrintBuffer_New();
    if (!v->textCache) return nullptr;
  } else {
    JsonPrintBuffer_Reset(v->textCache);
  }
  if (v->toText(v, v->textCache) < 0) return nullptr;
  return v->textCache->text;
}
