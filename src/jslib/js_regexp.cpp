/*
 * Puts regular expressions for scripts on top of PCRE: it builds the RegExp prototype and
 * constructor, runs exec and test, and implements match, replace, search and split for strings.
 * The constructor compiles the pattern once and keeps the compiled code and study data on the
 * object. The searches, except those of split, go through SearchLoop, which folds PCRE errors into
 * "no match". Loops over many matches use the script-visible lastIndex member or a local offset,
 * and must step forward by one after an empty match or they would never end. Offsets are byte
 * positions in the subject's std::string.
 */
#include "jslib/js_regexp.h"

#include <pcre.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "core/method.h"
#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "jslib/js_array.h"
#include "jslib/js_convert.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/js_standard.h"
#include "jslib/js_string.h"
#include "jslib/js_text.h"
#include "script/builtins_utf8.h"
#include "script/global_vars.h"

namespace {

// Cap on the matches ReplaceRegExp records for a global pattern. The search goes on beyond it, but
// text after the last recorded match is copied unchanged.
constexpr int kMaxRecordedMatches = 100;

// Releases the old value before writing the new one, so text must not point into result. The
// length is passed along, which keeps zero bytes inside the text.
void SetText(RValue& result, const std::string& text) {
  RValue_Release(&result);
  RValue_InitStringN(&result, text.data(), text.size());
}

// searchWording affects the default branch only; JSString_Search is the caller that passes true.
const char* ExecErrorText(int rc, bool searchWording) {
  switch (rc) {
    case PCRE_ERROR_NULL:
      return "PCRE_ERROR_NULL error\n";
    case PCRE_ERROR_BADOPTION:
      return "PCRE_ERROR_BADOPTION error\n";
    case PCRE_ERROR_BADMAGIC:
      return "PCRE_ERROR_BADMAGIC error\n";
    case PCRE_ERROR_UNKNOWN_NODE:
      return "PCRE_ERROR_UNKNOWN_NODE error\n";
    case PCRE_ERROR_NOMEMORY:
      return "PCRE_ERROR_NOMEMORY error\n";
    default:
      return searchWording ? "unknown error\n" : "unkown error\n";
  }
}

// The search loop: the result of the first match from start on, or -1. Any PCRE failure other
// than no-match is written to the console and ends the search as no match. An unanchored
// pcre_exec from start already tries every later start itself (with the same view of the text
// before each), so its no-match is final: trying again a byte later would only repeat it.
int SearchLoop(VXObjectBase* re, const char* s, int len, int start, int* ovector, int size, bool searchWording) {
  // start == len is let through because an empty match can sit at the very end. start > len is how
  // the global loops finish: after an empty match at the end they ask for len + 1 and get -1.
  if (re == nullptr || re->compiledPattern == nullptr || start < 0 || start > len) return -1;
  const int rc = pcre_exec(static_cast<pcre*>(re->compiledPattern), static_cast<pcre_extra*>(re->patternStudy), s,
                           len, start, 0, ovector, size);
  // Zero counts as a match too: PCRE returns it when ovector is too small for every group, while
  // the whole-match offsets in ovector[0] and ovector[1] are still filled in.
  if (rc >= 0) return rc;
  if (rc != PCRE_ERROR_NOMATCH) DebugConsole->WriteFormatted(ExecErrorText(rc, searchWording));
  return -1;
}

// Number of capturing groups, without the whole match. Callers check compiledPattern for null
// first and use 0 groups in that case. Vectors are then sized (groups + 1) * 3, as PCRE uses two
// thirds for offset pairs and the last third as workspace: 2 groups need 9 ints.
int CaptureCount(VXObjectBase* re) {
  int n = 0;
  pcre_fullinfo(static_cast<pcre*>(re->compiledPattern), static_cast<pcre_extra*>(re->patternStudy),
                PCRE_INFO_CAPTURECOUNT, &n);
  return n;
}

// Reads a member as a boolean. An unset member counts as false, so objects that lack the flag
// members can be queried too. The fetched value is released here.
bool MemberBool(VXObjectBase* o, const char* name) {
  RValue v = RValue_Unset();
  JS_Get(o, &v, name);
  const bool b = v.Kind() == VALUE_UNSET ? false : RValue_ArgBool(&v, 0);
  RValue_Release(&v);
  return b;
}

// Integer counterpart of MemberBool, with 0 for an unset member; a missing lastIndex therefore
// means a search from the start.
int32_t MemberInt(VXObjectBase* o, const char* name) {
  RValue v = RValue_Unset();
  JS_Get(o, &v, name);
  const int32_t i = v.Kind() == VALUE_UNSET ? 0 : RValue_ArgInt32(&v, 0);
  RValue_Release(&v);
  return i;
}

// Writes through JS_Put, as a script assignment would; throwFlag is handed on to it. Callers pass
// true after a match and false when they reset or nudge the position.
void SetLastIndex(VXObjectBase* re, double v, bool throwFlag) {
  RValue r = RValue_Real(v);
  JS_Put(re, &r, "lastIndex", throwFlag);
}

// Guards the prototype methods, which scripts can call on other objects. It checks the class only,
// so a returned object may still have no compiledPattern.
VXObjectBase* RegExpSelf(VXObjectBase* self) {
  if (!JS_IsClass(self, kClassRegExp)) JS_ThrowTypeError("NoMessage");
  return self;
}

// The subject text of exec and test.
std::string SubjectOf(int argc, RValue* args) {
  const RValue v = JS_Arg(argc, args, 0);
  RValue t = RValue_Unset();
  const int st = JS_ToString(&t, &v);
  // The temporary has to be released before the throw, since nothing after it runs.
  if (st != 0) {
    RValue_Release(&t);
    JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
  }
  std::string s(RValue_StringText(&t), size_t(t.str != nullptr ? t.str->length : 0));
  RValue_Release(&t);
  return s;
}

// Text of group j, where rc is the number of valid pairs in ov. PCRE allocates the substring, so
// it is copied and freed here. A j beyond rc gives an empty string, and so does a group that took
// no part in the match; only the offsets tell that apart from a real empty match.
std::string GroupText(const std::string& s, const int* ov, int rc, int j) {
  const char* sub = nullptr;
  if (pcre_get_substring(s.c_str(), const_cast<int*>(ov), rc, j, &sub) < 0 || sub == nullptr) return std::string();
  std::string t(sub);
  pcre_free_substring(sub);
  return t;
}

// Runs one match and fills result with the match array or null. It starts at lastIndex only for a
// global pattern, otherwise at 0, and resets lastIndex to 0 when nothing matches. JSString_Match
// uses it as well for patterns without the global flag.
void ExecInto(RValue& result, VXObjectBase* re, const std::string& s) {
  const int32_t lastIndex = MemberInt(re, "lastIndex");
  const bool global = MemberBool(re, "global");
  // Room for every group the pattern has, however many.
  const int groups = re->compiledPattern != nullptr ? CaptureCount(re) : 0;
  std::vector<int> ov(size_t(groups + 1) * 3);
  const int rc = SearchLoop(re, s.data(), int(s.size()), global ? lastIndex : 0, ov.data(), int(ov.size()), false);
  RValue_Release(&result);
  if (rc < 0) {
    SetLastIndex(re, 0, false);
    result = RValue_Null();
    return;
  }
  SetLastIndex(re, ov[1], true);
  JSArray_New(&result, groups + 1);
  VXObjectBase* a = result.obj;
  // Keeps the array alive during the calls below, which create further values.
  GCRootScope root(a);
  RValue index = RValue_Real(ov[0]);
  index.flags = 7;
  JS_AddMember(a, "index", index, 7);
  RValue input;
  RValue_InitStringN(&input, s.data(), s.size());
  JS_AddMember(a, "input", input, 7);
  RValue_Release(&input);
  RValue len = RValue_Real(groups + 1);
  JS_Put(a, &len, "length", false);
  RValue av = RValue_Object(a);
  for (int j = 0; j <= groups; ++j) {
    RValue idx = RValue_Real(j), v;
    // PCRE reports the highest group that matched plus one, not the group count. For (a)|(b) on
    // "a", rc is 2 and groups is 2: elements 0 and 1 get text, and element 2 becomes undefined, so
    // the array still has three elements.
    const int effective = rc == 0 ? groups + 1 : rc;
    if (j < effective) {
      const std::string t = GroupText(s, ov.data(), effective, j);
      RValue_InitStringN(&v, t.data(), t.size());
    } else {
      v = RValue_Undefined();
    }
    JS_ArrayPutIndex(&av, &idx, &v);
    RValue_Release(&v);
  }
}

void F_Exec(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  VXObjectBase* re = RegExpSelf(self);
  ExecInto(result, re, SubjectOf(argc, args));
}

void F_Test(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  VXObjectBase* re = RegExpSelf(self);
  const std::string s = SubjectOf(argc, args);
  const int32_t lastIndex = MemberInt(re, "lastIndex");
  const bool global = MemberBool(re, "global");
  // Room for ten pairs is enough, as only the sign of rc matters. A pattern with more groups can
  // give 0, which still counts as a match.
  int ov[30];
  const int rc = SearchLoop(re, s.data(), int(s.size()), global ? lastIndex : 0, ov, 30, false);
  RValue_Release(&result);
  result = RValue_Bool(rc >= 0);
}

void F_RegExpToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  VXObjectBase* re = RegExpSelf(self);
  RValue src = RValue_Unset();
  JS_Get(re, &src, "source");
  std::string t = "/";
  // An object without a string source, such as the bare prototype, yields "//". The flags follow
  // in the fixed order g, i, m, whatever order they were given in.
  t += src.Kind() == VALUE_STRING ? RValue_StringText(&src) : "";
  RValue_Release(&src);
  t += "/";
  if (MemberBool(re, "global")) t += "g";
  if (MemberBool(re, "ignoreCase")) t += "i";
  if (MemberBool(re, "multiline")) t += "m";
  SetText(result, t);
}

