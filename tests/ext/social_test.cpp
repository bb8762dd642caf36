// The social and cloud queue: the achievement cache carried through a run byte for byte, cut
// records, submission checks, cloud ids shared with HTTP requests, the cloud event map, and the
// submission machine driven by a back end of the test's own.
#include <cstring>
#include <string>
#include <vector>

#include "ext/ext_test_support.h"
#include "ext/social.h"
#include "platform/sandbox.h"
#include "platform/save_area.h"
#include "script/builtins_rows.h"

namespace {

using namespace ext_test;

const char* kCache = "playerachievementcache.dat";

// Writes the low byte first whatever the machine's own order: 1234 is 0x4D2 and becomes D2 04 00
// 00.
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}
// Builds the expected bytes independently of the code under test: kind, name, a zero byte, value.
// "best_catch" takes 4 + 10 + 1 + 4 = 19 bytes.
std::string record(int32_t kind, const std::string& name, uint32_t value) {
  std::string r;
  put32(r, uint32_t(kind));
  r += name;
  r.push_back('\0');
  put32(r, value);
  return r;
}
// A record has one 32-bit value field, so a real is kept there as its bit pattern: 0.5f is
// 0x3F000000.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Finds a built-in by its script name in the area's own table, so a missing row fails the test as
// well as a wrong one. The result is then null.
BuiltinFunction row(const char* name) {
  size_t count = 0;
  const BuiltinRow* rows = Social_BuiltinRows(&count);
  for (size_t i = 0; i < count; ++i)
    if (std::strcmp(rows[i].name, name) == 0) return rows[i].implementation;
  ADD_FAILURE() << name;
  return nullptr;
}

