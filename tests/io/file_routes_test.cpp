// Every route a script's name takes to a file or a folder: the archive zip_unzip reads, the folder
// a listing walks, the entry an attribute query describes, and the size a reader takes in. A link
// planted or swapped in by a racing thread never leads any of them out of the save area, and a
// file larger than a reader takes is refused before any of it is read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "io/file_builtins.h"
#include "io_test_support.h"
#include "runner/game_setup.h"
#include "script/function_table.h"
#include "support/child_process.h"
#include "support/link_swapper.h"

namespace {

using iotest::Call;
using iotest::SandboxFolders;
namespace fs = std::filesystem;

class FileRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    iotest::EnsureBuiltins();
    int32_t id = -1;
    if (!FunctionId_Resolve("buffer_load", &id)) Buffer_RegisterBuiltins();
    outside = f.root / "outside";
    fs::create_directories(outside);
  }
  void TearDown() override {
    FileTables_CloseAll();
    Buffer_FreeAll();
  }

  static void MakeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int err = 0;
    fs::create_directories(path.parent_path());
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
      zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
      ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
  }

  static std::set<std::string> Listed(const char* pattern, int mask) {
    std::set<std::string> names;
    for (std::string n = Call("file_find_first", {pattern, mask}).Text(); !n.empty(); n = Call("file_find_next").Text())
      names.insert(n);
    Call("file_find_close");
    return names;
  }

  SandboxFolders f;
  fs::path outside;
};

// A link to an archive outside is refused like every other reader refuses it, and an archive
// swapped with such a link while it is unzipped is either the inside one or none, never the
// outside one: the archive is opened once, and libzip reads that descriptor.
TEST_F(FileRoutes, ZipUnzipNeverReadsAnArchiveThroughALinkOut) {
  MakeZip(outside / "secret.zip", {{"secret.txt", "outside"}});
  MakeZip(f.save / "mine.zip", {{"mine.txt", "inside"}});
  fs::create_symlink(outside / "secret.zip", f.save / "a.zip");
  fs::create_symlink(f.save / "mine.zip", f.save / "b.zip");
  EXPECT_EQ(Call("buffer_load", {"a.zip"}).Real(), -1);
  EXPECT_EQ(Call("zip_unzip", {"a.zip", "out"}).Real(), 0);
  EXPECT_FALSE(fs::exists(f.save / "out" / "secret.txt"));
  EXPECT_EQ(Call("zip_unzip", {"b.zip", "out"}).Real(), 1) << "a link that stays inside is followed";
  EXPECT_EQ(SandboxFolders::Read(f.save / "out" / "mine.txt"), "inside");

  fs::remove(f.save / "out" / "mine.txt");
  int inside = 0;
  {
    folders::LinkSwapper swapper(f.save / "mine.zip", outside / "secret.zip");
    for (int i = 0; i < 300; ++i) {
      const double got = Call("zip_unzip", {"mine.zip", "race"}).Real();
      ASSERT_FALSE(fs::exists(f.save / "race" / "secret.txt")) << "after " << i << " unzips";
      if (got == 1) ++inside;
    }
  }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(SandboxFolders::Read(f.save / "race" / "mine.txt"), "inside");
}

// A folder swapped with a link to an outside one while it is listed, asked for attributes or
// tested: what is seen is the inside folder or nothing, never an outside entry. Inside, "both" is
// a file and "sub" a file; outside both are folders, and "foreign.txt" is only there.
TEST_F(FileRoutes, ListingsAttributesAndFolderTestsNeverDescribeAnOutsideEntry) {
  SandboxFolders::Write(f.save / "dir" / "both", "file");
  SandboxFolders::Write(f.save / "dir" / "sub", "file");
  fs::create_directories(outside / "dir" / "both");
  fs::create_directories(outside / "dir" / "sub");
  SandboxFolders::Write(outside / "dir" / "foreign.txt", "x");
  EXPECT_EQ(Listed("dir/*", 16), (std::set<std::string>{"both", "sub"}));
  EXPECT_EQ(Call("file_attributes", {"dir/both", 0}).Real(), 32);
  EXPECT_EQ(Call("directory_exists", {"dir"}).Real(), 1);
  EXPECT_EQ(Call("directory_exists", {"dir/sub"}).Real(), 0);

  int listings = 0;
  folders::LinkSwapper swapper(f.save / "dir", outside / "dir");
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    const std::set<std::string> names = Listed("dir/*", 16);
    ASSERT_EQ(names.count("foreign.txt"), 0u);
    if (!names.empty()) ++listings;
    const double a = Call("file_attributes", {"dir/both", 0}).Real();
    ASSERT_TRUE(a == 0 || a == 32) << a;
    ASSERT_EQ(Call("directory_exists", {"dir/sub"}).Real(), 0);
  }
  EXPECT_GT(listings, 0);
}

