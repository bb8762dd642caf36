/*
 * Runs the SafePath_ calls on a real folder tree in the temporary directory and judges them by
 * their result, their error code and what is on disk afterwards. The tests get a fresh tree:
 * `save` is the root, and the folder `outside` beside it holds the files that links and ".." try
 * to reach. Paths are built with in(), which puts the root text in front of a relative name.
 * Refusals are followed by a look at the folders, because a call that reports failure must also
 * leave no half-written file and no change outside. Size limits and kills are applied to child
 * processes, so the test process survives them.
 */
#include "platform/safe_path.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "support/child_process.h"
#include "support/folder_listing.h"
#include "support/link_swapper.h"

namespace {

namespace fs = std::filesystem;
using folders::Names;
using folders::ReadFile;
using folders::Snapshot;

// Makes the parent folders first, because an ofstream does not create them. The stream is a
// temporary object, so it is flushed and closed at the end of its statement and the bytes can be
// read back as soon as this returns.
void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class SafePath : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    // The process id keeps test programs running at the same time apart, and the counter does so
    // for tests within one process: vx_safe_4321_0, then vx_safe_4321_1. An ended process may have
    // had the same id, so leftovers of that name are removed before the tree is built.
    top = fs::temp_directory_path() / ("vx_safe_" + std::to_string(getpid()) + "_" + std::to_string(n++));
    fs::remove_all(top);
    root = top / "save";
    outside = top / "outside";
    fs::create_directories(root);
    writeFile(outside / "secret.txt", "outside file");
    writeFile(outside / "dir" / "inner.txt", "outside inner");
    // The root text ends in a slash, so in("a/b") is a plain concatenation: ".../save/" and "a/b".
    rootText = root.string() + "/";
  }
  void TearDown() override {
    // The overload taking an error code does not throw for file system errors, so a failed cleanup
    // cannot fail a test that has passed.
    std::error_code ec;
    fs::remove_all(top, ec);
  }
  std::string in(const std::string& rel) const { return rootText + rel; }

  fs::path top, root, outside;
  std::string rootText;
};

TEST_F(SafePath, ReplaceWritesTheWholeFileKeepsItsModeAndLeavesNothingElse) {
  // Starts at a value that is not 0, so the check below shows that a successful call writes the
  // code itself.
  int err = -1;
  // Neither `a` nor `a/b` exists yet, so the write has to create both folders.
  ASSERT_TRUE(SafePath_Replace(rootText, in("a/b/new.dat"), "12345", 5, &err));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ReadFile(root / "a" / "b" / "new.dat"), "12345");
  // The old file is 5000 bytes and the new one is a single byte, so any tail left by writing over
  // the old bytes would show. Mode 0600 differs from what a new file gets under the usual umask,
  // so a mode that was not carried over would show too.
  writeFile(root / "old.dat", std::string(5000, 'o'));
  chmod((root / "old.dat").c_str(), 0600);
  ASSERT_TRUE(SafePath_Replace(rootText, in("old.dat"), "n", 1, &err));
  EXPECT_EQ(ReadFile(root / "old.dat"), "n");
  EXPECT_EQ(fs::status(root / "old.dat").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Length 0 is a valid write that gives an empty file, not an error.
  ASSERT_TRUE(SafePath_Replace(rootText, in("empty.dat"), "", 0, &err));
  EXPECT_EQ(fs::file_size(root / "empty.dat"), 0u);
  // The whole listing is compared, hidden names included, so a temporary file left by any of the
  // three writes would appear as an extra entry.
  EXPECT_EQ(Names(root), (std::vector<std::string>{"a", "empty.dat", "old.dat"}));
  // Outside a root the path is used as given.
  ASSERT_TRUE(SafePath_Replace("", (outside / "picked.txt").string(), "p", 1, &err));
  EXPECT_EQ(ReadFile(outside / "picked.txt"), "p");
}

TEST_F(SafePath, AFolderInTheWayFailsAndKeepsIt) {
  // A file cannot be renamed over a folder, so this replace has to fail. The listing below checks
  // that the new bytes, wherever they were prepared, are not left in the root.
  fs::create_directories(root / "taken" / "child");
  int err = 0;
  EXPECT_FALSE(SafePath_Replace(rootText, in("taken"), "x", 1, &err));
  EXPECT_NE(err, 0);
  EXPECT_TRUE(fs::is_directory(root / "taken" / "child"));
  EXPECT_EQ(Names(root), std::vector<std::string>{"taken"});
}

