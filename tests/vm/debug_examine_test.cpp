#include "vm/debug_examine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_stack_queue.h"
#include "draw/surface.h"
#include "script/global_vars.h"
#include "script/method_values.h"
#include "script/variable_names.h"
#include "vm/debug_link.h"
#include "vm/debug_watch.h"
#include "vm/vm_install.h"
#include "world/game_header.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Handler = bool (*)(WireReader*, Bytes*);

void Put32(Bytes* b, uint32_t v) { Wire_Put32(b, v); }

class DebugExamine : public ::testing::Test {
 protected:
  void SetUp() override { Vm_Install(); }
  void TearDown() override {
    DS_FreeAll();
    Buffer_FreeAll();
    DebugRefs_Clear();
    DebugPaused = false;
    VarName_Reset();
  }
  // Runs a read request over the body; the reply body.
  Bytes Ask(Handler h, const Bytes& body) {
    WireReader r{body.data(), body.size(), 0};
    Bytes out;
    EXPECT_TRUE(h(&r, &out));
    return out;
  }
  static uint32_t W(const Bytes& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  static double D(const Bytes& b, size_t at) {
    double d = 0;
    if (at + 8 <= b.size()) std::memcpy(&d, b.data() + at, 8);
    return d;
  }
  // A window request of one entry.
  static Bytes Window(uint32_t kind, int32_t index, int32_t start) {
    Bytes b;
    Put32(&b, 1);
    Put32(&b, kind);
    Put32(&b, static_cast<uint32_t>(index));
    Put32(&b, static_cast<uint32_t>(start));
    return b;
  }
  static int32_t ListOf(int32_t n) {
    const int32_t index = DSList_New();
    for (int32_t k = 0; k < n; ++k) {
      RValue v = RValue_Real(k);
      DSList_FromIndex(index)->Append(&v);
    }
    return index;
  }
};

// Reply: n, kind, index, start, then the window header {total, count} and count reals of 12 bytes.
TEST_F(DebugExamine, ListWindowsSendAtMostFiftyEntries) {
  struct Row {
    int32_t size, start;
    uint32_t total, count;
    size_t values;
    double first;
  } rows[] = {
      {50, -1, 50, 50, 50, 0},           // a short list goes whole
      {51, -1, 51, 0, 0, 0},             // one more and nothing goes
      {100, 10, 100, 50, 50, 10},        // a window from position 10
      {100, 120, 100, 0xFFFFFFEC, 0, 0}, // past the end: a negative count, no entries
      {100, 80, 100, 20, 20, 80},
  };
  for (const Row& row : rows) {
    const int32_t list = ListOf(row.size);
    Bytes r = Ask(ReadDataStructures, Window(0, list, row.start));
    EXPECT_EQ(W(r, 12), static_cast<uint32_t>(row.start < 0 ? 0 : row.start));
    EXPECT_EQ(W(r, 16), row.total) << row.size << " from " << row.start;
    EXPECT_EQ(W(r, 20), row.count) << row.size << " from " << row.start;
    EXPECT_EQ(r.size(), 24 + 12 * row.values) << row.size << " from " << row.start;
    if (row.values > 0) {
      EXPECT_EQ(W(r, 24), 0u);
      EXPECT_DOUBLE_EQ(D(r, 28), row.first);
    }
    DSList_Destroy(list);
  }
}

TEST_F(DebugExamine, GridWindowsSendWholeSmallGridsOrOneColumn) {
  // A start at or past the width sends the one column it announces, of undefined values (the
  // kind word alone), also where start + 1 does not fit in 32 bits.
  struct Row {
    int32_t w, h, start;
    uint32_t columns;
    size_t cellBytes;
  } rows[] = {{20, 20, -1, 20, 12}, {21, 20, -1, 0, 12},       {20, 20, 3, 1, 12},
              {20, 20, 20, 1, 4},   {20, 20, INT32_MAX, 1, 4}, {20, 20, INT32_MAX - 1, 1, 4}};
  for (const Row& row : rows) {
    const int32_t g = DSGrid_New(row.w, row.h);
    CDS_Grid2D* grid = DS_Grids.At(g);
    for (int32_t x = 0; x < row.w; ++x)
      for (int32_t y = 0; y < row.h; ++y) {
        RValue v = RValue_Real(x * 100 + y);
        grid->Set(x, y, &v);
      }
    Bytes r = Ask(ReadDataStructures, Window(5, g, row.start));
    EXPECT_EQ(W(r, 16), static_cast<uint32_t>(row.w));
    EXPECT_EQ(W(r, 20), static_cast<uint32_t>(row.h));
    EXPECT_EQ(W(r, 24), row.columns) << row.w << "x" << row.h << " from " << row.start;
    ASSERT_EQ(r.size(), 28 + row.cellBytes * size_t(row.columns) * size_t(row.h));
    if (row.columns > 0 && row.cellBytes == 4) {
      EXPECT_EQ(W(r, 28), uint32_t(VALUE_UNDEFINED));
    }
    if (row.columns > 0 && row.cellBytes == 12) {
      const int32_t x0 = row.start < 0 ? 0 : row.start;
      EXPECT_DOUBLE_EQ(D(r, 28 + 4), x0 * 100);           // (x0, 0)
      EXPECT_DOUBLE_EQ(D(r, 28 + 12 + 4), x0 * 100 + 1);  // then down the column
    }
  }
}

TEST_F(DebugExamine, StackQueuePriorityAndMapWindowsKeepTheirOrder) {
  const int32_t s = DSStack_New();
  const int32_t q = DS_Queues.Reserve();
  DS_Queues.slots[q] = new CDS_Queue;
  const int32_t p = DS_Priorities.Reserve();
  DS_Priorities.slots[p] = new CDS_Priority;
  const int32_t m = DSMap_New();
  for (int k = 1; k <= 3; ++k) {
    RValue v = RValue_Real(k), pr = RValue_Real(10 * k);
    DS_Stacks.At(s)->Push(&v);
    DS_Queues.At(q)->Enqueue(&v);
    DS_Priorities.At(p)->Add(&v, &pr);
  }
  DSMap_InsertReal(m, "k", 5);
  auto reals = [&](const Bytes& r, size_t at, int n, size_t stride) {
    std::vector<double> out;
    for (int k = 0; k < n; ++k) out.push_back(D(r, at + 4 + stride * k));
    return out;
  };
  Bytes r = Ask(ReadDataStructures, Window(2, s, 0));
  EXPECT_EQ(reals(r, 24, 3, 12), (std::vector<double>{3, 2, 1})) << "the stack from its top";
  r = Ask(ReadDataStructures, Window(3, q, 1));
  EXPECT_EQ(W(r, 20), 2u);
  EXPECT_EQ(reals(r, 24, 2, 12), (std::vector<double>{2, 3})) << "the queue from its head";
  r = Ask(ReadDataStructures, Window(4, p, 0));
  ASSERT_EQ(r.size(), 24u + 3 * 20);
  EXPECT_DOUBLE_EQ(D(r, 24 + 4), 1);
  EXPECT_DOUBLE_EQ(D(r, 24 + 12), 10) << "each value with its priority";
  r = Ask(ReadDataStructures, Window(1, m, -1));
  EXPECT_EQ(W(r, 16), 1u);
  EXPECT_EQ(W(r, 24), 1u) << "the key is a string";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 32), "k");
  EXPECT_DOUBLE_EQ(D(r, 34 + 4), 5);
  // Missing containers answer 0xFFFFFFFF in place of the body; an unknown kind has none.
  for (uint32_t kind = 0; kind <= 5; ++kind) {
    r = Ask(ReadDataStructures, Window(kind, 77, 0));
    EXPECT_EQ(r.size(), 20u) << kind;
    EXPECT_EQ(W(r, 16), 0xFFFFFFFFu) << kind;
  }
  EXPECT_EQ(Ask(ReadDataStructures, Window(9, 0, 0)).size(), 16u);
}