// A 6 GiB sparse file in the save area: every reader that takes a file whole refuses it by its
// size at once (a buffer, a text or binary file, an ini file, the settings file read at start),
// and buffer_load_partial for 10 bytes leaves its buffer as it was.
TEST_F(FileRoutes, ReadersRefuseAFileLargerThanTheyTakeBeforeReadingIt) {
  for (const char* n : {"huge.dat", "settings.ini"}) {
    SandboxFolders::Write(f.save / n, "[s]\nk=v\n");
    fs::resize_file(f.save / n, 6ull << 30);
  }
  const double b = Call("buffer_create", {10, 0, 1}).Real();
  BufferObject* held = Buffer_Get(int32_t(b));
  ASSERT_NE(held, nullptr);
  std::memset(held->data, 7, 10);
  struct Reader {
    const char* what;
    std::function<bool()> refused;
  };
  const Reader readers[] = {
      {"buffer_load", [] { return Call("buffer_load", {"huge.dat"}).Real() == -1; }},
      {"buffer_load_partial",
       [b, held] {
         Call("buffer_load_partial", {b, "huge.dat", 0, 10, 0});
         return held->data[0] == 7 && held->data[9] == 7;
       }},
      {"file_text_open_read", [] { return Call("file_text_open_read", {"huge.dat"}).Real() == -1; }},
      {"file_bin_open", [] { return Call("file_bin_open", {"huge.dat", 0}).Real() == -1; }},
      {"ini_open",
       [] {
         Call("ini_open", {"settings.ini"});
         const std::string v = Call("ini_read_string", {"s", "k", "none"}).Text();
         Call("ini_close");
         return v == "none";
       }},
      {"the settings file at start",
       [this] {
         Options_ReadIniFile((f.save / "settings.ini").string());
         return true;
       }},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.what);
    bool refused = false;
    EXPECT_NO_THROW(refused = r.refused());
    EXPECT_TRUE(refused);
  }
}

// file_copy takes its source in pieces, whatever its size: copying the 6 GiB sparse file in a
// child whose files may grow to 8 MiB ends at that bound with the write's failure, holding no
// more than a piece of the source, and the old destination stays whole.
TEST_F(FileRoutes, FileCopyCopiesInPiecesWhateverTheSourceSize) {
  SandboxFolders::Write(f.save / "huge.dat", "head");
  fs::resize_file(f.save / "huge.dat", 6ull << 30);
  SandboxFolders::Write(f.save / "copy.dat", "old copy");
  const std::string path = (f.save / "copy.dat").string();
  const int status = childproc::RunWithFileSizeLimit(8u << 20, [&] {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    iotest::ConsoleCapture console;
    double r = 0;
    try {
      r = Call("file_copy", {"huge.dat", "copy.dat"}).Real();
    } catch (...) {
      return 1;
    }
    getrusage(RUSAGE_SELF, &after);
    if (r != -1) return 2;
    const std::string text = console.Text();
    if (text.find("Unable to open destination file copy.dat") == std::string::npos) return 3;
    if (text.find(std::strerror(EFBIG)) == std::string::npos) return 4;
    if (after.ru_maxrss - before.ru_maxrss > 64 * 1024) return 5;  // kilobytes
    return 0;
  });
  EXPECT_EQ(status, 0) << "1: it threw, 2: the result, 3-4: the console, 5: it held the source whole";
  EXPECT_EQ(SandboxFolders::Read(f.save / "copy.dat"), "old copy");
  // And a plain copy still copies, its folders made.
  SandboxFolders::Write(f.save / "small.txt", std::string(10000, 's') + "end");
  EXPECT_EQ(Call("file_copy", {"small.txt", "deep/er/small.txt"}).Real(), 0);
  EXPECT_EQ(SandboxFolders::Read(f.save / "deep" / "er" / "small.txt"), std::string(10000, 's') + "end");
}

}  // namespace
