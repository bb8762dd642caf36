/*
 * Feeds short texts to the JSON reader and checks the error code and the value, usually by writing
 * the value back as text. Most tests go through Parse, which wraps JsonParseText; tests that need
 * an explicit length, an offset or a second run drive a JsonTokenizer directly: new, run, read the
 * error, free. Where both routes are run on one text, they must give the same error and the same
 * written value. The value comes out as a separate reference, so it is released apart from the
 * tokenizer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/json_tokenizer.h"
#include "data/json_value.h"

namespace {

// Owns the parsed value for the length of a scope. It has no copy handling of its own, so a copied
// Parsed would release the same value twice; keep results as the direct return of Parse. The
// destructor also runs with a null value, after errors and after a null literal.
struct Parsed {
  JsonValue* value;
  int32_t error;
  ~Parsed() { JsonRelease(value); }
};

// The text is passed through c_str(), so it ends at the first zero byte and no length reaches the
// parser.
Parsed Parse(const std::string& text) {
  JsonParseResult r = JsonParseText(text.c_str());
  return Parsed{r.value, r.error};
}

std::string Text(JsonValue* v) {
  return JsonToText(v);
}

// The code depends on where reading stops: "nul" runs out of text in the middle of a literal and
// gives JTE_EOF, while "nulx" meets a wrong character and gives JTE_NULL_EXPECTED. String faults
// such as an escaped single quote, \f or upper-case hex digits share JTE_STRING.
TEST(JsonTokenizer, ErrorCodesOfMalformedTexts) {
  struct Case {
    const char* text;
    int32_t error;
  } cases[] = {
      {"", JTE_EOF},
      {"   ", JTE_EOF},
      {"]", JTE_UNEXPECTED},
      {"[,1]", JTE_UNEXPECTED},
      {"{a:1}", JTE_PROPERTY_NAME},
      {"{\"a\" 1}", JTE_PROPERTY_SEPARATOR},
      {"[1 2]", JTE_ARRAY_SEPARATOR},
      {"{\"a\":1 \"b\":2}", JTE_VALUE_SEPARATOR},
      {"'it\\'s'", JTE_STRING},
      {"\"\\f\"", JTE_STRING},
      {"\"\\u00E9\"", JTE_STRING},
      {"/x 1", JTE_COMMENT},
      {"-", JTE_NUMBER_EXPECTED},
      {"nul", JTE_EOF},
      {"nulx", JTE_NULL_EXPECTED},
      {"trux", JTE_BOOLEAN_EXPECTED},
      {"[1", JTE_EOF},
      {"\"open", JTE_EOF},
      {"/* never closed", JTE_EOF},
      {"{\"a\":", JTE_EOF},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    EXPECT_EQ(p.error, c.error) << c.text;
    // A failed parse must hand out no partial value, even when elements were already read, as in
    // "[1 2]".
    EXPECT_EQ(p.value, nullptr) << c.text;
  }
}

// Each text is accepted and compared in its written form, which also shows the type chosen.
// 3000000000 does not fit 32 signed bits and becomes a double, written with ".0", while
// -2147483648 still fits and stays an integer. An exponent makes a double even for a whole result,
// so 1E5 gives 100000.0. Number reading stops at the first character that cannot continue it, so
// 1.5.3 gives 1.5.
TEST(JsonTokenizer, LenientForms) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"[1, 2, ]", "[ 1, 2 ]"},
      {"{\"a\": 1,}", "{ \"a\": 1 }"},
      {"{'k': 'v'}", "{ \"k\": \"v\" }"},
      {"True", "true"},
      {"FALSE", "false"},
      {"/* lead */ [1] // trail", "[ 1 ]"},
      {"[1]  xyz", "[ 1 ]"},
      {"12abc", "12"},
      {"1E5", "100000.0"},
      {"1e5", "100000.0"},
      {"3000000000", "3000000000.0"},
      {"-2147483648", "-2147483648"},
      {"01", "1"},
      {"1-2", "1"},
      {"1.5.3", "1.5"},
      {"\"a\\u00e9b\"",
       "\"a\xc3\xa9"
       "b\""},
      {"\"x\\u0000y\"", "\"x\""},
      {"\"line\nfeed\"", "\"line\\nfeed\""},
      {"{\"k\":1,\"k\":2}", "{ \"k\": 2 }"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    // Stops the test here on an error, since comparing the text of a missing value would only add
    // noise.
    ASSERT_EQ(p.error, 0) << c.text;
    EXPECT_EQ(Text(p.value), c.written) << c.text;
  }
}