TEST_F(DebugExamine, WritesStoreIntoEntriesThatExist) {
  const int32_t list = ListOf(2);
  const int32_t q = DS_Queues.Reserve();
  DS_Queues.slots[q] = new CDS_Queue;
  RValue one = RValue_Real(1);
  DS_Queues.At(q)->Enqueue(&one);
  const int32_t g = DSGrid_New(2, 2);
  auto write = [&](uint32_t kind, int32_t index, int32_t a, int32_t b, const char* text, double real) {
    Bytes body;
    for (uint32_t v : {kind, uint32_t(index), uint32_t(a), uint32_t(b), text != nullptr ? 1u : 0u}) Put32(&body, v);
    if (text != nullptr) {
      Put32(&body, static_cast<uint32_t>(std::strlen(text) + 1));
      body.insert(body.end(), text, text + std::strlen(text) + 1);
    } else {
      uint64_t bits;
      std::memcpy(&bits, &real, 8);
      Wire_Put64(&body, bits);
    }
    return W(Ask(ReadWrites, body), 0);
  };
  EXPECT_EQ(write(0, list, 1, 0, "hi", 0), 1u);
  EXPECT_STREQ(RValue_StringText(DSList_FromIndex(list)->ItemAt(1)), "hi");
  EXPECT_EQ(write(0, list, 2, 0, nullptr, 3), 0u) << "past the list's end";
  EXPECT_EQ(write(3, q, 0, 0, nullptr, 9), 1u);
  EXPECT_DOUBLE_EQ(DS_Queues.At(q)->Head()->real, 9);
  EXPECT_EQ(write(3, q, 1, 0, nullptr, 9), 0u) << "the position equal to the queued count";
  EXPECT_EQ(write(5, g, 1, 1, nullptr, 4), 1u);
  EXPECT_DOUBLE_EQ(DS_Grids.At(g)->At(1, 1)->real, 4);
  EXPECT_EQ(write(5, g, 2, 0, nullptr, 4), 0u);
  EXPECT_EQ(write(8, list, 0, 0, nullptr, 4), 0u) << "an unknown kind";
  // A string write whose count runs past the request is refused.
  Bytes cut;
  for (uint32_t v : {0u, uint32_t(list), 0u, 0u, 1u, 100u}) Put32(&cut, v);
  WireReader r{cut.data(), cut.size(), 0};
  Bytes out;
  EXPECT_FALSE(ReadWrites(&r, &out));
}