// A RegExp from argument 0 of match and search: the object itself, or a new one (which throws
// its SyntaxError when the pattern is refused).
VXObjectBase* RegExpOf(const RValue& v, RValue* holder) {
  // An existing RegExp is returned as it is and holder stays untouched, so lastIndex changes reach
  // the script's own object. A new one lives in holder and has no flags, hence match on a plain
  // string pattern takes the non-global path. Callers root the returned object themselves.
  if (JS_IsRegExp(&v)) return v.obj;
  RValue arg = v;
  *holder = RValue_Undefined();
  JS_RegExpConstruct(*holder, nullptr, nullptr, 1, &arg);
  return holder->obj;
}

std::string SelfText(VXObjectBase* self) {
  // A null self is passed on as undefined, leaving JS_ToString to decide whether it can be
  // converted.
  RValue v = self != nullptr ? RValue_Object(self) : RValue_Undefined(), t = RValue_Unset();
  if (JS_ToString(&t, &v) != 0) {
    RValue_Release(&t);
    JS_ThrowTypeError("NoMessage");
  }
  std::string s(RValue_StringText(&t), size_t(t.str != nullptr ? t.str->length : 0));
  RValue_Release(&t);
  return s;
}

std::string TextOf(const RValue& v) {
  RValue t = RValue_Unset();
  if (JS_ToString(&t, &v) != 0) {
    RValue_Release(&t);
    JS_ThrowTypeError("NoMessage");
  }
  std::string s(RValue_StringText(&t), size_t(t.str != nullptr ? t.str->length : 0));
  RValue_Release(&t);
  return s;
}

