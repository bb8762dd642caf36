#include <gtest/gtest.h>

#include "io_test_support.h"
#include "platform/sandbox.h"

namespace {

using iotest::SandboxFolders;

struct MapCase {
  const char* name;
  bool saveMapped;    // save mapping gives a path
  bool bundleMapped;  // bundle mapping gives a path
};

TEST(Sandbox, MappingsOfRelativeAbsoluteAndEscapingNames) {
  SandboxFolders f;
  const std::string save = f.save.string() + "/";
  const std::string bundle = f.bundle.string() + "/";
  std::string out;

  LoadSave_SavePath(&out, 2048, "scores.txt");
  EXPECT_EQ(out, save + "scores.txt");
  LoadSave_BundlePath(&out, 2048, "scores.txt");
  EXPECT_EQ(out, bundle + "scores.txt");
  LoadSave_SavePath(&out, 2048, "levels\\1.txt");
  EXPECT_EQ(out, save + "levels/1.txt");

  // A path already in the save area maps to itself; the bundle refuses it.
  LoadSave_SavePath(&out, 2048, (save + "a.ini").c_str());
  EXPECT_EQ(out, save + "a.ini");
  LoadSave_BundlePath(&out, 2048, (save + "a.ini").c_str());
  EXPECT_EQ(out, "");

  const MapCase refused[] = {
      {"../outside.txt", false, false},
      {"/etc/passwd", false, false},
      {"a/../../../x", false, false},
  };
  for (const MapCase& c : refused) {
    iotest::ConsoleCapture log;
    LoadSave_SavePath(&out, 2048, c.name);
    EXPECT_EQ(!out.empty(), c.saveMapped) << c.name;
    EXPECT_NE(log.Text().find("Error! not allowing file operation"), std::string::npos) << c.name;
    LoadSave_BundlePath(&out, 2048, c.name);
    EXPECT_EQ(!out.empty(), c.bundleMapped) << c.name;
  }
  // ".." that stays inside is fine.
  LoadSave_SavePath(&out, 2048, "a/../b.txt");
  EXPECT_EQ(out, save + "b.txt");
  EXPECT_EQ(LoadSave_SavePath(&out, 2048, ""), -1);
  EXPECT_EQ(LoadSave_SavePath(&out, 2048, nullptr), -1);
  EXPECT_EQ(LoadSave_BundlePath(&out, 2048, ""), 0);
}

TEST(Sandbox, RootsMatchWholePathComponentsOnly) {
  SandboxFolders f;
  // A sibling whose name begins with the save area's name is not inside it.
  const std::string sibling = f.save.string() + "extra/x.txt";
  std::string out;
  LoadSave_SavePath(&out, 2048, sibling.c_str());
  EXPECT_EQ(out, "");
  const std::string bundleSibling = f.bundle.string() + "gram/x.txt";
  Sandbox_SetRoots(f.bundle.string(), f.bundle.string());
  LoadSave_BundlePath(&out, 2048, bundleSibling.c_str());
  EXPECT_EQ(out, "");
}

TEST(Sandbox, WhitelistsAndTheOffSwitch) {
  SandboxFolders f;
  const std::string outside = (f.root / "elsewhere" / "Pick.TXT").string();
  std::string out;
  LoadSave_SavePath(&out, 2048, outside.c_str());
  EXPECT_EQ(out, "");
  // Exact entries ignore case, prefix entries do not.
  SandboxWhitelist_Add(WhitelistKind::Save, (f.root / "elsewhere" / "pick.txt").string(), false);
  LoadSave_SavePath(&out, 2048, outside.c_str());
  EXPECT_EQ(out, outside);
  SandboxWhitelist_Add(WhitelistKind::Bundle, (f.root / "Dir").string(), true);
  LoadSave_BundlePath(&out, 2048, (f.root / "Dir" / "a").c_str());
  EXPECT_EQ(out, (f.root / "Dir" / "a").string());
  LoadSave_BundlePath(&out, 2048, (f.root / "dir" / "a").c_str());
  EXPECT_EQ(out, "");
  LoadSave_BundlePath(&out, 2048, (f.root / "Dirt" / "a").c_str());
  EXPECT_EQ(out, "");
  Sandbox_SetDisabled(true);
  LoadSave_SavePath(&out, 2048, "/etc/hosts");
  EXPECT_EQ(out, "/etc/hosts");
}

TEST(Sandbox, SaveAreaFileWinsOverTheBundle) {
  SandboxFolders f;
  SandboxFolders::Write(f.bundle / "both.txt", "bundle");
  SandboxFolders::Write(f.save / "both.txt", "save");
  SandboxFolders::Write(f.bundle / "only.txt", "b");
  std::string path;
  EXPECT_EQ(LoadSave_Lookup("both.txt", &path), LookupRoot::Save);
  EXPECT_EQ(SandboxFolders::Read(path), "save");
  EXPECT_EQ(LoadSave_Lookup("only.txt", &path), LookupRoot::Bundle);
  EXPECT_EQ(LoadSave_Lookup("none.txt", &path), LookupRoot::None);
  // A folder is not a file.
  std::filesystem::create_directories(f.save / "dir");
  EXPECT_FALSE(LoadSave_SaveFileExists("dir"));
}

}  // namespace
