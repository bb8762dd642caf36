/*
 * Checks the script engine's String and RegExp objects by calling their native methods directly,
 * without running any script source. The helpers in the fixture build String and RegExp objects,
 * look a method up by name, call it and turn the result into plain C++ text, numbers or lists.
 * Expected values pin this engine's own behaviour, which in places differs from standard
 * JavaScript. Positions need care: String indexing counts UTF-16 units, while exec and search
 * report byte offsets into the UTF-8 text.
 */
#include <cmath>
#include <string>
#include <vector>

#include "core/method.h"
#include "jslib/js_array.h"
#include "jslib/js_regexp.h"
#include "jslib/js_string.h"
#include "jslib_fixture.h"

namespace {

struct Strings : JSLibTest {
  VXObjectBase* Global(const char* name) { return GlobalObject->FindMember(name)->obj; }
  // The method is looked up on holder but runs with self as its this value, so a prototype method
  // can be run on an object that has its own member of that name.
  RValue Call(VXObjectBase* holder, VXObjectBase* self, const char* method, std::vector<RValue> args = {}) {
    RValue f;
    JS_Get(holder, &f, method);
    EXPECT_TRUE(JS_IsCallableValue(&f)) << method;
    RValue r = RValue_Undefined();
    // Set up before the call, so the guard is also unwound when the method leaves by an exception,
    // as the ThrownName cases expect.
    ReleaseAll guard{args};
    JS_CallMethod(self, self, &r, f.obj, int(args.size()), args.data());
    return r;
  }
  VXObjectBase* StringObject(const char* text) {
    RValue r = RValue_Undefined(), t = Str(text);
    JS_StringConstruct(r, nullptr, nullptr, 1, &t);
    RValue_Release(&t);
    return r.obj;
  }
  // A method of String.prototype on a String object of the text.
  RValue On(const char* text, const char* method, std::vector<RValue> args = {}) {
    VXObjectBase* s = StringObject(text);
    return Call(JS_Roots.stringPrototype, s, method, std::move(args));
  }
  std::string T(const char* text, const char* method, std::vector<RValue> args = {}) {
    return Text(On(text, method, std::move(args)));
  }
  // Reads the number without checking the result's kind, so use it just for methods that return a
  // number.
  double N(const char* text, const char* method, std::vector<RValue> args = {}) {
    return On(text, method, std::move(args)).real;
  }
  VXObjectBase* Re(const char* pattern, const char* flags = nullptr) {
    RValue args[2] = {Str(pattern), flags ? Str(flags) : RValue_Undefined()};
    RValue r = RValue_Undefined();
    // Both values go into the vector even when flags is null. The constructor is then told of one
    // argument, so it sees the flags as absent rather than as an undefined value.
    std::vector<RValue> held(args, args + 2);
    ReleaseAll guard{held};
    JS_RegExpConstruct(r, nullptr, nullptr, flags ? 2 : 1, held.data());
    return r.obj;
  }
  // A result that is not an object, such as the null of a failed match, gives an empty list, the
  // same as an empty array does. Tests that must tell them apart check Kind() instead.
  static std::vector<std::string> Elements(const RValue& a) {
    std::vector<std::string> out;
    if (a.Kind() != VALUE_OBJECT) return out;
    VXObjectBase* store = JS_ElementStore(a.obj);
    for (int i = 0; i < store->slotCount; ++i) {
      const RValue& c = store->slots[i];
      out.emplace_back(c.Kind() == VALUE_STRING ? RValue_StringText(&c)
                       : c.Kind() == VALUE_UNDEFINED ? "<undefined>"
                                                     : "<other>");
    }
    return out;
  }
  using V = std::vector<std::string>;
};

TEST_F(Strings, ObjectsAndIndexMembers) {
  VXObjectBase* e = StringObject("h\xC3\xA9llo");
  RValue len;
  JS_Get(e, &len, "length");
  // The text is six bytes, but the accented letter is one UTF-16 unit, so the length is 5.
  EXPECT_EQ(len.real, 5);
  VXObjectBase* smile = StringObject("\xF0\x9F\x98\x80");
  JS_Get(smile, &len, "length");
  // A character above U+FFFF takes a surrogate pair, so one visible character has length 2 and
  // index "1" exists.
  EXPECT_EQ(len.real, 2);
  EXPECT_TRUE(JS_HasProperty(smile, "1"));
  VXObjectBase* abc = StringObject("abc");
  RValue b;
  JS_Get(abc, &b, "1");
  // Compares the whole flag word, so an index member that gained another flag would fail here.
  EXPECT_EQ(b.flags, uint32_t(RVF_ENUMERABLE));
  EXPECT_EQ(Text(b), "b");
  JS_Get(abc, &b, "3");
  EXPECT_EQ(b.Kind(), uint32_t(VALUE_UNDEFINED));
  // Not index names: the lookup reaches String.prototype ("toString" exists there; "01" does not).
  JS_GetOwn(abc, &b, "01");
  EXPECT_EQ(b.Kind(), uint32_t(VALUE_UNSET));
  JS_GetOwn(abc, &b, "-1");
  EXPECT_EQ(b.Kind(), uint32_t(VALUE_UNSET));
  EXPECT_EQ(ThrownName([&] { Call(JS_Roots.stringPrototype, JS_Roots.stringPrototype, "toString"); }), "TypeError");
  RValue plen;
  JS_Get(JS_Roots.stringPrototype, &plen, "length");
  EXPECT_EQ(plen.real, 0);
  // A string is wrapped by ToObject.
  RValue s = Str("xy"), w = RValue_Unset();
  ASSERT_EQ(F_JS_ToObject(&w, &s), 0);
  EXPECT_TRUE(JS_IsClass(w.obj, kClassString));
  RValue_Release(&s);
}

TEST_F(Strings, FromCharCode) {
  VXObjectBase* ctor = Global("String");
  auto from = [&](std::vector<double> units) {
    std::vector<RValue> args;
    for (double u : units) args.push_back(RValue_Real(u));
    return Text(Call(ctor, ctor, "fromCharCode", args));
  };
  EXPECT_EQ(from({72, 105}), "Hi");
  // The two halves of a pair join into one four-byte character.
  EXPECT_EQ(from({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
  // A high half at the very end is kept as its own three-byte sequence, but one followed by an
  // ordinary unit is dropped, so {0xD83D, 65} leaves just "A".
  EXPECT_EQ(from({0xD83D}), "\xED\xA0\xBD");
  EXPECT_EQ(from({0xD83D, 65}), "A");
  // Units are cut to whole numbers and then to 16 bits: 65.9 becomes 65, and 65601 - 65536 is 65
  // too.
  EXPECT_EQ(from({65.9}), "A");
  EXPECT_EQ(from({65601}), "A");
  EXPECT_EQ(from({0x7F}), "\x7F");
  // 0xE000 is the first unit past the surrogate range, so it stands alone. The literal is split
  // because a hex escape would otherwise take the "A" as another digit.
  EXPECT_EQ(from({0xE000, 65}), "\xEE\x80\x80" "A");
}

TEST_F(Strings, TextMethods) {
  EXPECT_EQ(T("abc", "charAt", {RValue_Real(5)}), "");
  EXPECT_EQ(N("abc", "charCodeAt", {RValue_Real(5)}), 0);
  EXPECT_EQ(N("\xF0\x9F\x98\x80", "charCodeAt", {RValue_Real(1)}), 0xDE00);
  EXPECT_EQ(N("abcabc", "indexOf", {Str("c"), RValue_Real(3)}), 5);
  // The start is clamped to the length, 3, and the empty text is found there.
  EXPECT_EQ(N("abc", "indexOf", {Str(""), RValue_Real(10)}), 3);
  EXPECT_EQ(N("abc", "indexOf", {Str("cd")}), -1);
  EXPECT_EQ(N("abcabc", "lastIndexOf", {Str("ab")}), 3);
  EXPECT_EQ(N("abcabc", "lastIndexOf", {Str("ac")}), -1);
  // A start of -1 finds nothing although "a" is at 0, and a NaN start finds nothing although "c"
  // is at 2. Standard JavaScript would find both.
  EXPECT_EQ(N("abc", "lastIndexOf", {Str("a"), RValue_Real(-1)}), -1);
  EXPECT_EQ(N("abc", "lastIndexOf", {Str("c"), RValue_Real(std::nan(""))}), -1);
  EXPECT_EQ(N("abc", "localeCompare", {Str("abd")}), -1);
  EXPECT_EQ(N("ab", "localeCompare", {Str("abc")}), -1);
  EXPECT_EQ(N("b", "localeCompare", {Str("a")}), 1);
  // A negative slice position counts from the end: 6 - 2 = 4 gives "ef". With 4 and 2 slice gives
  // nothing, while substring swaps them and returns units 2 and 3.
  EXPECT_EQ(T("abcdef", "slice", {RValue_Real(-2)}), "ef");
  EXPECT_EQ(T("abcdef", "slice", {RValue_Real(4), RValue_Real(2)}), "");
  EXPECT_EQ(T("abcdef", "substring", {RValue_Real(4), RValue_Real(2)}), "cd");
  EXPECT_EQ(T("abc", "substring", {RValue_Real(-5), RValue_Real(1)}), "a");
  EXPECT_EQ(T("a", "concat", {Str("b"), RValue_Real(1)}), "ab1");
  EXPECT_EQ(T("stra\xC3\x9F" "e", "toUpperCase"), "STRA\xC3\x9F" "E");
  EXPECT_EQ(T("\xCE\xA3", "toLowerCase"), "\xCF\x83");
  EXPECT_EQ(T("\xC4\xB0", "toLowerCase"), "i");
  EXPECT_EQ(T(" \t a b \n", "trim"), "a b");
  // The vertical tab is not among the characters trim removes.
  EXPECT_EQ(T("\x0B" "a", "trim"), "\x0B" "a");
  EXPECT_EQ(T("   ", "trim"), "");
  EXPECT_EQ(ThrownName([&] { On("a", "toLocaleUpperCase"); }), "ReferenceError");
}

TEST_F(Strings, RegExpObjects) {
  EXPECT_EQ(ThrownName([&] { Re("a", "gg"); }), "SyntaxError");
  EXPECT_EQ(ThrownName([&] { Re("a", "x"); }), "SyntaxError");
  EXPECT_EQ(ThrownName([&] { Re("("); }), "SyntaxError");
  VXObjectBase* mig = Re("a+b", "mig");
  // Flags print in the fixed order g, i, m, whatever order they were given in.
  EXPECT_EQ(Text(Call(mig, mig, "toString")), "/a+b/gim");
  RValue copyArgs[2] = {RValue_Object(mig), RValue_Real(1)};
  RValue r = RValue_Undefined();
  // A RegExp may be copied, but not together with a flags argument, even one that is a number.
  EXPECT_EQ(ThrownName([&] { JS_RegExpConstruct(r, nullptr, nullptr, 2, copyArgs); }), "TypeError");
  JS_RegExpConstruct(r, nullptr, nullptr, 1, copyArgs);
  EXPECT_EQ(Text(Call(r.obj, r.obj, "toString")), "/a+b/gim");

  VXObjectBase* b = Re("b");
  RValue m = Call(b, b, "exec", {Str("abc")});
  EXPECT_EQ(Elements(m), V{"b"});
  RValue index, lastIndex;
  JS_Get(m.obj, &index, "index");
  EXPECT_EQ(index.real, 1);
  JS_Get(b, &lastIndex, "lastIndex");
  // There is no g flag here, yet exec still stores the end of the match: it starts at 1 and is one
  // long.
  EXPECT_EQ(lastIndex.real, 2);
  VXObjectBase* opt = Re("(x)?b");
  // A group that took no part reads as undefined when no later group matched, but as empty text
  // when one did, as the next pattern shows.
  EXPECT_EQ(Elements(Call(opt, opt, "exec", {Str("b")})), (V{"b", "<undefined>"}));
  VXObjectBase* opt2 = Re("(x)?(b)");
  EXPECT_EQ(Elements(Call(opt2, opt2, "exec", {Str("b")})), (V{"b", "", "b"}));
  VXObjectBase* g = Re("a", "g");
  RValue far = RValue_Real(10);
  JS_Put(g, &far, "lastIndex", false);
  // Starting past the end of the text, exec fails and sets lastIndex back to 0. The same start
  // given to test further down leaves lastIndex at 10.
  EXPECT_EQ(Call(g, g, "exec", {Str("aaa")}).Kind(), uint32_t(VALUE_NULL));
  JS_Get(g, &lastIndex, "lastIndex");
  EXPECT_EQ(lastIndex.real, 0);
  VXObjectBase* a = Re("a");
  m = Call(a, a, "exec", {Str("\xC3\xA9" "a")});
  JS_Get(m.obj, &index, "index");
  // The index counts bytes: the accented letter before the match takes two.
  EXPECT_EQ(index.real, 2);
  JS_Put(g, &far, "lastIndex", false);
  Call(g, g, "test", {Str("aaa")});
  JS_Get(g, &lastIndex, "lastIndex");
  EXPECT_EQ(lastIndex.real, 10);
  VXObjectBase* empty = Re("");
  EXPECT_EQ(Call(empty, empty, "test", {Str("zzz")}).real, 1);
  // More than 32 groups all report.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "(a)";
  VXObjectBase* big = Re(many.c_str());
  // The whole match plus 40 groups makes 41 elements.
  EXPECT_EQ(Elements(Call(big, big, "exec", {Str(std::string(40, 'a').c_str())})).size(), 41u);
}

TEST_F(Strings, SearchLoopAndReplacement) {
  VXObjectBase* re = Re("a(b)c");
  int ov[30], count = 0;
  // The search returns where the match ends, not where it starts: "abc" covers offsets 1 to 4. A
  // failed search returns -1 and sets lastIndex to 0.
  EXPECT_EQ(JS_RegExpSearch(re, "xabcx", 5, ov, 30, &count, 0), 4);
  RValue li;
  JS_Get(re, &li, "lastIndex");
  EXPECT_EQ(li.real, 4);
  EXPECT_EQ(JS_RegExpSearch(re, "zzz", 3, ov, 30, &count, 0), -1);
  JS_Get(re, &li, "lastIndex");
  EXPECT_EQ(li.real, 0);

  VXObjectBase* b = Re("b");
  EXPECT_EQ(T("abc", "replace", {RValue_Object(b), Str("[$`|$&|$']")}), "a[a|b|c]c");
  std::string twelve;
  for (int i = 1; i <= 12; ++i) twelve += "(" + std::string(1, char('a' + i - 1)) + ")";
  VXObjectBase* g12 = Re(twelve.c_str());
  // With twelve groups "$12" is the twelfth, "l", and "$1x" is the first, "a", followed by a plain
  // x.
  EXPECT_EQ(T("abcdefghijkl", "replace", {RValue_Object(g12), Str("$12$1x")}), "lax");
  VXObjectBase* g3 = Re("(a)(b)(c)");
  // With three groups there is no twelfth, so "$12" is read as group 1 followed by a plain 2.
  EXPECT_EQ(T("abc", "replace", {RValue_Object(g3), Str("$12")}), "a2");
  EXPECT_EQ(T("abc", "replace", {RValue_Object(b), Str("x$")}), "ax$c");
  VXObjectBase* gx = Re("X", "g");
  EXPECT_EQ(T("aXbX", "replace", {RValue_Object(gx), Str("-")}), "a-b-");
  EXPECT_EQ(T("abc", "replace", {RValue_Object(Re("q")), Str("-")}), "abc");
  // At most 100 matches are replaced.
  std::string many(150, 'X');
  std::string expect = std::string(100, '-') + std::string(50, 'X');
  EXPECT_EQ(T(many.c_str(), "replace", {RValue_Object(Re("X", "g")), Str("-")}), expect);
}

// Recorder is a plain function and cannot capture, so it hands its arguments to the test through
// this variable. Each call clears it first, so it holds the latest call alone.
std::vector<std::string> seen;
void Recorder(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  seen.clear();
  for (int i = 0; i < argc; ++i) {
    RValue t;
    JS_ToString(&t, &args[i]);
    seen.push_back(JSLibTest::Text(t));
  }
  RValue_InitCString(&result, "x");
}

TEST_F(Strings, ReplaceWithTextsAndFunctions) {
  EXPECT_EQ(T("a-b-c", "replace", {Str("-"), Str("+")}), "a+b-c");
  EXPECT_EQ(T("abc", "replace", {Str("b"), Str("[$&|$`|$']")}), "a[b|a|c]c");
  EXPECT_EQ(T("abc", "replace", {Str("b"), Str("$$")}), "a$c");
  // A text pattern has no groups, so "$1" stays as written.
  EXPECT_EQ(T("abc", "replace", {Str("b"), Str("$1")}), "a$1c");
  EXPECT_EQ(T("abc", "replace", {Str("b"), Str("x$")}), "ax$c");
  // An empty pattern matches at the start and inserts there, but on an empty text nothing is
  // replaced.
  EXPECT_EQ(T("abc", "replace", {Str(""), Str("x")}), "xabc");
  EXPECT_EQ(T("", "replace", {Str(""), Str("x")}), "");
  RValue fn = RValue_Object(JS_NewNativeFunction(Recorder, 0, false));
  EXPECT_EQ(T("abc", "replace", {Str("b"), fn}), "axc");
  // The function receives the match, its offset and the whole text. With a RegExp, the groups come
  // between the match and the offset.
  EXPECT_EQ(seen, (V{"b", "1", "abc"}));
  VXObjectBase* re = Re("(b)");
  EXPECT_EQ(T("abc", "replace", {RValue_Object(re), fn}), "axc");
  EXPECT_EQ(seen, (V{"b", "b", "1", "abc"}));
}

TEST_F(Strings, MatchAndSearch) {
  EXPECT_EQ(Elements(On("a1b22c", "match", {RValue_Object(Re("\\d+", "g"))})), (V{"1", "22"}));
  EXPECT_EQ(On("abc", "match", {RValue_Object(Re("z", "g"))}).Kind(), uint32_t(VALUE_NULL));
  RValue one = On("abc", "match", {Str("b")});
  RValue index;
  JS_Get(one.obj, &index, "index");
  EXPECT_EQ(index.real, 1);
  // The lazy pattern matches empty text at 0, 1, 2 and 3. The search must step forward after each
  // empty match or it would never end.
  EXPECT_EQ(Elements(On("aaa", "match", {RValue_Object(Re("a*?", "g"))})), (V{"", "", "", ""}));
  EXPECT_EQ(N("\xC3\xA9" "a", "search", {RValue_Object(Re("a"))}), 2);
  EXPECT_EQ(N("abc", "search", {Str("c")}), 2);
  EXPECT_EQ(N("abc", "search", {Str("q")}), -1);
  // A pattern that does not build stops them with its SyntaxError.
  EXPECT_EQ(ThrownName([&] { On("abc", "match", {Str("(")}); }), "SyntaxError");
  EXPECT_EQ(ThrownName([&] { On("abc", "search", {Str("(")}); }), "SyntaxError");
}

TEST_F(Strings, Split) {
  EXPECT_EQ(Elements(On("a,b,,c", "split", {Str(",")})), (V{"a", "b", "", "c"}));
  EXPECT_EQ(Elements(On("a,b,c", "split", {Str(","), RValue_Real(2)})), (V{"a", "b"}));
  EXPECT_EQ(Elements(On("abc", "split", {Str("")})), (V{"a", "b", "c"}));
  // An empty text gives one empty element, unless the separator itself matches empty text, which
  // gives none. The RegExp cases "x" and "x*" below follow the same rule.
  EXPECT_EQ(Elements(On("", "split", {Str(",")})), (V{""}));
  EXPECT_EQ(Elements(On("", "split", {Str("")})), V{});
  EXPECT_EQ(Elements(On("abc", "split", {})), (V{"abc"}));
  // Without a separator the whole text comes back, even with a limit of 0.
  EXPECT_EQ(Elements(On("abc", "split", {RValue_Undefined(), RValue_Real(0)})), (V{"abc"}));
  EXPECT_EQ(Elements(On("a,b", "split", {Str(","), RValue_Real(0)})), V{});
  EXPECT_EQ(Elements(On("a1b2c", "split", {RValue_Object(Re("(\\d)"))})), (V{"a", "1", "b", "2", "c"}));
  // The group that took no part adds no element; the empty text is what follows the "b".
  EXPECT_EQ(Elements(On("ab", "split", {RValue_Object(Re("(x)?b"))})), (V{"a", ""}));
  EXPECT_EQ(Elements(On("", "split", {RValue_Object(Re("x"))})), (V{""}));
  EXPECT_EQ(Elements(On("", "split", {RValue_Object(Re("x*"))})), V{});
  EXPECT_EQ(Elements(On("aXbXc", "split", {RValue_Object(Re("X")), RValue_Real(2)})), (V{"a", "b"}));
}

// A search from a later start still sees the text before it (word edges, look-behind), and a
// search that fails from one start is not tried again from the next.
TEST_F(Strings, SearchesFromAStartSeeTheTextBeforeIt) {
  using V = std::vector<std::string>;
  // The "cat" inside "scat" must not count. If the text were cut at the new start, the "s" before
  // it would be lost and a false word edge would appear.
  EXPECT_EQ(Elements(On("cat scat cat", "match", {RValue_Object(Re("\\bcat", "g"))})), (V{"cat", "cat"}));
  EXPECT_EQ(Elements(On("xabyab", "split", {RValue_Object(Re("(?<=a)b"))})), (V{"xa", "ya", ""}));
  EXPECT_EQ(Elements(On("a-b-c", "split", {RValue_Object(Re("-"))})), (V{"a", "b", "c"}));
  EXPECT_EQ(Elements(On("abc", "split", {RValue_Object(Re("q"))})), (V{"abc"}));
  EXPECT_EQ(N("aXbX", "search", {RValue_Object(Re("(?<=b)X"))}), 3);
  VXObjectBase* re = Re("o", "g");
  EXPECT_EQ(Elements(On("foo boo", "match", {RValue_Object(re)})), (V{"o", "o", "o", "o"}));
  RValue last;
  JS_Get(re, &last, "lastIndex");
  EXPECT_EQ(last.real, 0);
}

void OtherText(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  RValue_InitCString(&result, "xyz");
}

// charAt and charCodeAt read a String object's UTF-16 copy, unless its text is not its own.
TEST_F(Strings, IndexReadsOfAStringObject) {
  // Seven bytes but four UTF-16 units, 0 to 3. The rows below also try an index on each side of
  // that range, which reads 0, and 1.9, which is cut to 1.
  VXObjectBase* s = StringObject("a\xC3\xA9\xF0\x9F\x98\x80");
  struct Row {
    double index;
    double code;
  } rows[] = {{0, 'a'}, {1, 0xE9}, {2, 0xD83D}, {3, 0xDE00}, {4, 0}, {-1, 0}, {1.9, 0xE9}};
  for (const Row& r : rows) {
    EXPECT_EQ(Call(JS_Roots.stringPrototype, s, "charCodeAt", {RValue_Real(r.index)}).real, r.code) << r.index;
  }
  EXPECT_EQ(Text(Call(JS_Roots.stringPrototype, s, "charAt", {RValue_Real(1)})), "\xC3\xA9");
  EXPECT_EQ(Text(Call(JS_Roots.stringPrototype, s, "charAt", {RValue_Real(4)})), "");
  // From here the object's text comes from its own toString, so reads must give "xyz" and not the
  // units already read from the stored text.
  JS_AddMember(s, "toString", RValue_Object(JS_NewNativeFunction(OtherText, 0, false)), 7);
  EXPECT_EQ(Call(JS_Roots.stringPrototype, s, "charCodeAt", {RValue_Real(0)}).real, 'x');
  EXPECT_EQ(Text(Call(JS_Roots.stringPrototype, s, "charAt", {RValue_Real(2)})), "z");
}

}  // namespace
