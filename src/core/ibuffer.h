// The binary buffer interface that the core uses for the serial form of values.
//
// Typed access goes through the scratch value every buffer carries: put a number there before
// Write, find the number read there after Read. Each call moves the position by the type's size
// (with the buffer's alignment); what a read past the end gives is the buffer's own rule.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

enum BufferDataType : int32_t {
  eBuffer_U8 = 1,
  eBuffer_S8 = 2,
  eBuffer_U16 = 3,
  eBuffer_S16 = 4,
  eBuffer_U32 = 5,
  eBuffer_S32 = 6,
  eBuffer_F16 = 7,
  eBuffer_F32 = 8,
  eBuffer_F64 = 9,
  eBuffer_Bool = 10,
  eBuffer_String = 11,
  eBuffer_U64 = 12,
  eBuffer_Text = 13,
};

class IBuffer {
 public:
  virtual ~IBuffer() = default;

  // Writes the scratch value as the data type; returns 0 on success, a negative code on failure.
  virtual int Write(BufferDataType type, RValue* value) = 0;
  // Reads the data type at the position into the scratch value; returns 0 on success.
  virtual int Read(BufferDataType type, RValue* value) = 0;

  // Writes text and its terminating zero (data type 11); a null text is written as the one
  // character with code 4. Returns Write's result.
  int WriteString(const char* text);
  // Reads a zero-terminated text (data type 11) and returns a copy the caller frees with
  // IBuffer_FreeString; null when nothing could be read.
  char* ReadString();

  RValue m_Scratch{};
};

void IBuffer_FreeString(char* text);
