// Lenient JSON tokenizer: a state machine over UTF-8 code points with one level record per nesting
// level (32 at most). Accepts comments, single quotes, literals in any case and trailing commas,
// and stops after the first complete top-level value.
#pragma once

#include <cstdint>

#include "data/json_value.h"

enum JsonTokenizerState : int32_t {
  JTS_SKIP_SPACE = 0,
  JTS_START,
  JTS_FINISH,
  JTS_NULL,
  JTS_COMMENT_START,
  JTS_COMMENT,
  JTS_LINE_COMMENT,
  JTS_COMMENT_END,
  JTS_STRING,
  JTS_STRING_ESCAPE,
  JTS_UNICODE_ESCAPE,
  JTS_BOOLEAN,
  JTS_NUMBER,
  JTS_ARRAY,
  JTS_ARRAY_ADD,
  JTS_ARRAY_SEPARATOR,
  JTS_MEMBER_START,
  JTS_MEMBER_NAME,
  JTS_MEMBER_NAME_END,
  JTS_MEMBER_VALUE,
  JTS_MEMBER_VALUE_ADD,
  JTS_MEMBER_SEPARATOR,
};

enum JsonTokenizerError : int32_t {
  JTE_SUCCESS = 0,
  JTE_CONTINUE,
  JTE_DEPTH,
  JTE_EOF,
  JTE_UNEXPECTED,
  JTE_NULL_EXPECTED,
  JTE_BOOLEAN_EXPECTED,
  JTE_NUMBER_EXPECTED,
  JTE_ARRAY_SEPARATOR,
  JTE_PROPERTY_NAME,
  JTE_PROPERTY_SEPARATOR,
  JTE_VALUE_SEPARATOR,
  JTE_STRING,
  JTE_COMMENT,
};

constexpr int32_t kJsonMaxDepth = 32;

struct JsonTokenizerLevel {
  int32_t state;
  int32_t savedState;
  JsonValue* current;
  const char* memberName;  // the name's copy in the document's arena
};

struct JsonTokenizer {
  JsonPrintBuffer* printBuffer;
  int32_t depth;
  int32_t isDouble;
  int32_t stPos;
  int32_t charOffset;
  int64_t error;
  uint32_t ucsChar;
  char quoteChar;
  JsonTokenizerLevel levels[kJsonMaxDepth];
};

JsonTokenizer* JsonTokenizerNew();
void JsonTokenizerReset(JsonTokenizer* tok);
void JsonTokenizerFree(JsonTokenizer* tok);
// Parses from the start of text (length -1: up to the terminating zero) into a new document arena.
// The result carries its own reference; tok->error holds the outcome and tok->charOffset the
// bytes consumed.
JsonValue* JsonTokenizerRun(JsonTokenizer* tok, const char* text, int32_t length);
const char* JsonTokenizerErrorText(int64_t error);

// value is none for a text whose top-level value is null; error is 0 on success.
struct JsonParseResult {
  JsonValue* value;
  int32_t error;
};
JsonParseResult JsonParseText(const char* text);
