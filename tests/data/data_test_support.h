// Helpers of the data tests: calling built-ins by name, catching script errors, capturing console
// lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/rvalue.h"
#include "core/value_ops.h"

namespace datatest {

// Registers the data families once (their rows are looked up by name).
void EnsureBuiltins();

// Arguments of a call: numbers, texts and prepared values.
struct Arg {
  RValue v;
  Arg(double d) : v(RValue_Real(d)) {}                 // NOLINT: implicit on purpose
  Arg(int i) : v(RValue_Real(i)) {}                    // NOLINT
  Arg(const char* s) { RValue_InitCString(&v, s); }    // NOLINT
  Arg(const RValue& r) { RValueOp_CopyInit(&v, &r); }  // NOLINT
  Arg(const Arg& o) { RValueOp_CopyInit(&v, &o.v); }
  ~Arg() { RValue_Release(&v); }
};

// The result of a call, released on destruction. error holds the script error's message when the
// call raised one (the call then stopped there).
struct Result {
  RValue value{};
  std::string error;
  Result() { value.kind = VALUE_UNDEFINED; }
  Result(const Result&) = delete;
  Result(Result&& o) noexcept : value(o.value), error(std::move(o.error)) { o.value.kind = VALUE_UNDEFINED; }
  ~Result() { RValue_Release(&value); }
  double Real() const { return value.real; }
  uint32_t Kind() const { return value.kind & KIND_MASK; }
  std::string Text() const { return RValue_StringText(&value); }
};

Result Call(const char* name, std::vector<Arg> args = {});
// The same with runtime errors suppressed: the built-in goes on after the message.
Result CallSuppressed(const char* name, std::vector<Arg> args = {});

// Collects every line written to a console while alive.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(tagIConsole** console);
  ~ConsoleCapture();
  std::string Text() const { return sink_.Text(); }

 private:
  tagIConsole** target_;
  tagIConsole* saved_;
  TErrStreamConsole sink_;
};

// Runs after every data test: destroys every container and buffer.
void ResetDataState();

}  // namespace datatest
