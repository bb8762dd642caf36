/*
 * Drives the buffer and secure map builtins by name, as a script would, and checks their return
 * values, error texts and effects on files and on the buffer table. The fixture points the save
 * area and the bundle at a temporary folder and resets the data state after each test, so handles
 * start again at 0 and many cases write them as plain numbers. Async cases queue work through the
 * builtins and then run it with BufferAsync_ProcessAll, and surface cases swap in hooks over a
 * small pixel array. Hooks and the machine id are not part of the fixture's reset, so the cases
 * that set them put them back themselves.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/value_ops.h"
#include "data/buffer_async.h"
#include "data/buffer_surface.h"
#include "data/buffer_table.h"
#include "data/data_files.h"
#include "data/ds_core.h"
#include "data/ds_map.h"
#include "data_test_support.h"
#include "platform/save_area.h"

namespace {

using datatest::Arg;
using datatest::Call;
namespace fs = std::filesystem;

// Each test gets its own save area and bundle folder below a temporary root.
class BufferBuiltins : public ::testing::Test {
 protected:
  // The process id keeps test programs that run side by side out of each other's folders, and
  // remove_all clears what an earlier process with the same id left behind. The environment and
  // both roots must be set before a test touches a file, since SavePath and WriteBundle assume
  // exactly these locations.
  void SetUp() override {
    datatest::EnsureBuiltins();
    root_ = fs::temp_directory_path() / ("vx_data_test_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bundle");
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    SaveArea_SetGameName("game");
    DataFile_SetBundleRoot((root_ / "bundle").string());
  }
  void TearDown() override {
    datatest::ResetDataState();
    DataFile_SetBundleRoot("");
    fs::remove_all(root_);
  }
  fs::path SavePath(const std::string& name) const { return root_ / "game" / name; }
  // Creates the parent folder first because ofstream makes no folders; a name such as "a/b.bin"
  // would otherwise write nothing.
  void WriteBundle(const std::string& name, const std::string& bytes) const {
    fs::create_directories((root_ / "bundle" / name).parent_path());
    std::ofstream(root_ / "bundle" / name, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  fs::path root_;
};

const std::string kIllegal0 = "Illegal Buffer Index 0";

TEST_F(BufferBuiltins, TableReusesAndGrows) {
  EXPECT_EQ(Call("buffer_create", {4, eBuffer_Fixed, 1}).Real(), 0);
  Call("buffer_delete", {0});
  EXPECT_EQ(Call("buffer_create", {4, eBuffer_Fixed, 1}).Real(), 0);
  // 32 in a new process; an earlier case of the same process may have left it grown (the table
  // keeps its size when its buffers are freed).
  const int32_t cap = Buffer_TableCapacity();
  EXPECT_EQ(cap % 32, 0);
  // Handle 0 is taken already, so starting at 1 fills the table exactly. With a capacity of 32 the
  // handles 1 to 31 are created here, the next create gets 32 and the table doubles to 64.
  for (int i = 1; i < cap; ++i) Call("buffer_create", {1, eBuffer_Grow, 1});
  EXPECT_EQ(Buffer_TableCapacity(), cap);
  EXPECT_EQ(Call("buffer_create", {1, eBuffer_Grow, 1}).Real(), cap);
  EXPECT_EQ(Buffer_TableCapacity(), cap * 2);
  EXPECT_EQ(Buffer_CountLive(), cap + 1);
}

// Freed entries are taken again lowest first, however the frees came: below, between and above
// the entries taken since.
TEST_F(BufferBuiltins, TheLowestFreeEntryIsTakenFirst) {
  for (int i = 0; i < 40; ++i) ASSERT_EQ(Call("buffer_create", {1, eBuffer_Fixed, 1}).Real(), i);
  // Handles 0 to 39 are live. After these frees 2 and 5 are reused while 30 stays open; freeing 0
  // then puts a hole below the ones just filled, so the order becomes 0, 30, and after that the
  // new entries 40 and 41.
  for (int i : {30, 5, 2}) Call("buffer_delete", {i});
  for (int want : {2, 5}) EXPECT_EQ(Call("buffer_create", {1, eBuffer_Fixed, 1}).Real(), want);
  Call("buffer_delete", {0});
  for (int want : {0, 30, 40, 41}) EXPECT_EQ(Call("buffer_create", {1, eBuffer_Fixed, 1}).Real(), want);
  Buffer_FreeAll();
  EXPECT_EQ(Call("buffer_create", {1, eBuffer_Fixed, 1}).Real(), 0) << "after every entry was freed";
}

TEST_F(BufferBuiltins, CreateChecks) {
  EXPECT_EQ(Call("buffer_create", {-1, 0, 1}).error, "buffer_create: Illegal size -1");
  EXPECT_EQ(Call("buffer_create", {4, 0, 0}).error, "buffer_create: Illegal alignment size 0");
  // An alignment of 1024 is accepted here, though 0 is an error. This buffer is also the one live
  // buffer counted below.
  EXPECT_EQ(Call("buffer_create", {4, 0, 1024}).Real(), 0);
  // With the error suppressed the call goes on and returns -1, which shows that the failed create
  // gives back no usable handle.
  datatest::Result bad = datatest::CallSuppressed("buffer_create", {4, 9, 1});
  EXPECT_EQ(bad.Real(), -1);
  EXPECT_EQ(Buffer_CountLive(), 1);  // nothing reserved for the unknown kind
  EXPECT_EQ(Call("buffer_create", {4, 9, 1}).error,
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
            "buffer_vbuffer");
}

TEST_F(BufferBuiltins, QueriesNeverRaise) {
  Call("buffer_create", {4, eBuffer_Wrap, 8});
  EXPECT_EQ(Call("buffer_get_type", {0}).Real(), eBuffer_Wrap);
  EXPECT_EQ(Call("buffer_get_alignment", {0}).Real(), 8);
  // A vector is no valid handle, yet buffer_exists must answer false instead of raising, so that a
  // script can test any value with it.
  RValue vec = RValue_OfKind(VALUE_VEC3);
  datatest::Result r = Call("buffer_exists", {vec});
  EXPECT_TRUE(r.error.empty());
  EXPECT_EQ(r.Kind(), VALUE_BOOL);
  EXPECT_EQ(r.Real(), 0);
  Call("buffer_delete", {0});
  EXPECT_EQ(Call("buffer_exists", {0}).Real(), 0);
  EXPECT_EQ(Call("buffer_get_type", {0}).Real(), -1);
  // Strings have no fixed length, so their size is reported as 0.
  EXPECT_EQ(Call("buffer_sizeof", {eBuffer_String}).Real(), 0);
  EXPECT_EQ(Call("buffer_sizeof", {eBuffer_F16}).Real(), 2);
}

TEST_F(BufferBuiltins, ReadWriteMessages) {
  Call("buffer_create", {2, eBuffer_Fixed, 1});
  // 513 is 0x0201 and is stored low byte first: byte 0 holds 1 and byte 1 holds 2, which the peek
  // at offset 1 finds. The write also leaves the position at 2, the end of the buffer, so the read
  // that follows has nothing left.
  EXPECT_EQ(Call("buffer_write", {0, eBuffer_U16, 513}).Real(), 0);
  datatest::Result r = Call("buffer_read", {0, eBuffer_U8});
  EXPECT_EQ(r.error, "Attempting to read from outside the buffer, returning 0");
  EXPECT_EQ(Call("buffer_peek", {0, 5, eBuffer_U8}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("buffer_peek", {0, 1, eBuffer_U8}).value.i32, 2);
  EXPECT_EQ(Call("buffer_read", {7, 1}).error, "Illegal Buffer Index 7");
  Call("buffer_create", {1, eBuffer_Fast, 1});
  // -4 is the fast buffer's refusal of a type wider than a byte; it comes back as a result, not as
  // an error.
  EXPECT_EQ(Call("buffer_write", {1, eBuffer_U16, 1}).Real(), -4);
  Call("buffer_create", {1, eBuffer_Fixed, 1});
  // The arguments are source, source offset, size, destination, destination offset. Here both
  // handles are 2, and below an unknown 9 stands first as source and then as destination.
  EXPECT_EQ(Call("buffer_copy", {2, 0, 1, 2, 0}).error, "Source and Destination buffers can't be the same");
  EXPECT_EQ(Call("buffer_copy", {9, 0, 1, 2, 0}).error, "Illegal Source Buffer Index 9");
  EXPECT_EQ(Call("buffer_copy", {2, 0, 1, 9, 0}).error, "Illegal Destination Buffer Index 9");
}

TEST_F(BufferBuiltins, DigestsAndBase64) {
  Call("buffer_create", {3, eBuffer_Fixed, 1});
  Call("buffer_write", {0, eBuffer_Text, "abc"});
  // The usual CRC-32 of "abc" is 0x352441C2. The expected number is 0xCADBBE3D, its bitwise
  // complement, so the builtin's result does not include the final inversion; comparing it with
  // other tools needs that step.
  EXPECT_EQ(Call("buffer_crc32", {0, 0, 3}).Real(), 3403398717.0);
  EXPECT_EQ(Call("buffer_md5", {0, 0, 3}).Text(), "900150983cd24fb0d6963f7d28e17f72");
  // A size of -1 means everything from the offset on, here the same three bytes.
  EXPECT_EQ(Call("buffer_sha1", {0, 0, -1}).Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  Call("buffer_create", {4, eBuffer_Wrap, 1});
  Call("buffer_write", {1, eBuffer_Text, "abcd"});
  Call("buffer_create", {4, eBuffer_Fixed, 1});
  Call("buffer_write", {2, eBuffer_Text, "cdab"});
  // Four bytes from offset 2 of the wrap buffer "abcd" run over its end and read "cdab", so the
  // digest must equal that of a fixed buffer with this text.
  EXPECT_EQ(Call("buffer_md5", {1, 2, 4}).Text(), Call("buffer_md5", {2, 0, 4}).Text());
  datatest::Result text = Call("buffer_base64_encode", {0, 0, -1});
  EXPECT_EQ(text.Text(), "YWJj");
  int32_t back = int32_t(Call("buffer_base64_decode", {text.value}).Real());
  BufferObject* b = Buffer_Get(back);
  ASSERT_NE(b, nullptr);
  // The decoded buffer is exactly as long as the data and is rewound, so a script can read it from
  // the start at once.
  EXPECT_EQ(b->size, 3);
  EXPECT_EQ(b->kind, eBuffer_Grow);
  EXPECT_EQ(b->position, 0);
  EXPECT_EQ(memcmp(b->data, "abc", 3), 0);
  EXPECT_EQ(Call("buffer_base64_decode", {""}).Real(), -1);
}

TEST_F(BufferBuiltins, CompressRoundTripAndDamage) {
  Call("buffer_create", {0, eBuffer_Grow, 4});
  for (int i = 0; i < 500; ++i) Call("buffer_write", {0, eBuffer_U8, i % 7});
  int32_t packed = int32_t(Call("buffer_compress", {0, 0, -1}).Real());
  ASSERT_GE(packed, 0);
  EXPECT_EQ(Buffer_Get(packed)->kind, eBuffer_Grow);
  EXPECT_EQ(Buffer_Get(packed)->alignment, 4);
  int32_t unpacked = int32_t(Call("buffer_decompress", {packed}).Real());
  ASSERT_GE(unpacked, 0);
  BufferObject* u = Buffer_Get(unpacked);
  // The unpacked buffer is measured against the bytes written, since a growing buffer may have
  // allocated more than it uses.
  const int32_t used = Buffer_Get(0)->used;
  EXPECT_EQ(u->size, used);
  EXPECT_EQ(u->used, used);
  EXPECT_EQ(memcmp(u->data, Buffer_Get(0)->data, size_t(used)), 0);
  // Damaged and truncated streams give -1 with the zlib message.
  datatest::ConsoleCapture debug(&DebugConsole);
  Call("buffer_create", {8, eBuffer_Fixed, 1});
  // Nothing was freed since the decompress, so the new buffer has the handle right after unpacked.
  Call("buffer_fill", {unpacked + 1, 0, eBuffer_U8, 0x55, 8});
  EXPECT_EQ(Call("buffer_decompress", {unpacked + 1}).Real(), -1);
  EXPECT_NE(debug.Text().find("inflate failed with error:"), std::string::npos);
  BufferObject* p = Buffer_Get(packed);
  // Decompress goes by used and not by size, so lowering used cuts the stream short while its
  // bytes stay in memory.
  p->used = p->size / 2;
  EXPECT_EQ(Call("buffer_decompress", {packed}).Real(), -1);
  EXPECT_EQ(Call("buffer_compress", {99, 0, 1}).error, "Error in buffer_compress(): Illegal Buffer Index");
}

TEST_F(BufferBuiltins, SaveAndLoadFiles) {
  Call("buffer_create", {0, eBuffer_Grow, 1});
  Call("buffer_write", {0, eBuffer_Text, "hello world"});
  Call("buffer_save", {0, "dir/out.bin"});
  EXPECT_EQ(ReadFile(SavePath("dir/out.bin")), "hello world");
  // Only 5 of the 100 bytes asked for exist after offset 6, and the save is clipped to them
  // instead of failing.
  Call("buffer_save_ext", {0, "ext.bin", 6, 100});
  EXPECT_EQ(ReadFile(SavePath("ext.bin")), "world");
  Call("buffer_create", {0, eBuffer_Grow, 1});
  Call("buffer_save", {1, "empty.bin"});
  // Saving a buffer without content still creates the file, with length 0.
  EXPECT_TRUE(fs::exists(SavePath("empty.bin")));
  EXPECT_EQ(fs::file_size(SavePath("empty.bin")), 0u);
  int32_t loaded = int32_t(Call("buffer_load", {"dir/out.bin"}).Real());
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Buffer_Get(loaded)->size, 11);
  datatest::ConsoleCapture debug(&DebugConsole);
  int32_t live = Buffer_CountLive();
  EXPECT_EQ(Call("buffer_load", {"missing.bin"}).Real(), -1);
  EXPECT_EQ(debug.Text(), "ERROR!!! :: Failed to open file: missing.bin for buffer_load()\n");
  // A failed load must not leave a half-made buffer in the table.
  EXPECT_EQ(Buffer_CountLive(), live);
  // Names that would lead out of the save area and the bundle are refused: a URL, a step to the
  // parent folder and an absolute path.
  EXPECT_EQ(Call("buffer_load", {"http://example.com/x"}).Real(), -1);
  EXPECT_EQ(Call("buffer_load", {"../escape.bin"}).Real(), -1);
  EXPECT_EQ(Call("buffer_load", {"/etc/passwd"}).Real(), -1);
  WriteBundle("ten.bin", "0123456789");
  Call("buffer_create", {8, eBuffer_Fixed, 1});
  // No buffer was deleted in this test, so handles have no holes and the newest one is the live
  // count minus 1.
  int32_t fixed = Buffer_CountLive() - 1;
  // The fixed buffer has 8 bytes, so from offset 6 only "01" of the ten fits. The growing buffer
  // below takes all ten and ends at 6 + 10 = 16.
  Call("buffer_load_ext", {fixed, "ten.bin", 6});
  EXPECT_EQ(memcmp(Buffer_Get(fixed)->data + 6, "01", 2), 0);
  Call("buffer_create", {0, eBuffer_Grow, 1});
  int32_t grow = fixed + 1;
  Call("buffer_load_ext", {grow, "ten.bin", 6});
  EXPECT_EQ(Buffer_Get(grow)->size, 16);
  // Takes 3 bytes from file offset 2, "234", and puts them at buffer offset 0.
  Call("buffer_load_partial", {grow, "ten.bin", 2, 3, 0});
  EXPECT_EQ(memcmp(Buffer_Get(grow)->data, "234", 3), 0);
}

TEST_F(BufferBuiltins, AsyncSaveLoadGroups) {
  Call("buffer_create", {0, eBuffer_Grow, 1});
  Call("buffer_write", {0, eBuffer_Text, "data"});
  int32_t id = int32_t(Call("buffer_save_async", {0, "x.sav", 0, 4}).Real());
  EXPECT_GE(id, 0);
  Call("buffer_write", {0, eBuffer_Text, "later"});  // bytes were taken at the call
  std::vector<int32_t> maps;
  // The lambda captures nothing and gets the vector through the user pointer, so it can be passed
  // as a plain callback. The maps it collects can still be looked up after ProcessAll returns.
  auto post = [](int32_t kind, int32_t map, void* user) {
    EXPECT_EQ(kind, 72);
    static_cast<std::vector<int32_t>*>(user)->push_back(map);
  };
  EXPECT_EQ(BufferAsync_ProcessAll(post, &maps), 1);
  // A save outside a group lands in the folder "default"; the return value 1 counts it as one
  // finished group.
  EXPECT_EQ(ReadFile(SavePath("default/x.sav")), "data");
  ASSERT_EQ(maps.size(), 1u);
  RValue key;
  RValue_InitCString(&key, "status");
  EXPECT_EQ(DS_Maps.At(maps[0])->FindElement(&key)->value.real, 1);

  Call("buffer_create", {0, eBuffer_Grow, 1});
  Call("buffer_async_group_begin", {"slot1"});
  Call("buffer_load_async", {1, "x.sav", 0, -1});
  Call("buffer_load_async", {1, "nothere.sav", 0, -1});
  // Each queued load holds its target buffer, so two loads make "2 others". The holds end when the
  // group is processed, and the delete further down then succeeds.
  EXPECT_EQ(Call("buffer_delete", {1}).error, "Cannot delete buffer, it's in use by 2 others");
  EXPECT_GE(Call("buffer_async_group_end").Real(), 0);
  maps.clear();
  BufferAsync_ProcessAll(post, &maps);
  // Two loads in one group give one event, not two. Since nothere.sav was never written, the
  // status for the whole group is 0.
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(DS_Maps.At(maps[0])->FindElement(&key)->value.real, 0);
  EXPECT_TRUE(Call("buffer_delete", {1}).error.empty());
  RValue_Release(&key);

  EXPECT_EQ(Call("buffer_async_group_begin", {"has space"}).error,
            "Group name should not contain whitespace or slash characters.");
  Call("buffer_async_group_begin", {"g"});
  EXPECT_EQ(Call("buffer_async_group_begin", {"g2"}).error, "only one buffer group at a time");
  // Ending an empty group raises an error but closes it all the same, so the second end finds no
  // open group.
  EXPECT_EQ(Call("buffer_async_group_end").error, "no content in group to save");
  EXPECT_EQ(Call("buffer_async_group_end").error, "no matching buffer_group_begin");
}

// An engine hold (a GIF being written, a queued load's file, a datagram waiting) let go while an
// async load still writes into the buffer: the buffer goes when the load is done, not before.
TEST_F(BufferBuiltins, AnEngineBufferLetGoWhileAnAsyncLoadHoldsItGoesWhenTheLoadIsDone) {
  Call("buffer_create", {0, eBuffer_Grow, 1});
  Call("buffer_write", {0, eBuffer_Text, "data"});
  Call("buffer_save", {0, "x.sav"});
  const int32_t engine = Buffer_Create(16, eBuffer_Grow, 1);
  // This hold and the queued load are the two users that the delete message counts.
  Buffer_Hold(engine);
  Call("buffer_async_group_begin", {"slot"});
  Call("buffer_load_async", {engine, "x.sav", 0, -1});
  EXPECT_GE(Call("buffer_async_group_end").Real(), 0);
  EXPECT_EQ(Call("buffer_delete", {engine}).error, "Cannot delete buffer, it's in use by 2 others");
  // Drops the engine's hold and asks for the free, which has to wait: freeing now would leave the
  // load with a dangling target.
  Buffer_LetGoAndFree(engine);
  ASSERT_NE(Buffer_Get(engine), nullptr) << "the load still writes into it";
  EXPECT_EQ(BufferAsync_ProcessAll(nullptr, nullptr), 1);
  EXPECT_EQ(Buffer_Get(engine), nullptr) << "freed by the load's end";
}

TEST_F(BufferBuiltins, AsyncGroupRefusesMixedBundleAndSaveLoads) {
  WriteBundle("b1", "1");
  WriteBundle("b2", "2");
  Call("buffer_create", {0, eBuffer_Grow, 1});
  Call("buffer_async_group_begin", {"grp"});
  Call("buffer_load_async", {0, "b1", 0, -1});
  Call("buffer_load_async", {0, "b2", 0, -1});
  EXPECT_GE(Call("buffer_async_group_end").Real(), 0);
  // Two bundle files in one group are fine. Processing them here also releases their holds before
  // the mixed group is built.
  BufferAsync_ProcessAll(nullptr, nullptr);
  Call("buffer_save", {0, "only_saved"});
  Call("buffer_async_group_begin", {"grp"});
  Call("buffer_load_async", {0, "b1", 0, -1});
  Call("buffer_load_async", {0, "only_saved", 0, -1});
  EXPECT_EQ(Call("buffer_async_group_end").error,
            "Do not mix buffer loads from bundle and savedata in one group.");
  // A refused group must give up the holds of the loads it had queued, or the buffer could never
  // be deleted.
  EXPECT_EQ(Buffer_Get(0)->pendingCount, 0);
}

TEST_F(BufferBuiltins, SurfacesThroughHooks) {
  // Static storage lets the lambdas below use the array without capturing it.
  static uint8_t pixels[16];
  for (int i = 0; i < 16; ++i) pixels[i] = uint8_t(i);
  BufferSurfaceHooks hooks;
  hooks.exists = [](int32_t s) { return s == 3; };
  hooks.width = [](int32_t) { return 2; };
  hooks.height = [](int32_t) { return 2; };
  // The returned block belongs to the caller until it goes back through freePixels, so new[] here
  // must stay paired with delete[] there.
  hooks.readPixels = [](int32_t, int32_t, int32_t, int32_t, int32_t) {
    auto* p = new uint8_t[16];
    memcpy(p, pixels, 16);
    return p;
  };
  hooks.freePixels = [](uint8_t* p) { delete[] p; };
  hooks.writePixels = [](const uint8_t* src, int32_t, int32_t, int32_t, int32_t, int32_t) {
    memcpy(pixels, src, 16);
  };
  Buffer_SetSurfaceHooks(hooks);
  Call("buffer_create", {12, eBuffer_Fixed, 1});
  Call("buffer_get_surface", {0, 3, 0});
  // The surface is 2 by 2 at 4 bytes a pixel, 8 bytes a row. A 12-byte buffer takes one whole row
  // and no part of the next, while the growing one below reaches all 16.
  EXPECT_EQ(Buffer_Get(0)->position, 8);  // the second row does not fit
  Call("buffer_create", {0, eBuffer_Grow, 1});
  Call("buffer_get_surface", {1, 3, 0});
  EXPECT_EQ(Buffer_Get(1)->size, 16);
  EXPECT_EQ(Call("buffer_get_surface", {1, 4, 0}).error, "surface does not exist 4");
  Call("buffer_create", {15, eBuffer_Fixed, 1});
  Call("buffer_fill", {2, 0, eBuffer_U8, 9, 15});
  Call("buffer_set_surface", {2, 3, 0});
  EXPECT_EQ(pixels[0], 0);  // one byte too small: nothing written
  // Empty hooks are put back so that later tests don't find surface 3.
  Buffer_SetSurfaceHooks(BufferSurfaceHooks{});
}

TEST_F(BufferBuiltins, SecureMapFiles) {
  DS_SetMachineIdForTesting("machine-a");
  Call("ds_map_create");
  Call("ds_map_add", {0, "gold", 12});
  EXPECT_EQ(Call("ds_map_secure_save", {0, "secure.dat"}).Real(), 0);
  std::string file = ReadFile(SavePath("secure.dat"));
  ASSERT_GT(file.size(), 80u);
  // The machine id affects whether the file loads, but it must not appear in it as readable text.
  EXPECT_EQ(file.find("machine-a"), std::string::npos);
  int32_t loaded = int32_t(Call("ds_map_secure_load", {"secure.dat"}).Real());
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Call("ds_map_find_value", {loaded, "gold"}).Real(), 12);
  // The same file under another machine id is refused with -1, which ties a save to the machine
  // that wrote it.
  DS_SetMachineIdForTesting("machine-b");
  EXPECT_EQ(Call("ds_map_secure_load", {"secure.dat"}).Real(), -1);
  DS_SetMachineIdForTesting("machine-a");
  // There is no map 77, yet the save writes a file that loads as an empty map. A file that does
  // not exist gives -1 instead.
  Call("ds_map_secure_save", {77, "dead.dat"});
  int32_t empty = int32_t(Call("ds_map_secure_load", {"dead.dat"}).Real());
  ASSERT_GE(empty, 0);
  EXPECT_EQ(Call("ds_map_size", {empty}).Real(), 0);
  EXPECT_EQ(Call("ds_map_secure_load", {"nope.dat"}).Real(), -1);
  Call("buffer_create", {0, eBuffer_Grow, 1});
  Call("ds_map_secure_save_buffer", {0, 0});
  // Rewinds to the first byte the save wrote so that the load sees the whole record.
  Call("buffer_seek", {0, eSeek_Start, 0});
  int32_t fromBuffer = int32_t(Call("ds_map_secure_load_buffer", {0}).Real());
  ASSERT_GE(fromBuffer, 0);
  EXPECT_EQ(Call("ds_map_find_value", {fromBuffer, "gold"}).Real(), 12);
  EXPECT_EQ(Call("ds_map_secure_load_buffer", {5}).Real(), -1);
  DS_SetMachineIdForTesting(nullptr);
}

}  // namespace
