// The global values and functions, the library's mirror of the engine's vocabulary ("ad"), and
// JSON with its tree conversions.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/gc.h"
#include "core/method.h"
#include "core/value_ops.h"
#include "data/json_convert.h"
#include "data/json_tokenizer.h"
#include "data/json_value.h"
#include "jslib/js_array.h"
#include "jslib/js_convert.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_json.h"
#include "jslib/js_object.h"
#include "jslib/js_standard.h"
#include "script/builtin_variables.h"
#include "script/constants.h"
#include "script/function_table.h"
#include "script/global_vars.h"

namespace {

// The old content is released before the overwrite, since plain assignment would drop whatever
// reference result still held.
void SetReal(RValue& result, double d) {
  RValue_Release(&result);
  result = RValue_Real(d);
}

// n starts as NaN and the conversion status is ignored, so nothing is raised here for an argument
// that will not convert. Any kind other than a real is read back through the 64-bit integer field.
double NumberOf(const RValue& v) {
  RValue n = RValue_Real(JS_LibraryNaN());
  JS_ToNumberStatus(&n, &v, 0);
  return n.Kind() == VALUE_REAL ? n.real : double(n.i64);
}

void F_IsNaN(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const double x = NumberOf(JS_Arg(argc, args, 0));
  RValue_Release(&result);
  // NaN is the one double that differs from itself, so x != x is the whole test.
  result = RValue_Bool(x != x);
}

void F_IsFinite(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const double x = NumberOf(JS_Arg(argc, args, 0));
  RValue_Release(&result);
  result = RValue_Bool(!Double_IsNanOrInf(&x));
}

bool ParseBlank(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The text of argument 0; false (TypeError raised) when it cannot be converted.
bool TextArg(int argc, RValue* args, std::string* out, const char* failure) {
  // args[0] is read without looking at argc, so callers must rule out an empty argument list
  // first, as both parsers do. Status 1 raises the TypeError here; any other non-zero status
  // returns false without raising.
  RValue t = RValue_Unset();
  const int st = JS_ToString(&t, &args[0]);
  if (st != 0) {
    RValue_Release(&t);
    if (st == 1) JS_ThrowTypeError(failure);
    return false;
  }
  (void)argc;
  // The length comes from the string object, with 0 when there is none. The copy lets t be
  // released before the caller starts parsing.
  out->assign(RValue_StringText(&t), size_t(t.str != nullptr ? t.str->length : 0));
  RValue_Release(&t);
  return true;
}

void F_ParseFloat(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 1) return SetReal(result, JS_LibraryNaN());
  std::string s;
  if (!TextArg(argc, args, &s, "parseFloat expects a string as the first argument")) return;
  const char* p = s.c_str();
  while (ParseBlank(*p)) ++p;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise be taken for this call's.
  errno = 0;
  const double x = std::strtod(p, &end);
  // end == p means no number was found at all. ERANGE is also reported for underflow, so the
  // infinity test limits that branch to overflow. Trailing text is ignored: "3.5abc" gives 3.5.
  if (end == p || (errno == ERANGE && std::isinf(x))) return SetReal(result, JS_LibraryNaN());
  SetReal(result, x);
}

// Reads blanks, one sign, an optional 0x prefix and then digits until the first character that is
// none in the radix. "-12px" gives sign -1, n = 12 and the result -12; "0x1F" without a radix
// switches to 16 and gives 1 * 16 + 15 = 31.
void F_ParseInt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 1) return SetReal(result, JS_LibraryNaN());
  std::string s;
  if (!TextArg(argc, args, &s, "parseInt expects a string as the first argument")) return;
  const char* p = s.c_str();
  while (ParseBlank(*p)) ++p;
  int32_t sign = 1;
  if (*p == '-') {
    sign = -1;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  // Zero means that no radix was given, and the text then decides between 10 and 16.
  int32_t r = 0;
  if (argc > 1) {
    RValue rv = RValue_Real(0);
    JS_ToInt32(&rv, &args[1]);
    r = int32_t(rv.real);
  }
  // p[1] is read only after p[0] proved to be '0', so the test cannot run past the terminating NUL
  // of a short text.
  const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (r != 0) {
    if (r < 2 || r > 36) return SetReal(result, JS_LibraryNaN());
    // The prefix is skipped only for radix 16. Under another explicit radix it stays in the text
    // and its characters are judged as digits.
    if (r == 16 && hex) p += 2;
  } else {
    r = 10;
    if (hex) {
      p += 2;
      r = 16;
    }
  }
  // At least one digit is required, otherwise a text without digits would come out as 0 instead of
  // NaN.
  if (JS_DigitValue(uint8_t(*p), r) < 0) return SetReal(result, JS_LibraryNaN());
  // Unsigned arithmetic wraps modulo 2^32 where signed overflow would be undefined. Multiplying by
  // the sign cast to unsigned negates in the same arithmetic.
  uint32_t n = 0;
  for (int d; (d = JS_DigitValue(uint8_t(*p), r)) >= 0; ++p) n = n * uint32_t(r) + uint32_t(d);
  SetReal(result, double(int32_t(n * uint32_t(sign))));
}

