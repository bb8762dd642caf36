/*
 * Builds small game files in memory, loads them and reads words of the loaded image back to see
 * what the loader made of the bytecode. Code entries are lists of 32-bit words plus the word
 * indexes where a function or variable is referenced; the operand to be patched is the word after
 * that index. Expected function ids are looked up after the load, not written down as numbers.
 */
#include "runner/code_chunks.h"

#include <cstring>

#include "core/runtime_error.h"
#include "runner/game_setup.h"
#include "runner/runner_fixture.h"
#include "script/function_table.h"

namespace {

using namespace wadbuild;

uint32_t word(uint32_t offset) {
  return TheGameWad().U32(offset);
}

// Absolute offset of the bytecode of CODE entry i.
uint32_t bytecodeOf(uint32_t i) {
  const GameWad& w = TheGameWad();
  uint32_t entry = w.U32(w.codeList + 4 * i);
  // From version 15 an entry stores at byte 12 an offset counted from that field: an entry at 100
  // storing 20 there has its code at 112 + 20 = 132. Before that the code starts 8 bytes into the
  // entry, at 108.
  return GameHeader().version >= 15 ? entry + 12 + w.U32(entry + 12) : entry + 8;
}

class CodeChunks : public RunnerTest {
 protected:
  std::vector<uint8_t> build(uint8_t version, const std::vector<CodeEntryDesc>& entries,
                             const std::vector<VariableDesc>& vars = {}, bool func = true) {
    WadBuilder b;
    Gen8Fields h;
    h.version = version;
    writeGen8(b, h);
    CodeSection code(version);
    code.writeCode(b, entries);
    if (func) code.writeFunc(b);
    if (!vars.empty()) code.writeVari(b, vars, 0, 4, 0);
    return b.build();
  }
};

TEST_F(CodeChunks, OldOpcodesAreTranslatedAndOperandsSkipped) {
  // 19 (old comparison) -> 21 with kind 3; an operand word after bit 30 is not an instruction;
  // 5 -> 9 keeps the low bits.
  uint32_t cmp = (19u << 24) | 0x00000012u;
  uint32_t push = (1u << 24) | (1u << 30) | (2u << 16);  // int32 operand follows
  uint32_t operand = (19u << 24);                        // looks like an opcode, must stay
  uint32_t other = (5u << 24) | 0x00ab00cdu;
  ASSERT_TRUE(load(build(14, {{"e", {cmp, push, operand, other}, {}, {}}}, {}, false)));
  uint32_t at = bytecodeOf(0);
  EXPECT_EQ(word(at), (21u << 24) | (3u << 8) | 0x12u);
  // Opcode 1 becomes 5 while bits 30 and 17 stay, so the top byte goes from 0x41 to 0x45.
  EXPECT_EQ(word(at + 4), (5u << 24) | (1u << 30) | (2u << 16));
  EXPECT_EQ(word(at + 8), operand);
  EXPECT_EQ(word(at + 12), (9u << 24) | 0x00ab00cdu);
}

TEST_F(CodeChunks, FunctionChainsArePatchedWithTheFunctionIdInBothForms) {
  for (uint8_t version : {uint8_t(14), uint8_t(17)}) {
    std::vector<CodeEntryDesc> entries = {
        {"one", {0x11, 0, 0x22, 0}, {{0, "room_goto"}, {2, "game_end"}}, {}},
        {"two", {0x33, 0, 0x44, 0, 0x55, 0}, {{0, "room_goto"}, {4, "room_goto"}}, {}},
    };
    ASSERT_TRUE(load(build(version, entries)));
    int32_t gotoId = -1, endId = -1;
    ASSERT_TRUE(FunctionId_Resolve("room_goto", &gotoId));
    ASSERT_TRUE(FunctionId_Resolve("game_end", &endId));
    // room_goto is used once in the first entry and twice in the second, so its chain has to be
    // followed from one entry into the next.
    uint32_t a = bytecodeOf(0), b = bytecodeOf(1);
    EXPECT_EQ(word(a + 4), uint32_t(gotoId)) << int(version);
    EXPECT_EQ(word(a + 12), uint32_t(endId)) << int(version);  // a chain of one
    EXPECT_EQ(word(b + 4), uint32_t(gotoId)) << int(version);
    EXPECT_EQ(word(b + 20), uint32_t(gotoId)) << int(version);
    EXPECT_EQ(word(b), 0x33u);  // instruction words untouched
    Runner_Shutdown();
  }
}

TEST_F(CodeChunks, UnknownFunctionNameIsAScriptError) {
  auto bytes = build(17, {{"e", {0, 0}, {{0, "no_such_function"}}, {}}});
  try {
    load(bytes);
    ADD_FAILURE() << "loaded";
  } catch (const VXARSException& e) {
    EXPECT_NE(e.message.find("Unable to find function no_such_function"), std::string::npos);
  }
}

TEST_F(CodeChunks, VariableChainsKeepTheTopBitsAndTakeTheId) {
  uint32_t top = 0xA0000000u;
  std::vector<CodeEntryDesc> entries = {
      {"e", {0x1, top, 0x2, top | 0x07000000u}, {}, {{0, "score"}, {2, "score"}}},
  };
  ASSERT_TRUE(load(build(17, entries, {{"score", -1, 3}})));
  uint32_t at = bytecodeOf(0);
  // The mask keeps the top five bits and the id replaces the low 27. The second operand starts as
  // 0xA7000000, loses its 0x07000000, and ends like the first as 0xA0000000 + 100003 = 0xA00186A3.
  EXPECT_EQ(word(at + 4), (top & 0xF8000000u) | 100003u);
  EXPECT_EQ(word(at + 12), ((top | 0x07000000u) & 0xF8000000u) | 100003u);
}

TEST_F(CodeChunks, ChainsThatLeaveTheFileAreRejected) {
  auto bytes = build(17, {{"e", {0x1, 0, 0x2, 0}, {{0, "room_goto"}, {2, "room_goto"}}, {}}});
  // Make the first occurrence's distance word point far outside the file.
  GameWad_SetData(bytes);
  // The load is done by hand here so that the image can be damaged between the header pass, whose
  // version bytecodeOf needs, and the chunk pass, which follows the chain.
  WadLink_CompiledCodeLink();
  GameWad_ReadHeader();
  uint32_t at = bytecodeOf(0) + 4;
  uint32_t far = 0x7ffffff0u;
  std::memcpy(TheGameWad().bytes.data() + at, &far, 4);
  EXPECT_THROW(LoadGameData(), WadError);
}

TEST_F(CodeChunks, ShortVariableChunkLeavesNoNames) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  Chunk& v = b.add("VARI");
  v.u32(0);
  v.u32(0);
  EXPECT_TRUE(load(b.build()));
}

}  // namespace
