// The file built-ins of a running game against a full disk and against links planted in the save
// area: an old file stays whole, a failure is reported, and nothing outside is reached.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "io/game_save.h"
#include "io/io_install.h"
#include "io_test_support.h"
#include "runner/engine_wiring.h"
#include "runner/neighbours.h"
#include "running_game_fixture.h"
#include "support/child_process.h"
#include "support/folder_listing.h"
#include "support/link_swapper.h"
#include "world/events.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/room_transition.h"

namespace {

namespace fs = std::filesystem;
using folders::Names;
using folders::Snapshot;
using iotest::Call;
using iotest::SandboxFolders;

class WholeWrites : public RunningGameTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartGame({"rm_lake"}));
    for (int i = 0; i < 20; ++i) CurrentRoom->AddInstance(float(i), 20, 0, 0);
  }
  static int32_t bufferOf(const std::string& bytes) {
    const int32_t index = Buffer_Create(int32_t(bytes.size()), 0, 1);
    Buffer_AppendBytes(index, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    return index;
  }
};

// Each writer in a child whose files may not grow past 256 bytes: the write fails with EFBIG
// part-way, the call answers its failure, the console names the file and the error, and the old
// file is left byte for byte with nothing beside it.
TEST_F(WholeWrites, AFullDiskKeepsEveryOldFileAndReportsTheFailure) {
  const std::string big(4096, 'n');
  struct Case {
    const char* name;             // the file in the save area
    std::function<bool()> write;  // true when the call answered as a failure should
  };
  const Case cases[] = {
      {"slot.sav",
       [] {
         GameSave_ToFile("slot.sav");  // game_save itself, which has no result
         return true;
       }},
      {"notes.txt",
       [&] {
         const double h = Call("file_text_open_write", {"notes.txt"}).Real();
         Call("file_text_write_string", {h, big});
         Call("file_text_close", {h});
         return true;
       }},
      {"bytes.bin",
       [] {
         const double h = Call("file_bin_open", {"bytes.bin", 1}).Real();
         for (int i = 0; i < 600; ++i) Call("file_bin_write_byte", {h, i});
         Call("file_bin_close", {h});
         return true;
       }},
      {"buffer.bin",
       [&] {
         return Call("buffer_save", {bufferOf(big), "buffer.bin"}).Real() == 0;
       }},
      {"config.ini",
       [&] {
         Call("ini_open", {"config.ini"});
         Call("ini_write_string", {"s", "k", big});
         return Call("ini_close").Text().find(big) != std::string::npos;
       }},
      {"map.dat",
       [&] {
         const double m = Call("ds_map_create").Real();
         Call("ds_map_add", {m, "k", big});
         return Call("ds_map_secure_save", {m, "map.dat"}).Real() == 0;
       }},
      {"copy.txt",
       [] {
         return Call("file_copy", {"source.txt", "copy.txt"}).Real() == -1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxFolders f;
    SandboxFolders::Write(f.bundle / "source.txt", big);
    const std::string old = std::string("the old ") + c.name + ", whole";
    SandboxFolders::Write(f.save / c.name, old);
    const std::string path = (f.save / c.name).string();
    const int status = childproc::RunWithFileSizeLimit(256, [&] {
      iotest::ConsoleCapture console;
      if (!c.write()) return 1;
      const std::string text = console.Text();
      if (text.find(path) == std::string::npos) return 2;
      if (text.find(std::strerror(EFBIG)) == std::string::npos) return 3;
      return 0;
    });
    EXPECT_EQ(status, 0) << "1: the result, 2: the file name, 3: the OS error";
    EXPECT_EQ(SandboxFolders::Read(f.save / c.name), old);
    EXPECT_EQ(Names(f.save), (std::vector<std::string>{c.name}));
  }
}

// A file open for writing reaches the disk only at close, and then whole.
TEST_F(WholeWrites, AnOpenFileReplacesTheOldOneOnlyWhenClosed) {
  SandboxFolders f;
  SandboxFolders::Write(f.save / "log.txt", "old");
  SandboxFolders::Write(f.bundle / "shipped.txt", "shipped");
  const double w = Call("file_text_open_write", {"log.txt"}).Real();
  const double a = Call("file_text_open_append", {"shipped.txt"}).Real();
  Call("file_text_write_string", {w, "new"});
  Call("file_text_write_string", {a, "+more"});
  EXPECT_EQ(SandboxFolders::Read(f.save / "log.txt"), "old");
  EXPECT_FALSE(fs::exists(f.save / "shipped.txt"));
  Call("file_text_close", {w});
  Call("file_text_close", {a});
  EXPECT_EQ(SandboxFolders::Read(f.save / "log.txt"), "new");
  EXPECT_EQ(SandboxFolders::Read(f.save / "shipped.txt"), "shipped+more");
  EXPECT_EQ(SandboxFolders::Read(f.bundle / "shipped.txt"), "shipped");
  // A bundle file opened to change goes back to the save area; the bundle is never written.
  SandboxFolders::Write(f.bundle / "levels" / "one.bin", "abc");
  const double b = Call("file_bin_open", {"levels/one.bin", 2}).Real();
  Call("file_bin_seek", {b, 1});
  Call("file_bin_write_byte", {b, 'X'});
  Call("file_bin_close", {b});
  EXPECT_EQ(SandboxFolders::Read(f.bundle / "levels" / "one.bin"), "abc");
  EXPECT_EQ(SandboxFolders::Read(f.save / "levels" / "one.bin"), "aXc");
}

// Links planted in the save area, to a file, to a folder and to a parent of the save area: no
// built-in reads, writes, renames or deletes anything outside through them.
TEST_F(WholeWrites, LinksInTheSaveAreaNeverReachOutside) {
  SandboxFolders f;
  const fs::path outside = f.root / "outside";
  SandboxFolders::Write(outside / "secret.txt", "outside file");
  SandboxFolders::Write(outside / "dir" / "inner.txt", "outside inner");
  SandboxFolders::Write(outside / "dir" / "cfg.ini", "[s]\r\nk=\"outside\"\r\n");
  SandboxFolders::Write(f.save / "plain.txt", "plain");
  fs::create_symlink(outside / "secret.txt", f.save / "lfile");
  fs::create_symlink(outside / "dir", f.save / "ldir");
  fs::create_symlink(f.root, f.save / "lup");
  fs::create_symlink(f.save / "plain.txt", f.save / "inlink");  // stays inside: readable
  const auto before = Snapshot(outside);
  struct Case {
    const char* what;
    std::function<bool()> answers;  // true when the call answered as a refusal should
  };
  const Case cases[] = {
      {"file_exists through a file link", [] { return Call("file_exists", {"lfile"}).Real() == 0; }},
      {"file_exists through a folder link",
       [] { return Call("file_exists", {"ldir/inner.txt"}).Real() == 0; }},
      {"file_exists through a parent link",
       [] { return Call("file_exists", {"lup/outside/secret.txt"}).Real() == 0; }},
      {"file_text_open_read", [] { return Call("file_text_open_read", {"lfile"}).Real() == -1; }},
      {"file_bin_open to read",
       [] {
         return Call("file_bin_open", {"ldir/inner.txt", 0}).Real() == -1;
       }},
      {"buffer_load", [] { return Call("buffer_load", {"ldir/inner.txt"}).Real() == -1; }},
      {"ds_map_secure_load", [] { return Call("ds_map_secure_load", {"lfile"}).Real() == -1; }},
      {"file_copy from a link",
       [] {
         return Call("file_copy", {"lfile", "copy.txt"}).Real() == -1;
       }},
      {"directory_exists", [] { return Call("directory_exists", {"ldir"}).Real() == 0; }},
      {"file_attributes",
       [] {
         return Call("file_attributes", {"lfile", 0}).Real() == 0;
       }},
      {"load_csv", [] { return Call("load_csv", {"ldir/inner.txt"}).Real() == -1; }},
      {"file_find_first",
       [] {
         return Call("file_find_first", {"ldir/*", 0}).Text().empty();
       }},
      {"ini_open reads nothing",
       [] {
         Call("ini_open", {"ldir/cfg.ini"});
         const std::string v = Call("ini_read_string", {"s", "k", "none"}).Text();
         Call("ini_close");
         return v == "none";
       }},
      {"file_text_open_write",
       [] {
         const double h = Call("file_text_open_write", {"ldir/new.txt"}).Real();
         Call("file_text_write_string", {h, "x"});
         Call("file_text_close", {h});
         return true;
       }},
      {"file_bin_open to change",
       [] {
         const double h = Call("file_bin_open", {"lup/outside/secret.txt", 2}).Real();
         if (h > 0) Call("file_bin_write_byte", {h, 65}), Call("file_bin_close", {h});
         return true;
       }},
      {"ini_close writes",
       [] {
         Call("ini_open", {"ldir/cfg.ini"});
         Call("ini_write_string", {"s", "k", "mine"});
         Call("ini_close");
         return true;
       }},
      {"buffer_save",
       [] {
         return Call("buffer_save", {bufferOf("bytes"), "ldir/buf.bin"}).Real() == 0;
       }},
      {"ds_map_secure_save",
       [] {
         return Call("ds_map_secure_save", {Call("ds_map_create").Real(), "ldir/map.dat"}).Real() == 0;
       }},
      {"game_save", [] { return GameSave_ToFile("ldir/game.sav"), true; }},
      {"file_copy into a link",
       [] {
         return Call("file_copy", {"plain.txt", "ldir/copy.txt"}).Real() == -1;
       }},
      {"directory_create", [] { return Call("directory_create", {"ldir/sub"}).Real() == 0; }},
      {"file_rename out",
       [] {
         return Call("file_rename", {"ldir/inner.txt", "got.txt"}).Real() == 0;
       }},
      {"file_rename in",
       [] {
         return Call("file_rename", {"plain.txt", "ldir/planted.txt"}).Real() == 0;
       }},
      {"file_delete", [] { return Call("file_delete", {"ldir/inner.txt"}).Real() == 0; }},
      {"file_delete through a parent link",
       [] { return Call("file_delete", {"lup/outside/secret.txt"}).Real() == 0; }},
      {"directory_destroy through a parent link",
       [] { return Call("directory_destroy", {"lup/outside/dir"}), true; }},
      {"file_text_open_append of a file link",
       [] {
         const double h = Call("file_text_open_append", {"lfile"}).Real();
         Call("file_text_write_string", {h, "mine"});
         Call("file_text_close", {h});
         return true;
       }},
      {"directory_destroy of a folder link", [] { return Call("directory_destroy", {"ldir"}), true; }},
      {"directory_destroy of a parent link", [] { return Call("directory_destroy", {"lup"}), true; }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.answers()) << c.what;
    EXPECT_EQ(Snapshot(outside), before) << c.what;
  }
  // The links to folders went themselves; the file link became the save area's own file.
  EXPECT_FALSE(fs::exists(fs::symlink_status(f.save / "ldir")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(f.save / "lup")));
  EXPECT_FALSE(fs::is_symlink(f.save / "lfile"));
  EXPECT_EQ(SandboxFolders::Read(f.save / "lfile"), "mine");
  EXPECT_EQ(SandboxFolders::Read(f.save / "plain.txt"), "plain");
  // A link that stays inside the save area reads like the file it names.
  const double h = Call("file_text_open_read", {"inlink"}).Real();
  ASSERT_GT(h, 0);
  EXPECT_EQ(Call("file_text_read_string", {h}).Text(), "plain");
  Call("file_text_close", {h});
}

// Every reader of a save-area file, while a thread keeps exchanging the name, or the folder above
// it, with a link to a file outside: each read gives the inside file or nothing.
TEST_F(WholeWrites, ReadersRacingASwappedLinkNeverGetTheOutsideFile) {
  Io_Install();  // load_csv's file and grid back ends
  SandboxFolders f;
  const fs::path outside = f.root / "outside";
  const std::string inside = "[s]\r\nk=\"inside\"\r\n", foreign = "[s]\r\nk=\"outside!\"\r\n";
  SandboxFolders::Write(outside / "cfg.ini", foreign);
  SandboxFolders::Write(outside / "dir" / "cfg.ini", foreign);
  SandboxFolders::Write(f.save / "cfg.ini", inside);
  SandboxFolders::Write(f.save / "dir" / "cfg.ini", inside);
  // Each reader answers what it read: "" when it read nothing, else text that names the file.
  struct Reader {
    const char* what;
    std::function<std::string(const char*)> read;
  };
  const Reader readers[] = {
      {"buffer_load",
       [](const char* n) {
         const double b = Call("buffer_load", {n}).Real();
         if (b < 0) return std::string();
         const double size = Call("buffer_get_size", {b}).Real();
         Call("buffer_delete", {b});
         return std::to_string(int(size));
       }},
      {"file_text_open_read",
       [](const char* n) {
         const double h = Call("file_text_open_read", {n}).Real();
         if (h < 0) return std::string();
         Call("file_text_readln", {h});
         std::string line = Call("file_text_read_string", {h}).Text();
         Call("file_text_close", {h});
         return line;
       }},
      {"file_bin_open",
       [](const char* n) {
         const double h = Call("file_bin_open", {n, 0}).Real();
         if (h < 0) return std::string();
         const double size = Call("file_bin_size", {h}).Real();
         Call("file_bin_close", {h});
         return std::to_string(int(size));
       }},
      {"ini_open",
       [](const char* n) {
         Call("ini_open", {n});
         std::string v = Call("ini_read_string", {"s", "k", ""}).Text();
         Call("ini_close");
         return v;
       }},
      {"load_csv",
       [](const char* n) {
         const double g = Call("load_csv", {n}).Real();
         if (g < 0) return std::string();
         std::string cell = Call("ds_grid_get", {g, 0, 1}).Text();
         Call("ds_grid_destroy", {g});
         return cell.empty() ? std::string("?") : cell;
       }},
      {"file_copy",
       [&f](const char* n) {
         std::error_code ec;
         fs::remove(f.save / "copy.ini", ec);
         if (Call("file_copy", {n, "copy.ini"}).Real() != 0) return std::string();
         return SandboxFolders::Read(f.save / "copy.ini").substr(5);
       }},
  };
  struct Swap {
    const char* name;  // exchanged with a link
    fs::path target;
    const char* read;
  };
  const Swap swaps[] = {{"cfg.ini", outside / "cfg.ini", "cfg.ini"}, {"dir", outside / "dir", "dir/cfg.ini"}};
  for (const Reader& r : readers) {
    // What the reader answers for the inside file, read before any link is planted.
    const std::string expected = r.read("cfg.ini");
    ASSERT_FALSE(expected.empty()) << r.what;
    ASSERT_NE(expected.find("outside"), 0u);
    for (const Swap& s : swaps) {
      int seen = 0;
      folders::LinkSwapper swapper(f.save / s.name, s.target);
      for (int i = 0; i < 400; ++i) {
        const std::string got = r.read(s.read);
        if (got.empty()) continue;
        ASSERT_EQ(got, expected) << r.what << " through " << s.name << " after " << seen << " reads";
        ++seen;
      }
      EXPECT_GT(seen, 0) << r.what << " through " << s.name;
    }
  }
  EXPECT_EQ(SandboxFolders::Read(outside / "cfg.ini"), foreign);
  Neighbours_ResetAll();
}

// A FIFO (or any file that is not a regular one) in the save area is refused at once by every
// reader, never waited on. In a child with an alarm: a reader that blocks ends the child.
TEST_F(WholeWrites, AFifoIsRefusedWithoutWaiting) {
  SandboxFolders f;
  fs::create_directories(f.save);
  ASSERT_EQ(mkfifo((f.save / "settings.ini").c_str(), 0600), 0);
  const int status = childproc::RunWithFileSizeLimit(RLIM_INFINITY, [] {
    alarm(10);
    if (Call("file_exists", {"settings.ini"}).Real() != 0) return 1;
    if (Call("file_text_open_read", {"settings.ini"}).Real() != -1) return 2;
    if (Call("buffer_load", {"settings.ini"}).Real() != -1) return 3;
    Call("ini_open", {"settings.ini"});
    const std::string v = Call("ini_read_string", {"s", "k", "none"}).Text();
    Call("ini_close");
    if (v != "none") return 4;
    if (Call("file_copy", {"settings.ini", "copy.ini"}).Real() != -1) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0) << "-1: a reader waited on the FIFO; else the first reader that did not refuse it";
  EXPECT_TRUE(fs::is_fifo(f.save / "settings.ini"));
}

// A file of mode 0444 is not replaced by a write of an ordinary user, whose own open for writing
// would fail: the usual failure and console line, the file kept. As root the child becomes nobody.
TEST_F(WholeWrites, AReadOnlyFileIsNotReplaced) {
  SandboxFolders f;
  struct Case {
    const char* name;
    std::function<bool()> write;  // true when the call answered as a failure should
  };
  const Case cases[] = {
      {"notes.txt",
       [] {
         const double h = Call("file_text_open_write", {"notes.txt"}).Real();
         Call("file_text_write_string", {h, "new"});
         Call("file_text_close", {h});
         return true;
       }},
      {"buffer.bin",
       [] {
         return Call("buffer_save", {bufferOf("new"), "buffer.bin"}).Real() == 0;
       }},
      {"config.ini",
       [] {
         Call("ini_open", {"config.ini"});
         Call("ini_write_string", {"s", "k", "new"});
         Call("ini_close");
         return true;
       }},
  };
  fs::create_directories(f.save);
  chmod(f.save.c_str(), 0777);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old = std::string("[s]\r\nk=\"old ") + c.name + "\"\r\n";
    SandboxFolders::Write(f.save / c.name, old);
    chmod((f.save / c.name).c_str(), 0444);
    const std::string path = (f.save / c.name).string();
    const int status = childproc::RunWithFileSizeLimit(RLIM_INFINITY, [&] {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 9;
      iotest::ConsoleCapture console;
      if (!c.write()) return 1;
      const std::string text = console.Text();
      if (text.find(path) == std::string::npos) return 2;
      if (text.find(std::strerror(EACCES)) == std::string::npos) return 3;
      // A new file in the same folder is written: the refusal is the file's, not the folder's.
      Call("buffer_save", {bufferOf("fresh"), "fresh.bin"});
      return SandboxFolders::Read(fs::path(path).parent_path() / "fresh.bin") == "fresh" ? 0 : 4;
    });
    EXPECT_EQ(status, 0) << "1: the result, 2: the file name, 3: the OS error, 4: a new file failed";
    EXPECT_EQ(SandboxFolders::Read(f.save / c.name), old);
    std::vector<std::string> names{c.name, "fresh.bin"};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(f.save), names);
    fs::remove(f.save / c.name);
    fs::remove(f.save / "fresh.bin");
  }
}

}  // namespace
