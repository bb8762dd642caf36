// Watch expressions and breakpoint conditions: bytecode the debugger compiles with its names
// left open, patched against the engine's tables and run once in a context of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/rvalue.h"

// The value encoding every reply shares: the kind word, then the payload its kind carries.
void WriteDebugValue(std::vector<uint8_t>* out, const RValue* value);

// Reads one watch record at data[*at..length) (without the id when withId is false), patches and
// runs it; false when the record is malformed (nothing is run). A failed run gives the text
// "Unable to evaluate".
bool EvaluateWatchRecord(const uint8_t* data, size_t length, size_t* at, bool withId, uint32_t* id, RValue* result);
// Runs patched code in an interpreter context of its own.
void EvaluateWatchCode(uint8_t* code, int32_t length, RValue* result);
