// Guards for the printf-style entry points that are templates (so that a call with one text can
// write it as it stands): only values printf can take may follow the format.
#pragma once

#include <type_traits>

template <class T>
inline constexpr bool kPrintfArgument =
    std::is_arithmetic_v<std::decay_t<T>> || std::is_pointer_v<std::decay_t<T>> ||
    std::is_enum_v<std::decay_t<T>> || std::is_null_pointer_v<std::decay_t<T>>;

template <class... Args>
inline constexpr bool kPrintfArguments = (kPrintfArgument<Args> && ...);
