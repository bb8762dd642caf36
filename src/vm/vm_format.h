// The bytecode's instruction word and type codes.
//
// Word: bits 24-31 opcode byte (24-28 the handler index, 0x40 an extra operand follows, 0x20 a
// branch form with a signed 23-bit word offset in bits 0-22, 0x80 a one-suffix listing); bits 16-19
// type 1, 20-23 type 2; bits 0-15 a signed immediate (bits 8-11 also the comparison kind of set and
// the mode of conv and the arithmetic handlers).
#pragma once

#include <cstdint>

enum VMTypeCode : int {
  VMT_DOUBLE = 0,
  VMT_FLOAT = 1,
  VMT_INT = 2,
  VMT_LONG = 3,
  VMT_BOOL = 4,
  VMT_VAR = 5,
  VMT_STRING = 6,
  VMT_DEBUG_STRING = 7,
  VMT_DELETE = 8,
  VMT_UNDEFINED = 9,
  VMT_IMMEDIATE = 15,
};

enum VMOpcode : uint8_t {
  OP_POPV = 0x05,
  OP_CONV = 0x07,
  OP_MUL = 0x08,
  OP_DIV = 0x09,
  OP_REM = 0x0A,
  OP_MOD = 0x0B,
  OP_ADD = 0x0C,
  OP_SUB = 0x0D,
  OP_AND = 0x0E,
  OP_OR = 0x0F,
  OP_XOR = 0x10,
  OP_NEG = 0x11,
  OP_NOT = 0x12,
  OP_SHL = 0x13,
  OP_SHR = 0x14,
  OP_SET = 0x15,
  OP_POP = 0x45,
  OP_PUSHV = 0x80,
  OP_PUSHI = 0x84,
  OP_DUP = 0x86,
  OP_CALL = 0x99,
  OP_CALL_OPERAND = 0xD9,
  OP_RET = 0x9C,
  OP_EXIT = 0x9D,
  OP_POPZ = 0x9E,
  OP_B = 0xB6,
  OP_BT = 0xB7,
  OP_BF = 0xB8,
  OP_PUSHENV = 0xBA,
  OP_POPENV = 0xBB,
  OP_PUSH = 0xC0,
  OP_PUSHL = 0xC1,
  OP_PUSHG = 0xC2,
  OP_PUSHB = 0xC3,
  OP_BREAK = 0xFF,
};

// Sub-kinds of the extended instruction (opcode 0xFF).
enum VMBreakKind : int {
  BRK_BREAK = 0,
  BRK_CHKINDEX = -1,
  BRK_PUSHAF = -2,
  BRK_POPAF = -3,
  BRK_PUSHAC = -4,
  BRK_SETOWNER = -5,
  BRK_ISSTATICOK = -6,
  BRK_SETSTATIC = -7,
};

constexpr uint32_t kCallRecordMarker = 0xaabbccddu;
constexpr uint32_t kBreakpointWord = 0xFFFF0000u;

inline uint8_t VM_OpcodeByte(uint32_t w) { return static_cast<uint8_t>(w >> 24); }
inline int VM_HandlerIndex(uint32_t w) { return static_cast<int>((w >> 24) & 0x1F); }
inline int VM_Type1(uint32_t w) { return static_cast<int>((w >> 16) & 0xF); }
inline int VM_Type2(uint32_t w) { return static_cast<int>((w >> 20) & 0xF); }
inline int32_t VM_Immediate(uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); }
inline int VM_Mode(uint32_t w) { return static_cast<int>((w >> 8) & 0xF); }
inline bool VM_HasOperand(uint32_t w) { return (w & 0x40000000u) != 0; }
inline bool VM_IsBranchForm(uint32_t w) { return (w & 0x20000000u) != 0; }
// Signed bits 0-22, in words.
inline int32_t VM_BranchOffset(uint32_t w) { return static_cast<int32_t>(w << 9) >> 9; }

// Bytes of the extra operand of a type.
inline int VMOperandSize(int type) {
  switch (type & 0xF) {
    case 0:
    case 3:
      return 8;
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
      return 4;
    default:
      return 0;
  }
}

// Bytes a value of a type takes on the interpreter stack.
inline int StackEntrySize(int type) {
  switch (type) {
    case 0:
    case 3:
    case 6:
      return 8;
    case 5:
      return 16;
    case 1:
    case 2:
    case 4:
      return 4;
    default:
      return 0;
  }
}

// Bytes of the whole instruction starting with word w.
inline int VM_InstructionSize(uint32_t w) { return 4 + (VM_HasOperand(w) ? VMOperandSize(VM_Type1(w)) : 0); }

const char* TypeSuffix(int type);
const char* OpcodeMnemonic(uint8_t opcode, uint32_t word);

// Variable-reference operand of push and pop.
constexpr uint32_t VREF_ID_MASK = 0x07FFFFFFu;
constexpr uint32_t VREF_FLAG_A = 1u << 28;
constexpr uint32_t VREF_SCOPE_IMMEDIATE = 1u << 29;
constexpr uint32_t VREF_SCOPE_INSTANCE = 1u << 30;
constexpr uint32_t VREF_NO_INDEX = 1u << 31;
