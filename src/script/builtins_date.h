// The date built-ins over the routines of builtins_date_time.h.
#pragma once

#include "core/rvalue.h"

#ifndef VX_BUILTIN
#define VX_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
#endif

VX_BUILTIN(F_DateCurrentDatetime);
VX_BUILTIN(F_DateCreateDatetime);
VX_BUILTIN(F_DateValidDatetime);
VX_BUILTIN(F_DateGetYear);
VX_BUILTIN(F_DateIncMonth);
VX_BUILTIN(F_DateDatetimeString);
VX_BUILTIN(F_DateSetTimezone);
VX_BUILTIN(F_DateGetTimezone);

struct BuiltinRow;
// The date rows in their registration order (43 rows).
const BuiltinRow* Date_BuiltinRows(int* count);
