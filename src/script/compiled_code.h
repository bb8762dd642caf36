// Everything a compiled game function uses, in one include.
//
// A compiled function has the CompiledFunction signature and follows this shape:
//
//   RValue* ars_Object_obj_fish_Step_0(VXObjectBase* self, VXObjectBase* other, RValue* result,
//                                      int32_t argc, RValue** args) {
//     ScriptTraceScope trace("ars_Object_obj_fish_Step_0");   // popped on every exit path
//     RValue x;                                                // built-in x of self
//     BuiltinVar_Get(self, VAR_x.id, ARRAY_INDEX_NONE, &x);
//     RValueOp_AddAssign_I(&x, 1);
//     Var_Set(self, VAR_x.id, ARRAY_INDEX_NONE, &x);
//     RValue target = RValue_Real(-3);                         // with (all) { ... }
//     WithScope with(&self, &other);
//     if (With_Begin(&with.it, &self, &other, &target) > 0) do { ... } while (With_Next(&with.it, &self));
//     Code_CallFunction(self, other, result, 0, FUNC_show_debug_message.id, nullptr);
//     return result;
//   }
//
// Scripts take their arguments through an ArgPack built from (argc, their parameter count, args).
#pragma once

#include "core/value_ops.h"
#include "script/builtin_variables.h"
#include "script/compiled_link.h"
#include "script/global_vars.h"
#include "script/method_values.h"
#include "script/value_operators.h"
#include "script/variable_access.h"
#include "script/with_statement.h"
