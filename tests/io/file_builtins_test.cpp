/*
 * Calls the file functions by name through the function table and compares their results with real
 * files in temporary folders. Reads can find a file in the save folder or in the bundle, while
 * writes, renames and deletes act on the save folder only. Text written to a handle stays in
 * memory until the handle is closed, so tests close first and look at the disk afterwards. The
 * last tests cover CSV loading and the order in which the functions are registered.
 */
#include <gtest/gtest.h>

#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "io/file_builtins.h"
#include "io/io_install.h"
#include "platform/sandbox.h"
#include "runner/neighbours.h"
#include "io_test_support.h"
#include "script/function_table.h"

namespace {

using iotest::Call;
using iotest::SandboxFolders;

class FileBuiltins : public ::testing::Test {
 protected:
  // Runs before the member f is destroyed, so files left open are written and closed while their
  // folders still exist.
  void TearDown() override { FileTables_CloseAll(); }
  SandboxFolders f;
};

TEST_F(FileBuiltins, NameHelpers) {
  // In filename_change_ext everything from the last dot on is replaced by the new text as given,
  // so "a.txt" with "ini" becomes "aini". Only a name without a dot gets one added, and only if
  // the new text lacks it. The last dot counts even inside a folder name: "dir.b\a" with ".x"
  // gives "dir.x".
  struct Case {
    const char* fn;
    const char* a;
    const char* b;
    const char* want;
  };
  const Case cases[] = {
      {"filename_change_ext", "a.txt", ".ini", "a.ini"},
      {"filename_change_ext", "a.txt", "ini", "aini"},
      {"filename_change_ext", "a", "ini", "a.ini"},
      {"filename_change_ext", "a", ".ini", "a.ini"},
      {"filename_change_ext", "dir.b\\a", ".x", "dir.x"},
      {"filename_ext", "archive.tar.gz", nullptr, ".gz"},
      {"filename_ext", "noext", nullptr, ""},
      {"filename_name", "C:/x\\y/z.txt", nullptr, "z.txt"},
      {"filename_drive", "C:\\x.txt", nullptr, "C:"},
      {"filename_drive", "/x.txt", nullptr, ""},
      {"filename_dir", "a/b/c.txt", nullptr, "a/b"},
      {"filename_path", "a/b/c.txt", nullptr, "a/b/"},
  };
  for (const Case& c : cases) {
    // A null b marks a function of one argument.
    iotest::Result r = c.b ? Call(c.fn, {c.a, c.b}) : Call(c.fn, {c.a});
    EXPECT_EQ(r.Text(), c.want) << c.fn << "(" << c.a << ")";
  }
  // A bare name is looked up: its folder is that of the root that holds it.
  SandboxFolders::Write(f.save / "here.txt", "x");
  EXPECT_EQ(Call("filename_dir", {"here.txt"}).Text(), f.save.string());
  EXPECT_EQ(Call("filename_path", {"here.txt"}).Text(), f.save.string() + "/");
  EXPECT_EQ(Call("filename_dir", {"nowhere.txt"}).Text(), "");
}

TEST_F(FileBuiltins, TextFilesReachTheDiskOnlyAtClose) {
  // The notes folder does not exist yet; it has been made by the time the file is closed.
  const double h = Call("file_text_open_write", {"notes/a.txt"}).Real();
  ASSERT_GE(h, 1);
  // A lone line feed is written as CR LF, while a pair that is already there is not doubled.
  Call("file_text_write_string", {h, "a\nb\r\nc"});
  Call("file_text_writeln", {h});
  Call("file_text_write_real", {h, 0.5});
  // Each real is followed by a space, which is why the file ends in one. Large values go out in
  // exponent form, 1e+20.
  Call("file_text_write_real", {h, 1e20});
  EXPECT_FALSE(std::filesystem::exists(f.save / "notes" / "a.txt"));
  Call("file_text_close", {h});
  EXPECT_EQ(SandboxFolders::Read(f.save / "notes" / "a.txt"), "a\r\nb\r\nc\r\n0.5 1e+20 ");
}

TEST_F(FileBuiltins, ReadingLinesStringsAndNumbers) {
  // The three leading bytes are the UTF-8 byte order mark and must not show up in the first string
  // read.
  SandboxFolders::Write(f.bundle / "in.txt", "\xEF\xBB\xBFone\r\n 42 x\r\nlast");
  const double h = Call("file_text_open_read", {"in.txt"}).Real();
  ASSERT_GE(h, 1);
  EXPECT_EQ(Call("file_text_read_string", {h}).Text(), "one");
  EXPECT_EQ(Call("file_text_eoln", {h}).Real(), 1);
  // read_string stops in front of the line end and does not pass it, so a second call gives
  // nothing. Only readln moves on, and it returns the line break as part of its text.
  EXPECT_EQ(Call("file_text_read_string", {h}).Text(), "");
  EXPECT_EQ(Call("file_text_readln", {h}).Text(), "\r\n");
  // Skips the leading space and stops right after the digits, so the following readln still
  // returns " x" with its line break.
  EXPECT_EQ(Call("file_text_read_real", {h}).Real(), 42);
  EXPECT_EQ(Call("file_text_readln", {h}).Text(), " x\r\n");
  EXPECT_EQ(Call("file_text_readln", {h}).Text(), "last");
  EXPECT_EQ(Call("file_text_eof", {h}).Real(), 1);
  EXPECT_EQ(Call("file_text_readln", {h}).Text(), "");
  Call("file_text_close", {h});
  // A missing file raises no script error: the call returns -1 and the message goes to the
  // console, so the capture starts just before it.
  iotest::ConsoleCapture log;
  EXPECT_EQ(Call("file_text_open_read", {"missing.txt"}).Real(), -1);
  EXPECT_NE(log.Text().find("ERROR!!! :: Failed to open file: missing.txt"), std::string::npos);
}

TEST_F(FileBuiltins, AppendToABundleFileWritesACopyInTheSaveArea) {
  SandboxFolders::Write(f.bundle / "log.txt", "old");
  // The old text is taken from the bundle, and the joined text goes to the save folder; the bundle
  // file stays as it was.
  const double h = Call("file_text_open_append", {"log.txt"}).Real();
  Call("file_text_write_string", {h, "+new"});
  Call("file_text_close", {h});
  EXPECT_EQ(SandboxFolders::Read(f.save / "log.txt"), "old+new");
  EXPECT_EQ(SandboxFolders::Read(f.bundle / "log.txt"), "old");
}

TEST_F(FileBuiltins, HandleErrorsAndTheSlotLimit) {
  EXPECT_EQ(Call("file_text_close", {0}).error.find("Trying to close text file that has not been opened."), 0u);
  EXPECT_NE(Call("file_text_eof", {3}).error.find("File is not opened for reading."), std::string::npos);
  const double w = Call("file_text_open_write", {"w.txt"}).Real();
  // A handle open in the wrong direction gets the same message as a handle that is not open at
  // all.
  EXPECT_NE(Call("file_text_readln", {w}).error.find("File is not opened for reading."), std::string::npos);
  const double r = Call("file_text_open_from_string", {"abc"}).Real();
  EXPECT_NE(Call("file_text_write_string", {r, "x"}).error.find("File not opened for writing."), std::string::npos);
  // The handles w and r are still open, so these 29 bring the total to 31, and the next open
  // fails.
  for (int i = 0; i < 29; ++i) EXPECT_GE(Call("file_text_open_from_string", {"x"}).Real(), 1);
  EXPECT_NE(Call("file_text_open_from_string", {"x"}).error.find("Cannot open another file (maximum exceeded)."),
            std::string::npos);
  EXPECT_NE(Call("file_bin_close", {5}).error.find("Trying to close unopened file."), std::string::npos);
  EXPECT_NE(Call("file_bin_rewrite", {5}).error.find("Trying to rewrite unopened file."), std::string::npos);
  EXPECT_NE(Call("file_bin_size", {5}).error.find("File is not opened."), std::string::npos);
}

TEST_F(FileBuiltins, BinaryReadWriteChangesOneByteInPlace) {
  SandboxFolders::Write(f.save / "data.bin", std::string(100, 'a'));
  // Mode 2 opens for reading and writing without emptying the file; the tests below use 0 for
  // reading and 1 for writing.
  const double h = Call("file_bin_open", {"data.bin", 2}).Real();
  ASSERT_GE(h, 1);
  EXPECT_EQ(Call("file_bin_size", {h}).Real(), 100);
  Call("file_bin_seek", {h, 10});
  // Only the low byte is stored: 0x142 becomes 0x42. The position moves from 10 to 11 and the
  // other 99 bytes stay the same.
  Call("file_bin_write_byte", {h, 0x142});
  EXPECT_EQ(Call("file_bin_position", {h}).Real(), 11);
  Call("file_bin_close", {h});
  std::string want(100, 'a');
  want[10] = 0x42;
  EXPECT_EQ(SandboxFolders::Read(f.save / "data.bin"), want);

  const double r = Call("file_bin_open", {"data.bin", 0}).Real();
  // 99 is the last byte of 100, so one read works and the next one is past the end and raises an
  // error.
  Call("file_bin_seek", {r, 99});
  EXPECT_EQ(Call("file_bin_read_byte", {r}).Real(), 'a');
  EXPECT_NE(Call("file_bin_read_byte", {r}).error.find("Error reading byte."), std::string::npos);
  Call("file_bin_close", {r});
  iotest::ConsoleCapture log;
  EXPECT_EQ(Call("file_bin_open", {"absent.bin", 0}).Real(), -1);
  EXPECT_NE(log.Text().find("Error opening binary file absent.bin"), std::string::npos);
}

TEST_F(FileBuiltins, OpenFilesAreWrittenWhenTheTablesClose) {
  const double t = Call("file_text_open_write", {"t.txt"}).Real();
  Call("file_text_write_string", {t, "kept"});
  const double b = Call("file_bin_open", {"b.bin", 1}).Real();
  Call("file_bin_write_byte", {b, 7});
  // Must write out what open handles still hold. TearDown calls it a second time with nothing
  // open, which has to be harmless.
  FileTables_CloseAll();
  EXPECT_EQ(SandboxFolders::Read(f.save / "t.txt"), "kept");
  EXPECT_EQ(SandboxFolders::Read(f.save / "b.bin"), "\x07");
}

TEST_F(FileBuiltins, WholeFilesAndFolders) {
  SandboxFolders::Write(f.bundle / "only_bundle.txt", "B");
  EXPECT_EQ(Call("file_exists", {"only_bundle.txt"}).Real(), 1);
  // The file is visible to file_exists but lies in the bundle, so the delete refuses with 0 and
  // leaves it in place.
  EXPECT_EQ(Call("file_delete", {"only_bundle.txt"}).Real(), 0);
  EXPECT_TRUE(std::filesystem::exists(f.bundle / "only_bundle.txt"));
  // Copy reports success as 0 and failure as -1, unlike rename and delete, where 1 is success. It
  // also makes the missing folders on the way.
  EXPECT_EQ(Call("file_copy", {"only_bundle.txt", "sub/dir/copy.txt"}).Real(), 0);
  EXPECT_EQ(SandboxFolders::Read(f.save / "sub" / "dir" / "copy.txt"), "B");
  EXPECT_EQ(Call("file_rename", {"sub/dir/copy.txt", "moved.txt"}).Real(), 1);
  EXPECT_EQ(Call("file_exists", {"moved.txt"}).Real(), 1);
  EXPECT_EQ(Call("file_delete", {"moved.txt"}).Real(), 1);
  EXPECT_EQ(Call("file_copy", {"nothing.txt", "x.txt"}).Real(), -1);

  EXPECT_EQ(Call("directory_create", {"made/deep"}).Real(), 1);
  // Creating a folder that is already there counts as success.
  EXPECT_EQ(Call("directory_create", {"made/deep"}).Real(), 1);
  EXPECT_EQ(Call("directory_exists", {"made"}).Real(), 1);
  SandboxFolders::Write(f.save / "made" / "deep" / "f.txt", "x");
  // Removes the folder with everything in it, including the nested file.
  Call("directory_destroy", {"made"});
  EXPECT_FALSE(std::filesystem::exists(f.save / "made"));
}

TEST_F(FileBuiltins, DirectoryDestroyNeverRemovesTheSaveAreaOrLeavesIt) {
  SandboxFolders::Write(f.save / "keep.txt", "k");
  SandboxFolders::Write(f.root / "outside" / "o.txt", "o");
  // The first four names lead to the save folder itself and the last two out of it. None of them
  // may remove anything.
  for (const char* name : {".", "", "/", "./", "..", "../outside"}) Call("directory_destroy", {name});
  EXPECT_TRUE(std::filesystem::exists(f.save / "keep.txt"));
  EXPECT_TRUE(std::filesystem::exists(f.root / "outside" / "o.txt"));
}

TEST_F(FileBuiltins, FindListsANamePresentInBothRootsOnce) {
  // The same name in both folders must be listed once; b.sav is in the bundle only, and c.txt does
  // not fit the mask.
  SandboxFolders::Write(f.save / "a.sav", "1");
  SandboxFolders::Write(f.bundle / "a.sav", "2");
  SandboxFolders::Write(f.bundle / "b.sav", "3");
  SandboxFolders::Write(f.bundle / "c.txt", "4");
  std::vector<std::string> names;
  // An empty name ends the listing, so the loop needs no separate count.
  for (std::string n = Call("file_find_first", {"*.sav", 0}).Text(); !n.empty();
       n = Call("file_find_next").Text())
    names.push_back(n);
  Call("file_find_close");
  // Sorted because the order of a folder listing is not fixed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.sav", "b.sav"}));
  EXPECT_EQ(Call("file_find_next").Text(), "");
}

// The temporary file a killed write left is the engine's: no listing shows it to a script. A
// script's own file named in the engine's old form is the script's: listed, and kept by writes.
TEST_F(FileBuiltins, FindNeverListsAWritesTemporaryFile) {
  SandboxFolders::Write(f.save / "slot.sav", "1");
  // On POSIX systems a backslash is an ordinary character in a file name, so this is one file
  // directly in the save folder and not a file in a subfolder.
  SandboxFolders::Write(f.save / ".slot.sav\\4242.tmp", "left by a kill");
  SandboxFolders::Write(f.save / ".hidden", "a script's own");
  const double h = Call("file_text_open_write", {".slot.sav.999999.tmp"}).Real();
  Call("file_text_write_string", {h, "mine"});
  Call("file_text_close", {h});
  // An engine write to slot.sav must leave the script's own file alone, although its name is built
  // from the same slot name.
  ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", "2", 1));
  std::vector<std::string> names;
  for (std::string n = Call("file_find_first", {"*", 0}).Text(); !n.empty();
       n = Call("file_find_next").Text())
    names.push_back(n);
  Call("file_find_close");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", ".slot.sav.999999.tmp", "slot.sav"}));
  EXPECT_EQ(SandboxFolders::Read(f.save / ".slot.sav.999999.tmp"), "mine");
}

}  // namespace

