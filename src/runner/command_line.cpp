/*
 * Splits the command line into tokens and turns known options into fields of one process-wide
 * option set. Runner_ParseCommandLine pulls tokens through CommandLine_NextToken, which also
 * records them in the argument list, and an option with a value pulls the following token the same
 * way. Unknown tokens, normally including the program path, change no option. CommandLine_FromArgv
 * builds text that this tokenizer can split again.
 */
#include "runner/command_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/console.h"
#include "runner/runner_state.h"
#include "world/runner_log.h"

namespace {

CommandLineOptions g_options;
std::vector<std::string> g_arguments;

// The cast fixes the result whether plain char is signed or not: byte 0xC3 reads as -61 and
// separates.
bool isSeparator(char c) {
  return static_cast<signed char>(c) <= 32;
}

}  // namespace

CommandLineOptions& Runner_Options() {
  return g_options;
}
bool HeadlessMode() {
  return Runner_Options().headless;
}

std::vector<std::string>& Runner_Arguments() {
  return g_arguments;
}

// Out-of-range values clamp to the nearest 32-bit limit, so "5000000000" gives INT32_MAX. Text
// after the digits is ignored: "12ab" gives 12.
int32_t CommandLine_ParseInt(const std::string& s) {
  // strtol sets errno on overflow but does not clear it, so an older ERANGE would be mistaken for
  // this call's.
  errno = 0;
  long v = std::strtol(s.c_str(), nullptr, 10);
  if (errno == ERANGE || v > INT32_MAX) return v < 0 ? INT32_MIN : INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Quotes may open and close inside a token: a"b c"d yields ab cd. An unclosed quote runs to the
// end of the text.
size_t CommandLine_NextToken(const std::string& text, size_t pos, std::string& token) {
  token.clear();
  const size_t n = text.size();
  while (pos < n && isSeparator(text[pos])) ++pos;
  if (pos >= n) return pos;
  bool quoted = false;
  // A token longer than the buffer keeps its first kCommandLineTokenMax bytes; the rest of it is
  // consumed so that it cannot turn into further tokens.
  for (; pos < n; ++pos) {
    char c = text[pos];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && isSeparator(c)) break;
    if (token.size() < kCommandLineTokenMax) token.push_back(c);
  }
  // A quoted empty string is listed as an empty argument. Once the list is full, tokens are still
  // returned to the caller, just not recorded.
  if (g_arguments.size() < kCommandLineArgumentMax) g_arguments.push_back(token);
  return pos;
}