// Copies the offsets and texts out of ov, which the next search overwrites. rc must be the real
// pair count, so callers turn a PCRE result of 0 into groups + 1 first. present separates a group
// that did not take part (start -1) from one that matched empty text.
JSMatch MatchFrom(const std::string& s, const int* ov, int rc) {
  JSMatch m;
  m.count = rc;
  for (int j = 0; j < rc; ++j) {
    m.starts.push_back(ov[2 * j]);
    m.ends.push_back(ov[2 * j + 1]);
    m.present.push_back(ov[2 * j] >= 0);
    m.texts.push_back(GroupText(s, ov, rc, j));
  }
  return m;
}

// Collects the matches first and builds the output afterwards, so a replacement callback runs only
// once searching is over. With no match the subject comes back unchanged.
std::string ReplaceRegExp(const std::string& s, VXObjectBase* re, const RValue& replaceValue) {
  const bool global = MemberBool(re, "global");
  const bool fn = JS_IsCallableValue(&replaceValue);
  RValue replacement = replaceValue;
  RValue text = RValue_Unset();
  // A replacement that is not callable is turned into text once, before the first search. text
  // owns that string and replacement merely refers to it, so text is released only after
  // JS_BuildReplacement.
  if (!fn) {
    const std::string t = TextOf(replaceValue);
    RValue_InitStringN(&text, t.data(), t.size());
    replacement = text;
  }
  std::vector<JSMatch> matches;
  const int groups = re->compiledPattern != nullptr ? CaptureCount(re) : 0;
  std::vector<int> ov(size_t(groups + 1) * 3);
  int count = 0;
  if (!global) {
    if (JS_RegExpSearch(re, s.data(), int32_t(s.size()), ov.data(), int(ov.size()), &count, 0) >= 0)
      matches.push_back(MatchFrom(s, ov.data(), count == 0 ? groups + 1 : count));
  } else {
    SetLastIndex(re, 0, false);
    int32_t u = 0;
    for (;;) {
      const int32_t w = JS_RegExpSearch(re, s.data(), int32_t(s.size()), ov.data(), int(ov.size()), &count, u);
      if (w < 0) break;
      if (int(matches.size()) < kMaxRecordedMatches) matches.push_back(MatchFrom(s, ov.data(), count == 0 ? groups + 1 : count));
      // w is the end of the match. If it equals the start offset the match was empty, and
      // searching from there again would find it forever. For x* on "ab", u goes 0, 1, 2, 3, and 3
      // is past the end, so the search fails and also resets lastIndex.
      u = w == u ? w + 1 : w;
    }
  }
  std::string out = matches.empty() ? s : JS_BuildReplacement(fn, &replacement, s, matches);
  RValue_Release(&text);
  return out;
}

