/*
 * Calls script built-ins by name inside a throwaway folder tree and logs the asynchronous events
 * that follow. Call resolves a name, passes pointers to its arguments and turns a script exception
 * into the error text of its Result. Events take another path: RecordEvents installs recordEvent
 * as the dispatcher, PumpUntil runs the pump, and what is dispatched lands in the one log that
 * EventLog returns, so RecordEvents has to come first.
 */
#include "io_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "io/io_families.h"
#include "io/net_table.h"
#include "data/buffer_table.h"
#include "platform/sandbox.h"
#include "platform/save_area.h"
#include "script/function_table.h"

namespace iotest {

void EnsureBuiltins() {
  // A runner test in the same program frees the table at its end: register again when gone.
  int32_t id = -1;
  // This one name stands for both families: while it resolves, neither is registered again.
  if (FunctionId_Resolve("file_bin_open", &id)) return;
  InitFileFunctions();
  InitNetworkingFunctions();
}

Result Call(const char* name, std::vector<Arg> args) {
  EnsureBuiltins();
  int32_t id = -1;
  EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
  Result r;
  // EXPECT_TRUE does not stop the function, so an unknown name leaves here with an undefined value
  // and an empty error.
  if (id < 0) return r;
  std::vector<RValue*> ptrs;
  for (Arg& a : args) ptrs.push_back(&a.v);
  try {
    FunctionTable_Call(nullptr, nullptr, &r.value, int32_t(args.size()), id, ptrs.data());
  } catch (const VXARSException& e) {
    r.error = e.message;
  }
  RValue_ScratchReset();
  return r;
}

ConsoleCapture::ConsoleCapture(tagIConsole** console) : target_(console), saved_(*console) {
  *console = &sink_;
}
ConsoleCapture::~ConsoleCapture() {
  *target_ = saved_;
}

SandboxFolders::SandboxFolders() {
  static int n = 0;
  // The process id separates test programs running side by side, the counter separates instances
  // within one.
  root = fs::temp_directory_path() / ("vx_io_" + std::to_string(getpid()) + "_" + std::to_string(n++));
  fs::remove_all(root);
  work = root / "work";
  bundle = root / "bundle";
  // Spells out the XDG_DATA_HOME and game name set below, so the three have to change together.
  save = root / "xdg" / "iotest";
  fs::create_directories(work);
  fs::create_directories(bundle);
  savedCwd_ = fs::current_path();
  fs::current_path(work);
  if (const char* x = std::getenv("XDG_DATA_HOME")) {
    hadXdg_ = true;
    savedXdg_ = x;
  }
  setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
  SaveArea_SetGameName("iotest");
  Sandbox_Reset();
  Sandbox_SetRoots(bundle.string(), "");
}

SandboxFolders::~SandboxFolders() {
  // Leaves the work folder before the tree that holds it is deleted.
  fs::current_path(savedCwd_);
  if (hadXdg_)
    setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  Sandbox_Reset();
  std::error_code ec;
  fs::remove_all(root, ec);
}

std::string SandboxFolders::Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void SandboxFolders::Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

namespace {
const RValue* find(int32_t map, const char* key) {
  CDS_HashMap* m = DSMap_FromIndex(map);
  if (!m) return nullptr;
  RValue k;
  RValue_InitCString(&k, key);
  DSMapElement* e = m->FindElement(&k);
  RValue_Release(&k);
  return e ? &e->value : nullptr;
}
}  // namespace

std::string MapText(int32_t map, const char* key) {
  const RValue* v = find(map, key);
  if (!v) return "";
  if ((v->kind & KIND_MASK) == VALUE_STRING) return RValue_StringText(v);
  return std::to_string(int64_t(v->real));
}

double MapReal(int32_t map, const char* key) {
  const RValue* v = find(map, key);
  // A missing key gives -12345, since 0 could be taken for a stored zero.
  return v ? RValue_ToReal(v) : -12345;
}

}  // namespace iotest

#include <chrono>
#include <thread>

#include "io/async_list.h"

namespace iotest {

std::vector<SeenEvent>& EventLog() {
  static std::vector<SeenEvent> log;
  return log;
}

namespace {
void recordEvent(int32_t kind) {
  SeenEvent e{kind, {}};
  CDS_HashMap* m = DSMap_FromIndex(Async_LoadIndex());
  if (m) {
    for (DSMapNode* n = m->FirstNode(); n; n = m->NextNode(n)) {
      const RValue& v = n->element->value;
      std::string text;
      if ((v.kind & KIND_MASK) == VALUE_STRING) {
        text = RValue_StringText(&v);
      } else {
        char buf[64];
        // Ten significant digits: 3.0 becomes "3" and 0.5 stays "0.5", but 12345678901 turns into
        // "1.23456789e+10".
        std::snprintf(buf, sizeof buf, "%.10g", RValue_ToReal(&v));
        text = buf;
      }
      e.values[RValue_StringText(&n->element->key)] = text;
    }
  }
  // A buffer handed to the event is read while it still exists.
  if (e.values.count("buffer")) {
    if (BufferObject* b = Buffer_Get(std::stoi(e.values["buffer"])))
      e.values["bytes"] = std::string(reinterpret_cast<char*>(b->data), size_t(b->used));
  }
  EventLog().push_back(std::move(e));
}
}  // namespace

void RecordEvents() {
  EventLog().clear();
  Async_SetDispatch(recordEvent);
}

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock and the pump, so one that already holds returns true
  // without dispatching anything.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    AsyncRequests_Process();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace iotest
