// Command-line options of the runner. The command line is one UTF-8 text; its first token is the
// program path. Tokens are separated by any byte that reads as a signed char <= 32 (control
// characters, space, and every byte >= 0x80) outside double quotes; quotes toggle quoting and
// are not copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Limits of the token buffer (4095 characters) and of the argument list.
constexpr size_t kCommandLineTokenMax = 4095;
constexpr size_t kCommandLineArgumentMax = 100;

// What the options set; read by the start-up, the frame loop and neighbouring subsystems.
struct CommandLineOptions {
  // Reset on every parse.
  bool codeExecution = true;  // cleared by -oldexec
  uint32_t debugOverlayFlags = 0;
  bool debug = false;
  bool extStubs = false;  // -ext
  bool record = false;
  bool playback = false;
  bool noAudio = false;
  bool inAWindow = false;
  // Kept across passes.
  bool trace = false;
  bool vmTrace = false;
  bool showErrors = true;  // cleared by -noerrors
  bool minidump = false;
  bool fullMinidump = false;
  bool outputDebugString = false;
  std::string minidumpDir;
  std::string exitGame;
  std::string dir;
  std::string debugPath;
  std::string recordFile;  // -record and -playback
  bool steam = false;
  bool software = false;
  bool intel1 = false, intel2 = false;
  bool networkDebug = false;
  bool vanillaGfx = false;
  std::string outputFile;
  std::string debugOutputFile;
  bool headless = false;
  std::string profileDumpFile;
  int32_t profileDumpInterval = 0;
  // -debugport N [-debugaddress A]: open the debugger link's server (127.0.0.1 unless given).
  int32_t debugPort = 0;
  std::string debugAddress;
  // -debugwait: with the server, the game waits for the debugger at start.
  bool debugWait = false;
  int32_t sleepMargin = 10;
  bool sleepMarginSet = false;
  int32_t vertexBufferMethod = 0;
  bool vertexBufferMethodSet = false;
  bool singleVertexBuffer = true;
  bool noVertexBuffer = false;
  bool compressTextures = false;
  bool alternateSync = false;
  bool alternateSyncSet = false;
  bool noDirectInput = false;
  bool runTest = false;
};

CommandLineOptions& Runner_Options();
// -headless was given.
bool HeadlessMode();

// Token list of the last parse (at most kCommandLineArgumentMax entries).
std::vector<std::string>& Runner_Arguments();

// Reads the next token of text from pos into token and appends it to Runner_Arguments. Returns
// the position after it; returns pos with an empty token when no token is left.
size_t CommandLine_NextToken(const std::string& text, size_t pos, std::string& token);

// Parses every token and sets the option state. A null text only resets the per-pass flags.
void Runner_ParseCommandLine(const std::string* text);

// Decimal integer with optional leading space and sign; 0 when there are no digits.
int32_t CommandLine_ParseInt(const std::string& s);

// Joins argv into one command line, each argument in double quotes, so that spaces and
// non-ASCII bytes survive the tokenizer.
std::string CommandLine_FromArgv(int argc, const char* const* argv);
