// The frame profiler: a tree of timed regions, one node per distinct path of (kind, id), with
// call counts and times kept free of the profiler's own cost; a text dump (-profiledump) and the
// debugger's capture block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProfileNode {
  uint32_t key;  // kind << 28 | id
  uint64_t calls;
  uint64_t time;
  int32_t firstChild;
  int32_t nextSibling;
  uint32_t frameTime;
};

class FrameProfiler {
 public:
  // dumpFile null or empty: no dump; capture is kept for the debugger of older data files.
  static void Setup(const char* dumpFile, int32_t intervalSeconds, bool olderDataFile);
  static void Shutdown();
  static void BeginFrame();
  static void EndFrame();
  static void BeginStep();
  static void EndStep();
  static void EnterRegion(int kind, int32_t id);
  static void LeaveRegion();
  static void SetEnabled(bool on);
  static void SetSuspended(bool on);
  // The status reply's block, little-endian.
  static void WriteCapture(std::vector<uint8_t>* out);
  static void DumpIfRequested();
  // Writes the dump now; false when the file could not be opened.
  static bool WriteDump();

  // For tests and the frame loop.
  static const std::vector<ProfileNode>& Nodes();
  static int32_t FrameCount();
  static int64_t LastOverhead();
  static bool IsSetUp();
  static const std::string& DumpFileName();
};

// Installs the profiler hooks and its start-up (the data file's header and -profiledump).
void Profiler_Install();
// The start-up stage's part: sets the profiler up from the command line unless the data file's
// header turns debugging off (then a -profiledump is refused with a console line).
void Profiler_StartGame();