// Splits by a regular expression into the Array.
void SplitRegExp(VXObjectBase* a, VXObjectBase* re, const std::string& t, int32_t lim) {
  auto append = [&](const std::string& piece) {
    RValue v;
    RValue_InitStringN(&v, piece.data(), piece.size());
    JSArray_Push(a, &v);
    RValue_Release(&v);
  };
  const int groups = re->compiledPattern != nullptr ? CaptureCount(re) : 0;
  std::vector<int> ov(size_t(groups + 1) * 3);
  pcre* code = static_cast<pcre*>(re->compiledPattern);
  pcre_extra* study = static_cast<pcre_extra*>(re->patternStudy);
  if (code == nullptr) return;
  if (t.empty()) {
    // Empty text gives an empty array if the pattern can match it, otherwise an array holding one
    // empty string.
    if (pcre_exec(code, study, t.data(), 0, 0, 0, ov.data(), int(ov.size())) <= 0) append(t);
    return;
  }
  const int len = int(t.size());
  int p = 0, q = 0, n = 0;
  while (q != len) {
    const int rc = pcre_exec(code, study, t.data(), len, q, 0, ov.data(), int(ov.size()));
    // No match from q is no match from any later position either.
    if (rc <= 0) break;
    const int e = ov[1];
    // An empty match right at the piece start would cut off nothing, so only q moves. Splitting
    // "ab" by an empty pattern skips offset 0, cuts "a" at offset 1, skips again, and leaves "b"
    // for the final append.
    if (e == p) {
      ++q;
      continue;
    }
    append(t.substr(size_t(p), size_t(ov[0] - p)));
    if (++n == lim) return;
    // Captured groups go between the pieces and count towards the limit: "a1b" split by ([0-9])
    // gives "a", "1", "b", and with a limit of 2 just "a", "1". Groups that did not match add an
    // empty string.
    for (int j = 1; j < rc; ++j) {
      append(ov[2 * j] >= 0 ? t.substr(size_t(ov[2 * j]), size_t(ov[2 * j + 1] - ov[2 * j])) : std::string());
      if (++n == lim) return;
    }
    p = e;
    q = e;
  }
  append(t.substr(size_t(p)));
}

}  // namespace

