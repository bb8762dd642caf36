/*
 * Checks how sound records and sample data turn into sound assets, and what the queries then
 * answer about them. Most tests build a game file in memory, load it and read the assets back by
 * index, name or id. The WAV test instead hands byte images from two helpers straight to the
 * parser, under a null device and context of its own. A sound's index is its place in the list of
 * records, so the numbers queried hold only for the list that test loaded.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine_fixture.h"

namespace {

using AssetsTest = AudioEngineTest;

// In each record the second value is the kind flag, the fourth the gain and the last the entry in
// the sample chunk. The empty second record still takes an index, so the count is 8 and "kept" is
// found at 6, not 5.
TEST_F(AssetsTest, SondRecordsRoundTripWithHolesAndKindFlags) {
  wadbuild::WadBuilder b;
  const auto wav = wadbuild::makeWav(Sine16(100, 1), 1, 22050);
  wadbuild::writeSond(b, {{"a", 101, "a.wav", 0.5f, 0, 0},
                          {},
                          {"streamed_old", 50, "s.ogg", 1, 0, 1},
                          {"wave_old", 0, "w.wav", 1, 0, 0},
                          {"odd", 104, "o", 1, 0, 0},
                          {"stream", 100, "x.ogg", 1, 0, 1},
                          {"kept", 102, "k.ogg", 1, 0, 1},
                          {"decoded", 103, "d.ogg", 1, 0, 1}});
  wadbuild::writeAudo(b, {wav, {}});
  Load(b);
  ASSERT_EQ(Audio_GetSoundCount(), 8);
  EXPECT_EQ(Audio_GetSound(1), nullptr);
  EXPECT_EQ(Audio_GetSoundName(1), nullptr);
  EXPECT_STREQ(Audio_GetSoundName(2), "streamed_old");
  EXPECT_EQ(Audio_FindSoundByName("kept"), 6);
  EXPECT_EQ(Audio_FindSoundByName("nothing"), -1);
  SoundAsset* a = Audio_GetSound(0);
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->gain, 0.5f);
  EXPECT_STREQ(a->fileName, "a.wav");
  EXPECT_GT(a->mixerBuffer, 0);
  // 100 samples at 22050 Hz last about 4.54 ms. One sample is about 45 us, so the tolerance of 1
  // us leaves no room for being a sample off.
  EXPECT_NEAR(Audio_GetSoundLength(0), 100.0f / 22050, 1e-6);

  struct Kind {
    int32_t index;
    bool streamed, compressed, decompress;
  };
  // Flag 50 must read like 100: streamed and compressed. Flags 0 and 104 set none of the three,
  // 102 sets compressed alone, and 103 adds decompressing on load.
  const Kind kinds[] = {{2, true, true, false}, {3, false, false, false}, {4, false, false, false},
                        {5, true, true, false}, {6, false, true, false},  {7, false, true, true}};
  for (const Kind& k : kinds) {
    SoundAsset* s = Audio_GetSound(k.index);
    ASSERT_NE(s, nullptr) << k.index;
    EXPECT_EQ(s->streamed, k.streamed) << k.index;
    EXPECT_EQ(s->compressed, k.compressed) << k.index;
    EXPECT_EQ(s->decompressOnLoad, k.decompress) << k.index;
  }
  // Entry 1 is empty: its sounds have no data and never get a buffer.
  EXPECT_EQ(Audio_GetSound(6)->data, nullptr);
}

// Tags must be four characters long, as nothing here pads or checks them; hence the space in "fmt
// ". The outer length counts "WAVE" and the chunks, but not the eight bytes before them.
std::vector<uint8_t> RiffWith(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
  std::vector<uint8_t> body;
  auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  for (const auto& [tag, bytes] : chunks) {
    body.insert(body.end(), tag.begin(), tag.end());
    put32(body, static_cast<uint32_t>(bytes.size()));
    body.insert(body.end(), bytes.begin(), bytes.end());
    // The stored length stays odd while a pad byte keeps the next chunk on an even offset. The
    // 7-byte LIST chunk takes 8 + 7 + 1 = 16 bytes, and a reader that skipped only 15 would miss
    // "fmt ".
    if (bytes.size() & 1) body.push_back(0);
  }
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
  put32(v, static_cast<uint32_t>(4 + body.size()));
  v.insert(v.end(), {'W', 'A', 'V', 'E'});
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

// Bytes 8 to 13, the byte rate and block size, stay zero, so the images expected to parse also
// show that the reader does not insist on them. The copies write the host's byte order, which has
// to be little-endian to match the format.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
  std::vector<uint8_t> f(16 + extra, 0);
  std::memcpy(&f[0], &tag, 2);
  std::memcpy(&f[2], &channels, 2);
  std::memcpy(&f[4], &rate, 4);
  std::memcpy(&f[14], &bits, 2);
  return f;
}


TEST(WavReader, ChunkWalkAndFormats) {
  ALCdevice_null device;
  Mixer_SetupSpeakers(&device);
  ALCcontext* ctx = alcCreateContext(&device);
  alcMakeContextCurrent(ctx);
  const std::vector<uint8_t> pcm(400, 0x10);
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    bool ok;
  };
  const Case cases[] = {
      {"plain", RiffWith({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", pcm}}), true},
      {"LIST first", RiffWith({{"LIST", std::vector<uint8_t>(7, 1)}, {"fmt ", Fmt(1, 2, 8000, 8)}, {"data", pcm}}), true},
      {"fmt of 18", RiffWith({{"fmt ", Fmt(1, 1, 8000, 16, 2)}, {"data", pcm}}), true},
      {"float format", RiffWith({{"fmt ", Fmt(3, 1, 8000, 32)}, {"data", pcm}}), false},
      {"data before fmt", RiffWith({{"data", pcm}, {"fmt ", Fmt(1, 1, 8000, 16)}}), false},
      {"short fmt", RiffWith({{"fmt ", std::vector<uint8_t>(12, 0)}, {"data", pcm}}), false},
      {"no data", RiffWith({{"fmt ", Fmt(1, 1, 8000, 16)}}), false},
      {"3 channels", RiffWith({{"fmt ", Fmt(1, 3, 8000, 16)}, {"data", pcm}}), false},
      {"24 bits", RiffWith({{"fmt ", Fmt(1, 1, 8000, 24)}, {"data", pcm}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(WavReader_Parse(c.image.data(), static_cast<uint32_t>(c.image.size())) != 0, c.ok) << c.what;

  // A data chunk whose length runs past the image, and images cut short, fail without reading past.
  auto longData = RiffWith({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", pcm}});
  // This is the low byte of the data chunk's length: the image has 444 bytes, so the offset is 40.
  // The length 400 is 0x190 and becomes 0x1FF, or 511, while only 400 bytes follow.
  longData[longData.size() - pcm.size() - 4] = 0xFF;
  EXPECT_EQ(WavReader_Parse(longData.data(), static_cast<uint32_t>(longData.size())), 0u);
  // The headers end at byte 44, so these cuts fall inside each header and also up to 15 bytes into
  // the samples.
  for (uint32_t cut = 0; cut < 60; ++cut) EXPECT_EQ(WavReader_Parse(longData.data(), cut), 0u);
  EXPECT_EQ(WavReader_Parse(nullptr, 100), 0u);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(ctx);
}

TEST_F(AssetsTest, ExistsTypeAndNameQueries) {
  LoadWavs({wadbuild::makeWav(Sine16(480, 1), 1, 48000)});
  EXPECT_TRUE(Audio_Exists(0));
  EXPECT_FALSE(Audio_Exists(1));
  // This test creates nothing for these two ids, yet they count as existing, unlike 100000 below.
  EXPECT_TRUE(Audio_Exists(250000));
  EXPECT_TRUE(Audio_Exists(300001));
  // The first argument is refused, so no buffer sound is made and 100000 stays unknown.
  const int32_t buffer = Audio_CreateBufferSound(-1, 4, 44100, 0, 0, 0);
  EXPECT_EQ(buffer, -1);
  EXPECT_FALSE(Audio_Exists(100000));
  EXPECT_EQ(Audio_GetType(0), 0);
  EXPECT_EQ(Audio_GetType(5), -1);
  EXPECT_STREQ(Audio_GetName(0), "snd0");
  EXPECT_STREQ(Audio_GetName(77), "<undefined>");
  EXPECT_STREQ(Audio_GetName(400999), "<undefined>");
  // A playing sound's own id gives the name of the asset it plays.
  const int32_t v = Audio_PlaySoundSimple(0, 1, 0);
  EXPECT_STREQ(Audio_GetName(v), "snd0");
  EXPECT_TRUE(Audio_Exists(v));
}

TEST_F(AssetsTest, SystemStatusEventSaysAvailable) {
  Audio_PostSystemStatusEvent();
  auto ev = Events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, 75);
  EXPECT_EQ(MapText(ev[0].map, "event_type"), "audio_system_status");
  EXPECT_EQ(MapText(ev[0].map, "status"), "available");
}

// Two separate switches must each silence the engine: the runner's option and the game's own flag.
// The first is put back before the second load, so that the second half tests the flag alone.
TEST_F(AssetsTest, NoAudioOrAudioOffLeavesEverythingSilent) {
  Runner_Options().noAudio = true;
  LoadWavs({wadbuild::makeWav(Sine16(480, 1), 1, 48000)});
  EXPECT_FALSE(Audio_IsAvailable());
  EXPECT_EQ(AudioDevice_Current(), nullptr);
  EXPECT_FALSE(Audio_Exists(0));
  EXPECT_EQ(Audio_PlaySoundSimple(0, 1, 0), -1);
  Audio_Shutdown();
  Runner_Options().noAudio = false;
  GameOptions().audioFlag = false;
  LoadWavs({wadbuild::makeWav(Sine16(480, 1), 1, 48000)});
  EXPECT_FALSE(Audio_IsAvailable());
  EXPECT_EQ(Audio_PlaySoundSimple(0, 1, 0), -1);
  EXPECT_EQ(Audio_CreateEmitter(), -1);
}

}  // namespace

namespace {

TEST_F(AssetsTest, ManifestSoundsBecomeSoundAssets) {
  const char* manifest = R"({"sounds": [{"name": "snd_bell", "tone": {"hz": 880, "seconds": 0.25, "rate": 22050},
                                         "gain": 0.5}]})";
  GameWad_SetData(wadbuild::buildFromManifest(manifest, "."));
  GameWad& w = TheGameWad();
  // Both chunks have to be handed over before the engine is initialised and the sounds prepared.
  for (const WadChunk& c : GameWad_Chunks(w)) {
    if (c.tag == "SOND") Audio_Load(c.body, c.length);
    else if (c.tag == "AUDO") Audio_WAVs(c.body, c.length);
  }
  Audio_Init();
  Audio_PrepareAllSounds();
  EXPECT_EQ(Audio_FindSoundByName("snd_bell"), 0);
  // 0.25 s at 22050 Hz is 5512.5 samples, so the length cannot be exact; half a sample is about 23
  // us, well within the tolerance.
  EXPECT_NEAR(Audio_GetSoundLength(0), 0.25f, 1e-4);
  EXPECT_FLOAT_EQ(Audio_SoundGetGain(0), 0.5f);
  // Without the command's encoder the builder refuses an Ogg tone rather than writing nothing.
  EXPECT_THROW(wadbuild::buildFromManifest(R"({"sounds": [{"name": "o", "tone": {}, "ogg": true}]})", "."),
               wadbuild::BuildError);
}

}  // namespace