TEST_F(DebugExamine, BufferPagesAreAtMost1024BytesFromAClampedOffset) {
  const int32_t big = Buffer_Create(3000, 1, 1);
  const int32_t empty = Buffer_Create(0, 1, 1);
  BufferObject* b = Buffer_Get(big);
  for (int32_t k = 0; k < 3000; ++k) b->data[k] = static_cast<uint8_t>(k);
  struct Row {
    int32_t index;
    uint32_t page, offset, length;
  } rows[] = {{big, 5, 2048, 952}, {big, 1, 1024, 1024}, {big, 0, 0, 1024}, {empty, 3, 0, 0}};
  for (const Row& row : rows) {
    Bytes body;
    Put32(&body, 1);
    Put32(&body, static_cast<uint32_t>(row.index));
    Put32(&body, row.page);
    Bytes r = Ask(ReadBuffers, body);
    // n, index, size, type, alignment, position, offset, length, the bytes.
    EXPECT_EQ(W(r, 8), row.index == big ? 3000u : 0u);
    EXPECT_EQ(W(r, 12), 1u);
    EXPECT_EQ(W(r, 24), row.offset) << row.page;
    EXPECT_EQ(W(r, 28), row.length) << row.page;
    ASSERT_EQ(r.size(), 32 + row.length);
    if (row.length > 0) {
      EXPECT_EQ(r[32], static_cast<uint8_t>(row.offset));
    }
  }
  Bytes body;
  Put32(&body, 1);
  Put32(&body, 999);
  Put32(&body, 0);
  Bytes r = Ask(ReadBuffers, body);
  EXPECT_EQ(r.size(), 12u);
  EXPECT_EQ(W(r, 8), 0xFFFFFFFFu);
}

TEST_F(DebugExamine, ImageOfAMissingSurfaceIsMinusOneAlone) {
  Bytes body;
  Put32(&body, 2);
  Put32(&body, 12345);
  Put32(&body, 0);  // a surface
  Put32(&body, 77);
  Put32(&body, 1);  // a texture, with no device
  Bytes r = Ask(ReadImages, body);
  ASSERT_EQ(r.size(), 12u);
  EXPECT_EQ(W(r, 4), 0xFFFFFFFFu);
  EXPECT_EQ(W(r, 8), 0xFFFFFFFFu);
}

