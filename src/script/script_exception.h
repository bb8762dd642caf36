// The script-visible value of a script error: a struct of class "VXARSException" whose prototype
// (class "[[VXARSException]]") carries the default "toString".
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class VXObjectBase;
class VXARSException;

// out becomes the exception struct with members "message", "longMessage", "script" (strings),
// "line" (real) and "stacktrace" (array of the stack lines in order), all with attribute bits 0.
void MakeScriptException(RValue* out, VXObjectBase* self, VXObjectBase* other, const char* message,
                         const char* longMessage, const char* script, int32_t line,
                         const char* const* stackLines, int32_t stackLineCount);
