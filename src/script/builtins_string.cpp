/*
 * Connects the script-callable string functions to the String_ routines that do the text work. A
 * typical built-in views its arguments as text, has a routine build the answer in the shared
 * scratch string and passes that to Builtin_SetString; numeric answers go through SetNumber. The
 * views borrow their text, so result, whose old value is released when it is set, is written after
 * the routine has finished. F_StringPosExt also keeps state between calls: a per-thread hint about
 * the text it last searched.
 */
#include "script/builtins_string.h"

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_rows.h"
#include "script/builtins_text.h"

namespace {

// The text form of any value (strings as they stand), for string and string_hash_to_newline.
void TextForm(const RValue& v, std::string& out) {
  // Clearing first makes a string value without a record or text come out empty, whatever out held
  // before.
  out.clear();
  if (v.kind == VALUE_STRING) {
    if (v.str && v.str->text) out.assign(v.str->text, size_t(v.str->length));
    return;
  }
  TextBuilder b;
  RValue_ToText(&b, &v);
  // The text is copied out before the builder that owns it is freed.
  out.assign(TextBuilder_Text(&b), size_t(b.length));
  TextBuilder_Free(&b);
}

void SetNumber(RValue& result, double v) {
  Builtin_SetReal(result, v);
}

}  // namespace