bool JS_IsRegExp(const RValue* v) {
  return v->Kind() == VALUE_OBJECT && JS_IsClass(v->obj, kClassRegExp);
}

// Builds a RegExp from a pattern and flags, or copies one from another RegExp. The self arguments
// are ignored, so a plain call also makes a new object. The object goes into result at once and is
// rooted before conversions run; compiledPattern is set only after compiling succeeds.
void JS_RegExpConstruct(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const RValue p = JS_Arg(argc, args, 0), f = JS_Arg(argc, args, 1);
  RValue_Release(&result);
  JS_NewPlainObject(&result);
  VXObjectBase* re = result.obj;
  GCRootScope root(re);
  re->className = kClassRegExp;
  re->SetPrototype(JS_Roots.regExpPrototype);
  std::string pattern, flags;
  if (JS_IsRegExp(&p)) {
    if (f.Kind() != VALUE_UNDEFINED) JS_ThrowTypeError("flags is not undefined at RegExp construction");
    RValue src = RValue_Unset();
    JS_Get(p.obj, &src, "source");
    pattern = src.Kind() == VALUE_UNSET ? "" : RValue_ArgString(&src, 0);
    RValue_Release(&src);
    // The copy is rebuilt from the flag members and compiled again, so the two objects share no
    // compiled code and have separate lastIndex values.
    if (MemberBool(p.obj, "global")) flags += "g";
    if (MemberBool(p.obj, "ignoreCase")) flags += "i";
    if (MemberBool(p.obj, "multiline")) flags += "m";
  } else {
    RValue t = RValue_Unset();
    if (p.Kind() != VALUE_UNDEFINED) {
      const int st = JS_ToString(&t, &p);
      if (st == 1) JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
      if (st == 2) return;
      pattern.assign(RValue_StringText(&t), size_t(t.str != nullptr ? t.str->length : 0));
      RValue_Release(&t);
    }
    if (f.Kind() != VALUE_UNDEFINED) {
      const int st = JS_ToString(&t, &f);
      if (st == 1) JS_ThrowTypeError("Could not convert flags argument to a string in new RegExp");
      if (st == 2) return;
      flags = RValue_StringText(&t);
      RValue_Release(&t);
    }
  }
  bool g = false, i = false, m = false, malformed = false;
  for (char c : flags) {
    bool* seen = c == 'g' ? &g : c == 'i' ? &i : c == 'm' ? &m : nullptr;
    // An unknown letter and a repeated one are refused alike: "gi" passes, while "gig" fails at
    // the second g.
    if (seen == nullptr || *seen)
      malformed = true;
    else
      *seen = true;
  }
  if (malformed) JS_ThrowSyntaxError("malformed flags in RegExp");
  int options = PCRE_JAVASCRIPT_COMPAT;
  if (i) options |= PCRE_CASELESS;
  if (m) options |= PCRE_MULTILINE;
  const char* error = nullptr;
  int offset = 0;
  // PCRE stops at a zero byte: a pattern holding one is refused by it as it stands.
  pcre* code = pcre_compile(pattern.c_str(), options, &error, &offset, nullptr);
  if (code == nullptr) JS_ThrowSyntaxError(error != nullptr ? error : "NoMessage");
  const char* studyError = nullptr;
  re->compiledPattern = code;
  // pcre_study may return null when it finds nothing useful; pcre_exec accepts that, so it is no
  // error here.
  re->patternStudy = pcre_study(code, 0, &studyError);
  RValue src;
  RValue_InitStringN(&src, pattern.data(), pattern.size());
  JS_AddMember(re, "source", src, 0);
  RValue_Release(&src);
  JS_AddMember(re, "global", RValue_Bool(g), 0);
  JS_AddMember(re, "ignoreCase", RValue_Bool(i), 0);
  JS_AddMember(re, "multiline", RValue_Bool(m), 0);
  // The one member created writable, since the searches store their position in it.
  JS_AddMember(re, "lastIndex", RValue_Real(0), RVF_WRITABLE);
}

