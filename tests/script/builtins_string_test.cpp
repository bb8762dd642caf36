#include "script/builtins_string.h"

#include <string>

#include "builtins_call_fixture.h"
#include "script/builtins_math.h"
#include "script/builtins_text.h"

namespace {

class StringBuiltins : public BuiltinCallTest {
 protected:
  void SetUp() override {
    FunctionTable_Free();
    Math_RegisterBuiltins();
  }
};

TEST_F(StringBuiltins, PositionsCountCharacters) {
  RValue accent = S("h\xC3\xA9llo");
  EXPECT_EQ(Real("string_length", {accent}), 5);
  EXPECT_EQ(Real("string_byte_length", {accent}), 6);
  EXPECT_EQ(Text("string_char_at", {accent, R(2)}), "\xC3\xA9");
  EXPECT_EQ(Real("string_byte_at", {accent, R(2)}), 195);
  EXPECT_EQ(Real("string_ord_at", {accent, R(9)}), -1);
  EXPECT_EQ(Real("ord", {S("")}), 0);
  EXPECT_EQ(Text("string_copy", {S("abc"), R(2), R(10)}), "bc");
  EXPECT_EQ(Real("string_pos", {S(""), S("abc")}), 0);
  EXPECT_EQ(Real("string_pos_ext", {S(""), S("abc"), R(0)}), 1);
  EXPECT_EQ(Real("string_last_pos_ext", {S("bc"), S("abcabc"), R(3)}), 2);
  EXPECT_EQ(Real("string_count", {S("aa"), S("aaaa")}), 3);
  EXPECT_EQ(Text("string_replace_all", {S("aaaa"), S("aa"), S("b")}), "bb");
  EXPECT_EQ(Text("string_insert", {S("X"), S("abc"), R(0)}), "Xabc");
  EXPECT_EQ(Text("string_delete", {S("abc"), R(3), R(5)}), "ab");
  EXPECT_EQ(Text("string_repeat", {S("ab"), R(0)}), "");
  EXPECT_EQ(Text("chr", {R(0x20AC)}), "\xE2\x82\xAC");
  // Numbers are read as their text form.
  EXPECT_EQ(Real("string_length", {R(12345)}), 5);
}

// string_pos_ext keeps where its last call on a text stood; every answer must still be the one a
// fresh search gives: forwards, backwards, on a malformed text, and after another text came in.
TEST_F(StringBuiltins, PosExtWalksGiveTheAnswersOfFreshSearches) {
  const std::string texts[] = {"fish \xC3\xA9 fish \xE2\x82\xAC fish fishfish \xF0\x9F\x90\x9F fish",
                               "fi\x80sh fish \xC3 fish \xFF\xFE fish",  // stray and cut-short bytes
                               "no match here"};
  RValue values[3];
  for (int t = 0; t < 3; ++t) values[t] = S(texts[t].c_str());
  const RValue needle = S("fish");
  const int32_t starts[] = {0, 1, 5, 6, 7, 30, 2, 0, 12, 11, 40, 3};
  for (int round = 0; round < 2; ++round) {
    for (int t = 0; t < 3; ++t) {
      // A walk from match to match, then jumps back and forth on the same text.
      int64_t pos = 0;
      for (int step = 0; step < 12; ++step) {
        const int64_t want = String_PosExt("fish", texts[t], int32_t(pos));
        EXPECT_EQ(Real("string_pos_ext", {needle, values[t], R(double(pos))}), double(want))
            << "text " << t << " walk from " << pos;
        if (want == 0) break;
        pos = want;
      }
      for (int32_t start : starts)
        EXPECT_EQ(Real("string_pos_ext", {needle, values[t], R(start)}),
                  double(String_PosExt("fish", texts[t], start)))
            << "text " << t << " from " << start;
    }
  }
  String_ForgetPosExtWalk();
}

// string_pos keeps in the text's value what it found well-formed; later searches of the same value
// (a match behind a malformed byte, one before it) still give a fresh search's answers.
TEST_F(StringBuiltins, RepeatedPositionSearchesOfOneValueGiveFreshAnswers) {
  const std::string text = std::string(100, 'a') + "fish" + std::string(70, 'b') +
                           "\xC1\x86"
                           "ish" +
                           std::string(90, '\xC3') + "fish";
  const RValue value = S(text.c_str());
  for (int round = 0; round < 2; ++round) {
    for (const char* needle : {"fish", "a", "bb", "zz", "ish"}) {
      EXPECT_EQ(Real("string_pos", {S(needle), value}), double(String_Pos(needle, text))) << needle;
      EXPECT_EQ(Real("string_pos_ext", {S(needle), value, R(120)}), double(String_PosExt(needle, text, 120)))
          << needle;
    }
  }
  // The over-long "F" decodes as F: the character search finds it before the later plain "fish".
  EXPECT_EQ(Real("string_pos", {S("Fish"), value}), 175);
  String_ForgetPosExtWalk();
}

TEST_F(StringBuiltins, FormatAndTextForms) {
  EXPECT_EQ(Text("string_format", {R(3.14159), R(4), R(2)}), "   3.14");
  EXPECT_EQ(Text("string_format", {R(3.14159), R(4), R(0)}), "   3");
  EXPECT_EQ(Text("string_format", {S("as is"), R(4), R(2)}), "as is");
  EXPECT_EQ(Text("string", {R(5)}), "5");
  EXPECT_EQ(Text("string", {R(2.5)}), "2.50");
  EXPECT_EQ(Text("string_hash_to_newline", {S("a#b\\#c")}), "a\r\nb\\#c");
  EXPECT_EQ(Text("string_upper", {S("abc")}), "ABC");
  EXPECT_EQ(Text("string_lettersdigits", {S("a-1_B")}), "a1B");
}

TEST_F(StringBuiltins, SetByteAtPastTheEndRaises) {
  EXPECT_EQ(Text("string_set_byte_at", {S("abc"), R(1), R(0x7A)}), "zbc");
  EXPECT_EQ(ErrorOf("string_set_byte_at", {S("abc"), R(4), R(65)}),
            "string_set_byte_at : index beyond end of string");
  // With errors suppressed the unchanged copy is the result.
  ErrorsSuppressed = true;
  EXPECT_EQ(Text("string_set_byte_at", {S("abc"), R(0), R(65)}), "abc");
  ErrorsSuppressed = false;
  ErrorPending = false;
}

}  // namespace
