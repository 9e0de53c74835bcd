// The MS-DOS times of RAR 1.3-4.x headers, local times, against mktime in
// zones whose offset changes: summer time of an hour (Berlin, New York) and
// of half an hour (Lord Howe), and a whole day left out (Apia, end of 2011).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "rar/rar4_headers.h"

namespace {

// A local time as the fields of an MS-DOS time hold it (seconds even).
struct Local {
  int year, month, day, hour, minute, second;
};

std::uint32_t Dos(const Local& t) {
  return static_cast<std::uint32_t>((t.year - 1980) << 25 | t.month << 21 | t.day << 16 | t.hour << 11 |
                                    t.minute << 5 | t.second / 2);
}

std::int64_t WithMktime(const Local& t) {
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(mktime(&tm));
}

// Sets TZ for the test's life and puts the old one back after.
class RarDosTimeTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", GetParam(), 1);
    tzset();
  }
  void TearDown() override {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST_P(RarDosTimeTest, EveryHourOfAYearAsMktimeHasIt) {
  // 2011 holds each zone's changes, Apia's lost day included; minutes and
  // seconds move with the hour so that every field takes many values.
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int step = 0;
  for (int month = 1; month <= 12; ++month)
    for (int day = 1; day <= kDays[month - 1]; ++day)
      for (int hour = 0; hour < 24; ++hour, ++step) {
        const Local t{2011, month, day, hour, step % 60, step * 2 % 60};
        ASSERT_EQ(installer::rar::FromDosTime(Dos(t)), WithMktime(t))
            << "2011-" << month << "-" << day << " " << hour << ":" << step % 60;
      }
}

TEST_P(RarDosTimeTest, FieldsOutOfTheirRangesAsMktimeHasThem) {
  const Local cases[] = {
      {1980, 0, 0, 0, 0, 0},        // month 0, day 0: a zero field
      {2004, 2, 29, 12, 0, 0},      // a leap day
      {2100, 2, 29, 12, 0, 0},      // not one: 2100 is no leap year
      {2000, 2, 29, 23, 59, 58},    // 2000 is one
      {2011, 2, 30, 10, 0, 0},      // no 30th of February
      {2011, 4, 31, 10, 0, 0},      // nor 31st of April
      {2011, 13, 1, 0, 0, 0},       // month 13
      {2011, 15, 31, 31, 63, 62},   // every field at its most
      {2011, 6, 0, 0, 0, 0},        // day 0
      {2011, 3, 27, 24, 0, 0},      // hour 24
      {2011, 10, 30, 2, 60, 0},     // minute 60
      {1980, 1, 1, 0, 0, 0},        // the first time there is
      {2107, 12, 31, 23, 59, 58},   // and the last
  };
  for (const Local& t : cases)
    EXPECT_EQ(installer::rar::FromDosTime(Dos(t)), WithMktime(t))
        << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second;
}

INSTANTIATE_TEST_SUITE_P(Zones, RarDosTimeTest,
                         ::testing::Values("UTC", "Europe/Berlin", "America/New_York",
                                           "Australia/Lord_Howe", "Pacific/Apia"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return name;
                         });

}  // namespace
