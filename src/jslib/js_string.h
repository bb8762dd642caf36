// String objects: class "String", the text in "[[PrimitiveValue]]", its UTF-16 copy in
// "[[PrimitiveValue_UTF16]]" (an owned pointer), an enumerable placeholder per code unit whose
// value comes from the get hook, and "length" in code units.
#pragma once

#include "core/rvalue.h"

class VXObjectBase;

void JS_StringConstruct(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JS_StringGetHook(VXObjectBase* object, RValue* out, const char* name);

// The pattern methods of String.prototype.
void JSString_Match(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSString_Replace(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSString_Search(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSString_Split(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
