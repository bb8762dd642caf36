// Interpreted games for the tests: code assembled with the builder's assembler into one data file,
// loaded the way start-up loads it, with the program's compiled-build flag clear.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "runner/runner_fixture.h"
#include "script/code_entry.h"
#include "script/runtime_flags.h"
#include "script/script_table.h"
#include "script/variable_names.h"
#include "vm/vm_exec.h"
#include "vm/vm_install.h"
#include "wadbuild/assembler.h"

class VmTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    VarName_Reset();  // an earlier test's data-file names, as a fresh process has none
    Program_CompiledBuild = false;
    Vm_Install();
    // The global object lives for the process, sized by the first game loaded: one an earlier
    // test made without variables has no room for this test's globals.
    if (GlobalObject != nullptr && GlobalObject->slotCount == 0) GlobalObject_Destroy();
  }
  void TearDown() override {
    for (CCode* c : codes) delete c;
    codes.clear();
    RunnerTest::TearDown();
    Program_CompiledBuild = true;
    VM_Reset();
    VarName_Reset();  // the names the data file registered
  }

  // Entries by name and source; scripts name entries by index (script k runs entry scripts[k]).
  struct Entry {
    std::string name, source;
  };
  bool build(const std::vector<Entry>& entries, const std::vector<std::pair<std::string, int>>& scripts = {},
             bool library = false) {
    using namespace wadbuild;
    WadBuilder b;
    Gen8Fields h;
    h.version = 17;
    h.debugOff = debugOff;
    if (library) h.optionFlags |= 0x8000;
    writeGen8(b, h);
    Assembler as(b);
    std::vector<CodeEntryDesc> descs;
    for (const Entry& e : entries) descs.push_back(as.assemble(e.name, e.source));
    std::vector<ScriptDesc> sd;
    for (auto& [n, i] : scripts) sd.push_back({n, i});
    if (!sd.empty()) writeScpt(b, sd);
    CodeSection code(17);
    code.writeCode(b, descs);
    code.writeFunc(b);
    code.writeVari(b, as.variables(), as.variableCount(), as.variableCount(), 0);
    if (!load(b.build())) return false;
    return Script_Prepare();
  }
  CCode* entry(int index) {
    codes.push_back(new CCode(index, false));
    return codes.back();
  }
  // Runs entry index with GlobalObject as self and other; the result value.
  RValue run(int index, std::vector<RValue> args = {}) {
    RValue result = RValue_Undefined();
    CCode* c = entry(index);
    RValue* savedArgs = CurrentArgs;
    int32_t savedCount = CurrentArgCount;
    CurrentArgs = args.empty() ? nullptr : args.data();
    CurrentArgCount = static_cast<int32_t>(args.size());
    CodeEntry_Run(GlobalObject, GlobalObject, c, &result, false);
    CurrentArgs = savedArgs;
    CurrentArgCount = savedCount;
    for (RValue& a : args) RValue_Release(&a);
    return result;
  }
  // Runs entry index in the debug loop (the one a debugger server selects) or the prepared loop;
  // a script error gives its message in *error ("(thrown value)" for a throw without one) and an
  // undefined result.
  RValue runIn(bool debugLoop, int index, std::string* error) {
    if (debugLoop) VM_Debug.serverExists = [] { return true; };
    RValue result = RValue_Undefined();
    try {
      result = run(index);
    } catch (const VXARSException& e) {
      *error = e.message.empty() ? "(thrown value)" : e.message;
    }
    VM_Debug.serverExists = nullptr;
    return result;
  }
  // Runs one code text; a script error gives its message in *error.
  RValue runText(const std::string& source, std::string* error = nullptr) {
    EXPECT_TRUE(build({{"code", source}}));
    try {
      return run(0);
    } catch (const VXARSException& e) {
      if (error)
        *error = e.message;
      else
        ADD_FAILURE() << e.message;
    }
    return RValue_Undefined();
  }

  std::vector<CCode*> codes;
  uint8_t debugOff = 1;  // the header's debug-disable byte of the next build
};
