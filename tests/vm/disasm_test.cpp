/*
 * Checks the bytecode listing and the mapping from code offsets to source lines on small hand-made
 * inputs, without running a program. ListLine wraps instruction words in a buffer, disassembles
 * one line and cuts off its address column; the Disassembler tests compare the rest and the offset
 * of the next instruction. The LineMap test looks up entries in a table of offset pairs and turns
 * them into line numbers and text. The buffers borrow vector memory, so their pointers are cleared
 * before they go out of scope.
 */
#include "vm/vm_disasm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/code_entry.h"
#include "script/function_table.h"

namespace {

// The listing line without its address column.
std::string ListLine(std::vector<uint32_t> words, int32_t offset = 0, int32_t* next = nullptr) {
  VMBuffer b;
  b.length = static_cast<int32_t>(words.size() * 4);
  b.code = reinterpret_cast<uint8_t*>(words.data());
  std::string line;
  int32_t n = BytecodeDisassembleLine("code", &b, offset, &line);
  if (next) *next = n;
  b.code = nullptr;
  return line.substr(line.find(']') + 2);
}

TEST(Disassembler, OperandsByType) {
  // The id is known only at run time, so the call.i row takes it from here.
  const int32_t builtin = FunctionTable_Add("listed_builtin", nullptr, 0);
  struct Row {
    std::vector<uint32_t> words;
    const char* mnemonic;
    const char* operand;
  };
  // The branch row counts in words: 2 words from offset 0 is listed as byte address 8. For push.b,
  // 1 lists as true but 2 as false.
  const Row rows[] = {
      {{0x8400FFFDu}, "push.i", "-3"},
      {{0xD9020001u, static_cast<uint32_t>(builtin)}, "call.i", "listed_builtin"},
      {{0xD9020000u, 100003u}, "call.i", "100003"},
      {{0xC0050000u | 0xFFFFu, 0x80000005u}, "push.v", "$unknown$"},
      {{0xC0040000u, 1u}, "push.b", "true"},
      {{0xC0040000u, 2u}, "push.b", "false"},
      {{0x0C220000u}, "add.i.i", ""},
      {{0xB6000002u, 0, 0}, "b", "0x00000008"},
      {{0xFF0FFFFFu}, "chkindex", ""},
  };
  for (const Row& r : rows) {
    std::string line = ListLine(r.words);
    EXPECT_NE(line.find(std::string(" ") + r.mnemonic), std::string::npos) << line;
    if (r.operand[0]) {
      // The line break after the operand ties the match to the end of the line, so extra trailing
      // characters fail.
      EXPECT_NE(line.find(std::string(r.operand) + "\n"), std::string::npos) << line;
    }
  }
}

TEST(Disassembler, LineLayoutAndInstructionLengths) {
  int32_t next = 0;
  // A ".ds" push is 8 bytes long: the next line starts after its operand.
  std::string line = ListLine({0xC0070000u, 0u, 0x8400000Au}, 0, &next);
  EXPECT_EQ(next, 8);
  // "%08x : " with the offset, the bytes in memory order, then the mnemonic at column 36.
  EXPECT_EQ(line.substr(0, 27), "00000000 : 000007c000000000");
  ListLine({0xC0070000u, 0u, 0x8400000Au}, 8, &next);
  EXPECT_EQ(next, 12);
}

TEST(LineMap, EntriesLinesAndDirectives) {
  // Pairs of code offset and source offset, in rising order. The lookup gives the last entry at or
  // before the offset: 20 finds the one at 16, and 4 finds none.
  std::vector<LineEntry> entries = {{8, 0}, {16, 4}, {24, 9}};
  VMBuffer info;
  info.length = static_cast<int32_t>(entries.size() * 8);
  info.code = reinterpret_cast<uint8_t*>(entries.data());
  EXPECT_EQ(FindLineEntry(&info, 4), nullptr);
  EXPECT_EQ(FindLineEntry(&info, 8), &entries[0]);
  EXPECT_EQ(FindLineEntry(&info, 20), &entries[1]);
  EXPECT_EQ(FindLineEntry(&info, 1000), &entries[2]);
  EXPECT_EQ(FindLineEntry(nullptr, 8), nullptr);
  info.code = nullptr;

  const char* source = "a=1\nb=2\nc=3\n";
  LineEntry first{0, 0}, third{0, 8};
  EXPECT_EQ(SourceLineNumber(&first, source, nullptr), 1);
  EXPECT_EQ(SourceLineNumber(&third, source, nullptr), 3);
  EXPECT_STREQ(SourceLineText(&third, source), "c=3");
  EXPECT_EQ(SourceLineNumber(nullptr, source, nullptr), -1);
  EXPECT_STREQ(SourceLineText(nullptr, source), "<unknown source line>");

  // A "#line" directive renumbers what follows and names the file.
  const char* directed = "x\n #line other.txt 40\ny\n";
  LineEntry afterDirective{0, 5};
  char* file = nullptr;
  EXPECT_EQ(SourceLineNumber(&afterDirective, directed, &file), 39);  // lines before it + 40 - 1
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file, "other.txt");
  // The name comes back as an array the caller must delete.
  delete[] file;

  std::string longLine(300, 'q');
  LineEntry start{0, 0};
  // Source text is cut to 255 characters.
  EXPECT_EQ(std::strlen(SourceLineText(&start, longLine.c_str())), 255u);
}

}  // namespace
