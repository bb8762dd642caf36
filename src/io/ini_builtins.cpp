#include "io/ini_builtins.h"

#include <cstdio>
#include <memory>

#include "core/runtime_error.h"
#include "io/io_builtin_util.h"
#include "platform/ini_file.h"

namespace {

std::unique_ptr<IniFile> g_open;

IniFile* need(const char* message) {
  if (!g_open) Runtime_FatalError(message);
  return g_open.get();
}

constexpr const char* kRead = "Trying to read from undefined INI file";
constexpr const char* kWrite = "Trying to write to undefined INI file";
constexpr const char* kChange = "Trying to change undefined INI file";

std::string arg(RValue* args, int i) {
  return RValue_ArgString(args, i);
}

}  // namespace

void Ini_CloseOpen() {
  if (g_open) g_open->ToText();
  g_open.reset();
}

IO_BUILTIN(F_IniOpenFromString) {
  Ini_CloseOpen();
  g_open = IniFile::FromText(RValue_ArgString(args, 0));
}

IO_BUILTIN(F_IniOpen) {
  const std::string name = arg(args, 0);
  if (name.empty()) return;
  Ini_CloseOpen();
  g_open = std::make_unique<IniFile>(name.c_str(), true);
}

IO_BUILTIN(F_IniClose) {
  Io_SetText(result, "");
  if (!g_open) return;
  Io_SetText(result, g_open->ToText());
  g_open.reset();
}

IO_BUILTIN(F_IniReadString) {
  Io_SetText(result, "");
  IniFile* d = need(kRead);
  if (!d) return;
  const IniFile::Key* k = d->FindKey(arg(args, 0), arg(args, 1));
  Io_SetText(result, k ? k->value : Io_ValueText(&args[2]));
}

IO_BUILTIN(F_IniReadReal) {
  Io_SetReal(result, 0);
  IniFile* d = need(kRead);
  if (!d) return;
  const IniFile::Key* k = d->FindKey(arg(args, 0), arg(args, 1));
  double v = 0;
  if (!k) {
    v = RValue_ArgReal(args, 2);
  } else if (!RValue_TextToReal(k->value.c_str(), &v)) {
    v = 0;
  }
  Io_SetReal(result, v);
}

IO_BUILTIN(F_IniWriteString) {
  IniFile* d = need(kWrite);
  if (!d) return;
  const std::string s = arg(args, 0), k = arg(args, 1), v = arg(args, 2);
  d->WriteString(s.c_str(), k.c_str(), v.c_str());
}

IO_BUILTIN(F_IniWriteReal) {
  IniFile* d = need(kWrite);
  if (!d) return;
  const std::string s = arg(args, 0), k = arg(args, 1);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%f", RValue_ArgReal(args, 2));
  // The decimal point stays a point under any process locale.
  for (char* c = buf; *c; ++c)
    if (*c == ',') *c = '.';
  d->WriteString(s.c_str(), k.c_str(), buf);
}

IO_BUILTIN(F_IniKeyExists) {
  Io_SetReal(result, 0);
  if (IniFile* d = need(kRead)) Io_SetReal(result, d->FindKey(arg(args, 0), arg(args, 1)) != nullptr);
}

IO_BUILTIN(F_IniSectionExists) {
  Io_SetReal(result, 0);
  if (IniFile* d = need(kRead)) Io_SetReal(result, d->FindSection(arg(args, 0)) != nullptr);
}

IO_BUILTIN(F_IniKeyDelete) {
  if (IniFile* d = need(kChange)) d->DeleteKey(arg(args, 0), arg(args, 1));
}

IO_BUILTIN(F_IniSectionDelete) {
  if (IniFile* d = need(kChange)) d->DeleteSection(arg(args, 0));
}
