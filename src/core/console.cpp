/*
 * Sends log text to standard output or standard error, an optional file and an optional debugger
 * sink, or collects it in memory. The formatting calls of tagIConsole end in the virtual Write,
 * which each console implements its own way. Callers go through three global pointers, which the
 * setup functions redirect; tracing goes to the dummy until a debug file is set. Only the sink and
 * the format flag are atomic, so paths and pointers must not change while another thread is
 * writing.
 */
#include "core/console.h"

#include "core/memory_manager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Keeps a global alive to the very end: lines logged from other static destructors or from
// threads still running at exit must not meet a destroyed console.
template <class T>
union NoDestroy {
  constexpr NoDestroy() : value() {}
  ~NoDestroy() {}
  T value;
};

// Constant initialization makes these usable from the constructors of other globals, whatever the
// order in which those run.
constinit NoDestroy<TConsole> g_release;
constinit NoDestroy<TConsole> g_debug;
constinit NoDestroy<TConsole> g_traceCopy;
constinit NoDestroy<DummyConsole> g_dummy;
std::atomic<void (*)(const char*, size_t)> g_debuggerSink{nullptr};
std::atomic<bool> g_newerFormat{true};

void WriteAll(FILE* f, const char* text, size_t length) {
  if (length > 0) fwrite(text, 1, length, f);
  fflush(f);
}

// Line-end pairs become one line feed, written piece by piece so nothing is allocated.
void WriteFolded(FILE* f, const char* text, size_t length) {
  size_t start = 0;
  // Stops one short of the end to look at pairs, so a lone last '\r' is written as it is, and a
  // pair split over two writes is not folded.
  for (size_t i = 0; i + 1 < length; ++i) {
    const char a = text[i], b = text[i + 1];
    if ((a == '\r' && b == '\n') || (a == '\n' && b == '\r')) {
      if (i > start) fwrite(text + start, 1, i - start, f);
      fputc('\n', f);
      // Skips both characters of the pair. In "ab\r\ncd" the pair is found at 2, "ab" and a line
      // feed go out, and the next piece starts at 4.
      start = ++i + 1;
    }
  }
  if (length > start) fwrite(text + start, 1, length - start, f);
  fflush(f);
}

}  // namespace

tagIConsole* DebugConsole = &g_debug.value;
tagIConsole* ReleaseConsole = &g_release.value;
tagIConsole* TraceConsole = &g_dummy.value;

// Takes no arguments to substitute, so percent signs in the text are written literally.
void tagIConsole::WriteFormatted(const char* text) {
  if (text == nullptr) return;
  Write(text, strlen(text));
}

void tagIConsole::WritePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormattedV(format, args);
  va_end(args);
}

