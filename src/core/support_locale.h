// The user's default locale for one thread, for the few conversions that must follow it
// (case mapping, date texts); everything else formats in the "C" locale. Switches with
// uselocale, so other threads are never touched; setlocale is never called.
#pragma once

#include <locale.h>

// The user's default locale (from the environment), made once; the "C" locale when the
// environment names one that does not exist.
locale_t Locale_User();

// Puts the calling thread in the user's locale until the scope ends.
class ScopedUserLocale {
 public:
  ScopedUserLocale();
  ~ScopedUserLocale();
  ScopedUserLocale(const ScopedUserLocale&) = delete;
  ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;

 private:
  locale_t previous_;
};
