#include <gtest/gtest.h>

#include "../runner/runner_fixture.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "io/game_save.h"
#include "io_test_support.h"
#include "runner/engine_wiring.h"
#include "world/events.h"
#include "world/game_state.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

using namespace wadbuild;

class GameSave : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    EngineWiring_InitSubsystems(CommandLineOptions{});
    EngineWiring_ProvideBuiltins();
    WadBuilder b;
    Gen8Spec h = DefaultHeader();
    h.roomOrder = {0};
    writeGen8(b, h);
    std::vector<ObjectDesc> objects(1);
    objects[0].name = "fish";
    writeObjt(b, h.version, objects);
    std::vector<RoomDesc> rooms(1);
    rooms[0].name = "rm_lake";
    writeRoom(b, rooms);
    CodeSection(h.version).writeCode(b, {});
    ASSERT_TRUE(load(b.build()));
    EventObjectLists_Build();
    room = new CGameRoom;
    SetCurrentRoom(room);
    CurrentRoomIndex = 0;
    room->AddInstance(10, 20, 0, 0)->hspeed = 1.5f;
    room->AddInstance(30, 40, 0, 0);
    Run_GameValues().score = 42;
    Run_GameValues().lives = 3;
    Run_GameValues().health = 55.5;
    room->caption = "Lake";
  }
  void TearDown() override {
    GameLoad_Reset();
    SetCurrentRoom(nullptr);
    room->FreeActiveInstances();
    delete room;
    EngineWiring_Shutdown();
    RunnerTest::TearDown();
  }
  std::vector<float> xs() {
    std::vector<float> out;
    for (CInstance* i = room->activeInstances.first; i; i = i->nextInRoom) out.push_back(i->x);
    std::sort(out.begin(), out.end());
    return out;
  }
  int32_t saved() {
    const int32_t index = Buffer_Create(1024, 1, 1);
    GameSave_ToBuffer(Buffer_Get(index));
    return index;
  }
  CGameRoom* room = nullptr;
};

TEST_F(GameSave, ALoadAtTheNextStepRestoresValuesAndInstances) {
  const int32_t image = saved();
  Run_GameValues().score = 0;
  Run_GameValues().lives = 1;
  room->activeInstances.first->x = 99;
  room->AddInstance(70, 70, 0, 0);
  room->caption = "Changed";
  ASSERT_TRUE(GameLoad_FromBuffer(image));
  EXPECT_EQ(Run_GameValues().score, 0);  // nothing happens before the step
  EXPECT_TRUE(GameLoad_Process());
  EXPECT_EQ(Run_GameValues().score, 42);
  EXPECT_EQ(Run_GameValues().lives, 3);
  EXPECT_EQ(Run_GameValues().health, 55.5);
  EXPECT_EQ(room->caption, "Lake");
  EXPECT_EQ(xs(), (std::vector<float>{10, 30}));
  EXPECT_EQ(room->activeInstances.count, 2);
  for (CInstance* i = room->activeInstances.first; i; i = i->nextInRoom) EXPECT_EQ(InstanceIdMap::Find(i->id), i);
  EXPECT_FALSE(GameLoad_Process());
}

TEST_F(GameSave, ADamagedImageChangesNothing) {
  const int32_t image = saved();
  BufferObject* b = Buffer_Get(image);
  // Cut inside the room block: the state and global blocks read, then the load fails.
  b->used = b->position - 40;
  b->position = 0;
  Run_GameValues().score = 7;
  room->AddInstance(70, 70, 0, 0);
  iotest::ConsoleCapture log;
  ASSERT_TRUE(GameLoad_FromBuffer(image));
  GameLoad_Process();
  EXPECT_EQ(Run_GameValues().score, 7);
  EXPECT_EQ(xs(), (std::vector<float>{10, 30, 70}));
  EXPECT_NE(log.Text().find("nothing was changed"), std::string::npos);

  const int32_t junk = Buffer_Create(16, 1, 1);
  Buffer_AppendBytes(junk, "not a saved game", 16);
  ASSERT_TRUE(GameLoad_FromBuffer(junk));
  GameLoad_Process();
  EXPECT_EQ(Run_GameValues().score, 7);
}

TEST_F(GameSave, FilesRoundTripAndASecondQueuedLoadIsIgnored) {
  iotest::SandboxFolders f;
  GameSave_ToFile("saves/slot1.sav");
  EXPECT_TRUE(std::filesystem::exists(f.save / "saves" / "slot1.sav"));
  Run_GameValues().score = 1;
  iotest::ConsoleCapture log;
  GameLoad_FromFile("saves/slot1.sav");
  GameLoad_FromFile("saves/slot1.sav");
  EXPECT_NE(log.Text().find("WARNING: Load game being ignored due to load game already queued"), std::string::npos);
  GameLoad_FromFile("missing.sav");
  GameLoad_Process();
  EXPECT_EQ(Run_GameValues().score, 42);
  EXPECT_EQ(Buffer_CountLive(), 0);  // the file's buffer went after the load
}

}  // namespace