// A null literal and a failed parse both give a null pointer, so only the error code tells them
// apart.
TEST(JsonTokenizer, NullLiteralsGiveNoValue) {
  for (const char* t : {"null", "NULL", "Null"}) {
    Parsed p = Parse(t);
    EXPECT_EQ(p.error, 0) << t;
    EXPECT_EQ(p.value, nullptr) << t;
  }
}

TEST(JsonTokenizer, NestingLimit) {
  // Wraps inner in depth pairs of brackets: nested(2, "1") gives "[[1]]".
  auto nested = [](int depth, const char* inner) {
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
  };
  // The limit counts the value inside the innermost array as a level of its own. 32 arrays around
  // a number are one level too many, 31 around it fit, and 32 with nothing inside fit as well.
  EXPECT_EQ(Parse(nested(32, "1")).error, JTE_DEPTH);
  EXPECT_EQ(Parse(nested(31, "1")).error, 0);
  EXPECT_EQ(Parse(nested(32, "")).error, 0);
}

TEST(JsonTokenizer, StopsAfterFirstValueAndReportsOffset) {
  JsonTokenizer* tok = JsonTokenizerNew();
  const char* text = "[1]   tail";
  // Length -1 makes the run go up to the terminating zero.
  JsonValue* v = JsonTokenizerRun(tok, text, -1);
  EXPECT_EQ(tok->error, 0);
  // "[1]" takes offsets 0 to 2 and the three spaces 3 to 5, so the run stops on the 't' at offset
  // 6. Blanks after the value are consumed, the tail is not.
  EXPECT_EQ(tok->charOffset, 6);
  // The value is used after this, so it must not depend on the tokenizer that made it.
  JsonTokenizerFree(tok);
  EXPECT_EQ(Text(v), "[ 1 ]");
  JsonRelease(v);
}

TEST(JsonTokenizer, ExplicitLengthNeverReadsPastIt) {
  // The length cuts a multi-byte sequence and a string: the run ends with "continue".
  const char text[] = {'"', 'a', '\xc3'};
  // The array has no terminating zero, so the length of 3 is the only thing that bounds the read.
  JsonTokenizer* tok = JsonTokenizerNew();
  JsonValue* v = JsonTokenizerRun(tok, text, 3);
  EXPECT_EQ(tok->error, JTE_CONTINUE);
  EXPECT_EQ(v, nullptr);
  // Drops the half-read string, so that the same tokenizer can start on a new text.
  JsonTokenizerReset(tok);
  v = JsonTokenizerRun(tok, "[1,2]", 5);
  EXPECT_EQ(tok->error, 0);
  EXPECT_EQ(Text(v), "[ 1, 2 ]");
  JsonRelease(v);
  JsonTokenizerFree(tok);
}

TEST(JsonTokenizer, TruncatedUtf8BeforeTerminatorIsSafe) {
  // The lead byte announces two more bytes, but the terminator follows. The terminator must still
  // be seen as the end of the text and not be swallowed as part of the sequence. Outside a string,
  // the lone byte below is simply no start of a value.
  Parsed p = Parse("\"\xe2");
  EXPECT_EQ(p.error, JTE_EOF);
  Parsed q = Parse("\xf0");
  EXPECT_EQ(q.error, JTE_UNEXPECTED);
}

TEST(JsonTokenizer, ErrorTexts) {
  EXPECT_STREQ(JsonTokenizerErrorText(2), "nesting to deep");
  EXPECT_STREQ(JsonTokenizerErrorText(13), "expected comment");
}