void Runner_ParseCommandLine(const std::string* text) {
  CommandLineOptions& o = g_options;
  o.codeExecution = true;
  o.debugOverlayFlags = 0;
  o.debug = false;
  o.extStubs = false;
  o.record = false;
  o.playback = false;
  o.noAudio = false;
  o.inAWindow = false;
  // Returns before the argument list is cleared, so a null text keeps the previous list.
  if (!text) return;
  g_arguments.clear();

  std::string tok;
  size_t pos = 0;
  // Moves the shared pos, so a value is not examined as an option itself: "-game -debug" makes
  // "-debug" the file name. At the end of the text the value is empty.
  auto value = [&]() -> std::string {
    std::string v;
    pos = CommandLine_NextToken(*text, pos, v);
    return v;
  };
  while (pos < text->size()) {
    pos = CommandLine_NextToken(*text, pos, tok);
    // Trailing separators and quoted empty strings both arrive here as empty tokens.
    if (tok.empty()) continue;
    if (tok == "-debug") {
      // Depends on order: once a game file is set, by an earlier -game for instance, -debug has no
      // effect.
      if (!Runner_GameFile()) {
        o.debug = true;
        o.debugOverlayFlags = 2;
      }
    } else if (tok == "-trace") {
      o.trace = true;
    } else if (tok == "-vmtrace") {
      o.vmTrace = true;
    } else if (tok == "-ext") {
      o.extStubs = true;
    } else if (tok == "-noerrors") {
      o.showErrors = false;
    } else if (tok == "-oldexec") {
      o.codeExecution = false;
    } else if (tok == "-noaudio") {
      o.noAudio = true;
    } else if (tok == "-inawindow") {
      o.inAWindow = true;
    } else if (tok == "-minidump") {
      o.minidump = true;
    } else if (tok == "-fullminidump") {
      o.minidump = true;
      o.fullMinidump = true;
    } else if (tok == "-outputdebugstring") {
      o.outputDebugString = true;
      Console_SetOutputDebugString(true);
    } else if (tok == "-minidumpdir") {
      o.minidumpDir = value();
    } else if (tok == "-game") {
      Runner_SetGameFile(value());
    } else if (tok == "-exit") {
      o.exitGame = value();
    } else if (tok == "-dir") {
      o.dir = value();
    } else if (tok == "-vxdebugpath") {
      o.debugPath = value();
    } else if (tok == "-record") {
      o.record = true;
      o.recordFile = value();
    } else if (tok == "-steam") {
      o.steam = true;
    } else if (tok == "-software") {
      o.software = true;
    } else if (tok == "-intel") {
      o.intel1 = o.intel2 = true;
    } else if (tok == "-audiodebug") {
      // Joins the flag from an earlier -debug: 2 | 0x10 = 0x12.
      o.debugOverlayFlags |= 0x10;
    } else if (tok == "-networkdebug") {
      o.networkDebug = true;
    } else if (tok == "-vanillaGFX") {
      o.vanillaGfx = true;
    } else if (tok == "-playback") {
      o.playback = true;
      // Shares its field with -record, so the later of the two options decides the file.
      o.recordFile = value();
    } else if (tok == "-output") {
      o.outputFile = value();
      // Both names are passed each time, so -output and -debugoutput can come in either order
      // without losing the other's file.
      RunnerLog_SetFiles(o.outputFile, o.debugOutputFile);
    } else if (tok == "-debugoutput") {
      o.debugOutputFile = value();
      RunnerLog_SetFiles(o.outputFile, o.debugOutputFile);
      RunnerLog_SetTraceEnabled(true);
    } else if (tok == "-headless") {
      o.headless = true;
      o.minidump = true;
    } else if (tok == "-profiledump") {
      // Two separate statements fix the order in which tokens are taken: file first, then
      // interval.
      o.profileDumpFile = value();
      o.profileDumpInterval = CommandLine_ParseInt(value());
    } else if (tok == "-debugport") {
      o.debugPort = CommandLine_ParseInt(value());
    } else if (tok == "-debugaddress") {
      o.debugAddress = value();
    } else if (tok == "-debugwait") {
      o.debugWait = true;
    } else if (tok == "-sleepmargin") {
      o.sleepMargin = CommandLine_ParseInt(value());
      // Tells an explicit margin of 10 from the default, which is also 10.
      o.sleepMarginSet = true;
    } else if (tok == "-multivb") {
      o.vertexBufferMethod = 1;
      o.vertexBufferMethodSet = true;
      o.singleVertexBuffer = false;
    } else if (tok == "-novb") {
      o.vertexBufferMethod = 2;
      o.vertexBufferMethodSet = true;
      o.noVertexBuffer = true;
    } else if (tok == "-compresstextures") {
      o.compressTextures = true;
    } else if (tok == "-manualvsync") {
      o.alternateSync = true;
      o.alternateSyncSet = true;
    } else if (tok == "-nodirectinput") {
      o.noDirectInput = true;
    } else if (tok == "-runTest") {
      o.runTest = true;
    }
  }
}

// Arguments run and a b become "run" "a b". Each of the argc pointers must be non-null. An empty
// argument becomes a quoted empty string, so it keeps its place in the list.
std::string CommandLine_FromArgv(int argc, const char* const* argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) {
    if (i) out.push_back(' ');
    out.push_back('"');
    // The tokenizer has no escape for a quote inside a quoted token; such a quote would end
    // the quoting, so it is dropped.
    for (const char* p = argv[i]; *p; ++p)
      if (*p != '"') out.push_back(*p);
    out.push_back('"');
  }
  return out;
}