class Social : public ::testing::Test {
 protected:
  void SetUp() override {
    // ctest runs the tests of one program side by side: each gets a save area of its own.
    SaveArea_SetGameName(std::string("ext_social_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Sandbox_Reset();
    // Has to follow the save area's name, or it would delete the file from another area.
    LoadSave_DeleteSaveFile(kCache);
    // With an empty back end no service is there to take requests; tests that need one set their
    // own.
    Social_SetBackEnd({});
    Social_Reset();
    RunnerLog_Capture(&log);
  }
  void TearDown() override {
    Social_SetBackEnd({});
    Social_Reset();
    LoadSave_DeleteSaveFile(kCache);
    AsyncList_DeleteAll();
    DS_FreeAll();
    RunnerLog_Capture(nullptr);
  }
  std::string cacheFile() {
    std::string data;
    if (!LoadSave_ReadSaveFile(kCache, &data)) return "<none>";
    return data;
  }
  Caller call;
  std::string log;
};

TEST_F(Social, TheCacheIsReadAtRegistrationAndWrittenBackUnchanged) {
  const std::string bytes = record(1, "best_catch", 1234) + record(2, "reeled_ten", bits(0.5f));
  ASSERT_TRUE(LoadSave_WriteSaveFile(kCache, bytes.data(), bytes.size()));
  Social_Init();
  EXPECT_EQ(SocialQueue.count, 2);
  EXPECT_EQ(call(row("achievement_available")).real, 0);
  Social_ProcessRequests();  // unavailable: nothing is submitted
  EXPECT_EQ(SocialQueue.count, 2);
  // With the planted file gone, the comparison below can pass only if the hook writes the cache
  // anew.
  ASSERT_TRUE(LoadSave_DeleteSaveFile(kCache));
  Social_SaveAchievementCacheHook();
  EXPECT_EQ(cacheFile(), bytes);
}

TEST_F(Social, AReadStopsAtARecordCutShort) {
  const std::string whole = record(1, "best_catch", 77);
  // The first cut ends after the name's zero, with no value (4 + 3 + 1 = 8 bytes). The second has
  // two of the kind's four bytes, its length given because a zero byte would end the literal.
  const std::string cuts[] = {whole + record(3, "cut", 5).substr(0, 8), whole + std::string("\x02\x00", 2),
                              whole + record(2, "no_zero", 0).substr(0, 11)};
  // In all three cases the whole record in front must survive, and the broken tail must add
  // nothing to the queue.
  for (const std::string& bytes : cuts) {
    Social_Reset();
    ASSERT_TRUE(LoadSave_WriteSaveFile(kCache, bytes.data(), bytes.size()));
    Social_Init();
    EXPECT_EQ(SocialQueue.count, 1);
    ASSERT_NE(SocialQueue.head, nullptr);
    EXPECT_STREQ(SocialQueue.head->name, "best_catch");
    EXPECT_EQ(SocialQueue.head->value, 77u);
  }
}

TEST_F(Social, SubmissionsAreCheckedThenDropped) {
  struct Case {
    const char* builtin;
    std::vector<RValue> args;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"achievement_post", {s("reeled_ten"), n(1)}, ""});
  cases.push_back({"Vexa_PostAchievement", {s("reeled_ten"), n(1)}, ""});
  cases.push_back({"achievement_increment", {s("reeled_ten"), n(1)}, ""});
  cases.push_back({"achievement_post_score", {s("board"), n(300)}, ""});
  cases.push_back({"achievement_post", {n(1), n(1)}, "Illegal argument type"});
  // An int32 is refused even though its value would fit: the second argument has to be a real.
  cases.push_back({"achievement_post", {s("a"), RValue_Int32(1)}, "Illegal argument type"});
  cases.push_back({"achievement_post_score", {s("board")}, "Illegal argument count"});
  cases.push_back({"Vexa_PostScore", {s("board"), n(1), n(2)}, "Illegal argument count"});
  for (Case& c : cases) {
    RValue& r = call(row(c.builtin), c.args);
    EXPECT_EQ(call.error, c.error) << c.builtin;
    EXPECT_EQ(r.real, 0) << c.builtin;
  }
  // Without a back end, accepted submissions leave as little behind as refused ones: nothing
  // queued and no cache file.
  EXPECT_EQ(SocialQueue.count, 0);
  EXPECT_EQ(cacheFile(), "<none>");
}

TEST_F(Social, CloudRequestsTakeTheNextRequestIdAndMakeNoEvent) {
  // The call reports the id that the next request will get but doesn't use it up, so the HTTP
  // request created right after it has the same id.
  const double id = call(row("cloud_string_save"), {s("save data"), s("slot 1")}).real;
  auto* http = new HTTP_REQ_CONTEXT("http://localhost/", 0, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(int32_t(id), http->id);
  EXPECT_EQ(call(row("cloud_synchronise")).real, AsyncRequest_PeekId());
  // One string argument is enough; with none the type is refused.
  EXPECT_EQ(call(row("cloud_string_save"), {n(5), s("slot")}).real, AsyncRequest_PeekId());
  call(row("cloud_string_save"), {n(5), n(6)});
  EXPECT_EQ(call.error, "Illegal argument type");
  call(row("cloud_file_save"), {s("x")});
  EXPECT_EQ(call.error, "Illegal argument count");
  // A file that can't be opened gives 0 in place of a request id, and the reason goes to the log.
  EXPECT_EQ(call(row("cloud_file_save"), {s("no_such_save.txt"), s("d")}).real, 0);
  EXPECT_NE(log.find("D:ERROR!!! :: Failed to open file: no_such_save.txt\n"), std::string::npos);
  EXPECT_TRUE(Pump({"id"}).empty());
}

TEST_F(Social, ACloudFileIsReadWholeAndHandedToTheBackEnd) {
  // The back end's function captures nothing, so what it receives is kept in statics.
  static std::string g_data, g_description;
  SocialBackEnd b;
  b.cloudSave = [](const char* data, size_t size, const char* description, AsyncCompleteFn done) {
    g_data.assign(data, size);
    g_description = description;
    EXPECT_EQ(done, &CloudFuncAsync);
  };
  Social_SetBackEnd(b);
  // The length is given because of the zero byte in the middle: taken as a C string, the content
  // would end at "fish".
  const std::string content("fish\0bones", 10);
  ASSERT_TRUE(LoadSave_WriteSaveFile("cloud_slot.bin", content.data(), content.size()));
  const double id = call(row("cloud_file_save"), {s("cloud_slot.bin"), s("slot 2")}).real;
  EXPECT_EQ(id, AsyncRequest_PeekId());
  EXPECT_EQ(g_data, content);
  EXPECT_EQ(g_description, "slot 2");
  LoadSave_DeleteSaveFile("cloud_slot.bin");
}

// The buffer holds the description up to the offset and the reply after it: 10 bytes with offset 4
// are "slot" and "SAVED!". The status decides whether the reply counts as result or as error.
TEST_F(Social, ACloudReplySplitsItsBufferAtTheOffset) {
  for (int32_t status : {0, -1}) {
    auto* r = new CloudRequest(10, 4);
    std::memcpy(r->data, "slotSAVED!", 10);
    r->httpStatus = status;
    r->state = kAsyncFinished;
    // The id is copied before the pump runs, and the request isn't touched afterwards.
    const int32_t id = r->id;
    std::vector<Event> events = Pump({"id", "errorString", "resultString", "status", "description"});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, 67);
    // With status 0 the reply is the result and the error entry is 0. With -1 the reply is the
    // error, and result and description are 0. These entries are present, as a missing key would
    // read "<absent>".
    const std::vector<std::string> expected =
        status == 0 ? std::vector<std::string>{std::to_string(id), "0", "SAVED!", "0", "slot"}
                    : std::vector<std::string>{std::to_string(id), "SAVED!", "0", "-1", "0"};
    EXPECT_EQ(events[0].values, expected);
  }
  EXPECT_NE(log.find("CloudFuncAsync. nDownloadBufferSize: 10. nDownloadOffset: 4. Buffer: slotSAVED!.\n"),
            std::string::npos);
}

std::vector<std::string> g_sent;
// "=" marks a value sent as an integer and "~" one sent as a real, so the recorded text shows
// which function the machine picked for a kind.
bool sendInt(const char* name, int32_t v) {
  g_sent.push_back(std::string(name) + "=" + std::to_string(v));
  return true;
}
bool sendReal(const char* name, float v) {
  g_sent.push_back(std::string(name) + "~" + std::to_string(v));
  return true;
}

// Walks the machine through refusal, an unknown kind and acceptance. The test plays the service by
// writing the state itself, and each call of Social_ProcessRequests is one step.
TEST_F(Social, TheMachineSubmitsTheHeadAndBacksOffAfterARefusal) {
  SocialBackEnd b;
  b.sendInt = sendInt;
  b.sendReal = sendReal;
  Social_SetBackEnd(b);
  g_sent.clear();
  SocialQueue.available = true;
  Social_EnqueueRequest(1, "score", 10);
  Social_EnqueueRequest(9, "odd", 0);
  Social_EnqueueRequest(2, "half", bits(0.5f));

  Social_ProcessRequests();
  EXPECT_EQ(g_sent, std::vector<std::string>{"score=10"});
  EXPECT_EQ(SocialQueue.state, kSocialSubmitted);
  Social_ProcessRequests();  // waits for the service's answer
  EXPECT_EQ(g_sent.size(), 1u);

  SocialQueue.state = kSocialRefused;
  Social_ProcessRequests();
  EXPECT_EQ(SocialQueue.state, kSocialWaiting);
  EXPECT_STREQ(SocialQueue.tail->name, "score");  // to the back of the queue
  // The cache is saved after the refused request has moved, so the file shows the new order with
  // "score" last.
  EXPECT_EQ(cacheFile(), record(9, "odd", 0) + record(2, "half", bits(0.5f)) + record(1, "score", 10));
  // The wait is counted in calls, not in time: 600 of them bring the machine back to idle, and the
  // next one handles the new head.
  for (int i = 0; i < 600; ++i) Social_ProcessRequests();
  EXPECT_EQ(SocialQueue.state, kSocialIdle);

  // An unknown kind at the head is removed and costs the same wait.
  Social_ProcessRequests();
  EXPECT_EQ(SocialQueue.count, 2);
  EXPECT_EQ(SocialQueue.state, kSocialWaiting);
  EXPECT_EQ(SocialQueue.wait, 600);
  for (int i = 0; i < 600; ++i) Social_ProcessRequests();
  Social_ProcessRequests();
  // The bits stored for kind 2 are turned back into a float before sending; std::to_string prints
  // six decimals.
  EXPECT_EQ(g_sent.back(), "half~0.500000");
  SocialQueue.state = kSocialAccepted;
  Social_ProcessRequests();
  // Acceptance removes the head and saves again. Of three requests "odd" and "half" are gone, and
  // the refused "score" is still waiting for another try.
  EXPECT_EQ(SocialQueue.count, 1);
  EXPECT_EQ(SocialQueue.state, kSocialIdle);
  EXPECT_EQ(cacheFile(), record(1, "score", 10));
}

TEST_F(Social, AFullQueueDropsNewRequests) {
  // Without a player name nothing is saved on the way.
  SocialBackEnd b;
  b.playerId = [] { return static_cast<const char*>(nullptr); };
  Social_SetBackEnd(b);
  for (int i = 0; i < 2100; ++i) Social_EnqueueRequest(1, ("a" + std::to_string(i)).c_str(), uint32_t(i));
  // The names kept run from a0 to a2048, which makes 2049. The last 51 of the 2100 are dropped,
  // and the older ones stay in place.
  EXPECT_EQ(SocialQueue.count, 2049);
  EXPECT_STREQ(SocialQueue.tail->name, "a2048");
}

}  // namespace
