// Damaged data files: every load either succeeds or reports the damage; none reads outside the
// file (the sanitizers watch).
#include <random>

#include "core/runtime_error.h"
#include "runner/runner_fixture.h"

namespace {

using namespace wadbuild;

std::vector<uint8_t> sample() {
  WadBuilder b;
  Gen8Spec h;
  h.roomOrder = {0};
  writeGen8(b, h);
  writeOptn(b, OptnDesc{{}, 0x14, 0xffffff, 0, 0, 0, {}, {{"A", "1"}}});
  LangDesc l;
  l.keys = {"k"};
  l.languages = {{"en", "GB", {"v"}}};
  writeLang(b, l);
  std::vector<ObjectDesc> o(2);
  o[0].name = "a";
  o[0].events = {{3, 0, 0}, {4, 1, 0}};
  o[1].name = "b";
  o[1].parent = 0;
  o[1].points = {{1, 2}, {3, 4}};
  writeObjt(b, 17, o);
  std::vector<RoomDesc> rooms(1);
  rooms[0].name = "r";
  rooms[0].instances = {{1, 2, 0, 100001}, {3, 4, 1, 100002}};
  rooms[0].layers = {{"L", 1, 2, 0, {100001, 100002}}};
  rooms[0].views = {RoomViewDesc{}};
  writeRoom(b, rooms);
  CodeSection code(17);
  code.writeCode(b, {{"e", {1, 0, 2, 0}, {{0, "room_goto"}}, {{2, "v"}}}});
  code.writeFunc(b);
  code.writeVari(b, {{"v", -1, 0}}, 0, 1, 0);
  writeCodeIndexList(b, "GLOB", {0});
  return b.build();
}

class WadMutation : public RunnerTest {};

TEST_F(WadMutation, DamagedFilesAreRejectedOrRead) {
  const std::vector<uint8_t> good = sample();
  ASSERT_TRUE(load(good));
  Runner_Shutdown();
  std::mt19937 rng(12345);
  int rejected = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> f = good;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = 8 + rng() % (f.size() - 8);  // the form length stays right, so the chunks are read
      switch (rng() % 3) {
        case 0:
          f[at] = static_cast<uint8_t>(rng());
          break;
        case 1:
          f[at] = 0xff;
          break;
        default:
          if (at + 4 <= f.size())
            for (int k = 0; k < 4; ++k) f[at + k] = static_cast<uint8_t>(rng() % 2 ? 0xff : 0x7f);
          break;
      }
    }
    try {
      load(std::move(f));
    } catch (const WadError&) {
      ++rejected;
    } catch (const VXARSException&) {
      ++rejected;
    } catch (const RunnerExit&) {
      ++rejected;
    }
    Runner_Shutdown();
  }
  EXPECT_GT(rejected, 0);
}

}  // namespace
