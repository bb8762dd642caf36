// Consoles: every log and diagnostic line of the system goes through one of these.
//
// Three process-wide consoles exist from program start: DebugConsole (diagnostics) and
// ReleaseConsole (user-visible failures) write to standard output and, once redirected, to a
// file; TraceConsole (start-up stages) discards everything until -debugoutput makes it a copy
// of the debug console.
//
// WriteFormatted with a single text writes that text as it stands; only a call that also
// passes values treats its first argument as a printf format. So a message that came from
// outside can never be read as a format.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/support_printf.h"

class tagIConsole {
 public:
  constexpr tagIConsole() = default;
  virtual ~tagIConsole() = default;
  // Answers true in every console of this system.
  virtual bool IsAvailable() = 0;
  // Writes one finished text of the given byte length.
  virtual void Write(const char* text, size_t length) = 0;

  void WriteFormatted(const char* text);
  template <class First, class... Rest>
  void WriteFormatted(const char* format, First first, Rest... rest) {
    static_assert(kPrintfArguments<First, Rest...>, "console values must be printf values");
    WritePrintf(format, first, rest...);
  }
  void WritePrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void WriteFormattedV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
};

// Discards everything.
class DummyConsole final : public tagIConsole {
 public:
  constexpr DummyConsole() = default;
  bool IsAvailable() override { return true; }
  void Write(const char*, size_t) override {}
};

// The log console: standard output (or standard error, or nothing), plus a file that every
// line is appended to (opened "a+" for each write, so nothing is lost when the process dies),
// plus an optional copy of each line to standard error for -outputdebugstring. One write keeps
// at most 4095 bytes. For data files of the newer format standard output gets every "\r\n" and
// "\n\r" as a single "\n" (the file and the debugger get the text as written).
class TConsole final : public tagIConsole {
 public:
  enum class Stream : uint8_t { None, Stdout, Stderr };
  constexpr explicit TConsole(Stream stream = Stream::Stdout) : stream_(stream) {}
  ~TConsole() override;
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  static constexpr size_t kMaxWrite = 4095;

  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override;

  void SetStream(Stream stream) { stream_ = stream; }
  Stream GetStream() const { return stream_; }
  // Null or empty stops writing to a file.
  void SetFile(const char* path);
  const char* File() const { return path_; }
  void SetMirrorToDebugger(bool on) { mirror_ = on; }
  bool MirrorToDebugger() const { return mirror_; }
  // Takes over another console's state (stream, file, mirror).
  void CopyFrom(const TConsole& other);

 private:
  Stream stream_;
  bool mirror_ = false;
  char* path_ = nullptr;  // owned, from strdup
};

// Collects its output in a growable buffer; used to assemble error reports. The buffer starts
// at 102400 bytes; when text + new text + 2 would reach the capacity it grows by the new text's
// length + 1024. One write keeps at most 16383 bytes.
class TErrStreamConsole final : public tagIConsole {
 public:
  static constexpr uint32_t kInitialCapacity = 102400;
  static constexpr size_t kMaxWrite = 16383;

  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override;

  const char* Text() const { return buffer_ ? buffer_ : ""; }
  size_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }
  // Start of the text the last write appended.
  const char* LastAppended() const { return buffer_ ? buffer_ + lastStart_ : ""; }
  void Reset();

 private:
  uint32_t capacity_ = 0;
  char* buffer_ = nullptr;
  size_t length_ = 0;
  size_t lastStart_ = 0;
};

extern tagIConsole* DebugConsole;
extern tagIConsole* ReleaseConsole;
extern tagIConsole* TraceConsole;

// The two process-wide log consoles themselves (ReleaseConsole and DebugConsole point at them
// unless a test swaps the pointers).
TConsole& Console_Release();
TConsole& Console_Debug();

// -output: every line of the release console is also appended to the file.
void Console_SetOutputFile(const char* path);
// -debugoutput: every line of the debug console is also appended to the file, and the trace
// console becomes a copy of the debug console.
void Console_SetDebugOutputFile(const char* path);
// -outputdebugstring: every console line also goes to the debugger output (standard error).
void Console_SetOutputDebugString(bool on);
// The debugger link's copy of every log console line (null for none); called on the writing
// thread.
void Console_SetDebuggerSink(void (*sink)(const char* text, size_t length));
// Whether the loaded data file is of the newer format (folded line ends on standard output);
// true until a header says otherwise.
void Console_SetNewerFormat(bool newer);
// Back to the start state: release and debug on standard output, trace discarding, no sink.
void Console_ResetAll();
