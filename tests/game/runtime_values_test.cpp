// What the game's own code makes of values it did not expect: its equality of a text and a number,
// and JSON text that parses to no value at all ("null") in a save file.
#include <filesystem>
#include <fstream>

#include "core/runtime_error.h"
#include "game/online/online.h"
#include "game_run.h"
#include "world/instance.h"

namespace {

using game::Ctx;
using game::Val;

TEST(GameEquality, ATextAndANumberCompareWithoutAConversionError) {
  struct Case {
    const char* what;
    Val a, b;
    bool equal;
  };
  const Case cases[] = {
      {"a text that is no number", Val("x"), Val(1), false},
      {"the other way round", Val(1), Val("x"), false},
      {"the empty text against 0", Val(""), Val(0), false},
      {"a text that reads as the number", Val("5"), Val(5), true},
      {"undefined against 0", Val(), Val(0), false},
      {"two equal texts", Val("fish"), Val("fish"), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Starts as the wrong answer, so a comparison that throws and assigns nothing fails the second
    // check as well.
    bool equal = !k.equal;
    EXPECT_NO_THROW(equal = game::eq(k.a, k.b));
    EXPECT_EQ(equal, k.equal);
  }
}

TEST(GameJsonCheck, TextThatParsesToNoValueIsNotJson) {
  struct Case {
    const char* text;
    bool json;
  };
  // What counts is the value the whole text gives: a bare null gives none, with or without spaces,
  // and neither does a cut-off word or the empty text. A null inside an array or an object passes,
  // because the container is the value.
  const Case cases[] = {{"null", false}, {" null ", false}, {"nul", false},         {"", false},
                        {"{}", true},    {"[null]", true},  {"{\"a\":null}", true}, {" 5 ", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(game::online::isJsonText(Val(k.text)), k.json);
  }
}

TEST_F(GameRun, ASaveFileHoldingNullGivesTheDefaults) {
  std::vector<double> scores;
  run([&](int) {
    VXObjectBase* self = Instance_FirstOfTarget(13);
    const Ctx c{self, self};
    for (const char* text : {"null", " null\n"}) {
      const std::filesystem::path file = dir / "null.json";
      // The unnamed stream closes at the end of this statement, so the text is on disk before
      // load_game reads it; the second pass replaces the first text.
      std::ofstream(file) << text;
      const Val s = game::callScript(c, ars_Script_load_game, {file.string().c_str()});
      // A result that is no object is kept as -1, so the expected zeros can only come from real
      // save objects.
      scores.push_back(s.r.kind == VALUE_OBJECT && s.r.obj ? game::get(s.r.obj, VR_current_score).real()
                                                           : -1);
    }
    return true;
  });
  EXPECT_EQ(scores, (std::vector<double>{0, 0})) << "a fresh save each time";
}

}  // namespace
