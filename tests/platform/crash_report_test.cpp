#include "platform/crash_report.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Frame {
  const char* name;
  int32_t line;
};
const Frame kStack[] = {{"ars_Script_cast", 4}, {"ars_Object_obj_bobber_Step_0", -1}};
bool stackFrame(int32_t depth, const char** name, int32_t* line) {
  if (depth < 0 || depth >= 2) return false;
  *name = kStack[depth].name;
  *line = kStack[depth].line;
  return true;
}

// A child that installs the report over dumpDir with the hooks and then crashes; its standard
// output, and the exit code it ended with (the test fails if it did not exit).
// A fileLimit above 0 caps the size of every file the child writes (a full disk).
// movedTo: where the dumps are sent after the install. Installing makes no folder (exit code 6).
void CrashAChild(const fs::path& dumpDir, const CrashReportHooks& hooks, std::string* out, int* exitCode,
                 rlim_t fileLimit = 0, const fs::path& movedTo = {}) {
  int pipeFd[2];
  ASSERT_EQ(pipe(pipeFd), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(pipeFd[1], STDOUT_FILENO);
    if (!CrashReport_Install(dumpDir.string(), false, hooks)) _exit(3);
    if (access(dumpDir.c_str(), F_OK) == 0) _exit(6);
    if (!movedTo.empty()) CrashReport_MoveFolder(dumpDir.string(), movedTo.string());
    if (fileLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit r{fileLimit, fileLimit};
      if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(5);
    }
    raise(SIGSEGV);
    _exit(4);
  }
  close(pipeFd[1]);
  char buf[512];
  for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) out->append(buf, size_t(n));
  close(pipeFd[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  *exitCode = WEXITSTATUS(status);
}

TEST(CrashReport, ACrashInAChildWritesOneDumpAndExitsWithOne) {
  const fs::path dir = fs::temp_directory_path() / ("vx_crash_" + std::to_string(getpid())) / "dumps";
  fs::remove_all(dir.parent_path());
  CrashReportHooks hooks;
  hooks.scriptFrame = stackFrame;
  hooks.failingFunction = [] { return "ars_Script_cast"; };
  std::string out;
  int exitCode = -1;
  ASSERT_NO_FATAL_FAILURE(CrashAChild(dir, hooks, &out, &exitCode));
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(out.find("Exception detected during headless!\nARS stack frame is!\nars_Script_cast:5\n"
                     "ars_Object_obj_bobber_Step_0\nFailing function is\nars_Script_cast\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Minidump created."), std::string::npos);
  EXPECT_NE(out.find("Exception happened code=0000000b"), std::string::npos);
  std::vector<fs::path> dumps;
  for (const auto& e : fs::directory_iterator(dir)) dumps.push_back(e.path());
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].extension(), ".dmp");
  EXPECT_EQ(dumps[0].stem().string().size(), 36u);
  std::stringstream dump;
  dump << std::ifstream(dumps[0]).rdbuf();
  EXPECT_NE(dump.str().find("backtrace:"), std::string::npos);
  EXPECT_NE(dump.str().find("ars_Object_obj_bobber_Step_0"), std::string::npos);
  fs::remove_all(dir.parent_path());
}

// Dumps sent to another folder after the install (the save area named once the game is known)
// are written there; the first folder is never made.
TEST(CrashReport, ADumpGoesToTheFolderItWasMovedTo) {
  const fs::path base = fs::temp_directory_path() / ("vx_crash_moved_" + std::to_string(getpid()));
  fs::remove_all(base);
  std::string out;
  int exitCode = -1;
  ASSERT_NO_FATAL_FAILURE(
      CrashAChild(base / "game", CrashReportHooks{}, &out, &exitCode, 0, base / "fishing"));
  EXPECT_EQ(exitCode, 1) << out;
  EXPECT_NE(out.find("Minidump filepath is " + (base / "fishing").string() + "/"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(base / "game"));
  fs::remove_all(base);
}

// A dump folder that cannot hold files: the report says why and the process still ends with 1.
TEST(CrashReport, ADumpFileThatCannotBeCreatedIsReportedWithItsError) {
  const fs::path base = fs::temp_directory_path() / ("vx_crash_file_" + std::to_string(getpid()));
  fs::remove_all(base);
  std::ofstream(base.string()) << "not a folder";
  const fs::path dir = base / "dumps";
  std::string out;
  int exitCode = -1;
  ASSERT_NO_FATAL_FAILURE(CrashAChild(dir, CrashReportHooks{}, &out, &exitCode));
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(out.find("CreateFile " + dir.string() + "/"), std::string::npos) << out;
  EXPECT_NE(out.find(".dmp failed. Error: " + std::to_string(ENOTDIR) + " \n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Minidump created."), std::string::npos);
  fs::remove_all(base);
}

// A dump that cannot be written whole (a full disk) leaves no file, named or temporary.
TEST(CrashReport, ADumpCutShortByAFullDiskLeavesNothing) {
  const fs::path dir = fs::temp_directory_path() / ("vx_crash_full_" + std::to_string(getpid())) / "dumps";
  fs::remove_all(dir.parent_path());
  std::string out;
  int exitCode = -1;
  CrashReportHooks hooks;
  hooks.scriptFrame = stackFrame;
  ASSERT_NO_FATAL_FAILURE(CrashAChild(dir, hooks, &out, &exitCode, 64));
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(out.find("WriteFile " + dir.string() + "/"), std::string::npos) << out;
  EXPECT_NE(out.find(".dmp failed. Error: " + std::to_string(EFBIG) + " \n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Minidump created."), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir.parent_path());
}

TEST(CrashReport, DumpPathsAndUuids) {
  EXPECT_EQ(CrashReport_DumpPath("/tmp/d", "u"), CrashReport_DumpPath("/tmp/d/", "u"));
  const std::string a = CrashReport_NewUuid(), b = CrashReport_NewUuid();
  EXPECT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a[14], '4');
}

}  // namespace
