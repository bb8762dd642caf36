#include "platform/module_services.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

const std::string& GetExecutablePath() {
  static const std::string path = [] {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }();
  return path;
}

std::string Module_ExecutableFolder() {
  const std::string& p = GetExecutablePath();
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

void ConsolePrintf(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

void ConsolePrintfW(const wchar_t* format, ...) {
  if (!format) return;
  wchar_t wide[4096];
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(wide, sizeof wide / sizeof wide[0], format, args);
  va_end(args);
  // vswprintf fails on a text too long for the buffer; what fits is still written.
  const size_t count = n >= 0 ? size_t(n) : std::wcslen(wide);
  std::string utf8;
  utf8.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = uint32_t(wide[i]);
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      utf8 += char(c);
    } else if (c < 0x800) {
      utf8 += char(0xC0 | (c >> 6)), utf8 += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += char(0xE0 | (c >> 12)), utf8 += char(0x80 | ((c >> 6) & 0x3F)), utf8 += char(0x80 | (c & 0x3F));
    } else {
      utf8 += char(0xF0 | (c >> 18)), utf8 += char(0x80 | ((c >> 12) & 0x3F));
      utf8 += char(0x80 | ((c >> 6) & 0x3F)), utf8 += char(0x80 | (c & 0x3F));
    }
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void FatalErrorExit(int32_t errorType, const char* sourceFile, int32_t line, const char* module) {
  std::printf("Error type %d at %s line %d in %s", errorType, sourceFile ? sourceFile : "", line,
              module ? module : "");
  std::fflush(stdout);
  std::_Exit(1);
}
