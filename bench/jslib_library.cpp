// The script object library against its peers: a global replace and an exec over a 1 MB text
// against PCRE alone with the same patterns; JSON.parse and JSON.stringify of a 1 MB document
// against RapidJSON; instance creation with ObjectLibraryMode on and off.
#include <benchmark/benchmark.h>
#include <pcre.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

#include "core/gc.h"
#include "core/method.h"
#include "core/value_ops.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/js_regexp.h"
#include "jslib/jslib.h"
#include "script/builtin_vars_registry.h"
#include "script/global_vars.h"
#include "script/runtime_flags.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"
#include "world/instance.h"

namespace {

// Builds the script runtime on the first call and does nothing on later ones, because a
// function-local static is initialised once. Each benchmark that uses the library calls this
// before its timing loop, so any one of them can run alone and the setup is not measured.
// Code_ScriptObjectLibrary is raised before the two install calls.
void Library() {
  static const bool built = [] {
    VarName_Init(4, 4);
    ScriptRuntime_InstallHooks();
    GlobalObject_Create(4);
    BuiltinVar_RegisterAll();
    Code_ScriptObjectLibrary = true;
    JSLib_Install();
    JS_InitStandardObjects();
    return true;
  }();
  (void)built;
}

const std::string& Text() {
  static const std::string text = [] {
    std::string s;
    // The loop stops at the first size of 1 MiB or more, so the text runs slightly over. No word
    // in it contains an "n", so the "needle" added at the end is the only match for "ne+dle", and
    // a search must cross the whole text to reach it.
    for (int i = 0; s.size() < 1024 * 1024; ++i) s += "lorem ipsum dolor " + std::to_string(i) + " ";
    return s + "needle";
  }();
  return text;
}

// Finds the method on holder but runs it with self as the receiver. The two differ for replace,
// which is taken from the String prototype and applied to a plain object. The method must be
// reachable from holder. The args stay the caller's to release, and so does the returned value.
RValue Call(VXObjectBase* holder, VXObjectBase* self, const char* method, std::vector<RValue>& args) {
  RValue f = RValue_Unset();
  JS_Get(holder, &f, method);
  RValue r = RValue_Undefined();
  JS_CallMethod(self, self, &r, f.obj, int(args.size()), args.data());
  return r;
}

VXObjectBase* NewRegExp(const char* pattern, const char* flags) {
  RValue args[2];
  RValue_InitCString(&args[0], pattern);
  RValue_InitCString(&args[1], flags);
  RValue r = RValue_Undefined();
  JS_RegExpConstruct(r, nullptr, nullptr, 2, args);
  RValue_Release(&args[0]);
  RValue_Release(&args[1]);
  // Pinned because only C++ code holds the object, while the JSON parse benchmark runs full
  // collections.
  GC_PinObject(r.obj);
  return r.obj;
}

// A self whose text is the 1 MB subject (through its toString), so that the subject is not a String
// object with a member per code unit.
void SubjectText(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  // The old result is let go before the new string is written over it. This runs whenever the
  // subject is asked for its text, so inside a timing loop the building of the 1 MB string is
  // measured too.
  RValue_Release(&result);
  RValue_InitStringN(&result, Text().data(), Text().size());
}
VXObjectBase* NewSubject() {
  RValue o;
  JS_NewPlainObject(&o);
  JS_AddMethod(o.obj, "toString", SubjectText, 0);
  GC_PinObject(o.obj);
  return o.obj;
}

void BM_Library_GlobalReplace(benchmark::State& state) {
  Library();
  VXObjectBase* re = NewRegExp("o+", "g");
  VXObjectBase* subject = NewSubject();
  for (auto _ : state) {
    std::vector<RValue> args = {RValue_Object(re), RValue_Undefined()};
    // The replacement string is made and released within each pass, so strings do not pile up. The
    // regular expression beside it is pinned and reused.
    RValue_InitCString(&args[1], "0");
    RValue r = Call(JS_Roots.stringPrototype, subject, "replace", args);
    benchmark::DoNotOptimize(r.str);
    RValue_Release(&r);
    RValue_Release(&args[1]);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(Text().size()));
}

// The same work with PCRE alone: every match found, the first 100 replaced.
void BM_Pcre_GlobalReplace(benchmark::State& state) {
  const char* error;
  int offset;
  pcre* code = pcre_compile("o+", PCRE_JAVASCRIPT_COMPAT, &error, &offset, nullptr);
  // Studied without a JIT option, so pcre_exec interprets the pattern. The study result may be
  // null, which pcre_exec accepts.
  pcre_extra* study = pcre_study(code, 0, &error);
  const std::string& s = Text();
  for (auto _ : state) {
    std::string out;
    // PCRE wants an offset vector whose size is a multiple of three: two thirds hold start and end
    // pairs, the rest is its workspace. Here last is the end of the text already copied to out,
    // and start is where the next search begins.
    int ov[30], start = 0, last = 0, n = 0;
    while (pcre_exec(code, study, s.data(), int(s.size()), start, 0, ov, 30) >= 0) {
      if (n++ < 100) {
        // Copies the gap before the match, then the replacement. In "lorem ipsum dolor" the first
        // "o" gives ov = {1, 2}, so "l" and "0" are written and last becomes 2; the next match at
        // 13 copies the 11 bytes "rem ipsum d".
        out.append(s, size_t(last), size_t(ov[0] - last));
        out += "0";
        last = ov[1];
      }
      // A match that ends where the search began is empty, and stepping one byte on keeps such a
      // pattern from looping forever. "o+" takes at least one byte, so here start moves to the
      // match's end.
      start = ov[1] == start ? start + 1 : ov[1];
    }
    // After the hundredth replacement last no longer moves, so this copies the rest of the text
    // unchanged, later matches included.
    out.append(s, size_t(last), std::string::npos);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(s.size()));
  pcre_free(study);
  pcre_free(code);
}

void BM_Library_Exec(benchmark::State& state) {
  Library();
  // There is no "g" flag on purpose: under the ECMAScript rules a global exec would leave
  // lastIndex after the match at the end of the text, and the next pass would start there and find
  // nothing.
  VXObjectBase* re = NewRegExp("ne+dle", "");
  RValue subject;
  RValue_InitStringN(&subject, Text().data(), Text().size());
  for (auto _ : state) {
    std::vector<RValue> args = {subject};
    RValue r = Call(re, re, "exec", args);
    benchmark::DoNotOptimize(r.obj);
  }
  RValue_Release(&subject);
  state.SetBytesProcessed(state.iterations() * int64_t(Text().size()));
}

// PCRE alone, with the library's loop: one pcre_exec per start byte until a match.
void BM_Pcre_Exec(benchmark::State& state) {
  const char* error;
  int offset;
  pcre* code = pcre_compile("ne+dle", PCRE_JAVASCRIPT_COMPAT, &error, &offset, nullptr);
  pcre_extra* study = pcre_study(code, 0, &error);
  const std::string& s = Text();
  for (auto _ : state) {
    int ov[30];
    const int rc = pcre_exec(code, study, s.data(), int(s.size()), 0, 0, ov, 30);
    benchmark::DoNotOptimize(rc);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(s.size()));
  pcre_free(study);
  pcre_free(code);
}

const std::string& Document() {
  static const std::string doc = [] {
    std::string s = "[";
    for (int i = 0; s.size() < 1024 * 1024; ++i) {
      if (i) s += ",";
      // The first record is {"id":0,"name":"item 0","ok":true}; the comma is written ahead of each
      // record except the first, so the array has no trailing one.
      s += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) + "\",\"ok\":true}";
    }
    return s + "]";
  }();
  return doc;
}

