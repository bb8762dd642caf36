/*
 * Tests the list, grid, stack, queue, priority and map classes below the built-ins, mostly on
 * local objects whose cells and counters can be read directly. The later tests go through the
 * global tables, where an index names a container. Text forms are checked by fixed strings, by
 * round trips and by damaged input, which must be refused. Precision, error flags, consoles and
 * random state are global, so tests set them where needed, and the fixture restores the precision
 * and empties the tables after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_ops.h"
#include "data/ds_grid.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_stack_queue.h"
#include "data/ds_text.h"
#include "data_test_support.h"
#include "script/builtins_rng.h"

namespace {

class Containers : public ::testing::Test {
 protected:
  void TearDown() override { datatest::ResetDataState(); }
};

// Takes over a text from WriteText or ToHex, copies it and frees it with the memory manager that
// the caller would otherwise have to call. Null gives an empty string.
std::string Owned(char* text) {
  std::string s = text ? text : "";
  MemMgr_Free(text);
  return s;
}

RValue N(double d) {
  return RValue_Real(d);
}

// Reads the real member whatever the kind is, so it suits lists of real numbers only.
std::vector<double> Reals(const CDS_List& l) {
  std::vector<double> out;
  for (int32_t i = 0; i < l.count; ++i) out.push_back(l.entries[i].real);
  return out;
}

// ---- list ---------------------------------------------------------------------------------------

TEST_F(Containers, ListCapacitySteps) {
  CDS_List l;
  std::vector<int32_t> seen;
  for (int i = 0; i < 230; ++i) {
    RValue v = N(i);
    l.Append(&v);
    if (seen.empty() || seen.back() != l.capacity) seen.push_back(l.capacity);
  }
  // Capacity grows by 16 or by an eighth, whichever is larger: 128 gains 16, 144 gains 18, and 162
  // gains 20 with the fraction dropped. The 230th append is the first that does not fit in 229 and
  // forces the step to 257.
  std::vector<int32_t> expected = {16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204, 229, 257};
  EXPECT_EQ(seen, expected);
}

TEST_F(Containers, ListPositions) {
  CDS_List l;
  RValue a = N(1), b = N(2), c = N(3);
  l.Append(&a);
  l.Insert(1, &b);  // at count: appends
  l.Insert(3, &c);  // past count: nothing
  l.Insert(-1, &c);
  EXPECT_EQ(Reals(l), (std::vector<double>{1, 2}));
  // Position 2 equals the count, so this deletes nothing; the next call removes the last entry.
  l.Delete(2);
  l.Delete(1);
  EXPECT_EQ(Reals(l), (std::vector<double>{1}));
  CDS_List g;
  // Growing a list that never held anything fills the gap with the real number 0.
  g.SetAt(5, &c);
  EXPECT_EQ(g.count, 6);
  EXPECT_EQ(g.entries[0].kind, VALUE_REAL);
  EXPECT_EQ(g.entries[0].real, 0);
  CDS_List h;
  for (int i = 0; i < 10; ++i) h.Append(&a);
  // Clear leaves the ten used cells undefined and they are reused as they are. The gap before
  // position 5 therefore reads undefined here, unlike the zeros in g, and so does the old value
  // handed out for position 5.
  h.Clear();
  RValue out;
  DS_InitValues(&out, 1);
  h.SetAt(5, &c, &out);
  EXPECT_EQ(h.entries[0].kind, VALUE_UNDEFINED);
  EXPECT_EQ(out.kind, VALUE_UNDEFINED);
}

TEST_F(Containers, ListFindSortShuffle) {
  DS_SetPrecision(0.1);
  CDS_List l;
  for (double d : {2.0, 1.0, 1.05}) {
    RValue v = N(d);
    l.Append(&v);
  }
  RValue probe = N(1.05);
  // The first entry within the tolerance wins, not the closest: 1 at position 1 is 0.05 away and
  // comes before the exact 1.05 at position 2.
  EXPECT_EQ(l.FindIndex(&probe), 1);
  // Back to a tolerance under which 1 and 1.05 differ, since the orders expected below tell them
  // apart.
  DS_SetPrecision(1e-8);
  l.Sort(true);
  EXPECT_EQ(Reals(l), (std::vector<double>{1, 1.05, 2}));
  l.Sort(false);
  EXPECT_EQ(Reals(l), (std::vector<double>{2, 1.05, 1}));
  // Mixed kinds with comparisons that are no order must still sort in bounds.
  // Nothing is lost or doubled: the same undefined cells and the same numbers come out.
  CDS_List mixed;
  RValue und;
  DS_InitValues(&und, 1);
  std::vector<double> numbers;
  for (int i = 0; i < 50; ++i) {
    RValue v = N(i % 7);
    // Each third entry from 0 to 48 is undefined, which makes 17 undefined cells and 33 numbers.
    mixed.Append(i % 3 ? &v : &und);
    if (i % 3) numbers.push_back(i % 7);
  }
  mixed.Sort(true);
  ASSERT_EQ(mixed.count, 50);
  std::vector<double> sortedNumbers;
  int undefinedCells = 0;
  for (int32_t i = 0; i < mixed.count; ++i) {
    if (mixed.entries[i].Kind() == VALUE_REAL)
      sortedNumbers.push_back(mixed.entries[i].real);
    else if (mixed.entries[i].Kind() == VALUE_UNDEFINED)
      ++undefinedCells;
  }
  EXPECT_EQ(undefinedCells, 17);
  // Both sides are sorted, so this compares the contents and not the order the mixed sort chose.
  std::sort(numbers.begin(), numbers.end());
  std::sort(sortedNumbers.begin(), sortedNumbers.end());
  EXPECT_EQ(sortedNumbers, numbers);
  CDS_List one;
  one.Append(&probe);
  Rng_Seed(42);
  uint32_t expectedNext;
  {
    // Plays sixteen draws by hand to learn which number follows them. The same seed and one
    // Shuffle must then lead to the same number. A different count of draws would shift the later
    // random numbers of a script that uses a fixed seed.
    Rng_Seed(42);
    for (int i = 0; i < 16; ++i) Rng_IntBelow(1);
    expectedNext = Rng_IntBelow(1000);
  }
  Rng_Seed(42);
  one.Shuffle();
  EXPECT_EQ(Rng_IntBelow(1000), expectedNext);  // sixteen draws for one entry
}

TEST_F(Containers, ListTextGolden) {
  CDS_List l;
  RValue a = N(1.5), s;
  RValue_InitCString(&s, "ab");
  l.Append(&a);
  l.Append(&s);
  RValue_Release(&s);
  std::string text = Owned(l.WriteText());
  EXPECT_EQ(text, "2F0100000200000000000000000000000000F83F01000000020000006162");
  CDS_List back;
  EXPECT_TRUE(back.ReadText(text.c_str(), false));
  ASSERT_EQ(back.count, 2);
  EXPECT_STREQ(RValue_StringText(&back.entries[1]), "ab");
  CDS_List cut;
  // Decoding stops at the space. Thirty hex digits are 15 bytes, enough to hold the count of 2, so
  // two entries are still made and the missing bytes read as zeros, which is the real number 0.
  EXPECT_TRUE(cut.ReadText((text.substr(0, 30) + " " + text.substr(30)).c_str(), false));
  ASSERT_EQ(cut.count, 2);  // the second value reads as zeros past the space
  EXPECT_EQ(cut.entries[1].kind, VALUE_REAL);
  CDS_List legacy;
  // With the second argument true, even the entry written as the number 1.5 comes back as a
  // string.
  EXPECT_TRUE(legacy.ReadText(text.c_str(), true));
  EXPECT_EQ(legacy.entries[0].kind, VALUE_STRING);
}

// Covers a text of another container kind, a count far beyond the data that follows, and null. A
// refused read must leave the old contents in place, so the 9 is still there at the end.
TEST_F(Containers, ListReadRefusesOtherKindsAndDamage) {
  CDS_List l;
  RValue a = N(9);
  l.Append(&a);
  EXPECT_FALSE(l.ReadText("93010000", false));
  EXPECT_FALSE(l.ReadText("2F010000FFFFFF7F", false));
  EXPECT_FALSE(l.ReadText(nullptr, false));
  EXPECT_EQ(Reals(l), (std::vector<double>{9}));
}

TEST_F(Containers, ValueFormsOfArraysStructsAndMarks) {
  datatest::ConsoleCapture debug(&DebugConsole);
  CDS_List l;
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  RValue e1 = N(1), e2 = N(2);
  RValue_AssignIndexed(&arr, &e1, nullptr, 0);
  RValue_AssignIndexed(&arr, &e2, nullptr, 1);
  l.Append(&arr);
  RValue marked = N(4);
  marked.kind |= DS_MARK_MAP;
  l.Append(&marked);
  RValue vec = RValue_OfKind(VALUE_VEC3);
  l.Append(&vec);
  // The list holds its own reference, so the array outlives this release and can still be written.
  RValue_Release(&arr);
  std::string text = Owned(l.WriteText());
  EXPECT_NE(debug.Text().find("Attempting to WriteValue for unsupported type 4"), std::string::npos);
  CDS_List back;
  ASSERT_TRUE(back.ReadText(text.c_str(), false));
  ASSERT_EQ(back.entries[0].kind, VALUE_ARRAY);
  EXPECT_EQ(back.entries[0].arr->length, 2);
  EXPECT_EQ(back.entries[0].arr->elements[1].real, 2);
  EXPECT_EQ(back.entries[1].kind, VALUE_REAL);  // marks are not written
  // A value that cannot be written still takes its place as undefined, so the count and the
  // entries after it stay in step.
  EXPECT_EQ(back.entries[2].kind, VALUE_UNDEFINED);
}

TEST_F(Containers, SelfHoldingArrayWritesFinitely) {
  CDS_List l;
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  // The array becomes its own element 0, so a writer that followed elements without a limit would
  // not end.
  RValue_AssignIndexed(&arr, &arr, nullptr, 0);
  l.Append(&arr);
  std::string text = Owned(l.WriteText());
  EXPECT_FALSE(text.empty());
  RValue_Release(&arr);
}

TEST_F(Containers, Version2FlatArray) {
  DSStream s;
  // WriteText starts its lists with a different number, so this older layout is put together by
  // hand. It must be read into one flat array of three elements.
  s.WriteInt32(302);
  s.WriteInt32(1);
  s.WriteInt32(VALUE_ARRAY);
  s.WriteInt32(1);
  s.WriteInt32(3);
  for (double d : {1.0, 2.0, 3.0}) {
    s.WriteInt32(VALUE_REAL);
    s.WriteReal(d);
  }
  std::string text = Owned(s.ToHex());
  CDS_List l;
  ASSERT_TRUE(l.ReadText(text.c_str(), false));
  ASSERT_EQ(l.entries[0].kind, VALUE_ARRAY);
  EXPECT_EQ(l.entries[0].arr->length, 3);
  EXPECT_EQ(l.entries[0].arr->elements[2].real, 3);
}

// ---- grid ---------------------------------------------------------------------------------------

TEST_F(Containers, GridCellOpsAndOrder) {
  CDS_Grid2D g(3, 2);
  RValue v = N(7);
  g.Set(2, 1, &v);
  // Cells are stored row by row: x 2, y 1 in a grid 3 wide is 1 * 3 + 2 = 5.
  EXPECT_EQ(g.cells[5].real, 7);
  CDS_Grid2D s(1, 3);
  RValue cd, ab, x;
  RValue_InitCString(&cd, "cd");
  RValue_InitCString(&ab, "ab");
  RValue_InitCString(&x, "x");
  s.Set(0, 0, &cd);
  s.ApplyAt(0, DS_CELL_ADD, 0, 0, &ab);
  EXPECT_STREQ(RValue_StringText(s.At(0, 0)), "cdab");
  std::string longText(2000, 'z');
  RValue big;
  RValue_InitCString(&big, longText.c_str());
  s.ApplyAt(0, DS_CELL_ADD, 0, 0, &big);
  // The cell held the 4 characters "cdab", so 2004 shows that the joined text is not cut at some
  // fixed buffer size.
  EXPECT_EQ(strlen(RValue_StringText(s.At(0, 0))), 2004u);
  RValue_Release(&big);
  s.Set(0, 0, &cd);
  s.ApplyAt(0, DS_CELL_ADD, 0, 0, &ab);
  RValue one = N(1), two = N(2), i2 = RValue_Int32(2), three = N(3);
  // Adding across kinds changes nothing in either direction: a number leaves the text as it is,
  // and below a text leaves the number 2. Numbers of different kinds do combine, and the cell
  // stays real.
  s.ApplyAt(0, DS_CELL_ADD, 0, 0, &one);
  EXPECT_STREQ(RValue_StringText(s.At(0, 0)), "cdab");
  s.Set(0, 1, &two);
  s.ApplyAt(0, DS_CELL_ADD, 0, 1, &x);
  EXPECT_EQ(s.At(0, 1)->real, 2);
  s.Set(0, 2, &three);
  s.ApplyAt(0, DS_CELL_MULTIPLY, 0, 2, &i2);
  EXPECT_EQ(s.At(0, 2)->kind, VALUE_REAL);
  EXPECT_EQ(s.At(0, 2)->real, 6);
  datatest::ConsoleCapture release(&ReleaseConsole);
  // The first argument is used as the grid number in the message; this local grid is in no table.
  s.ApplyAt(4, DS_CELL_SET, 1, 0, &one);
  EXPECT_EQ(release.Text(), "Grid 4, index out of bounds writing [1,0] - size is [1,3]\n");
  RValue_Release(&cd);
  RValue_Release(&ab);
  RValue_Release(&x);
}

TEST_F(Containers, GridDiskAndRegion) {
  CDS_Grid2D g(5, 5);
  RValue one = N(1);
  g.ApplyDisk(DS_CELL_SET, 2, 2, 1, &one);
  int touched = 0;
  for (int i = 0; i < 25; ++i) touched += g.cells[i].real == 1;
  // Radius 1 reaches the centre and its four direct neighbours. The diagonal cell 1,1 is about
  // 1.41 away and stays 0.
  EXPECT_EQ(touched, 5);
  EXPECT_EQ(g.At(1, 1)->real, 0);
  CDS_Grid2D h(4, 4);
  h.ApplyRegion(DS_CELL_SET, 5, 5, -3, -3, &one);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(h.cells[i].real, 1);
  CDS_Grid2D d(3, 3);
  // Distance is measured to whole cell positions, so radius 0 around 1.5,1.5 meets no cell, while
  // around 1,1 it meets exactly one.
  d.ApplyDisk(DS_CELL_SET, 1.5, 1.5, 0, &one);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(d.cells[i].real, 0);
  d.ApplyDisk(DS_CELL_SET, 1, 1, 0, &one);
  EXPECT_EQ(d.At(1, 1)->real, 1);
  // Such coordinates do not fit an integer, and converting them unclamped would be undefined
  // behaviour.
  d.ApplyDisk(DS_CELL_SET, 1e300, -1e300, 1e300, &one);  // absurd disks stay inside
}

TEST_F(Containers, GridStatistics) {
  CDS_Grid2D g(4, 1);
  double vals[] = {1, 3, 3, 2};
  for (int x = 0; x < 4; ++x) {
    RValue v = N(vals[x]);
    g.Set(x, 0, &v);
  }
  RValue out;
  DS_InitValues(&out, 1);
  g.RegionMax(&out, 0, 0, 3, 0);
  EXPECT_EQ(out.real, 3);
  RValue marker = N(-1);
  CDS_Grid2D m(3, 1);
  RValue a = N(2), b = N(4), s;
  RValue_InitCString(&s, "a");
  m.Set(0, 0, &a);
  m.Set(1, 0, &s);
  m.Set(2, 0, &b);
  // The text is left out of both the sum and the count: (2 + 4) / 2 is 3, where dividing by all
  // three cells would give 2.
  m.RegionMean(&out, 0, 0, 2, 0);
  EXPECT_EQ(out.real, 3);
  m.DiskSum(&out, 1, 0, 1);
  EXPECT_EQ(out.real, 6);
  RValue_Release(&out);
  // A plain copy is enough because a real number owns nothing; the old value was released just
  // before.
  out = marker;
  m.RegionMax(&out, 5, 5, 6, 6);  // no cell: untouched
  EXPECT_EQ(out.real, -1);
  bool saved = ErrorsSuppressed;
  ErrorsSuppressed = true;
  ErrorPending = false;
  // Unlike the mean and the disk sum, the region sum treats the text cell as an error. Suppressing
  // errors keeps it from throwing, so the pending flag can be checked.
  m.RegionSum(&out, 0, 0, 2, 0);
  EXPECT_TRUE(ErrorPending);
  ErrorsSuppressed = saved;
  ErrorPending = false;
  // With a last argument of 1 the result is the x position, 2 for the value 4. If nothing matches
  // it is -1, while a last argument of 0 gives 0.
  m.RegionValue(&out, 0, 0, 2, 0, &b, 1);
  EXPECT_EQ(out.real, 2);
  RValue missing = N(99);
  m.RegionValue(&out, 0, 0, 2, 0, &missing, 1);
  EXPECT_EQ(out.real, -1);
  m.RegionValue(&out, 0, 0, 2, 0, &missing, 0);
  EXPECT_EQ(out.real, 0);
  datatest::ConsoleCapture release(&ReleaseConsole);
  m.RegionMin(&out, 0, 0, 2, 0);
  EXPECT_NE(release.Text().find("ds_grid_get_min called on grid with mix"), std::string::npos);
  RValue_Release(&out);
  RValue_Release(&s);
}

TEST_F(Containers, GridRegionCopies) {
  CDS_Grid2D g(4, 1);
  for (int x = 0; x < 4; ++x) {
    RValue v = N(x + 1);
    g.Set(x, 0, &v);
  }
  // Source and target overlap in the same grid. Copying cell by cell from the left would read
  // cells already overwritten and give 1, 1, 1, 1, so the source has to be read as it was before
  // the copy.
  g.ApplyGridRegion(DS_CELL_SET, &g, 0, 0, 2, 0, 1, 0);
  double expected[] = {1, 1, 2, 3};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(g.At(x, 0)->real, expected[x]) << x;
  CDS_Grid2D src(3, 1), dst(3, 1);
  for (int x = 0; x < 3; ++x) {
    RValue v = N(10 + x);
    src.Set(x, 0, &v);
  }
  // Shifted left by one, the 10 falls outside and is dropped, 11 and 12 land in columns 0 and 1,
  // and column 2 receives nothing.
  dst.ApplyGridRegion(DS_CELL_SET, &src, 0, 0, 2, 0, -1, 0);
  EXPECT_EQ(dst.At(0, 0)->real, 11);
  EXPECT_EQ(dst.At(1, 0)->real, 12);
  EXPECT_EQ(dst.At(2, 0)->real, 0);
}

TEST_F(Containers, GridResizeSortShuffleText) {
  CDS_Grid2D g(3, 3);
  for (int i = 0; i < 9; ++i) {
    RValue v = N(i + 1);
    g.cells[i] = v;
  }
  g.Resize(2, 4);
  // Cells keep their x and y, not their place in memory: the 8 at 1,2 moves from index 7 to index
  // 5 when the width drops from 3 to 2.
  EXPECT_EQ(g.At(1, 2)->real, 8);
  EXPECT_EQ(g.At(0, 3)->real, 0);
  CDS_Grid2D s(2, 3);
  double keys[] = {5, 1, 3};
  const char* names[] = {"a", "b", "c"};
  for (int y = 0; y < 3; ++y) {
    RValue k = N(keys[y]), n;
    RValue_InitCString(&n, names[y]);
    s.Set(0, y, &k);
    s.Set(1, y, &n);
    RValue_Release(&n);
  }
  // Whole rows move with their key in column 0, so the keys 1, 3, 5 bring the names into the order
  // b, c, a.
  s.Sort(0, 1);
  EXPECT_STREQ(RValue_StringText(s.At(1, 0)), "b");
  EXPECT_STREQ(RValue_StringText(s.At(1, 2)), "a");
  // Columns 2 and -1 do not exist, and such a sort leaves the rows alone.
  s.Sort(2, 1);
  s.Sort(-1, 1);
  EXPECT_STREQ(RValue_StringText(s.At(1, 0)), "b");
  std::string text = Owned(s.WriteText());
  CDS_Grid2D back(0, 0);
  ASSERT_TRUE(back.ReadText(text.c_str(), false));
  EXPECT_EQ(back.width, 2);
  EXPECT_EQ(back.height, 3);
  EXPECT_STREQ(RValue_StringText(back.At(1, 1)), "c");
  EXPECT_FALSE(back.ReadText("5B020000FFFFFF7FFFFFFF7F", false));  // damaged size
  EXPECT_EQ(back.width, 2);
  CDS_Grid2D one(1, 1);
  one.Shuffle();
}

// ---- stack, queue, priority ---------------------------------------------------------------------

TEST_F(Containers, StackPopTopAndText) {
  CDS_Stack s;
  for (int i = 1; i <= 3; ++i) {
    RValue v = N(i);
    s.Push(&v);
  }
  RValue popped = RValue_Undefined();
  ASSERT_TRUE(s.Pop(&popped));
  EXPECT_EQ(popped.real, 3);
  EXPECT_EQ(s.Top()->real, 2);
  EXPECT_EQ(Owned(s.WriteText()),
            "67000000020000000000000000000000"
            "0000F03F000000000000000000000040");
}

TEST_F(Containers, QueueCompactionAndText) {
  CDS_Queue q;
  for (int i = 1; i <= 20; ++i) {
    RValue v = N(i);
    q.Enqueue(&v);
  }
  RValue* last = nullptr;
  for (int i = 0; i < 17; ++i) last = q.Dequeue();
  // The 17th call also moves the three remaining entries to the front, which is why head is 0 and
  // not 17. The value behind the returned pointer must survive that move.
  EXPECT_EQ(last->real, 17);
  EXPECT_EQ(q.head, 0);
  EXPECT_EQ(q.tail, 3);
  EXPECT_EQ(q.entries[0].real, 18);
  EXPECT_EQ(q.Count(), 3);

  CDS_Queue r;
  for (int i = 1; i <= 3; ++i) {
    RValue v = N(i);
    r.Enqueue(&v);
  }
  r.Dequeue();
  std::string text = Owned(r.WriteText());
  DSStream s;
  s.FromHex(text.c_str());
  EXPECT_EQ(s.ReadInt32(), 203);
  // After the leading number come the tail, the head and the capacity, so the one dequeued entry
  // shows as head 1 with tail 3.
  EXPECT_EQ(s.ReadInt32(), 3);
  EXPECT_EQ(s.ReadInt32(), 1);
  EXPECT_EQ(s.ReadInt32(), 16);
  CDS_Queue back;
  ASSERT_TRUE(back.ReadText(text.c_str(), false));
  EXPECT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Head()->real, 2);
  EXPECT_FALSE(back.ReadText("CB000000050000000900000010000000", false));  // head past tail
}

TEST_F(Containers, PriorityOrder) {
  CDS_Priority p;
  const char* names[] = {"a", "b", "c"};
  double prios[] = {5, 7, 7};
  for (int i = 0; i < 3; ++i) {
    RValue v, pr = N(prios[i]);
    RValue_InitCString(&v, names[i]);
    p.Add(&v, &pr);
    RValue_Release(&v);
  }
  // Of the equal priorities of "b" and "c", the one added first wins.
  EXPECT_STREQ(RValue_StringText(p.FindMax()), "b");
  RValue out;
  DS_InitValues(&out, 1);
  p.DeleteMax(&out);
  EXPECT_STREQ(RValue_StringText(&out), "b");
  EXPECT_STREQ(RValue_StringText(&p.values[1]), "c");
  EXPECT_STREQ(RValue_StringText(p.FindMax()), "c");
  EXPECT_STREQ(RValue_StringText(p.FindMin()), "a");
  CDS_Priority empty;
  // On an empty queue the old string in out is replaced by 0, while the find call returns null,
  // which callers must check.
  empty.DeleteMin(&out);
  EXPECT_EQ(out.kind, VALUE_REAL);
  EXPECT_EQ(out.real, 0);
  EXPECT_EQ(empty.FindMin(), nullptr);
  DS_SetPrecision(0.5);
  CDS_Priority q;
  RValue one = N(1), pr = N(0), probe = N(1.2), np = N(9);
  q.Add(&one, &pr);
  q.Add(&one, &pr);
  // The probe 1.2 matches both stored ones within 0.5, but just the first gets the new priority.
  q.ChangePriority(&probe, &np);
  EXPECT_EQ(q.priorities[0].real, 9);
  EXPECT_EQ(q.priorities[1].real, 0);
  std::string text = Owned(q.WriteText());
  // Overwrites the leading number, the first 8 hex digits, so that the text is taken for the older
  // layout.
  text.replace(0, 8, "F6010000");
  CDS_Priority legacy;
  ASSERT_TRUE(legacy.ReadText(text.c_str(), true));
  EXPECT_EQ(legacy.values[0].kind, VALUE_STRING);
}

TEST_F(Containers, IndexInterface) {
  int32_t l = DSList_New();
  RValue a = N(1);
  DS_Lists.At(l)->Append(&a);
  DS_Lists.At(l)->Append(&a);
  // No map 4 exists; the call stores the number and its mark without looking it up.
  DSList_AppendMap(l, 4);
  EXPECT_EQ(DS_Lists.At(l)->entries[2].kind, VALUE_REAL | DS_MARK_MAP);
  int32_t q = DS_Queues.Reserve();
  // Reserve hands out an index, and the caller puts the container into the slot.
  DS_Queues.slots[q] = new CDS_Queue();
  RValue out = N(5);
  DSQueue_Pop(q, &out);
  EXPECT_EQ(out.kind, VALUE_UNDEFINED);
  EXPECT_EQ(DSQueue_Count(-1), 0);
  int32_t lengthBefore = DS_Lists.length;
  DS_FreeAll();
  // Freeing empties the slots but keeps the table's length, and new containers start again from
  // slot 0.
  EXPECT_EQ(DS_Lists.length, lengthBefore);
  EXPECT_EQ(DS_Lists.At(l), nullptr);
  EXPECT_EQ(DSList_New(), 0);
}

// Nested containers are destroyed with a work list: a chain far deeper than the stack allows frees
// whole, through a destroy call and through the shutdown's DS_FreeAll, and a cycle frees once.
TEST_F(Containers, DeepNestingAndCyclesFree) {
  // Maps with one bucket keep the chain's memory small.
  auto newMap = [] {
    const int32_t index = DS_Maps.Reserve();
    DS_Maps.slots[index] = new CDS_HashMap(1);
    return index;
  };
  // map -> list -> map -> ... depth containers deep; returns the head map.
  auto chain = [&](int32_t depth) {
    const int32_t head = newMap();
    int32_t map = head;
    for (int32_t i = 1; i < depth; i += 2) {
      const int32_t list = DSList_New();
      DSMap_InsertList(map, "next", list);
      // The new map is made before the append, so the list holds the next link and the loop goes
      // on from there.
      map = newMap();
      DSList_AppendMap(list, map);
    }
    return head;
  };
  // Must be odd: each round adds a list and a map to the head, so 50000 rounds give 100001, while
  // an even depth would build one container too many and fail the count.
  constexpr int32_t kDepth = 100001;
  const int32_t head = chain(kDepth);
  EXPECT_EQ(DS_CountLiveMaps() + DS_CountLiveLists(), kDepth);
  DSMap_Destroy(head);
  EXPECT_EQ(DS_CountLiveMaps() + DS_CountLiveLists(), 0);

  chain(kDepth);
  DS_FreeAll();
  EXPECT_EQ(DS_CountLiveMaps() + DS_CountLiveLists(), 0);

  // Map a holds list l and l holds a, so destroying l comes back to l through the map.
  const int32_t a = newMap();
  const int32_t l = DSList_New();
  DSMap_InsertList(a, "l", l);
  DSList_AppendMap(l, a);
  DSList_Destroy(l);
  EXPECT_EQ(DS_Maps.At(a), nullptr);
  EXPECT_EQ(DS_CountLiveMaps() + DS_CountLiveLists(), 0);

  // Tables never shrink: hand the next test fresh ones.
  MemMgr_Free(DS_Maps.slots);
  DS_Maps = DSTable<CDS_HashMap>{};
  MemMgr_Free(DS_Lists.slots);
  DS_Lists = DSTable<CDS_List>{};
}

}  // namespace
