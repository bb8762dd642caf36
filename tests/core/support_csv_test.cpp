#include "core/support_csv.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace {

// A fake file layer and grid table.
struct FakeWorld {
  std::map<std::string, std::string> files;
  int32_t width = -1, height = -1;
  std::map<std::pair<int32_t, int32_t>, std::string> cells;
  int32_t failAfter = -1;  // setString fails once this many cells are stored
  bool destroyed = false;
  int32_t nextGrid = 3;
};
FakeWorld* g_world = nullptr;

class CsvLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_world = &world;
    CsvBackends b;
    b.readFile = [](const char* name, std::string* out) {
      auto it = g_world->files.find(name);
      if (it == g_world->files.end()) return false;
      *out = it->second;
      return true;
    };
    b.gridNew = [](int32_t w, int32_t h) {
      g_world->width = w;
      g_world->height = h;
      return g_world->nextGrid;
    };
    b.gridSetString = [](int32_t grid, int32_t x, int32_t y, const char* t, size_t n) {
      if (g_world->failAfter >= 0 && static_cast<int32_t>(g_world->cells.size()) >= g_world->failAfter)
        return false;
      EXPECT_LT(x, g_world->width);
      EXPECT_LT(y, g_world->height);
      g_world->cells[{x, y}] = std::string(t, n);
      return true;
    };
    b.gridDestroy = [](int32_t) { g_world->destroyed = true; };
    Csv_SetBackends(b);
  }
  void TearDown() override {
    Csv_SetBackends(CsvBackends{});
    g_world = nullptr;
  }
  FakeWorld world;
};

TEST(CsvSplit, Fields) {
  using V = std::vector<std::string>;
  struct Case {
    const char* row;
    V want;
  } const cases[] = {
      {"a,\"b,c\",d", {"a", "b,c", "d"}},
      {"plain", {"plain"}},
      {"a,,b,", {"a", "", "b", ""}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"a\"\",b\"", {"a\",b"}},
      {"x\"y,z", {"xy", "z"}},  // a stray quote inside a field is dropped and opens nothing
      {"\"\"", {""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Csv_SplitFields(c.row), c.want) << c.row;
}

TEST(CsvSplit, Rows) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(Csv_SplitRows("a\nb"), (V{"a", "b"}));
  EXPECT_EQ(Csv_SplitRows("a\r\nb\r\n"), (V{"a", "b"}));
  EXPECT_EQ(Csv_SplitRows("a\rb\n\nc"), (V{"a", "b", "", "c"}));
  EXPECT_EQ(Csv_SplitRows("a\n\r"), (V{"a", ""}));
  EXPECT_EQ(Csv_SplitRows(""), V{});
  EXPECT_EQ(Csv_SplitRows("\n"), V{""});
}

TEST_F(CsvLoadTest, FillsAGridFromTheFirstRowsWidth) {
  world.files["scores.csv"] = "name,score\r\n\"Smith, J\",10\r\n\r\nlone\r\nx,y,beyond\r\n";
  EXPECT_EQ(Csv_Load("scores.csv"), 3);
  EXPECT_EQ(world.width, 2);
  EXPECT_EQ(world.height, 5);
  const std::map<std::pair<int32_t, int32_t>, std::string> want = {
      {{0, 0}, "name"}, {{1, 0}, "score"}, {{0, 1}, "Smith, J"}, {{1, 1}, "10"},
      {{0, 3}, "lone"}, {{0, 4}, "x"},     {{1, 4}, "y"}};
  EXPECT_EQ(world.cells, want);
  EXPECT_FALSE(world.destroyed);
}

TEST_F(CsvLoadTest, Failures) {
  world.files["empty.csv"] = "";
  EXPECT_EQ(Csv_Load("missing.csv"), -1);
  EXPECT_EQ(Csv_Load("empty.csv"), -1);
  EXPECT_EQ(Csv_Load(nullptr), -1);
  EXPECT_EQ(world.width, -1);  // no grid was made

  world.files["a.csv"] = "1,2\n3,4\n";
  world.failAfter = 2;
  EXPECT_EQ(Csv_Load("a.csv"), -1);
  EXPECT_TRUE(world.destroyed);

  Csv_SetBackends(CsvBackends{});
  EXPECT_EQ(Csv_Load("a.csv"), -1);
}

}  // namespace
