// Feeds arbitrary bytes to the JSON tokenizer, with an explicit length and as zero-terminated text,
// writes whatever it builds back out, and checks that the direct reader of plain texts agrees with
// the tokenizer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/runtime_error.h"
#include "data/json_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorsSuppressed = true;
  if (size > (1u << 20)) return 0;
  JsonTokenizer* tok = JsonTokenizerNew();
  JsonValue* v = JsonTokenizerRun(tok, reinterpret_cast<const char*>(data), int32_t(size));
  JsonToText(v);
  JsonRelease(v);
  JsonTokenizerFree(tok);
  // The zero-terminated form: the direct reader of plain texts must agree with the tokenizer.
  std::string text(reinterpret_cast<const char*>(data), size);
  tok = JsonTokenizerNew();
  JsonValue* slow = JsonTokenizerRun(tok, text.c_str(), -1);
  const int64_t slowError = tok->error;
  const std::string slowText = JsonToText(slow);
  JsonRelease(slow);
  JsonTokenizerFree(tok);
  JsonParseResult r = JsonParseText(text.c_str());
  if (r.error != slowError || slowText != JsonToText(r.value)) __builtin_trap();
  JsonRelease(r.value);
  return 0;
}
