// Helpers of the io tests: a sandbox over fresh folders, built-in calls by name, console capture.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/rvalue.h"
#include "core/value_ops.h"

namespace iotest {

namespace fs = std::filesystem;

// Registers the io families once.
void EnsureBuiltins();

struct Arg {
  RValue v;
  Arg(double d) : v(RValue_Real(d)) {}                 // NOLINT: implicit on purpose
  Arg(int i) : v(RValue_Real(i)) {}                    // NOLINT
  Arg(const char* s) { RValue_InitCString(&v, s); }    // NOLINT
  Arg(const std::string& s) { RValue_InitStringN(&v, s.data(), s.size()); }  // NOLINT
  Arg(const Arg& o) { RValueOp_CopyInit(&v, &o.v); }
  ~Arg() { RValue_Release(&v); }
};

struct Result {
  RValue value{};
  std::string error;
  Result() { value.kind = VALUE_UNDEFINED; }
  Result(const Result&) = delete;
  Result(Result&& o) noexcept : value(o.value), error(std::move(o.error)) { o.value.kind = VALUE_UNDEFINED; }
  ~Result() { RValue_Release(&value); }
  double Real() const { return value.real; }
  std::string Text() const { return RValue_StringText(&value); }
};

Result Call(const char* name, std::vector<Arg> args = {});

class ConsoleCapture {
 public:
  explicit ConsoleCapture(tagIConsole** console = &DebugConsole);
  ~ConsoleCapture();
  std::string Text() const { return sink_.Text(); }

 private:
  tagIConsole** target_;
  tagIConsole* saved_;
  TErrStreamConsole sink_;
};

// A working folder (made current), a bundle folder and a save area, all fresh under a temporary
// root; restored on destruction.
class SandboxFolders {
 public:
  SandboxFolders();
  ~SandboxFolders();
  fs::path work, bundle, save, root;
  static std::string Read(const fs::path& p);
  static void Write(const fs::path& p, const std::string& bytes);

 private:
  fs::path savedCwd_;
  std::string savedXdg_;
  bool hadXdg_ = false;
};

// A string value of a map entry ("" when missing; numbers as integers).
std::string MapText(int32_t map, const char* key);
double MapReal(int32_t map, const char* key);

}  // namespace iotest

namespace iotest {

// Records every dispatched asynchronous event with a copy of its map (texts; numbers in their
// shortest integer or decimal form).
struct SeenEvent {
  int32_t kind;
  std::map<std::string, std::string> values;
  std::string operator[](const std::string& k) const {
    auto it = values.find(k);
    return it == values.end() ? "<none>" : it->second;
  }
};
std::vector<SeenEvent>& EventLog();
// Makes the recorder the dispatcher and clears the log.
void RecordEvents();
// Runs the pump until pred holds or the time runs out; returns whether it held.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

}  // namespace iotest
