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
