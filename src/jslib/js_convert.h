// Conversions, equality and comparison of the object library over the engine's tagged value.
//
// Every operation that may call script code answers a status: 0 done, 1 the conversion failed
// (the caller raises its TypeError), 2 a script exception is pending. Script exceptions travel as
// C++ exceptions here, so 2 is answered only where a caller asks not to unwind.
// Results go into a caller-supplied value that holds nothing (no release of what it held).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rvalue.h"

class VXObjectBase;

// The library's not-a-number (bits 0x7FFFFFFFFFFFFFFF).
double JS_LibraryNaN();

// Digit tables of the radix conversions.
extern const char kJSDigitsLower[];
extern const char kJSDigitsUpper[];
int JS_DigitValue(uint32_t c, int radix);
bool JS_IsRadixDigit(uint32_t c, int radix);

// White space over code points: 32, 9 to 13, 160, 8232 and, above 160, the categories Mc, Zs,
// Zl, Zp, Cc, Cf, Cs and Co of the Unicode 8.0 table.
bool JS_IsWhiteSpace(uint32_t c);

// The library's ToNumber (the core's JS_ToNumber reaches it through JS_Hooks).
int JS_ToNumberStatus(RValue* out, const RValue* value, int int64Flag);
// The number of a text by the library's rules (NaN for no number).
RValue JS_TextToNumber(const char* text, size_t length, bool int64Flag);
double JS_ToInteger(const RValue* value);
int JS_ToInt32(RValue* out, const RValue* value);
int JS_ToUint32(RValue* out, const RValue* value);
int JS_ToString(RValue* out, const RValue* value);
// The shortest text of a finite non-zero double in the layout of the reference formatter:
// exponent form when the decimal exponent is below -3 or beyond the digit count + 5, a leading
// point without a zero for values below 1 ("1e+21", ".001", "1e-07"). Writes at most 32 bytes.
int JS_NumberText(double d, char* out);
bool JS_ToBoolean(const RValue* value);
int F_JS_ToObject(RValue* out, const RValue* value);
int JS_ToObjectNoWrap(RValue* out, const RValue* value);
int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint);
int JS_Object_DefaultValue(VXObjectBase* object, RValue* out, int hint);
int JS_Equals(RValue* out, const RValue* x, const RValue* y);
bool JS_StrictEquals(const RValue* x, const RValue* y);
int JS_Compare(RValue* out, const RValue* x, const RValue* y, bool leftFirst);
bool JS_IsCallableValue(const RValue* value);
bool JS_IsMethodObjectOf(const VXObjectBase* object);
bool Double_IsNanOrInf(const double* d);

// Wrappers of primitives; installed by the Number, String and Boolean parts (null: not built).
using JSWrapFn = void (*)(RValue* out, const RValue* value);
extern JSWrapFn JS_WrapNumber;
extern JSWrapFn JS_WrapString;
extern JSWrapFn JS_WrapBoolean;
