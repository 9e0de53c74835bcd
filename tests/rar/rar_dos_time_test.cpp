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

std::uint32_t Dos(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                  unsigned second) {
  return (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2;
}

std::int64_t WithMktime(std::uint32_t dos) {
  struct tm tm {};
  tm.tm_year = static_cast<int>((dos >> 25) & 0x7f) + 80;
  tm.tm_mon = static_cast<int>((dos >> 21) & 0x0f) - 1;
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3f);
  tm.tm_sec = static_cast<int>((dos & 0x1f) * 2);
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(mktime(&tm));
}

// Sets TZ for the test's life and puts the old one back after.
class ZoneTest : public ::testing::TestWithParam<const char*> {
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

TEST_P(ZoneTest, EveryHourOfAYearAsMktimeHasIt) {
  // 2011 holds each zone's changes, Apia's lost day included; minutes and
  // seconds move with the hour so that every field takes many values.
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  unsigned step = 0;
  for (unsigned month = 1; month <= 12; ++month)
    for (unsigned day = 1; day <= kDays[month - 1]; ++day)
      for (unsigned hour = 0; hour < 24; ++hour, ++step) {
        const std::uint32_t dos = Dos(2011, month, day, hour, step % 60, step * 2 % 60);
        ASSERT_EQ(installer::rar::FromDosTime(dos), WithMktime(dos))
            << "2011-" << month << "-" << day << " " << hour << ":" << step % 60;
      }
}

TEST_P(ZoneTest, FieldsOutOfTheirRangesAsMktimeHasThem) {
  const std::uint32_t cases[] = {
      0,                                  // month 0, day 0
      Dos(2004, 2, 29, 12, 0, 0),         // a leap day
      Dos(2100, 2, 29, 12, 0, 0),         // not one: 2100 is no leap year
      Dos(2000, 2, 29, 23, 59, 58),       // 2000 is one
      Dos(2011, 2, 30, 10, 0, 0),         // no 30th of February
      Dos(2011, 4, 31, 10, 0, 0),         // nor 31st of April
      Dos(2011, 13, 1, 0, 0, 0),          // month 13
      Dos(2011, 15, 31, 31, 63, 62),      // every field at its most
      Dos(2011, 6, 0, 0, 0, 0),           // day 0
      Dos(2011, 3, 27, 24, 0, 0),         // hour 24
      Dos(2011, 10, 30, 2, 60, 0),        // minute 60
      Dos(1980, 1, 1, 0, 0, 0),           // the first time there is
      Dos(2107, 12, 31, 23, 59, 58),      // and the last
  };
  for (std::uint32_t dos : cases) EXPECT_EQ(installer::rar::FromDosTime(dos), WithMktime(dos)) << dos;
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest,
                         ::testing::Values("UTC", "Europe/Berlin", "America/New_York",
                                           "Australia/Lord_Howe", "Pacific/Apia"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return name;
                         });

}  // namespace
