#include "core/support_locale.h"

locale_t Locale_User() {
  // Made once and kept for the process: locale objects are not cheap to make.
  static const locale_t user = [] {
    locale_t made = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0)) made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return made;
  }();
  return user;
}

ScopedUserLocale::ScopedUserLocale() {
  locale_t user = Locale_User();
  previous_ = user != static_cast<locale_t>(0) ? uselocale(user) : static_cast<locale_t>(0);
}

ScopedUserLocale::~ScopedUserLocale() {
  if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
}
