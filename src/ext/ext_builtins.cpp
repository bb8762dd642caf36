#include "ext/ext_builtins.h"

#include <memory>
#include <string>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "ext/dll_call.h"
#include "platform/ini_file.h"
#include "platform/sandbox.h"
#include "script/builtins_rows.h"

namespace {

std::unique_ptr<IniFile> g_options;

}  // namespace

void ExtBuiltins_SetOptions(const IniFile* ini) {
  g_options = ini ? std::make_unique<IniFile>(*ini) : nullptr;
}

void F_ExternalDefine(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  Builtin_SetReal(result, -1);
  const int32_t n = argc >= 5 ? RValue_ArgInt32(args, 4) : -1;
  if (argc < 5 || static_cast<int64_t>(argc) != static_cast<int64_t>(n) + 5) {
    Runtime_FatalError("Wrong number of arguments to external_define()");
    return;
  }
  if (n >= 17) {
    Runtime_FatalError("DLL functions can have at most 16 arguments");
    return;
  }
  int32_t textFlags[16] = {};
  bool anyNonNumber = false;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t type = RValue_ArgInt32(args, 5 + i);
    textFlags[i] = type == 1 ? 1 : 0;
    anyNonNumber = anyNonNumber || type != 0;
  }
  if (n > 4 && anyNonNumber) {
    Runtime_FatalError("DLL functions with more than 4 arguments cannot have string arguments");
    return;
  }
  const std::string library = RValue_ArgString(args, 0);
  const std::string entry = RValue_ArgString(args, 1);
  const int32_t convention = RValue_ArgInt32(args, 2);
  const bool returnsText = RValue_ArgInt32(args, 3) == 1;
  const int32_t id = DLL_Define(library.c_str(), entry.c_str(), convention, n, textFlags, returnsText);
  if (id < 0) {
    Runtime_FatalError("Error defining an external function.");
    return;
  }
  Builtin_SetReal(result, id);
}

void F_ExternalCall(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  Builtin_SetReal(result, 0);
  if (argc < 1) return;
  const int32_t id = RValue_ArgInt32(args, 0);
  if (id < 0) {
    Builtin_SetReal(result, -1);
    return;
  }
  if (argc - 1 > 16) return;
  DLL_Call(id, argc - 1, args + 1, &result);
}

void F_ExternalFree(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 1) return;
  const std::string name = RValue_ArgString(args, 0);
  // A definition keys its library by the resolved path: free by that path, as well as by the text.
  std::string path;
  if (LoadSave_BundleFileExists(name.c_str()) && LoadSave_BundlePath(&path, 1024, name.c_str()) == 0 &&
      !path.empty() && path != name)
    DLL_FreeLibrary(path.c_str());
  DLL_FreeLibrary(name.c_str());
}

void F_ExtensionGetString(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc != 2) {
    Runtime_FatalError("extension_get_string() - should be passed two parameters");
    return;
  }
  const std::string section = RValue_ArgString(args, 0);
  const std::string key = RValue_ArgString(args, 1);
  if (!g_options || !g_options->FindSection(section)) {
    Runtime_FatalError("extension_get_string() - Extension not found, extension name not listed with options");
    return;
  }
  const IniFile::Key* k = g_options->FindKey(section, key);
  Builtin_SetString(result, k ? k->value : std::string("<none>"));
}

void ExtBuiltins_Provide() {
  Builtin_Provide("external_define", F_ExternalDefine);
  Builtin_Provide("external_call", F_ExternalCall);
  Builtin_Provide("external_free", F_ExternalFree);
  Builtin_Provide("extension_get_string", F_ExtensionGetString);
}
