// The text-digest built-ins over the SHA-1 and MD5 cores: sha1_string_utf8 and md5_string_utf8
// give 40 and 32 lower-case hexadecimal digits of the text's bytes.
#pragma once

// Hands the two built-ins over by name (Builtin_Provide) to the family that registers them.
void Digest_ProvideBuiltins();
