// libarchive converts entry names through the C library's current character
// set. While the binding works, names are converted to UTF-8 in this thread
// whatever the process's locale (the C locale included); the caller's own
// callbacks run under the caller's locale again.
#pragma once

#include <locale.h>

namespace installer::rar {

// UTF-8 conversions in this thread for as long as it lives.
class Utf8Names {
 public:
  Utf8Names();
  ~Utf8Names();
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_{};
};

// The caller's locale again for as long as it lives (around a callback).
class CallersLocale {
 public:
  CallersLocale();
  ~CallersLocale();
  CallersLocale(const CallersLocale&) = delete;
  CallersLocale& operator=(const CallersLocale&) = delete;

 private:
  locale_t inner_{};
};

}  // namespace installer::rar
