// Conversions between script values (and the maps and lists their marks name) and JSON values,
// and the JSON built-ins. A 64-bit integer that cannot travel as a JSON number is written as the
// string "@i64@<hex>$i64$". Containers met again inside their own conversion are written null.
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "data/json_value.h"

class CDS_HashMap;
class CDS_List;

JsonValue* RValueToJson(const RValue* value);
JsonValue* DSMapToJson(CDS_HashMap* map);
JsonValue* DSListToJson(CDS_List* list);
JsonValue* ArrayToJson(const RefDynamicArrayOfRValue* array);
JsonValue* StructToJson(VXObjectBase* object);
// Replaces *text (freeing the old one) with the map's JSON text when the index names a map.
void DSMap_ToJsonText(int32_t index, char** text);

void JsonToRValue(JsonValue* json, RValue* out);
void JsonScalarToRValue(JsonValue* json, RValue* out);
void JsonObjectToStruct(JsonValue* object, RValue* out);
void JsonArrayToArray(JsonValue* array, RValue* out);

int32_t DSMap_NewFromJson(JsonValue* object);
void JsonObjectToDSMap(JsonValue* object, CDS_HashMap* map);
int32_t DSList_NewFromJson(JsonValue* value, const char* memberName);
void JsonArrayToDSList(JsonValue* value, const char* memberName, CDS_List* list);
// Parses text; a negative index gives a new map's index, else the members go into that map.
int32_t DSMap_FromJson(const char* text, int32_t index);

// json_encode, json_decode, json_stringify, json_parse (argument count 1 each).
void Json_RegisterBuiltins();