// Returns the end offset of the match, not its start, which is in ovector[0]. count is written
// only on success and may be 0 if ovector was too small. lastIndex is updated either way: to the
// end offset, or to 0 on failure.
int32_t JS_RegExpSearch(VXObjectBase* re, const char* s, int32_t len, int* ovector, int size, int* count,
                        int32_t start) {
  const int rc = SearchLoop(re, s, len, start, ovector, size, false);
  if (rc >= 0) {
    SetLastIndex(re, ovector[1], true);
    *count = rc;
    return ovector[1];
  }
  SetLastIndex(re, 0, false);
  return -1;
}

// Joins the untouched text with one replacement per match. matches must be in ascending order,
// each with at least the whole match at index 0. For "a1b2" with the digits matched and "$&$&" as
// template, it appends "a", "11", "b", "22".
std::string JS_BuildReplacement(bool function, const RValue* repl, const std::string& subject,
                                const std::vector<JSMatch>& matches) {
  std::string out;
  const std::string tmpl = function ? std::string() : std::string(RValue_StringText(repl));
  for (size_t k = 0; k < matches.size(); ++k) {
    const JSMatch& m = matches[k];
    const int32_t ms = m.starts[0], me = m.ends[0];
    // Each match also copies the text up to the next one, or to the end of the subject after the
    // last. The text before the first match is therefore added just once, when k is 0.
    const int32_t next = k + 1 < matches.size() ? matches[k + 1].starts[0] : int32_t(subject.size());
    if (k == 0) out.append(subject, 0, size_t(ms));
    if (function) {
      std::vector<RValue> args;
      for (int j = 0; j < m.count; ++j) {
        RValue v;
        RValue_InitStringN(&v, m.texts[size_t(j)].data(), m.texts[size_t(j)].size());
        args.push_back(v);
      }
      args.push_back(RValue_Real(ms));
      RValue subj;
      RValue_InitStringN(&subj, subject.data(), subject.size());
      args.push_back(subj);
      RValue r = RValue_Real(0);
      // Releases the arguments on scope exit, which covers a callback that throws. args is
      // complete by then, so the reference sees every value.
      struct Release {
        std::vector<RValue>& a;
        ~Release() {
          for (RValue& v : a) RValue_Release(&v);
        }
      } release{args};
      if (JS_IsCallableValue(repl))
        JS_CallMethod(GlobalObject, GlobalObject, &r, repl->obj, int(args.size()), args.data());
      if (r.Kind() == VALUE_UNDEFINED) {
        Runtime_FatalError("unable to add undefined to a string");
      } else {
        TextBuilder b{};
        RValue_ToText(&b, &r);
        out += TextBuilder_Text(&b);
        TextBuilder_Free(&b);
      }
      RValue_Release(&r);
    } else {
      for (size_t i = 0; i < tmpl.size(); ++i) {
        const char c = tmpl[i];
        if (c != '$') {
          out += c;
          continue;
        }
        // A lone "$" at the end of the template stays as it is.
        if (i + 1 >= tmpl.size()) {
          out += '$';
          break;
        }
        const char d = tmpl[++i];
        if (d == '$') {
          out += '$';
        } else if (d == '&') {
          out += m.texts[0];
        } else if (d == '`') {
          out.append(subject, 0, size_t(ms));
        } else if (d == '\'') {
          out.append(subject, size_t(me), std::string::npos);
        } else if (d >= '0' && d <= '9') {
          int group = d - '0';
          // Two digits are read as one group number only if the match has at least ten entries.
          // With 13 entries "$12" is group 12; with 3 it is group 1 followed by a literal "2".
          if (m.count >= 10 && i + 1 < tmpl.size() && tmpl[i + 1] >= '0' && tmpl[i + 1] <= '9') {
            group = group * 10 + (tmpl[++i] - '0');
          }
          if (group < m.count) out += m.texts[size_t(group)];
        } else {
          out += '$';
          out += d;
        }
      }
    }
    out.append(subject, size_t(me), size_t(next - me));
  }
  return out;
}

