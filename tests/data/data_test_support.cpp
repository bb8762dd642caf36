/*
 * Calls built-ins by name through the function table and hands back either their value or the text
 * of the script error they raised. Both call forms share Run, which registers the families on
 * first use; the suppressed form differs in the global error flags it sets before and restores
 * after.
 */
#include "data_test_support.h"

#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "data/ds_builtins.h"
#include "data/ds_core.h"
#include "data/ds_interface.h"
#include "data/json_convert.h"
#include "script/function_table.h"

namespace datatest {

void EnsureBuiltins() {
  static bool done = false;
  if (done) return;
  done = true;
  DS_RegisterBuiltins();
  Buffer_RegisterBuiltins();
  Json_RegisterBuiltins();
}

namespace {

Result Run(const char* name, std::vector<Arg>& args) {
  EnsureBuiltins();
  int32_t id = -1;
  EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
  Result r;
  if (id < 0) return r;
  std::vector<RValue*> ptrs;
  // These pointers aim into args, so the vector must stay unchanged until the call returns.
  for (Arg& a : args) ptrs.push_back(&a.v);
  try {
    FunctionTable_Call(nullptr, nullptr, &r.value, int32_t(args.size()), id, ptrs.data());
  } catch (const VXARSException& e) {
    r.error = e.message;
  }
  return r;
}

// Catches the message of a suppressed error through the pending flag and the console.
}  // namespace

Result Call(const char* name, std::vector<Arg> args) {
  return Run(name, args);
}

Result CallSuppressed(const char* name, std::vector<Arg> args) {
  bool saved = ErrorsSuppressed;
  ErrorsSuppressed = true;
  // Cleared first, so that a flag left by an earlier call is not taken for this one's.
  ErrorPending = false;
  Result r = Run(name, args);
  if (ErrorPending) r.error = "(suppressed)";
  ErrorsSuppressed = saved;
  ErrorPending = false;
  return r;
}

ConsoleCapture::ConsoleCapture(tagIConsole** console) : target_(console), saved_(*console) {
  *console = &sink_;
}
ConsoleCapture::~ConsoleCapture() {
  *target_ = saved_;
}

void ResetDataState() {
  BufferAsync_Reset();
  DS_FreeAll();
  Buffer_FreeAll();
  DS_SetPrecision(1e-08);
}

}  // namespace datatest
