/*
 * Hashes an argument's text with SHA-1 or MD5 in one pass and returns the digest as hexadecimal
 * text. Each call has its own context, so calls share no state.
 */
#include "script/builtins_digest.h"

#include "core/digest.h"
#include "core/value_ops.h"
#include "script/builtins_rows.h"

namespace {

void F_Sha1StringUtf8(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  // The view's length, not a terminator, decides how many bytes are hashed.
  const std::string_view text = Builtin_ArgText(args, 0);
  Sha1Context ctx;
  Sha1_Reset(&ctx);
  Sha1_Add(&ctx, text.data(), text.size());
  Sha1_Finish(&ctx);
  Builtin_SetString(result, Sha1_HexDigest(ctx));
}

void F_Md5StringUtf8(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  const std::string_view text = Builtin_ArgText(args, 0);
  Md5Context ctx;
  Md5_Init(&ctx);
  Md5_Update(&ctx, text.data(), text.size());
  Md5_Final(&ctx);
  Builtin_SetString(result, Md5_HexDigest(ctx));
}

}  // namespace

void Digest_ProvideBuiltins() {
  Builtin_Provide("sha1_string_utf8", F_Sha1StringUtf8);
  Builtin_Provide("md5_string_utf8", F_Md5StringUtf8);
}
