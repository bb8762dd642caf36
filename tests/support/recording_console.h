// A console that keeps everything written to it, for tests that read what a run reported.
#pragma once

#include <cstddef>
#include <string>

#include "core/console.h"

class RecordingConsole final : public tagIConsole {
 public:
  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override { text_.append(text, length); }
  std::string text_;
};
