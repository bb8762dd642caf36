// Conversions of parsed JSON trees into library objects: objects become plain objects (members
// in document order, bits 7; a later duplicate key overwrites), arrays become Arrays (elements
// bits 6), null becomes undefined, scalars convert as the JSON model converts them.
#pragma once

#include "core/rvalue.h"

struct JsonValue;

void JS_JsonToValue(JsonValue* json, RValue* out);
void JS_JsonArrayToArray(JsonValue* json, RValue* out);
void JS_JsonObjectToObject(JsonValue* json, RValue* out);