// Converts the argument to text, tokenizes it into a tree and turns the tree into library values.
// The code after each raise relies on the raise leaving the function, which is why the tree is
// released before it.
void F_JsonParse(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const RValue v = JS_Arg(argc, args, 0);
  RValue t = RValue_Unset();
  const int st = JS_ToString(&t, &v);
  if (st != 0) {
    RValue_Release(&t);
    if (st == 1) JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    return;
  }
  const std::string s(RValue_StringText(&t), size_t(t.str != nullptr ? t.str->length : 0));
  RValue_Release(&t);
  JsonTokenizer* tok = JsonTokenizerNew();
  JsonValue* parsed = JsonTokenizerRun(tok, s.data(), int32_t(s.size()));
  // The error and the stop position are read out first because they are fields of the tokenizer
  // freed below; the tree is used on its own after that.
  const int64_t error = tok->error;
  const int32_t stop = tok->charOffset;
  JsonTokenizerFree(tok);
  // Stopping before the end, on an error or after a whole value, names where it stopped.
  if (stop < int32_t(s.size())) {
    JsonRelease(parsed);
    char message[128];
    std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input", stop);
    JS_ThrowSyntaxError(message);
  }
  // Reached only when the tokenizer stopped at the end of the text, so there is no position worth
  // naming.
  if (error != JTE_SUCCESS) {
    JsonRelease(parsed);
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
  }
  RValue_Release(&result);
  result = RValue_Undefined();
  // The destructor releases the tree however the scope is left, including by an exception out of
  // the conversion.
  struct Release {
    JsonValue* v;
    ~Release() { JsonRelease(v); }
  } release{parsed};
  JS_JsonToValue(parsed, &result);
}

void F_JsonStringify(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const RValue v = JS_Arg(argc, args, 0);
  JsonValue* j = RValueToJson(&v);
  RValue_Release(&result);
  // A value with no JSON tree is written as the text null. The tree is released only after the
  // result has been built from its text.
  RValue_InitCString(&result, j != nullptr ? JsonToText(j) : "null");
  JsonRelease(j);
}

}  // namespace

// Recurses through the array and object converters, so the call depth follows the nesting of the
// document. A null pointer counts as JSON null. An unknown type leaves out untouched, which is why
// callers set it to undefined beforehand.
void JS_JsonToValue(JsonValue* j, RValue* out) {
  const int32_t type = j == nullptr ? JSON_NULL : JsonTypeOf(j);
  switch (type) {
    case JSON_NULL:
    case JSON_BOOLEAN:
    case JSON_DOUBLE:
    case JSON_INT:
    case JSON_STRING:
      JsonScalarToRValue(j, out);
      return;
    case JSON_OBJECT:
      JS_JsonObjectToObject(j, out);
      return;
    case JSON_ARRAY:
      JS_JsonArrayToArray(j, out);
      return;
    default:
      return;
  }
}

void JS_JsonArrayToArray(JsonValue* j, RValue* out) {
  const int32_t n = JsonArrayLength(j);
  JSArray_New(out, n);
  VXObjectBase* store = JS_ElementStore(out->obj);
  // Converting the items allocates objects, and until the caller stores the array nothing else is
  // sure to keep it from being collected.
  GCRootScope root(out->obj);
  for (int32_t i = 0; i < n; ++i) {
    RValue v = RValue_Undefined();
    JS_JsonToValue(JsonArrayItem(j, i), &v);
    JS_ElementStorePut(store, uint32_t(i), &v);
    // The store took its own copy of v, so this reference has to be given up.
    RValue_Release(&v);
  }
}

void JS_JsonObjectToObject(JsonValue* j, RValue* out) {
  JS_NewPlainObject(out);
  VXObjectBase* o = out->obj;
  GCRootScope root(o);
  const JsonObjectBody* body = JsonObjectMembers(j);
  // A null body means an object without members and leaves the new object empty.
  for (int32_t i = 0; body != nullptr && i < body->count; ++i) {
    RValue v = RValue_Undefined();
    JS_JsonToValue(body->members[i].value, &v);
    JS_AddMember(o, body->members[i].name, v, RVF_ENUMERABLE | RVF_CONFIGURABLE | RVF_WRITABLE);
    RValue_Release(&v);
  }
}