// A device whose textures are all side x side: a request naming one many times, or one texture
// too big, stays within the reply bound; what is past it is refused in place.
TEST_F(DebugExamine, ImageRepliesStopAtTheirBound) {
  static int32_t side = 0;
  static int reads = 0;
  const SurfaceDevice saved = Surface_Device;
  Surface_Device.hasDevice = [] { return true; };
  Surface_Device.textureSize = [](int32_t, int32_t* w, int32_t* h) {
    *w = *h = side;
    return true;
  };
  Surface_Device.readPixels = [](int32_t, int32_t, int32_t, int32_t w, int32_t h, uint32_t* out) {
    ++reads;
    std::fill(out, out + size_t(w) * size_t(h), 0xFF00FF00u);
    return true;
  };
  Surface_Device.flush = nullptr;
  struct Row {
    int32_t side, requests;
    int32_t answered;  // the first ones read; the rest are -1
  };
  constexpr int32_t kFit = int32_t(kDebugImageReplyMax / (size_t(2048) * 2048 * 4));
  const Row rows[] = {
      {2048, kFit + 3, kFit - 1},  // the reply's own words leave room for one less than kFit
      {8192, 1, 0},                // a single image past the bound
      {64, 3, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.side << " x " << row.requests);
    side = row.side;
    reads = 0;
    Bytes body;
    Put32(&body, uint32_t(row.requests));
    for (int32_t k = 0; k < row.requests; ++k) {
      Put32(&body, 5);
      Put32(&body, 1);  // a texture
    }
    Bytes r = Ask(ReadImages, body);
    EXPECT_LE(r.size(), kDebugImageReplyMax);
    EXPECT_EQ(reads, row.answered);
    const size_t image = 20 + size_t(row.side) * size_t(row.side) * 4;
    ASSERT_EQ(r.size(), 4 + image * size_t(row.answered) + 4 * size_t(row.requests - row.answered));
    for (int32_t k = row.answered; k < row.requests; ++k)
      EXPECT_EQ(W(r, 4 + image * size_t(row.answered) + 4 * size_t(k - row.answered)), 0xFFFFFFFFu);
  }
  Surface_Device = saved;
}

TEST_F(DebugExamine, ValueEncodingByKind) {
  RValue empty;
  RValue_InitCString(&empty, "");
  struct Row {
    const char* what;
    RValue value;
    Bytes expected;
  } rows[] = {
      {"undefined: the kind word only", RValue_Undefined(), {5, 0, 0, 0}},
      {"int32: the kind word and an s32", RValue_Int32(-2), {7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"an empty string: the kind, 1, a zero byte", empty, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
  };
  for (Row& row : rows) {
    Bytes out;
    WriteDebugValue(&out, &row.value);
    EXPECT_EQ(out, row.expected) << row.what;
    RValue_Release(&row.value);
  }
}

TEST_F(DebugExamine, StructsAndArraysMustBeReferencesHandedOut) {
  RValue s;
  Struct_NewValue(&s);
  GCRootScope root(s.obj);
  RValue* a = s.obj->GetOrAddMemberById(VarName_FindOrAdd("alpha"));
  *a = RValue_Real(4);
  *s.obj->GetOrAddMemberById(VarName_FindOrAdd("gone")) = RValue_Unset();
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  auto ask = [&](Handler h, uint64_t ref, bool withWord) {
    Bytes body;
    Put32(&body, 1);
    Wire_Put64(&body, ref);
    if (withWord) Put32(&body, 0);
    return Ask(h, body);
  };
  const uint64_t sref = Wire_Address(s.obj), aref = Wire_Address(arr.arr);
  EXPECT_EQ(W(ask(ReadStructs, sref, false), 12), 0u) << "never handed out";
  EXPECT_EQ(W(ask(ReadArrays, aref, true), 12), 0u);
  Bytes given;
  WriteDebugValue(&given, &s);
  WriteDebugValue(&given, &arr);
  Bytes r = ask(ReadStructs, sref, false);
  EXPECT_EQ(W(r, 12), 1u);
  EXPECT_EQ(W(r, 16), 1u) << "the unset member is left out";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 24), "alpha");
  r = ask(ReadArrays, aref, true);
  ASSERT_EQ(r.size(), 24u) << "an empty array: its reference, 0, 0, 0";
  EXPECT_EQ(W(r, 12), 0u);
  EXPECT_EQ(W(r, 16), 0u);
  EXPECT_EQ(W(r, 20), 0u);
  EXPECT_EQ(W(ask(ReadArrays, sref, true), 12), 0u) << "a struct is no array";
  EXPECT_EQ(W(ask(ReadStructs, 0, false), 12), 0u) << "null";
  RValue_Release(&arr);
}