void BM_Library_JsonParse(benchmark::State& state) {
  Library();
  // Library() has to come first, since it creates GlobalObject, where JSON is looked up.
  VXObjectBase* json = GlobalObject->FindMember("JSON")->obj;
  RValue text;
  RValue_InitStringN(&text, Document().data(), Document().size());
  for (auto _ : state) {
    std::vector<RValue> args = {text};
    RValue r = Call(json, json, "parse", args);
    benchmark::DoNotOptimize(r.obj);
    // Each pass leaves a whole parsed tree behind. Collecting it with the timer paused keeps the
    // heap from growing from pass to pass and leaves this collection out of the parse time.
    state.PauseTiming();
    GC_CollectAll();
    state.ResumeTiming();
  }
  RValue_Release(&text);
  state.SetBytesProcessed(state.iterations() * int64_t(Document().size()));
}

void BM_RapidJson_Parse(benchmark::State& state) {
  for (auto _ : state) {
    // A new Document for each pass, destroyed at its end, so both allocating and freeing the tree
    // are timed.
    rapidjson::Document d;
    d.Parse(Document().c_str());
    benchmark::DoNotOptimize(d.IsArray());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(Document().size()));
}

// An object of members: JSON.stringify writes library objects as structs, members only.
const std::string& ObjectDocument() {
  static const std::string doc = [] {
    std::string s = "{";
    for (int i = 0; s.size() < 1024 * 1024; ++i) {
      if (i) s += ",";
      // The running number makes each key unique, as in "key0":"item 0","key1":"item 1", so no
      // member overwrites another when the text is parsed.
      s += "\"key" + std::to_string(i) + "\":\"item " + std::to_string(i) + "\"";
    }
    return s + "}";
  }();
  return doc;
}

