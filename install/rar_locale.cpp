#include "install/rar_locale.h"

namespace installer::rar {
namespace {

// The locale that the binding's caller had, while a binding call runs.
thread_local locale_t callers = locale_t{};

locale_t Utf8() {
  static locale_t utf8 = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return l != locale_t{} ? l : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t{});
  }();
  return utf8;
}

}  // namespace

Utf8Names::Utf8Names() {
  if (Utf8() == locale_t{}) return;
  previous_ = uselocale(Utf8());
  callers = previous_;
}

Utf8Names::~Utf8Names() {
  if (previous_ == locale_t{}) return;
  uselocale(previous_);
  callers = locale_t{};
}

CallersLocale::CallersLocale() {
  if (callers != locale_t{}) inner_ = uselocale(callers);
}

CallersLocale::~CallersLocale() {
  if (inner_ != locale_t{}) uselocale(inner_);
}

}  // namespace installer::rar
