// Process entry of the runner: the command line is rebuilt from argv with every argument in
// double quotes, so that the runner's own tokenizer sees each argument whole.
#include <unistd.h>

#include <climits>
#include <string>

#include "app/app.h"
#include "runner/command_line.h"
#include "runner/engine_wiring.h"
#include "runner/runner_state.h"
#include "runner/startup.h"

int main(int argc, char** argv) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  Runner_ExecutablePath =
      n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string(argc > 0 ? argv[0] : "");
  Runner_CommandLine = CommandLine_FromArgv(argc, argv);
  App_InstallAreas();
  int code = Runner_Main();
  EngineWiring_ProcessExit();
  return code;
}
