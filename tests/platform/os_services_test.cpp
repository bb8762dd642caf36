#include "platform/os_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class UnflattenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vx_unflatten_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
  fs::path dir;
};

TEST_F(UnflattenTest, AtSignsBecomeFoldersAndUnsafeNamesStay) {
  struct Case {
    const char* name;
    const char* movedTo;  // null: stays where it is
  };
  const Case cases[] = {
      {"sounds@splash.ogg", "sounds/splash.ogg"},
      {"a@b@c.txt", "a/b/c.txt"},
      {"plain.txt", nullptr},
      {"..@escape.txt", nullptr},
      {"@lead.txt", nullptr},
      {"x@@y.txt", nullptr},
      {"trail@", nullptr},
      {".@dot.txt", nullptr},
  };
  for (const Case& c : cases) touch(c.name);
  Os_UnflattenFiles(dir.string());
  for (const Case& c : cases) {
    if (c.movedTo) {
      EXPECT_TRUE(fs::exists(dir / c.movedTo)) << c.name;
      EXPECT_FALSE(fs::exists(dir / c.name)) << c.name;
    } else {
      EXPECT_TRUE(fs::exists(dir / c.name)) << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.txt"));
}

TEST_F(UnflattenTest, AMoveNeverReplacesAFileNorFollowsALinkedFolder) {
  fs::create_directories(dir / "keep");
  std::ofstream(dir / "keep" / "save.txt") << "old";
  touch("keep@save.txt");
  const fs::path outside = dir.parent_path() / ("vx_unflatten_out_" + std::to_string(getpid()));
  fs::remove_all(outside);
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, dir / "link");
  touch("link@f.txt");
  Os_UnflattenFiles(dir.string());
  std::string kept;
  std::ifstream(dir / "keep" / "save.txt") >> kept;
  EXPECT_EQ(kept, "old");
  EXPECT_TRUE(fs::exists(dir / "keep@save.txt"));
  EXPECT_TRUE(fs::exists(dir / "link@f.txt"));
  EXPECT_FALSE(fs::exists(outside / "f.txt"));
  fs::remove_all(outside);
}

TEST(OsServices, HmacSha1MatchesTheStandardVectors) {
  EXPECT_EQ(Os_HmacSha1Hex(std::string(20, '\x0b'), "Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(Os_HmacSha1Hex("Jefe", "what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(Os_HmacSha1Hex(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

TEST(OsServices, TheMachineIdentifierIsAnApplicationSpecificHash) {
  const std::string raw = "0123456789abcdef0123456789abcdef";
  Os_SetMachineIdForTests(raw);
  std::string a, b, again;
  ASSERT_TRUE(Os_AppSpecificMachineId("Fishing", &a));
  ASSERT_TRUE(Os_AppSpecificMachineId("Other game", &b));
  ASSERT_TRUE(Os_AppSpecificMachineId("Fishing", &again));
  Os_SetMachineIdForTests("");
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, raw);
  EXPECT_EQ(a.find(raw.substr(0, 8)), std::string::npos);
  EXPECT_NE(a, b) << "each game sees its own identifier";
  EXPECT_EQ(a, again) << "stable for one game";
}

TEST(OsServices, UrlOpenerGetsTheUrlAsOneArgumentAndRefusesControlCharacters) {
  EXPECT_TRUE(Os_UrlHasControlCharacters("http://a\rb"));
  EXPECT_TRUE(Os_UrlHasControlCharacters(std::string("http://a\0b", 10)));
  EXPECT_FALSE(Os_UrlHasControlCharacters("https://example.org/a b?c=d"));
  Os_SetUrlOpenerForTests("true");
  EXPECT_EQ(Os_OpenUrl("https://example.org/a b; rm -rf /"), 0) << "no shell: the text is one argument";
  EXPECT_EQ(Os_OpenUrl("-badoption"), 1);
  EXPECT_EQ(Os_OpenUrl("http://a\nb"), 1);
  Os_SetUrlOpenerForTests(nullptr);
}

// The opener is looked up as desktop programs do, on a PATH and environment the test controls: each
// fake opener writes the words it was started with to its own file.
class UrlOpenerLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vx_opener_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* v : {"PATH", "BROWSER", "XDG_CURRENT_DESKTOP"}) {
      const char* was = getenv(v);
      saved.push_back({v, was ? std::optional<std::string>(was) : std::nullopt});
    }
    setenv("PATH", dir.c_str(), 1);
    unsetenv("BROWSER");
    unsetenv("XDG_CURRENT_DESKTOP");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    fs::remove_all(dir);
  }
  void fake(const std::string& name) {
    const fs::path script = dir / name;
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (dir / (name + ".tmp")).string()
                          << "\"\n/bin/mv \"" << (dir / (name + ".tmp")).string() << "\" \""
                          << (dir / (name + ".words")).string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  // The words the fake opener name was started with, one per line; empty when it never ran.
  std::string wordsOf(const std::string& name) {
    const fs::path file = dir / (name + ".words");
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) usleep(10000);
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(UrlOpenerLookup, BrowserListThenXdgOpenThenTheDesktopsOwn) {
  struct Case {
    const char* what;
    const char* browser;  // null: unset
    const char* desktop;
    std::vector<std::string> present;
    const char* used;
    const char* words;
  };
  const std::string url = "https://example.org/a b?c=d&e";
  const Case cases[] = {
      {"the first $BROWSER entry that is there, %s replaced",
       "gone-browser:mybrowser --new %s",
       nullptr,
       {"mybrowser", "xdg-open"},
       "mybrowser",
       "--new\nhttps://example.org/a b?c=d&e\n"},
      {"a $BROWSER entry without %s gets the url last",
       "mybrowser -x",
       nullptr,
       {"mybrowser"},
       "mybrowser",
       "-x\nhttps://example.org/a b?c=d&e\n"},
      {"xdg-open when no $BROWSER entry is there",
       "gone-browser",
       nullptr,
       {"xdg-open", "gio"},
       "xdg-open",
       "https://example.org/a b?c=d&e\n"},
      {"the desktop's own opener",
       nullptr,
       "ubuntu:GNOME",
       {"gio", "kde-open5"},
       "gio",
       "open\nhttps://example.org/a b?c=d&e\n"},
      {"KDE's opener on KDE",
       nullptr,
       "KDE",
       {"gio", "kde-open5"},
       "kde-open5",
       "https://example.org/a b?c=d&e\n"},
      {"any known opener on an unknown desktop",
       nullptr,
       nullptr,
       {"exo-open"},
       "exo-open",
       "https://example.org/a b?c=d&e\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    if (k.browser)
      setenv("BROWSER", k.browser, 1);
    else
      unsetenv("BROWSER");
    if (k.desktop)
      setenv("XDG_CURRENT_DESKTOP", k.desktop, 1);
    else
      unsetenv("XDG_CURRENT_DESKTOP");
    for (const std::string& p : k.present) fake(p);
    EXPECT_EQ(Os_OpenUrl(url), kOpenUrlStarted);
    EXPECT_EQ(wordsOf(k.used), k.words);
    for (const std::string& p : k.present) {
      if (p == k.used) continue;
      EXPECT_FALSE(fs::exists(dir / (p + ".words"))) << p << " ran too";
    }
  }
}

TEST_F(UrlOpenerLookup, NoOpenerIsToldApartFromAFailedLaunch) {
  setenv("BROWSER", "gone-browser", 1);
  EXPECT_EQ(Os_OpenUrl("https://example.org"), kOpenUrlNoOpener);
  // A test's own program stands alone: its absence is a failed launch.
  fake("xdg-open");
  Os_SetUrlOpenerForTests("/nonexistent/opener");
  EXPECT_EQ(Os_OpenUrl("https://example.org"), kOpenUrlFailed);
  Os_SetUrlOpenerForTests(nullptr);
  EXPECT_EQ(Os_OpenUrl("-x"), kOpenUrlFailed);
  EXPECT_FALSE(fs::exists(dir / "xdg-open.words"));
}

TEST(OsServices, LocaleParts) {
  const char* saved = getenv("LC_ALL");
  std::string keep = saved ? saved : "";
  setenv("LC_ALL", "da_DK.UTF-8", 1);
  EXPECT_EQ(Os_LocaleLanguage(), "da");
  EXPECT_EQ(Os_LocaleCountry(), "DK");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(Os_LocaleLanguage(), "");
  EXPECT_EQ(Os_LocaleCountry(), "");
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
  EXPECT_GT(Os_KernelVersion(), 65536.0);
}

}  // namespace