void BM_Library_JsonStringify(benchmark::State& state) {
  Library();
  VXObjectBase* json = GlobalObject->FindMember("JSON")->obj;
  RValue text;
  RValue_InitStringN(&text, ObjectDocument().data(), ObjectDocument().size());
  std::vector<RValue> parseArgs = {text};
  RValue value = Call(json, json, "parse", parseArgs);
  // The parsed object is the input of every pass, so it is pinned before the loop. Parsing happens
  // once and is not timed.
  GC_PinObject(value.obj);
  for (auto _ : state) {
    std::vector<RValue> args = {value};
    RValue r = Call(json, json, "stringify", args);
    benchmark::DoNotOptimize(r.str);
    RValue_Release(&r);
  }
  RValue_Release(&text);
  state.SetBytesProcessed(state.iterations() * int64_t(ObjectDocument().size()));
}

void BM_RapidJson_Stringify(benchmark::State& state) {
  rapidjson::Document d;
  d.Parse(ObjectDocument().c_str());
  for (auto _ : state) {
    // Buffer and writer are new in each pass, so growing the buffer is part of the time, while the
    // parsed document is reused.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(Document().size()));
}

// Times one instance's creation and deletion together. The runtime is fully built for both
// settings, so the two benchmarks differ only in the flag. Each pass uses a new id, counting up
// from 100000.
void InstanceCreation(benchmark::State& state, bool library) {
  Library();
  Code_ScriptObjectLibrary = library;
  int32_t id = 100000;
  for (auto _ : state) {
    CInstance* inst = new CInstance(0, 0, id++, -1, false);
    benchmark::DoNotOptimize(inst);
    Instance_Delete(inst);
  }
  // Put back to the value Library() set. Library() does its work only once, so it would not
  // restore the flag for benchmarks that run later.
  Code_ScriptObjectLibrary = true;
}
void BM_InstanceCreation_LibraryOff(benchmark::State& state) {
  InstanceCreation(state, false);
}
void BM_InstanceCreation_LibraryOn(benchmark::State& state) {
  InstanceCreation(state, true);
}

BENCHMARK(BM_Library_GlobalReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre_GlobalReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Library_Exec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre_Exec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Library_JsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJson_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Library_JsonStringify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJson_Stringify)->Unit(benchmark::kMillisecond);
// These two keep the default unit of nanoseconds, as a pass is a single create and delete.
BENCHMARK(BM_InstanceCreation_LibraryOff);
BENCHMARK(BM_InstanceCreation_LibraryOn);

}  // namespace
