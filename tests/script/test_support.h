// Helpers shared by the script runtime tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/runtime_error.h"

// Runs f and returns the message of the script error it raised ("" when none).
template <typename F>
std::string ScriptErrorOf(F&& f) {
  try {
    f();
  } catch (const VXARSException& e) {
    return e.message;
  }
  return "";
}