// Needs JS_Roots.objectPrototype to be set already, since both the global object and the mirror
// take it as their prototype. Without a global object nothing is set up.
void JS_InitGlobal() {
  VXObjectBase* g = GlobalObject;
  if (g == nullptr) return;
  GCRootScope root(g);
  // Bits 0 make these three values read-only, hidden from enumeration and impossible to delete.
  g->AddRValue("undefined", RValue_Undefined(), 0);
  g->AddRValue("NaN", RValue_Real(JS_LibraryNaN()), 0);
  g->AddRValue("Infinity", RValue_Real(HUGE_VAL), 0);
  const struct {
    const char* name;
    BuiltinFunction fn;
  } functions[] = {
      {"isNaN", F_IsNaN},           {"isFinite", F_IsFinite},
      {"parseInt", F_ParseInt},     {"parseFloat", F_ParseFloat},
      {"decodeURI", JS_Unimplemented}, {"decodeURIComponent", JS_Unimplemented},
      {"encodeURI", JS_Unimplemented}, {"encodeURIComponent", JS_Unimplemented},
  };
  for (const auto& f : functions)
    g->AddRValue(f.name, RValue_Object(JS_NewNativeFunction(f.fn, 0, false)), RVF_CONFIGURABLE | RVF_WRITABLE);
  g->className = kClassObject;
  g->flags |= OBJ_EXTENSIBLE;
  // With these hooks and the extensible flag the engine's own global object obeys the same member
  // rules as one made by JS_InitPlainObject.
  g->getHook = JS_DefaultGetHook;
  g->deleteHook = JS_DefaultDeleteHook;
  g->defineHook = JS_DefaultDefineHook;
  g->SetPrototype(JS_Roots.objectPrototype);

  RValue lv;
  JS_NewPlainObject(&lv);
  VXObjectBase* ad = lv.obj;
  ad->SetPrototype(JS_Roots.objectPrototype);
  // Pinned before the tables are walked, because each row allocates and the mirror is not yet
  // reachable from anywhere else.
  JS_SetRoot(&JS_Roots.libraryGlobal, ad);
  for (int32_t i = 0; i < FunctionTable_Count; ++i) {
    const BuiltinFunctionEntry& row = FunctionTable[i];
    // Two areas may register one name; calls by name take the first row, and so does the mirror.
    if (ad->FindMember(BuiltinFunctionEntry_Name(&row))) continue;
    CScriptRef* f = JS_NewNativeFunction(row.implementation, row.argumentCount, false);
    JS_AddMember(ad, BuiltinFunctionEntry_Name(&row), RValue_Object(f), RVF_ENUMERABLE);
  }
  for (int32_t i = 0; i < ConstantTable.count; ++i) {
    // The name global is skipped here; the member of that name is added to g further down and
    // refers to g itself.
    if (ConstantTable.names[size_t(i)] == nullptr || std::strcmp(ConstantTable.names[size_t(i)], "global") == 0)
      continue;
    JS_AddMember(ad, ConstantTable.names[size_t(i)], ConstantTable.values[size_t(i)], RVF_ENUMERABLE);
  }
  for (int32_t i = 0; i < BuiltinVarTable.count; ++i) {
    const BuiltinVarEntry& row = BuiltinVarTable.rows[i];
    if (row.name == nullptr || !IsGlobalBuiltinVariableName(row.name)) continue;
    // An accessor pair is stored instead of a value, so a read goes to the getter and does not see
    // a copy frozen at start-up. A row without a setter passes null.
    VXObjectBase* pair = JS_NewBuiltinAccessor(row.getter, row.hasSetter ? row.setter : nullptr);
    JS_AddMember(ad, row.name, RValue_Object(pair), RVF_ENUMERABLE);
  }
  g->AddRValue("ad", RValue_Object(ad), RVF_ENUMERABLE);
  g->AddRValue("global", RValue_Object(g), RVF_ENUMERABLE);
  JS_SetRoot(&JS_Roots.global, g);
  // Global-scope lookups that miss in GlobalObject go on into the library's global object.
  g->poolLink2 = ad;
}

void JS_InitJSON() {
  RValue jv;
  JS_NewPlainObject(&jv);
  VXObjectBase* json = jv.obj;
  // Adding the two methods allocates while the new object is still unreachable from the global
  // object.
  GCRootScope root(json);
  json->className = "JSON";
  JS_AddMethod(json, "parse", F_JsonParse, 0);
  JS_AddMethod(json, "stringify", F_JsonStringify, 0);
  if (GlobalObject != nullptr) GlobalObject->AddRValue("JSON", RValue_Object(json), 0);
}