TEST_F(DebugExamine, ExecutionStateWhileRunningAndPausedWithoutBytecode) {
  Bytes flags;
  Put32(&flags, 0);
  PendingErrorText = "boom";
  Bytes r = Ask(ReadExecState, flags);
  // Running: paused 0, no globals, the six table sizes, no instances.
  ASSERT_EQ(r.size(), 4u + 4 + 24 + 4);
  EXPECT_EQ(W(r, 0), 0u);
  EXPECT_EQ(PendingErrorText, "boom") << "only the paused reply carries the error";
  DebugPaused = true;
  r = Ask(ReadExecState, flags);
  EXPECT_EQ(W(r, 0), 1u);
  EXPECT_EQ(W(r, 8), 0u);
  EXPECT_EQ(W(r, 12), 0u);
  EXPECT_EQ(W(r, 16), 0xFFFFFFFFu);
  EXPECT_EQ(W(r, 20), 0xFFFFFFFFu);
  const std::string tail(r.end() - 5, r.end() - 1);
  EXPECT_EQ(tail, "boom");
  EXPECT_TRUE(PendingErrorText.empty());
}

TEST_F(DebugExamine, InstanceDumpHoldsTheBuiltInFieldsThenTheOwnVariables) {
  auto* inst = new CInstance(12, 34, 100321, 2, false);
  InstanceIdMap::Insert(inst->id, inst);
  *inst->GetOrAddMemberById(VarName_FindOrAdd("hp")) = RValue_Real(3);
  Bytes body;
  Put32(&body, 2);
  Put32(&body, 100321);
  Put32(&body, static_cast<uint32_t>(-4));
  const int32_t savedMajor = GameHeader().majorVersion;
  // 79 fields of four bytes; a newer data file adds the layer.
  for (auto [major, fields] : {std::pair{1, size_t(79)}, std::pair{2, size_t(80)}}) {
    GameHeader_Mutable().majorVersion = major;
    Bytes r = Ask(ReadInstances, body);
    EXPECT_EQ(W(r, 0), 2u);
    EXPECT_EQ(W(r, 4), 100321u);
    EXPECT_EQ(W(r, 8), 1u);
    EXPECT_EQ(W(r, 12), 100321u);
    EXPECT_EQ(W(r, 16), 2u);
    float x;
    std::memcpy(&x, r.data() + 20, 4);
    EXPECT_EQ(x, 12.0f);
    const size_t vars = 12 + fields * 4;
    EXPECT_EQ(W(r, vars), 1u) << major;
    EXPECT_EQ(W(r, vars + 4), static_cast<uint32_t>(VarName_FindOrAdd("hp")));
    EXPECT_EQ(W(r, vars + 20), static_cast<uint32_t>(-4)) << "then the missing id";
    EXPECT_EQ(W(r, vars + 24), 0u);
    EXPECT_EQ(r.size(), vars + 28);
  }
  GameHeader_Mutable().majorVersion = savedMajor;
  inst->RemoveFromIdMap();
  Instance_Delete(inst);
}

TEST_F(DebugExamine, GameDataSectionsInOrderAndAnObjectWithoutEvents) {
  CObjectType* t = ObjectTable_Get(ObjectTable_AddInternal());
  ASSERT_NE(t, nullptr);
  t->name = "obj_plain";
  Bytes r;
  SendGameData(&r);
  EXPECT_EQ(W(r, 0), 0xBE11C0DEu);
  EXPECT_EQ(W(r, 4), r.size());
  EXPECT_EQ(W(r, 8), 2u);
  EXPECT_EQ(W(r, 12), 0x5645525Fu);
  EXPECT_EQ(W(r, 16), 12u);
  // The section tags follow in order (texts between them leave them unaligned).
  size_t from = 16;
  for (uint32_t tag : {0x434F4445u, 0x4F424A5Fu, 0x53435254u, 0x46554E43u, 0x43434F44u, 0x544D4C4Eu}) {
    size_t at = from;
    while (at + 4 <= r.size() && W(r, at) != tag) ++at;
    ASSERT_LT(at + 4, r.size() + 1) << std::hex << tag;
    from = at + 4;
  }
  // The object's record: index, flags, sprite, mask, depth, parent, name, fifteen zero counts.
  const std::string name = "obj_plain";
  auto it = std::search(r.begin(), r.end(), name.begin(), name.end());
  ASSERT_NE(it, r.end());
  const size_t after = static_cast<size_t>(it - r.begin()) + name.size() + 1;
  for (int k = 0; k < 15; ++k) EXPECT_EQ(W(r, after + 4 * k), 0u) << k;
  ObjectTable_Remove(t->objectIndex);
}

}  // namespace
