// The string built-ins: argument unpacking over the cores of builtins_text.h.
#pragma once

#include "core/rvalue.h"

#ifndef VX_BUILTIN
#define VX_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
#endif

VX_BUILTIN(F_String);
VX_BUILTIN(F_StringFormat);
VX_BUILTIN(F_Chr);
VX_BUILTIN(F_AnsiChar);
VX_BUILTIN(F_Ord);
VX_BUILTIN(F_StringLength);
VX_BUILTIN(F_StringPos);
VX_BUILTIN(F_StringPosExt);
// Drops the text string_pos_ext keeps for its walk (the end of a game run).
void String_ForgetPosExtWalk();
VX_BUILTIN(F_StringLastPos);
VX_BUILTIN(F_StringLastPosExt);
VX_BUILTIN(F_StringCopy);
VX_BUILTIN(F_StringCharAt);
VX_BUILTIN(F_StringOrdAt);
VX_BUILTIN(F_StringByteLength);
VX_BUILTIN(F_StringByteAt);
VX_BUILTIN(F_StringSetByteAt);
VX_BUILTIN(F_StringDelete);
VX_BUILTIN(F_StringInsert);
VX_BUILTIN(F_StringLower);
VX_BUILTIN(F_StringUpper);
VX_BUILTIN(F_StringRepeat);
VX_BUILTIN(F_StringLetters);
VX_BUILTIN(F_StringDigits);
VX_BUILTIN(F_StringLettersDigits);
VX_BUILTIN(F_StringReplace);
VX_BUILTIN(F_StringReplaceAll);
VX_BUILTIN(F_StringCount);
VX_BUILTIN(F_StringHashToNewline);
