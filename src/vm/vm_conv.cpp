// conv: typed conversions between stack entries.
#include "vm/vm_parts.h"

#include "jslib/js_convert.h"

using namespace vm;

namespace vm {

uint8_t* DoConvIntToVar(uint32_t, uint8_t* sp, const uint8_t*, BytecodeContext*) {
  int32_t i = Rd<int32_t>(sp);
  sp -= 12;
  WrV(sp, RValue_Real(i));
  return sp;
}

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  const int mode = VM_Mode(word);
  const int t1 = VM_Type1(word), t2 = VM_Type2(word);
  const int s1 = StackEntrySize(t1);
  if (mode & 1) {
    RValue v;
    ReadEntryValue(&v, t1, sp);
    if (v.Kind() == VALUE_UNSET) ThrowReferenceError("could not find lhs variable on conv");
    bool b = JS_ToBoolean(&v);
    ReleaseEntry(sp, t1);
    uint8_t* out = sp + s1 - 4;
    Wr<int32_t>(out, b ? 1 : 0);
    return out;
  }
  if (mode & 2) {
    RValue v;
    ReadEntryValue(&v, t1, sp);
    if (v.Kind() == VALUE_UNSET) ThrowReferenceError("could not find lhs variable on conv");
    RValue n = RValue_Unset();
    // The operand is this instruction's: it goes before a failed conversion's error, and when
    // the conversion itself throws (a valueOf of the script's).
    int status;
    try {
      status = JS_ToNumberStatus(&n, &v, 0);
    } catch (...) {
      RValue_Release(&n);
      ReleaseEntry(sp, t1);
      throw;
    }
    if (status == 1) {
      RValue_Release(&n);
      ReleaseEntry(sp, t1);
      ThrowTypeError("DoConv - could not convert expr to a number");
    }
    double d = RValue_ToReal(&n);
    RValue_Release(&n);
    ReleaseEntry(sp, t1);
    uint8_t* out = sp + s1 - 16;
    WrV(out, RValue_Real(d));
    return out;
  }
  // Typed conversion: classify the source.
  int src = t1;
  double d = 0;
  float f = 0;
  int32_t i = 0;
  int64_t l = 0;
  CountedString* s = nullptr;
  bool ownsString = true;
  bool undefinedOrNull = false;
  switch (t1) {
    case VMT_DOUBLE:
      d = Rd<double>(sp);
      break;
    case VMT_FLOAT:
      f = Rd<float>(sp);
      break;
    case VMT_INT:
    case VMT_BOOL:
      i = Rd<int32_t>(sp);
      break;
    case VMT_LONG:
      l = Rd<int64_t>(sp);
      break;
    case VMT_STRING:
      s = Rd<CountedString*>(sp);
      break;
    case VMT_VAR: {
      RValue v = RdV(sp);
      switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
          src = VMT_DOUBLE;
          d = v.real;
          break;
        case VALUE_STRING:
          src = VMT_STRING;
          s = v.str;
          break;
        case VALUE_INT32:
          src = VMT_INT;
          i = v.i32;
          break;
        case VALUE_INT64:
        case VALUE_OBJECT:
          src = VMT_LONG;
          l = v.i64;
          break;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
          undefinedOrNull = true;
          break;
        // The entry is this instruction's to release, also when the error ends the run quietly.
        case VALUE_ARRAY:
          RValue_Release(&v);
          VM_Error(ctx, "DoConv :1: illegal array use");
          return sp;
        case VALUE_PTR:
          RValue_Release(&v);
          VM_Error(ctx, "DoConv :1: illegal pointer use");
          return sp;
        case VALUE_UNSET:
          VM_Error(ctx, "DoConv :1: Could not find variable");
          return sp;
        default:
          RValue_Release(&v);
          VM_Error(ctx, "DoConv :1: Malformed variable");
          return sp;
      }
      break;
    }
    default:
      VM_Error(ctx, "DoConv :: Execution Error");
      return sp;
  }
  const int s2 = StackEntrySize(t2);
  uint8_t* out = sp + s1 - s2;
  if (undefinedOrNull) {
    if (t2 != VMT_BOOL) {
      VM_Error(ctx, "DoConv :1: illegal undefined/null use");
      return sp;
    }
    Wr<int32_t>(out, 0);
    return out;
  }
  const char* text = s != nullptr && s->text != nullptr ? s->text : "";
  auto releaseSource = [&] {
    if (src == VMT_STRING && ownsString && s != nullptr) RValue_StringRelease(s);
  };
  auto parseReal = [&]() {
    char* e = nullptr;
    double x = std::strtod(text, &e);
    if (e == text) Runtime_FatalError("unable to convert string \"%s\" to float", text);
    return e == text ? 0.0 : x;
  };
  auto parseLong = [&]() -> int64_t {
    char* e = nullptr;
    long long x = std::strtoll(text, &e, 10);
    if (e == text) Runtime_FatalError("unable to convert string \"%s\" to int64", text);
    return e == text ? 0 : x;
  };
  auto asDouble = [&]() -> double {
    switch (src) {
      case VMT_DOUBLE:
        return d;
      case VMT_FLOAT:
        return f;
      case VMT_INT:
        return i;
      case VMT_LONG:
        return static_cast<double>(l);
      case VMT_BOOL:
        return i != 0 ? 1.0 : 0.0;
      default:
        return parseReal();
    }
  };
  auto asLong = [&]() -> int64_t {
    switch (src) {
      case VMT_DOUBLE: {
        double x = d;
        return (x > -9223372036854775808.0 && x < 9223372036854775808.0) ? static_cast<int64_t>(x)
                                                                         : INT64_MIN;
      }
      case VMT_FLOAT: {
        double x = f;
        return (x > -9223372036854775808.0 && x < 9223372036854775808.0) ? static_cast<int64_t>(x)
                                                                         : INT64_MIN;
      }
      case VMT_INT:
        return i;
      case VMT_LONG:
        return l;
      case VMT_BOOL:
        return i != 0 ? 1 : 0;
      default:
        return parseLong();
    }
  };
  try {
    switch (t2) {
      case VMT_DOUBLE:
        Wr<double>(out, asDouble());
        break;
      case VMT_FLOAT:
        Wr<float>(out, static_cast<float>(asDouble()));
        break;
      case VMT_INT:
        if (src == VMT_DOUBLE || src == VMT_FLOAT) {
          double x = src == VMT_DOUBLE ? d : f;
          Wr<int32_t>(out, (x > -2147483649.0 && x < 2147483648.0) ? static_cast<int32_t>(x) : INT32_MIN);
        } else {
          Wr<int32_t>(out, static_cast<int32_t>(static_cast<uint32_t>(asLong())));
        }
        break;
      case VMT_LONG:
        Wr<int64_t>(out, asLong());
        break;
      case VMT_BOOL: {
        bool b;
        switch (src) {
          case VMT_DOUBLE:
            b = d > 0.5;
            break;
          case VMT_FLOAT:
            b = f > 0.5f;
            break;
          case VMT_INT:
            b = i > 0;
            break;
          case VMT_LONG:
            b = l > 0;
            break;
          case VMT_BOOL:
            b = i != 0;
            break;
          default: {
            bool failed = false;
            b = RValue_ParseBool(text, true, &failed);
            break;
          }
        }
        Wr<int32_t>(out, b ? 1 : 0);
        break;
      }
      case VMT_VAR: {
        RValue v;
        switch (src) {
          case VMT_LONG:
            v = RValue_Int64(l);
            break;
          case VMT_BOOL:
            v = RValue_Bool(i != 0);
            break;
          case VMT_STRING:
            v = RValue_OfKind(VALUE_STRING);
            v.str = s;
            ownsString = false;
            break;
          default:
            v = RValue_Real(asDouble());
            break;
        }
        WrV(out, v);
        break;
      }
      case VMT_STRING: {
        if (src == VMT_STRING) {
          Wr<CountedString*>(out, s);
          ownsString = false;
          break;
        }
        char buf[64];
        switch (src) {
          case VMT_DOUBLE:
            std::snprintf(buf, sizeof buf, "%g", d);
            break;
          case VMT_FLOAT:
            std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
            break;
          case VMT_INT:
            std::snprintf(buf, sizeof buf, "%d", i);
            break;
          case VMT_LONG:
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(l));
            break;
          default:
            std::snprintf(buf, sizeof buf, "%s", i != 0 ? "true" : "false");
            break;
        }
        Wr<CountedString*>(out, RValue_StringCopy(buf));
        break;
      }
      default:
        // A destination the verifier lets through: the source goes before the error.
        releaseSource();
        ownsString = false;
        VM_Error(ctx, "DoConv :: Execution Error");
        return sp;
    }
  } catch (...) {
    releaseSource();
    throw;
  }
  releaseSource();
  return out;
}

}  // namespace vm