TEST_F(SafePath, AFullDiskKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const std::string old = "the old content, whole";
  writeFile(root / "slot.sav", old);
  const std::string big(64 * 1024, 'n');
  // The limit is 4096 bytes and the content 65536, so the write breaks off part way with EFBIG,
  // much as it would on a full disk. The body runs in a child because the limit holds for a whole
  // process, and its return value comes back as the status.
  const int status = childproc::RunWithFileSizeLimit(4096, [&] {
    int err = 0;
    if (SafePath_Replace(rootText, in("slot.sav"), big.data(), big.size(), &err)) return 1;
    return err == EFBIG ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1: reported success, 2: another error";
  EXPECT_EQ(ReadFile(root / "slot.sav"), old);
  EXPECT_EQ(Names(root), std::vector<std::string>{"slot.sav"});
}

TEST_F(SafePath, AKilledWriterLeavesTheOldOrTheNewFile) {
  // The two contents differ in both letter and length (24576 and 16384 bytes), so a cut-off file
  // or a mixture of the two equals neither.
  const std::string a(24 * 1024, 'a'), b(16 * 1024, 'b');
  writeFile(root / "table.dat", a);
  // A fixed seed gives the same list of delays on each run of the test. The moment a kill lands
  // still depends on scheduling, which is why there are 200 rounds.
  std::mt19937 random(12345);
  int sawNew = 0;
  for (int run = 0; run < 200; ++run) {
    const unsigned delay = random() % 3000;
    ASSERT_TRUE(childproc::KillWhileRunning(delay,
                                            [&](const std::function<void()>& ready) {
                                              for (int i = 0;; ++i) {
                                                int err = 0;
                                                // Pass 0 writes b, so a single finished replacement
                                                // already changes the file that the test began with,
                                                // which holds a.
                                                const std::string& next = i % 2 ? a : b;
                                                SafePath_Replace(rootText, in("table.dat"), next.data(),
                                                                 next.size(), &err);
                                                ready();
                                              }
                                            }))
        << "run " << run;
    const std::string now = ReadFile(root / "table.dat");
    ASSERT_TRUE(now == a || now == b) << "run " << run << ": " << now.size() << " bytes";
    sawNew += now == b;
  }
  // Without this the test could pass with children that were killed before they replaced anything,
  // since the file would simply stay a.
  EXPECT_GT(sawNew, 0);
  // Whatever temporary file a kill left beside it goes with the next write in the folder.
  int err = 0;
  // The killed children did their writing in their own processes. For this process it is the first
  // write in the folder, and that is what triggers the clearing.
  ASSERT_TRUE(SafePath_Replace(rootText, in("other.dat"), "o", 1, &err));
  EXPECT_EQ(Names(root), (std::vector<std::string>{"other.dat", "table.dat"}));
}

// A process id that no process has now: a child that has exited and been waited for.
pid_t endedProcessId() {
  const pid_t pid = fork();
  // _exit skips the exit handlers and the buffered output that the child inherited from the test
  // program. The wait in the parent then removes the zombie, whose id would still count as in use.
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// The first write in a folder this run clears what ended writers left there, and only that: a
// name of the temporary form holds a backslash, which no script's name can, so a script's own
// file that merely looks like one is kept. Later writes in the same folder list it no more.
TEST_F(SafePath, TheFirstWriteInAFolderRemovesOnlyTheTemporariesOfEndedWriters) {
  const std::string ended = std::to_string(endedProcessId());
  const std::string self = std::to_string(getpid());
  // With an ended process 4321 this is ".slot.sav\4321.tmp": a dot, the target's name, a
  // backslash, the writer's id and ".tmp". The names in the list below either belong to a running
  // process or break one part of this form.
  const std::string stale = ".slot.sav\\" + ended + ".tmp";
  const std::vector<std::string> kept = {
      ".slot.sav\\1.tmp",               // a living process's write in progress
      ".other.sav\\" + self + ".tmp",   // this process's own
      ".slot.sav." + ended + ".tmp",    // a script's own file of the old form
      ".slot.sav\\x" + ended + ".tmp",  // not a temporary name
      "slot.sav\\" + ended + ".tmp",    // not hidden
  };
  writeFile(root / stale, std::string(1000, 's'));
  writeFile(root / "sub" / stale, "elsewhere");
  for (const std::string& n : kept) writeFile(root / n, "k");
  int err = 0;
  ASSERT_TRUE(SafePath_Replace(rootText, in("slot.sav"), "new", 3, &err));
  std::vector<std::string> expected = kept;
  expected.push_back("slot.sav");
  expected.push_back("sub");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(root), expected);
  EXPECT_EQ(ReadFile(root / "sub" / stale), "elsewhere") << "only the written folder is cleared";
  // Once a run: a leftover that appears after the first write waits for the next run.
  writeFile(root / stale, "later");
  ASSERT_TRUE(SafePath_Replace(rootText, in("slot.sav"), "again", 5, &err));
  EXPECT_EQ(ReadFile(root / stale), "later");
  ASSERT_TRUE(SafePath_Replace(rootText, in("sub/x"), "x", 1, &err));
  EXPECT_FALSE(fs::exists(root / "sub" / stale)) << "another folder's first write still clears it";
  // Outside the roots a name of that form may be another program's: left alone.
  writeFile(outside / stale, "not ours");
  ASSERT_TRUE(SafePath_Replace("", (outside / "picked.txt").string(), "p", 1, &err));
  EXPECT_EQ(ReadFile(outside / stale), "not ours");
  // Only the form of the name is judged here, not whether its writer still runs: the names with
  // process 1 and with this process count as temporary although the clearing kept them. The last
  // two refused names have no target name between the dot and the rest.
  for (const std::string& n : {stale, kept[0], kept[1]}) EXPECT_TRUE(SafePath_IsTemporaryName(n)) << n;
  for (const std::string& n : {kept[2], kept[3], kept[4], std::string(".tmp"), std::string(".\\1.tmp")})
    EXPECT_FALSE(SafePath_IsTemporaryName(n)) << n;
}

// Reading resolves the name once: a link is followed only while it stays below a root, whatever
// form the link takes, and anything but a regular file is refused at once.
TEST_F(SafePath, OpenReadFollowsOnlyLinksThatStayBelowTheRoots) {
  // A second root beside the first. A link from `save` into it leaves one root but ends below
  // another, so it may be followed.
  const fs::path other = top / "bundle";
  writeFile(root / "plain.txt", "plain");
  writeFile(root / "sub" / "deep.txt", "deep");
  writeFile(other / "shipped.txt", "shipped");
  fs::create_symlink(root / "plain.txt", root / "absolute");
  fs::create_symlink("sub/deep.txt", root / "relative");
  // This target contains ".." but only climbs from `sub` back to the root, so it has to be
  // followed. The link `lup` below climbs one folder further, out of the root.
  fs::create_symlink("../plain.txt", root / "sub" / "up");
  fs::create_symlink("relative", root / "chain");
  fs::create_symlink(root / "sub", root / "subdir");
  fs::create_symlink(other / "shipped.txt", root / "tobundle");
  fs::create_symlink(outside / "secret.txt", root / "lfile");
  fs::create_symlink(outside / "dir", root / "ldir");
  fs::create_symlink("..", root / "lup");
  fs::create_symlink("../outside/secret.txt", root / "lrel");
  fs::create_symlink("loop", root / "loop");
  fs::create_directories(root / "folder");
  // A plain open of a FIFO for reading blocks until a writer appears. If the refusal came only
  // after such an open, this test would hang instead of failing.
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  fs::create_symlink(root / "fifo", root / "tofifo");
  const std::vector<std::string> roots = {rootText, other.string() + "/"};
  struct Case {
    std::string path;
    const char* bytes;  // null: refused
  };
  // The same outside file is readable by its own path but refused through `lfile`. A path that
  // starts below a root is held to the roots, while one that starts elsewhere is used as given.
  const Case cases[] = {
      {in("plain.txt"), "plain"},
      {in("absolute"), "plain"},
      {in("relative"), "deep"},
      {in("sub/up"), "plain"},
      {in("chain"), "deep"},
      {in("subdir/deep.txt"), "deep"},
      {in("tobundle"), "shipped"},
      {(outside / "secret.txt").string(), "outside file"},  // outside every root: as given
      {in("lfile"), nullptr},
      {in("ldir/inner.txt"), nullptr},
      {in("lup/outside/secret.txt"), nullptr},
      {in("lrel"), nullptr},
      {in("loop"), nullptr},
      {in("folder"), nullptr},
      {rootText, nullptr},
      {in("fifo"), nullptr},
      {in("tofifo"), nullptr},
      {in("missing.txt"), nullptr},
      {in("plain.txt/x"), nullptr},
  };
  for (const Case& c : cases) {
    int err = 0;
    const int fd = SafePath_OpenRead(roots, c.path, &err);
    std::string got;
    if (fd >= 0) {
      ASSERT_TRUE(SafePath_ReadAll(fd, &got)) << c.path;
    }
    EXPECT_EQ(fd >= 0, c.bytes != nullptr) << c.path;
    EXPECT_EQ(got, c.bytes ? c.bytes : "") << c.path;
    // The code is reset for each row, so a refused row must set it and a row that opens must leave
    // it at 0.
    EXPECT_EQ(err == 0, fd >= 0) << c.path;
  }
}

// A thread keeps exchanging the name, or a folder above it, with a link to the outside: every
// read gives the inside bytes or nothing.
TEST_F(SafePath, ALinkSwappedInWhileReadingNeverGivesTheOutsideBytes) {
  writeFile(root / "name.txt", "inside");
  writeFile(root / "dir" / "inner.txt", "inside");
  struct Case {
    const char* swapped;
    fs::path target;
    const char* read;
  };
  const Case cases[] = {
      {"name.txt", outside / "secret.txt", "name.txt"},
      {"dir", outside / "dir", "dir/inner.txt"},
  };
  for (const Case& c : cases) {
    int seen = 0;
    // The swapper lives for one pass of the outer loop, so its exchanging ends before the next
    // case starts on another name.
    folders::LinkSwapper swapper(root / c.swapped, c.target);
    for (int i = 0; i < 3000; ++i) {
      int err = 0;
      const int fd = SafePath_OpenRead({rootText}, in(c.read), &err);
      std::string got;
      // A refusal is a correct answer while the link is in place, so it is skipped. The count of
      // successful reads shows afterwards that the loop did not consist of refusals alone.
      if (fd < 0) continue;
      ASSERT_TRUE(SafePath_ReadAll(fd, &got));
      ASSERT_EQ(got, "inside") << c.read << " after " << seen << " reads";
      ++seen;
    }
    EXPECT_GT(seen, 0) << c.read;
  }
}

TEST_F(SafePath, LinksInsideTheRootAreNeverFollowed) {
  fs::create_symlink(outside / "secret.txt", root / "lfile");
  fs::create_symlink(outside / "dir", root / "ldir");
  fs::create_symlink("..", root / "lup");
  fs::create_directories(root / "real");
  fs::create_symlink(outside, root / "real" / "lout");
  writeFile(root / "real" / "mine.txt", "mine");
  writeFile(root / "plain.txt", "plain");
  // Taken before the first operation and compared after each row, so damage outside is reported
  // under the row that caused it.
  const auto before = Snapshot(outside);
  struct Case {
    const char* what;
    std::function<bool(int*)> op;
    bool succeeds;
  };
  // The rows share one tree and their order matters. Those that go through `ldir` and `lup` come
  // before the ones that remove these links; after the removal they would meet a missing name and
  // no longer test a link.
  const Case cases[] = {
      {"write through a folder link",
       [&](int* e) { return SafePath_Replace(rootText, in("ldir/inner.txt"), "x", 1, e); }, false},
      {"write through a parent link",
       [&](int* e) { return SafePath_Replace(rootText, in("lup/outside/secret.txt"), "x", 1, e); }, false},
      {"make a folder through a link",
       [&](int* e) { return SafePath_MakeFolders(rootText, in("ldir/new/deeper"), e); }, false},
      {"a link is not a folder", [&](int* e) { return SafePath_MakeFolders(rootText, in("ldir"), e); },
       false},
      {"delete through a folder link",
       [&](int* e) { return SafePath_Unlink(rootText, in("ldir/inner.txt"), e); }, false},
      {"rename out through a link",
       [&](int* e) { return SafePath_Rename(rootText, in("ldir/inner.txt"), rootText, in("got.txt"), e); },
       false},
      {"rename in through a link",
       [&](int* e) {
         return SafePath_Rename(rootText, in("plain.txt"), rootText, in("ldir/planted.txt"), e);
       },
       false},
      {"remove a tree through a link",
       [&](int* e) { return SafePath_RemoveTree(rootText, in("lup/outside"), e); }, false},
      {"a tree holding a link", [&](int* e) { return SafePath_RemoveTree(rootText, in("real"), e); }, true},
      {"a linked folder is removed itself",
       [&](int* e) { return SafePath_RemoveTree(rootText, in("ldir"), e); }, true},
      {"a parent link is removed itself", [&](int* e) { return SafePath_RemoveTree(rootText, in("lup"), e); },
       true},
      {"writing a linked file replaces the link",
       [&](int* e) { return SafePath_Replace(rootText, in("lfile"), "mine", 4, e); }, true},
  };
  for (const Case& c : cases) {
    int err = 0;
    EXPECT_EQ(c.op(&err), c.succeeds) << c.what;
    EXPECT_EQ(err == 0, c.succeeds) << c.what;
    EXPECT_EQ(Snapshot(outside), before) << c.what;
  }
  // The three removals took `real`, `ldir` and `lup`, and the refused renames left `plain.txt` in
  // place without making `got.txt`.
  EXPECT_EQ(Names(root), (std::vector<std::string>{"lfile", "plain.txt"}));
  EXPECT_FALSE(fs::is_symlink(root / "lfile"));
  EXPECT_EQ(ReadFile(root / "lfile"), "mine");
  // A link as the last part of a delete or rename goes itself.
  fs::create_symlink(outside / "secret.txt", root / "again");
  int err = 0;
  EXPECT_TRUE(SafePath_Rename(rootText, in("again"), rootText, in("moved"), &err));
  EXPECT_TRUE(SafePath_Unlink(rootText, in("moved"), &err));
  EXPECT_EQ(Snapshot(outside), before);
}

}  // namespace