// Without the global flag this gives the same array as exec. With it, the result holds just the
// whole-match texts, or null if there were none.
void JSString_Match(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const std::string s = SelfText(self);
  RValue holder = RValue_Unset();
  VXObjectBase* re = RegExpOf(JS_Arg(argc, args, 0), &holder);
  GCRootScope root(re);
  if (!MemberBool(re, "global")) return ExecInto(result, re, s);
  SetLastIndex(re, 0, false);
  RValue a;
  JSArray_New(&a, 0);
  GCRootScope arrayRoot(a.obj);
  int32_t previous = 0;
  int n = 0;
  // What exec does for each match, less the result array: only its element 0 is kept, and an
  // array per match would copy the whole subject into its "input" every time.
  const int groups = re->compiledPattern != nullptr ? CaptureCount(re) : 0;
  std::vector<int> ov(size_t(groups + 1) * 3);
  for (;;) {
    const int rc = SearchLoop(re, s.data(), int(s.size()), MemberInt(re, "lastIndex"), ov.data(), int(ov.size()), false);
    if (rc < 0) {
      SetLastIndex(re, 0, false);
      break;
    }
    SetLastIndex(re, ov[1], true);
    int32_t k = MemberInt(re, "lastIndex");
    // Same end as last time means an empty match, so lastIndex is pushed one further. previous
    // keeps the pushed value: for x* on "ab" the searches start at 0, 1 and 2, and the one at 3
    // fails and ends the loop.
    if (k == previous) {
      SetLastIndex(re, k + 1, false);
      ++k;
    }
    const std::string t = GroupText(s, ov.data(), rc == 0 ? groups + 1 : rc, 0);
    RValue first, idx = RValue_Real(n);
    RValue_InitStringN(&first, t.data(), t.size());
    JS_ArrayPutIndex(&a, &idx, &first);
    RValue_Release(&first);
    ++n;
    previous = k;
  }
  RValue_Release(&result);
  result = n == 0 ? RValue_Null() : a;
}

// A RegExp goes to ReplaceRegExp; any other search value is converted to text and only its first
// occurrence is replaced.
void JSString_Replace(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const std::string s = SelfText(self);
  const RValue search = JS_Arg(argc, args, 0), replace = JS_Arg(argc, args, 1);
  if (JS_IsRegExp(&search)) return SetText(result, ReplaceRegExp(s, search.obj, replace));
  const std::string p = TextOf(search);
  const size_t pos = s.empty() ? std::string::npos : p.empty() ? 0 : Utf8_FindSubstring(s, p);
  if (pos == std::string::npos) return SetText(result, s);
  std::string inserted;
  if (JS_IsCallableValue(&replace)) {
    RValue callArgs[3];
    RValue_InitStringN(&callArgs[0], p.data(), p.size());
    callArgs[1] = RValue_Real(double(pos));
    RValue_InitStringN(&callArgs[2], s.data(), s.size());
    RValue r = RValue_Undefined();
    try {
      JS_CallMethod(GlobalObject, GlobalObject, &r, replace.obj, 3, callArgs);
    } catch (...) {
      RValue_Release(&callArgs[0]);
      RValue_Release(&callArgs[2]);
      throw;
    }
    RValue_Release(&callArgs[0]);
    RValue_Release(&callArgs[2]);
    TextBuilder b{};
    RValue_ToText(&b, &r);
    inserted = TextBuilder_Text(&b);
    TextBuilder_Free(&b);
    RValue_Release(&r);
  } else {
    const std::string r = TextOf(replace);
    // Expands the template as JS_BuildReplacement does, but there are no groups, so "$1" stays
    // literal. Replacing "b" in "abcb" with "[$`]" puts the text before the match in the brackets:
    // "a[a]cb".
    for (size_t i = 0; i < r.size(); ++i) {
      if (r[i] != '$' || i + 1 >= r.size()) {
        inserted += r[i];
        continue;
      }
      const char d = r[++i];
      if (d == '$')
        inserted += '$';
      else if (d == '&')
        inserted += p;
      else if (d == '`')
        inserted.append(s, 0, pos);
      else if (d == '\'')
        inserted.append(s, pos + p.size(), std::string::npos);
      else {
        inserted += '$';
        inserted += d;
      }
    }
  }
  SetText(result, s.substr(0, pos) + inserted + s.substr(pos + p.size()));
}

