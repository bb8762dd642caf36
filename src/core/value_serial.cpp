// The serial form of values over a buffer, and the buffer's zero-terminated string operations.
#include <cstring>

#include "core/ibuffer.h"
#include "core/value_memory.h"
#include "core/value_ops.h"

int IBuffer::WriteString(const char* text) {
  static const char kAbsent[] = "\x04";
  RValue_Release(&m_Scratch);
  RValue_InitCString(&m_Scratch, text ? text : kAbsent);
  const int r = Write(eBuffer_String, &m_Scratch);
  RValue_Release(&m_Scratch);
  return r;
}

char* IBuffer::ReadString() {
  RValue_Release(&m_Scratch);
  Read(eBuffer_String, &m_Scratch);
  char* copy = nullptr;
  if ((m_Scratch.kind & KIND_MASK) == VALUE_STRING) {
    const char* text = RValue_StringText(&m_Scratch);
    const size_t n = std::strlen(text);
    copy = static_cast<char*>(Value_Alloc(n + 1));
    std::memcpy(copy, text, n + 1);
  }
  RValue_Release(&m_Scratch);
  return copy;
}

void IBuffer_FreeString(char* text) {
  Value_Free(text);
}
