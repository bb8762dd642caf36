#include "ext/extension.h"

#include <string>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "ext/dll_call.h"
#include "script/builtins_random.h"
#include "script/constants.h"
#include "script/script_table.h"
#include "window/module_services.h"
#include "world/game_wad.h"
#include "world/instance.h"
#include "world/runner_log.h"

namespace {

std::vector<std::unique_ptr<CExtensionPackage>> g_packages;
int32_t g_maxId = 0;
std::vector<int32_t> g_externalIds;
std::vector<int32_t> g_callKinds;
std::vector<const CExtensionFunction*> g_byId;

std::string text(const GameWad& w, uint32_t offset) { return w.TextOr(offset, ""); }

// A file name from the data file names a file inside the game's folder: no root, no drive, no "..".
bool staysInGameFolder(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() > 1 && name[1] == ':') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

int32_t findInPackage(const CExtensionPackage& p, const std::string& name) {
  for (const CExtensionFile& f : p.files)
    for (const CExtensionFunction& fn : f.functions)
      if (fn.name == name) return fn.id;
  return -1;
}

// One pass of initialisation or finalisation functions.
bool runPass(bool init) {
  for (const auto& p : g_packages) {
    if (!p) continue;
    for (const CExtensionFile& f : p->files) {
      const std::string& n = init ? f.initFunction : f.finalFunction;
      if (n.empty()) continue;
      const int32_t script = Script_FindByName(("ars_Script_" + n).c_str());
      if (script >= 0) {
        auto* blank = new CInstance(0, 0, 0, 0, false);
        struct Drop {
          CInstance* i;
          ~Drop() { Instance_Delete(i); }
        } drop{blank};
        const bool pendingBefore = ErrorPending;
        ErrorPending = false;
        RValue result = RValue_Undefined();
        Script_Run(script, blank, blank, 0, &result, nullptr);
        RValue_Release(&result);
        const bool failed = ErrorPending;
        ErrorPending = pendingBefore || failed;
        if (failed) return false;
        continue;
      }
      const int32_t id = findInPackage(*p, n);
      if (id < 0) {
        Runtime_FatalError(init ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                           n.c_str());
        return false;
      }
      if (id <= g_maxId) {
        RValue result = RValue_Undefined();
        Extension_CallFunction(id, 0, nullptr, &result);
        RValue_Release(&result);
      }
    }
  }
  return true;
}

}  // namespace

CExtensionPackage::CExtensionPackage() : name("temp" + std::to_string(Random_Irandom(998))) {}

void Extension_Load(uint32_t body, uint32_t) {
  const GameWad& w = TheGameWad();
  Extension_Reset();
  const uint32_t count = w.ListCount(body);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = w.U32(body + 4 + 4ull * i);
    if (!at) continue;
    auto p = std::make_unique<CExtensionPackage>();
    p->name = text(w, w.U32(at));
    p->secondText = text(w, w.U32(at + 4ull));
    p->thirdText = text(w, w.U32(at + 8ull));
    const uint32_t files = w.ListCount(at + 12);
    p->files.resize(files);
    for (uint32_t j = 0; j < files; ++j) {
      const uint32_t fo = w.U32(at + 16ull + 4ull * j);
      if (!fo) continue;
      CExtensionFile& f = p->files[j];
      f.fileName = text(w, w.U32(fo));
      f.finalFunction = text(w, w.U32(fo + 4ull));
      f.initFunction = text(w, w.U32(fo + 8ull));
      f.kind = w.I32(fo + 12ull);
      const uint32_t fns = w.ListCount(fo + 16);
      f.functions.reserve(fns);
      for (uint32_t k = 0; k < fns; ++k) {
        const uint32_t ro = w.U32(fo + 20ull + 4ull * k);
        if (!ro) continue;
        CExtensionFunction& fn = f.functions.emplace_back();
        fn.name = text(w, w.U32(ro));
        fn.id = w.I32(ro + 4ull);
        if (fn.id < 0 || fn.id > kExtensionMaxFunctionId) w.Fail(ro + 4ull, "bad extension function id");
        fn.kind = w.I32(ro + 8ull);
        fn.resultType = w.I32(ro + 12ull);
        fn.externalName = text(w, w.U32(ro + 16ull));
        fn.argumentCount = w.I32(ro + 20ull);
        const uint32_t types = w.ListCount(ro + 20);
        for (uint32_t t = 0; t < types && t < 16; ++t) fn.argumentTypes[t] = w.I32(ro + 24ull + 4ull * t);
      }
    }
    g_packages.push_back(std::move(p));
  }
}

bool Extension_Prepare() {
  for (auto it = g_packages.begin(); it != g_packages.end();) {
    if (*it && (*it)->name == "VexaGames")
      it = g_packages.erase(it);
    else
      ++it;
  }
  for (const auto& p : g_packages)
    for (const CExtensionFile& f : p->files)
      for (const CExtensionConstant& c : f.constants) Constant_Declare(c.name.c_str());

  g_maxId = 0;
  for (const auto& p : g_packages)
    for (const CExtensionFile& f : p->files)
      for (const CExtensionFunction& fn : f.functions)
        if (fn.id > g_maxId) g_maxId = fn.id;
  const size_t slots = static_cast<size_t>(g_maxId) + 1;
  g_externalIds.assign(slots, -1);
  g_callKinds.assign(slots, -1);
  g_byId.assign(slots, nullptr);

  for (const auto& p : g_packages) {
    for (CExtensionFile& f : p->files) {
      const bool inside = staysInGameFolder(f.fileName);
      if (!inside && !f.functions.empty())
        RUN_RELEASE("Extension file %s is outside the game folder: not loaded\n", f.fileName.c_str());
      const std::string path = GetProgramDirectory() + f.fileName;
      for (CExtensionFunction& fn : f.functions) {
        fn.package = p.get();
        const size_t at = static_cast<size_t>(fn.id);
        g_byId[at] = &fn;
        int32_t textFlags[16] = {};
        for (int32_t a = 0; a < 16; ++a) textFlags[a] = fn.ArgumentType(a) == 1 ? 1 : 0;
        g_externalIds[at] =
            inside ? DLL_Define(path.c_str(), fn.externalName.c_str(), 0, fn.argumentCount, textFlags, fn.resultType == 1)
                   : -1;
        g_callKinds[at] = 0;
      }
    }
  }
  return true;
}

bool Extension_RunInitFunctions() { return runPass(true); }
bool Extension_RunFinalFunctions() { return runPass(false); }

int32_t Extension_FindFunctionId(const char* name) {
  if (!name) return -1;
  for (const auto& p : g_packages) {
    if (!p) continue;
    const int32_t id = findInPackage(*p, name);
    if (id >= 0) return id;
  }
  return -1;
}

bool Extension_CallFunction(int32_t id, int32_t argc, const RValue* args, RValue* result) {
  if (id < 0 || id > g_maxId || static_cast<size_t>(id) >= g_callKinds.size()) return false;
  if (g_callKinds[static_cast<size_t>(id)] != 0) return false;
  DLL_Call(g_externalIds[static_cast<size_t>(id)], argc, args, result);
  return true;
}

const std::vector<std::unique_ptr<CExtensionPackage>>& Extension_Packages() { return g_packages; }
int32_t Extension_MaxFunctionId() { return g_maxId; }

int32_t Extension_ExternalId(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_externalIds.size()) return -1;
  return g_externalIds[static_cast<size_t>(id)];
}

void Extension_Reset() {
  g_packages.clear();
  g_maxId = 0;
  g_externalIds.clear();
  g_callKinds.clear();
  g_byId.clear();
}