VX_BUILTIN(F_String) {
  std::string& out = Builtin_Scratch();
  TextForm(args[0], out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_StringFormat) {
  // A string comes back unchanged, and the width and decimals arguments are not even read.
  if (args[0].kind == VALUE_STRING) {
    RValue_Release(&result);
    RValueOp_CopyInit(&result, &args[0]);
    return;
  }
  const double value = RValue_ArgReal(args, 0);
  const int32_t total = RValue_ArgInt32(args, 1);
  const int32_t decimals = RValue_ArgInt32(args, 2);
  std::string& out = Builtin_Scratch();
  String_Format(value, total, decimals, out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_Chr) {
  std::string& out = Builtin_Scratch();
  String_Chr(RValue_ArgInt32(args, 0), out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_AnsiChar) {
  std::string& out = Builtin_Scratch();
  String_AnsiChar(RValue_ArgInt32(args, 0), out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_Ord) {
  SetNumber(result, String_Ord(Builtin_ArgText(args, 0)));
}

VX_BUILTIN(F_StringLength) {
  SetNumber(result, double(String_Length(Builtin_ArgText(args, 0))));
}

VX_BUILTIN(F_StringByteLength) {
  // Counts bytes, not characters, and needs no walk because the view carries its size. A number is
  // converted first, so 125 gives 3.
  SetNumber(result, double(Builtin_ArgText(args, 0).size()));
}

namespace {

// The record of what is known well-formed in a string argument's text; null for other kinds.
int32_t* TextRecordCheck(const RValue& v) {
  // Points into the string's own record, so what a search learns about the text can be kept for
  // later calls. A converted number has no such record, hence the null.
  return v.Kind() == VALUE_STRING && v.str && v.str->text ? &v.str->wellFormed : nullptr;
}

}  // namespace

VX_BUILTIN(F_StringPos) {
  const std::string_view sub = Builtin_ArgText(args, 0);
  const std::string_view s = Builtin_ArgText(args, 1);
  // The record must belong to the text being searched, so it comes from args[1], the source of s,
  // and not from the substring.
  SetNumber(result, double(String_Pos(sub, s, TextRecordCheck(args[1]))));
}

namespace {

// The text the last string_pos_ext calls walked, held by a reference so that it cannot be freed
// and its address given to another text while the hint describes it.
struct PosExtWalk {
  RValue text = RValue_Undefined();
  PosExtHint hint;
  ~PosExtWalk() { RValue_Release(&text); }
};
// One per thread, so calls on different threads neither share a hint nor need a lock.
thread_local PosExtWalk g_posExtWalk;

}  // namespace

VX_BUILTIN(F_StringPosExt) {
  const std::string_view sub = Builtin_ArgText(args, 0);
  const std::string_view s = Builtin_ArgText(args, 1);
  const int32_t start = RValue_ArgInt32(args, 2);
  // Without a string record there is nothing to recognise the text by on the next call, so the
  // search runs without a hint.
  if (args[1].Kind() != VALUE_STRING || args[1].str == nullptr) {
    SetNumber(result, double(String_PosExt(sub, s, start)));
    return;
  }
  PosExtWalk& walk = g_posExtWalk;
  // Compares the record's address, not the characters, which costs the same for a text of any
  // length. An equal text in another record counts as new and starts with an empty hint.
  if (walk.text.Kind() != VALUE_STRING || walk.text.str != args[1].str) {
    RValue_Release(&walk.text);
    RValueOp_CopyInit(&walk.text, &args[1]);
    // The hint describes the previous text and must be reset together with it; kept, it would be
    // applied to a text it does not describe.
    walk.hint = PosExtHint{};
  }
  // A script that steps through one long string, passing a later start each time, arrives here
  // with the same record and so with the hint left by the call before.
  SetNumber(result, double(String_PosExtHinted(sub, s, start, &walk.hint, TextRecordCheck(args[1]))));
}

// Drops the reference that keeps the last searched text alive. It affects the calling thread
// alone, since the walk is thread-local, and the next F_StringPosExt call with a string starts a
// new one.
void String_ForgetPosExtWalk() {
  RValue_Release(&g_posExtWalk.text);
  // An undefined value fails the kind test in F_StringPosExt, so the released record is not looked
  // at again.
  g_posExtWalk.text = RValue_Undefined();
  g_posExtWalk.hint = PosExtHint{};
}

VX_BUILTIN(F_StringLastPos) {
  const std::string_view sub = Builtin_ArgText(args, 0);
  const std::string_view s = Builtin_ArgText(args, 1);
  SetNumber(result, double(String_LastPos(sub, s)));
}

VX_BUILTIN(F_StringLastPosExt) {
  const std::string_view sub = Builtin_ArgText(args, 0);
  const std::string_view s = Builtin_ArgText(args, 1);
  SetNumber(result, double(String_LastPosExt(sub, s, RValue_ArgInt32(args, 2))));
}

VX_BUILTIN(F_StringCopy) {
  const std::string_view s = Builtin_ArgText(args, 0);
  const int32_t pos = RValue_ArgInt32(args, 1);
  const int32_t count = RValue_ArgInt32(args, 2);
  std::string& out = Builtin_Scratch();
  String_Copy(s, pos, count, out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_StringCharAt) {
  const std::string_view s = Builtin_ArgText(args, 0);
  std::string& out = Builtin_Scratch();
  String_CharAt(s, RValue_ArgInt32(args, 1), out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_StringOrdAt) {
  const std::string_view s = Builtin_ArgText(args, 0);
  SetNumber(result, double(String_OrdAt(s, RValue_ArgInt32(args, 1))));
}

VX_BUILTIN(F_StringByteAt) {
  const std::string_view s = Builtin_ArgText(args, 0);
  SetNumber(result, String_ByteAt(s, RValue_ArgInt32(args, 1)));
}

VX_BUILTIN(F_StringSetByteAt) {
  const std::string_view s = Builtin_ArgText(args, 0);
  const int32_t pos = RValue_ArgInt32(args, 1);
  const int32_t byte = RValue_ArgInt32(args, 2);
  std::string& out = Builtin_Scratch();
  // The result is stored whether or not the position was valid, and before the error is raised, so
  // it is already set when Runtime_FatalError is called.
  const bool ok = String_SetByteAt(s, pos, byte, out);
  Builtin_SetString(result, out);
  if (!ok) Runtime_FatalError("string_set_byte_at : index beyond end of string");
}

VX_BUILTIN(F_StringDelete) {
  const std::string_view s = Builtin_ArgText(args, 0);
  const int32_t pos = RValue_ArgInt32(args, 1);
  const int32_t count = RValue_ArgInt32(args, 2);
  std::string& out = Builtin_Scratch();
  String_Delete(s, pos, count, out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_StringInsert) {
  // The substring comes first and the text second, as in the search functions; F_StringDelete and
  // F_StringCopy take the text first.
  const std::string_view sub = Builtin_ArgText(args, 0);
  const std::string_view s = Builtin_ArgText(args, 1);
  const int32_t pos = RValue_ArgInt32(args, 2);
  std::string& out = Builtin_Scratch();
  String_Insert(sub, s, pos, out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_StringLower) {
  std::string& out = Builtin_Scratch();
  String_Lower(Builtin_ArgText(args, 0), out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_StringUpper) {
  std::string& out = Builtin_Scratch();
  String_Upper(Builtin_ArgText(args, 0), out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_StringRepeat) {
  const std::string_view s = Builtin_ArgText(args, 0);
  std::string& out = Builtin_Scratch();
  String_Repeat(s, RValue_ArgInt32(args, 1), out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_StringLetters) {
  std::string& out = Builtin_Scratch();
  // The letters, digits and combined variants differ only in the filter constant passed here.
  String_Filter(Builtin_ArgText(args, 0), FILTER_LETTERS, out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_StringDigits) {
  std::string& out = Builtin_Scratch();
  String_Filter(Builtin_ArgText(args, 0), FILTER_DIGITS, out);
  Builtin_SetString(result, out);
}

VX_BUILTIN(F_StringLettersDigits) {
  std::string& out = Builtin_Scratch();
  String_Filter(Builtin_ArgText(args, 0), FILTER_LETTERSDIGITS, out);
  Builtin_SetString(result, out);
}

namespace {

// Shared by both replace built-ins, which differ only in the value of all. The arguments are the
// text, the substring to find and its replacement, in that order.
void Replace(RValue& result, RValue* args, bool all) {
  const std::string_view s = Builtin_ArgText(args, 0);
  const std::string_view sub = Builtin_ArgText(args, 1);
  const std::string_view rep = Builtin_ArgText(args, 2);
  std::string& out = Builtin_Scratch();
  String_Replace(s, sub, rep, all, out);
  Builtin_SetString(result, out);
}

}  // namespace

VX_BUILTIN(F_StringReplace) {
  Replace(result, args, false);
}
VX_BUILTIN(F_StringReplaceAll) {
  Replace(result, args, true);
}

VX_BUILTIN(F_StringCount) {
  const std::string_view sub = Builtin_ArgText(args, 0);
  const std::string_view s = Builtin_ArgText(args, 1);
  SetNumber(result, double(String_Count(sub, s)));
}

VX_BUILTIN(F_StringHashToNewline) {
  // Needs a buffer of its own: this text is the input of String_HashToNewline while the scratch
  // string is its output, and using the scratch string for both would overwrite the input while it
  // is being read.
  std::string text;
  TextForm(args[0], text);
  std::string& out = Builtin_Scratch();
  String_HashToNewline(text, out);
  Builtin_SetString(result, out);
}