namespace {

// load_csv through the function table with the back ends the io area installs at start-up.
TEST_F(FileBuiltins, LoadCsvFillsANewGridFromTheFile) {
  // Installs the back end that load_csv needs; the reset at the end of the test takes it out
  // again.
  Io_Install();
  // The quoted comma stays inside its cell, so the widest row has 2 cells. The last row has one
  // cell, and the closing line break does not start a fourth row.
  SandboxFolders::Write(f.bundle / "fish.csv", "name,points\r\n\"pike, big\",40\nperch\n");
  const int32_t grid = static_cast<int32_t>(Call("load_csv", {"fish.csv"}).Real());
  ASSERT_GE(grid, 0);
  CDS_Grid2D* g = DS_Grids.At(grid);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->width, 2);
  EXPECT_EQ(g->height, 3);
  // Returns a marker for a cell that is not a string, so that a 40 stored as a number would fail
  // the check for "40".
  auto cell = [&](int x, int y) {
    const RValue* v = g->At(x, y);
    return (v->kind & KIND_MASK) == VALUE_STRING ? RValue_StringText(v) : std::string("<not a string>");
  };
  EXPECT_EQ(cell(0, 0), "name");
  EXPECT_EQ(cell(1, 0), "points");
  EXPECT_EQ(cell(0, 1), "pike, big");
  EXPECT_EQ(cell(1, 1), "40");
  EXPECT_EQ(cell(0, 2), "perch");
  // A missing file gives -1, while an argument of the wrong type, as in the next call, is a script
  // error.
  EXPECT_EQ(Call("load_csv", {"no_such.csv"}).Real(), -1);
  EXPECT_EQ(Call("load_csv", {3}).error, "load_csv - parameter should be a filename");
  Neighbours_ResetAll();
}

TEST(FileFamily, RowsRegisterInTheirOrderWithTheJsonRowsInside) {
  iotest::EnsureBuiltins();
  // A sample of the family in table order, with the first and the last row at its ends. Ids follow
  // the order of registration, so moving a row past one of these names fails the test.
  const char* order[] = {"file_bin_open", "file_bin_write_byte", "file_text_open_from_string", "file_text_writeln",
                         "file_exists", "directory_destroy", "file_find_first", "file_attributes", "filename_name",
                         "filename_change_ext", "parameter_count", "environment_get_variable",
                         "ini_open_from_string", "ini_section_delete", "http_post_string",
                         "http_set_request_crossorigin", "json_encode", "json_parse", "zip_unzip", "load_csv"};
  int32_t first = -1, previous = -1;
  for (const char* n : order) {
    int32_t id = -1;
    ASSERT_TRUE(FunctionId_Resolve(n, &id)) << n;
    EXPECT_GT(id, previous) << n;
    if (first < 0) first = id;
    previous = id;
  }
  // Ids run on without gaps, so adding or dropping any row between the two end names changes this
  // difference, even if the row is not in the list above.
  EXPECT_EQ(previous - first, 63);  // 64 rows
}

}  // namespace
