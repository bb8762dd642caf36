// The building steps of the standard objects, in the start-up order of JS_InitStandardObjects.
#pragma once

void JS_InitFunction();
void JS_InitGlobal();
void JS_InitObject();
void JS_InitArray();
void JS_InitString();
void JS_InitMath();
void JS_InitBoolean();
void JS_InitErrorTypes();
void JS_InitNumber();
void JS_InitDate();
void JS_InitRegExp();
void JS_InitJSON();

#include "core/rvalue.h"
class VXObjectBase;
// The Array iteration and search methods (installed by JS_InitArray).
void JSArray_Every(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSArray_Some(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSArray_ForEach(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSArray_Map(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSArray_Filter(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSArray_Reduce(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSArray_ReduceRight(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSArray_IndexOf(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSArray_LastIndexOf(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
