// Feeds arbitrary bytes to the JSON tokenizer, with an explicit length and as zero-terminated text,
// and writes whatever it builds back out.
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
  std::string text(reinterpret_cast<const char*>(data), size);
  JsonParseResult r = JsonParseText(text.c_str());
  JsonToText(r.value);
  JsonRelease(r.value);
  return 0;
}