void JSString_Search(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const std::string s = SelfText(self);
  RValue holder = RValue_Unset();
  VXObjectBase* re = RegExpOf(JS_Arg(argc, args, 0), &holder);
  GCRootScope root(re);
  int ov[30];
  // Starts at 0 whatever lastIndex or the global flag say, and leaves lastIndex alone. Only ov[0]
  // is used, so the fixed buffer suffices for patterns with many groups.
  const int rc = SearchLoop(re, s.data(), int(s.size()), 0, ov, 30, true);
  RValue_Release(&result);
  result = RValue_Real(rc >= 0 ? ov[0] : -1);
}

void JSString_Split(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const std::string s = SelfText(self);
  RValue a;
  JSArray_New(&a, 0);
  RValue_Release(&result);
  // result takes the array before anything is appended, so the early returns below need no further
  // step.
  result = a;
  GCRootScope root(a.obj);
  auto append = [&](const std::string& piece) {
    RValue v;
    RValue_InitStringN(&v, piece.data(), piece.size());
    JSArray_Push(a.obj, &v);
    RValue_Release(&v);
  };
  int32_t lim = -1;
  if (argc >= 2 && args[1].Kind() != VALUE_UNDEFINED) {
    RValue u = RValue_Real(0);
    JS_ToUint32(&u, &args[1]);
    // The largest unsigned limit, 4294967295, becomes -1 here, the same value as no limit given.
    lim = int32_t(uint32_t(u.real));
  }
  const RValue sep = JS_Arg(argc, args, 0);
  if (sep.Kind() == VALUE_UNDEFINED) return append(s);
  const bool regexp = JS_IsRegExp(&sep);
  // The separator is converted before the limit is tested, so a failing conversion throws even
  // with a limit of 0.
  const std::string r = regexp ? std::string() : TextOf(sep);
  if (lim == 0) return;
  if (regexp) return SplitRegExp(a.obj, sep.obj, s, lim);
  // Returns the offset just after a separator found at q, or -1. The bounds check comes first so
  // that memcmp never reads beyond the text.
  auto matchAt = [&](size_t q) -> int64_t {
    if (q + r.size() > s.size()) return -1;
    return std::memcmp(s.data() + q, r.data(), r.size()) == 0 ? int64_t(q + r.size()) : -1;
  };
  if (s.empty()) {
    if (matchAt(0) < 0) append(s);
    return;
  }
  size_t p = 0, q = 0;
  int n = 0;
  while (q != s.size()) {
    const int64_t e = matchAt(q);
    // The end equals p only for an empty separator at the piece start. Stepping on makes "ab"
    // split by "" give "a" and "b" rather than loop on empty pieces.
    if (e < 0 || size_t(e) == p) {
      ++q;
      continue;
    }
    append(s.substr(p, q - p));
    if (++n == lim) return;
    p = size_t(e);
    q = p;
  }
  append(s.substr(p));
}

void JS_InitRegExp() {
  // Gives the object system the function for freeing compiled patterns, which come from PCRE's own
  // allocator.
  ObjectPatternFree = [](void* p) { pcre_free(p); };
  RValue pv;
  JS_NewPlainObject(&pv);
  VXObjectBase* proto = pv.obj;
  // The prototype has the RegExp class, so RegExpSelf accepts it although no pattern is compiled
  // for it here. The null checks on compiledPattern cover that case.
  proto->className = kClassRegExp;
  JS_SetRoot(&JS_Roots.regExpPrototype, proto);
  JS_AddMethod(proto, "toString", F_RegExpToString, 0);
  JS_AddMethod(proto, "exec", F_Exec, 1);
  JS_AddMethod(proto, "test", F_Test, 1);
  CScriptRef* ctor = JS_NewNativeFunction(JS_RegExpConstruct, 2, true);
  // Roots the constructor until it is linked to the prototype and the global object, as adding
  // members may create new objects.
  GCRootScope root(ctor);
  ctor->construct = JS_RegExpConstruct;
  JS_AddMember(proto, "constructor", RValue_Object(ctor), 0);
  JS_SetSlot(ctor, 0, proto, RVF_CONFIGURABLE | RVF_WRITABLE);
  if (GlobalObject != nullptr) GlobalObject->AddRValue("RegExp", RValue_Object(ctor), 0);
}
