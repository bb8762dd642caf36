// RegExp objects over 8-bit PCRE: the compiled pattern and its study data sit in the object's two
// pattern fields; "source", "global", "ignoreCase", "multiline" (bits 0) and "lastIndex" (bits 4).
// Every position is a byte offset into the UTF-8 subject.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rvalue.h"

class VXObjectBase;

bool JS_IsRegExp(const RValue* value);
void JS_RegExpConstruct(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

// One match: the offsets and texts of the whole match (0) and of the groups below the result.
struct JSMatch {
  int32_t count = 0;
  std::vector<int32_t> starts, ends;
  std::vector<std::string> texts;
  std::vector<bool> present;
};

// Searches from start on (one pcre_exec); on a match sets "lastIndex" to its end, fills the
// vector and answers the end; else "lastIndex" = 0 and -1. PCRE errors end the search.
int32_t JS_RegExpSearch(VXObjectBase* regexp, const char* subject, int32_t length, int* ovector, int size,
                        int* count, int32_t start);
// The result text of a replace: subject bytes around the matches, each match replaced by the
// function's result or the template with its "$" patterns.
std::string JS_BuildReplacement(bool function, const RValue* replacement, const std::string& subject,
                                const std::vector<JSMatch>& matches);