void tagIConsole::WriteFormattedV(const char* format, va_list args) {
  if (format == nullptr) return;
  char local[1024];
  va_list again;
  // The first vsnprintf uses up args, and a long line needs a second pass. Each return below has
  // to end this copy.
  va_copy(again, args);
  int n = vsnprintf(local, sizeof local, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the terminator: 1023 characters still fit the local buffer, 1024 go to the heap.
  if (static_cast<size_t>(n) < sizeof local) {
    va_end(again);
    Write(local, static_cast<size_t>(n));
    return;
  }
  // Long lines are rare; only they pay for a heap buffer.
  std::unique_ptr<char[]> big(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
  if (!big) {
    va_end(again);
    // Without memory for the whole line, its first 1023 characters are still written.
    Write(local, sizeof local - 1);
    return;
  }
  vsnprintf(big.get(), static_cast<size_t>(n) + 1, format, again);
  va_end(again);
  Write(big.get(), static_cast<size_t>(n));
}

TConsole::~TConsole() {
  free(path_);
}

// In the older format the raw text reaches standard output before the sink and the file; in the
// newer one the folded text follows them. The sink and the file get the text unfolded either way.
void TConsole::Write(const char* text, size_t length) {
  if (text == nullptr) return;
  if (length > kMaxWrite) length = kMaxWrite;
  const bool newer = g_newerFormat.load(std::memory_order_relaxed);
  if (stream_ == Stream::Stdout && !newer) WriteAll(stdout, text, length);
  if (stream_ == Stream::Stderr) WriteAll(stderr, text, length);
  // A console already on standard error is left out, or its lines would appear twice there.
  if (mirror_ && stream_ != Stream::Stderr) WriteAll(stderr, text, length);
  if (auto sink = g_debuggerSink.load(std::memory_order_acquire)) sink(text, length);
  if (path_ != nullptr) {
    // Opened in append mode and closed for each write, so several consoles can share one path and
    // nothing waits in a buffer between writes. A file that cannot be opened is skipped silently.
    if (FILE* f = fopen(path_, "a+")) {
      if (length > 0) fwrite(text, 1, length, f);
      fclose(f);
    }
  }
  if (stream_ == Stream::Stdout && newer) WriteFolded(stdout, text, length);
}

void Console_SetNewerFormat(bool newer) {
  g_newerFormat.store(newer, std::memory_order_relaxed);
}

// Keeps its own copy of the path; null or an empty path turns file output off. The old path is
// freed first, so the argument must not point to it.
void TConsole::SetFile(const char* path) {
  free(path_);
  path_ = (path != nullptr && path[0] != '\0') ? strdup(path) : nullptr;
}

void TConsole::CopyFrom(const TConsole& other) {
  // Copying from itself would hand SetFile the very path it is about to free.
  if (&other == this) return;
  stream_ = other.stream_;
  mirror_ = other.mirror_;
  SetFile(other.path_);
}

TErrStreamConsole::TErrStreamConsole() {
  buffer_ = static_cast<char*>(MemMgr_AllocNoClear(kInitialCapacity));
  // If the allocation fails the buffer stays null, and Write then ignores whatever it is given.
  if (buffer_ != nullptr) {
    capacity_ = kInitialCapacity;
    buffer_[0] = '\0';
  }
}

TErrStreamConsole::~TErrStreamConsole() {
  if (buffer_ != nullptr) MemMgr_Free(buffer_);
}

void TErrStreamConsole::Write(const char* text, size_t length) {
  if (text == nullptr || length == 0 || buffer_ == nullptr) return;
  if (length > kMaxWrite) length = kMaxWrite;
  // With a capacity of 1000, 900 bytes held and 100 to add, 1002 reaches the limit and the buffer
  // grows to 1000 + 100 + 1024 = 2124. The spare room lets many short writes pass without another
  // reallocation.
  if (length_ + length + 2 >= capacity_) {
    size_t grown = static_cast<size_t>(capacity_) + length + 1024;
    // The capacity is stored in 32 bits, so a write that would need more is dropped.
    if (grown > UINT32_MAX) return;
    char* bigger = static_cast<char*>(MemMgr_Realloc(buffer_, grown, __FILE__, __LINE__));
    if (bigger == nullptr) return;  // keep what was collected; drop this write
    buffer_ = bigger;
    capacity_ = static_cast<uint32_t>(grown);
  }
  // Marks where the latest write begins, so that it can be told from the earlier text.
  lastStart_ = length_;
  memcpy(buffer_ + length_, text, length);
  length_ += length;
  buffer_[length_] = '\0';
}

// Keeps the buffer and its capacity for the next use.
void TErrStreamConsole::Reset() {
  if (buffer_ != nullptr) buffer_[0] = '\0';
  length_ = 0;
  lastStart_ = 0;
}

TConsole& Console_Release() {
  return g_release.value;
}
TConsole& Console_Debug() {
  return g_debug.value;
}

void Console_SetOutputFile(const char* path) {
  g_release.value.SetFile(path);
}

// Tracing gets a snapshot of the debug console's settings, taken after the path is set so that
// both append to the same file. TraceConsole leaves the dummy even when the path is null.
void Console_SetDebugOutputFile(const char* path) {
  g_debug.value.SetFile(path);
  g_traceCopy.value.CopyFrom(g_debug.value);
  TraceConsole = &g_traceCopy.value;
}

// The trace copy is set as well, even while it is not yet installed, so all three stay alike.
void Console_SetOutputDebugString(bool on) {
  g_release.value.SetMirrorToDebugger(on);
  g_debug.value.SetMirrorToDebugger(on);
  g_traceCopy.value.SetMirrorToDebugger(on);
}

void Console_SetDebuggerSink(void (*sink)(const char*, size_t)) {
  g_debuggerSink.store(sink, std::memory_order_release);
}

// Restores the starting state: no sink, no files, no mirroring, standard output in the newer
// format, and tracing back on the dummy.
void Console_ResetAll() {
  g_debuggerSink.store(nullptr, std::memory_order_release);
  g_newerFormat.store(true, std::memory_order_relaxed);
  for (TConsole* c : {&g_release.value, &g_debug.value, &g_traceCopy.value}) {
    c->SetFile(nullptr);
    c->SetMirrorToDebugger(false);
    c->SetStream(TConsole::Stream::Stdout);
  }
  DebugConsole = &g_debug.value;
  ReleaseConsole = &g_release.value;
  TraceConsole = &g_dummy.value;
}