// Plain texts take a direct reader; whatever it reads (or hands back), the result and error must be
// the tokenizer's own.
TEST(JsonTokenizer, DirectReaderAgreesWithTheTokenizer) {
  // Same boundary as in the nesting test: 31 arrays around a number pass and 32 fail, and both
  // routes must agree on it.
  std::string deep31(31, '['), deep32(32, '[');
  deep31 += "1" + std::string(31, ']');
  deep32 += "1" + std::string(32, ']');
  const std::string cases[] = {
      "{\"id\":1,\"name\":\"item\",\"v\":0.25,\"t\":[\"a\",\"b\\n\"],\"ok\":true,\"none\":null}",
      " [ 1 , -2 , 3.5e2 , 1-2 , 1e999 , 9007199254740993 , 2147483648 ] ",
      "\"\\u00e9\\u0041\\/\\\"\\\\\\b\\r\\t\"",
      "{\"k\":1,\"m\":2,\"k\":3}",
      "TRUE", "False", "nUll", "null", "nullx", "truex", "tru", "[true,false,null]",
      "[1,]", "{\"a\":1,}", "['a']", "{'a':1}", "[1 /* c */]", "[1] // c", "[1] x", "[1]/",
      "\"\\u00E9\"", "\"\\f\"", "\"abc", "{\"a\"", "[", "{}", "[]", "[[],{}]", "", "  ",
      deep31, deep32, "{\"a\":{\"b\":{\"c\":[1,{\"d\":\"e\"}]}}}", "\"\x01\xff\"", "-", "--1",
  };
  for (const std::string& text : cases) {
    JsonTokenizer* tok = JsonTokenizerNew();
    JsonValue* slow = JsonTokenizerRun(tok, text.c_str(), -1);
    // Copied out now because the tokenizer is freed before the comparison.
    const int32_t slowError = int32_t(tok->error);
    const std::string slowText = JsonToText(slow);
    JsonRelease(slow);
    JsonTokenizerFree(tok);
    Parsed fast = Parse(text);
    EXPECT_EQ(fast.error, slowError) << text;
    // A missing value is written as "null", so equal texts alone would not tell a failure from a
    // null literal; the error check above does.
    EXPECT_EQ(Text(fast.value), slowText) << text;
  }
}

// A stray continuation byte or an over-long form is one byte, never the ASCII it would decode to:
// 0x80 0xAF is not '/', 0xC0 0xA0 is not a space, 0xE0 0x80 0xAC is not ','.
TEST(JsonTokenizer, MalformedSequencesNeverReadAsAscii) {
  struct Row {
    std::string text;
    int32_t error;
    std::string value;
  };
  const Row rows[] = {
      {"\"\"\x80\xaf", 0, "\"\""},
      {"[1]\x80\xaf", 0, "[ 1 ]"},
      {"[1,\xc0\xa0 2]", JTE_UNEXPECTED, "null"},
      {"[1\xe0\x80\xac 2]", JTE_ARRAY_SEPARATOR, "null"},
      {"\"\xc3\xa9\"", 0, "\"\xc3\xa9\""},
  };
  // Both routes are held to the expected row itself, not just to each other, so a mistake they
  // shared would still show.
  for (const Row& r : rows) {
    JsonTokenizer* tok = JsonTokenizerNew();
    JsonValue* slow = JsonTokenizerRun(tok, r.text.c_str(), -1);
    EXPECT_EQ(tok->error, r.error) << r.text;
    EXPECT_EQ(Text(slow), r.value) << r.text;
    JsonRelease(slow);
    JsonTokenizerFree(tok);
    Parsed fast = Parse(r.text);
    EXPECT_EQ(fast.error, r.error) << r.text;
    EXPECT_EQ(Text(fast.value), r.value) << r.text;
  }
}

// Numbers past the double's range read as strtod reads them, in the direct reader and in the
// tokenizer alike: +-infinity above it, a zero of the number's sign below it.
TEST(JsonTokenizer, NumbersPastTheDoublesRange) {
  struct Row {
    std::string text;
    double want;
  };
  const Row rows[] = {
      {"1e1000", HUGE_VAL},
      {"-1e1000", -HUGE_VAL},
      {"1" + std::string(309, '0'), HUGE_VAL},
      {"-1" + std::string(309, '0'), -HUGE_VAL},
      {"1.5E+400", HUGE_VAL},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"4.9e-324", 4.9e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const Row& r : rows) {
    // Tries the number alone, as the only item and before a single-quoted string, a form accepted
    // only leniently. The number therefore ends at the end of text, at a bracket and at a blank.
    for (const std::string& text : {r.text, "[" + r.text + "]", "[" + r.text + " ,'x']"}) {
      Parsed p = Parse(text);
      ASSERT_EQ(p.error, 0) << text;
      const JsonValue* v = JsonTypeOf(p.value) == JSON_ARRAY ? JsonArrayItem(p.value, 0) : p.value;
      ASSERT_EQ(JsonTypeOf(v), JSON_DOUBLE) << text;
      const double d = JsonAsDouble(v);
      EXPECT_EQ(d, r.want) << text;
      // -0.0 compares equal to 0.0, so only the sign bit shows that -1e-400 kept its sign.
      EXPECT_EQ(std::signbit(d), std::signbit(r.want)) << text;
    }
  }
}

}  // namespace
