// The disassembler (one text line per instruction) and the source-line map of a code entry.
#pragma once

#include <cstdint>
#include <string>

class VMBuffer;
class tagIConsole;

// A line-information entry: code offset and source position (code points into the source).
struct LineEntry {
  int32_t codeOffset;
  int32_t sourcePosition;
};

// Growable text the disassembler fills.
struct TextBuffer {
  char* text = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;
};
int32_t TextBuffer_Printf(TextBuffer* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FreeTextBuffer(TextBuffer* buffer);

// Appends the listing line of the instruction at offset (with its "\n") to out; returns the next
// offset.
int32_t BytecodeDisassembleLine(const char* codeName, const VMBuffer* buffer, int32_t offset, std::string* out);
// The same line written to a console (the debug console when null).
int32_t BytecodeDisassembleOne(const char* codeName, const VMBuffer* buffer, int32_t offset, tagIConsole* console);
// Lists the whole buffer; each line goes to line() when given, else to the debug console.
void BytecodeDisassemble(const char* name, const VMBuffer* buffer, void (*line)(const char*));

const LineEntry* FindLineEntry(const VMBuffer* lineInfo, int32_t offset);
// The text of the entry's line (a shared 256-byte buffer), "<unknown source line>" for none.
const char* SourceLineText(const LineEntry* entry, const char* source);
// 1-based line of the entry's position honouring "#line" directives; -1 for none. fileName, when
// given, receives the directive's file name (heap text, free with delete[]) or stays untouched.
int32_t SourceLineNumber(const LineEntry* entry, const char* source, char** fileName);
