#include "release/str_to_int.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/failures.h"

namespace installer {
namespace {

TEST(StrToIntTest, AcceptsDecimalAndHexAndRejectsTheRest) {
  const struct {
    std::string text;
    std::optional<std::int32_t> value;  // nullopt: not a whole number
  } cases[] = {
      {"0", 0},
      {"120", 120},
      {" 120", 120},
      {"   7", 7},
      {"+5", 5},
      {"-0", 0},
      {"-42", -42},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"000000000002147483647", 2147483647},
      {"$FFFFFFFF", -1},
      {"$ffffffff", -1},
      {"$7fffffff", 2147483647},
      {"$80000000", -2147483647 - 1},
      {"$10", 16},
      {"  $aB", 171},
      {"$000000000001", 1},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"120 ", std::nullopt},
      {"\t120", std::nullopt},
      {"12Mb", std::nullopt},
      {"12 Mb.", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$100000000", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"-$10", std::nullopt},
      {"$-1", std::nullopt},
      {"$G", std::nullopt},
      {"0x10", std::nullopt},
      {"+-1", std::nullopt},
      {"1 2", std::nullopt},
      {"1.5", std::nullopt},
      {"- 1", std::nullopt},
      {std::string("12\0", 3), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text: '" + c.text + "'");
    if (c.value) {
      EXPECT_EQ(StrToInt(c.text), *c.value);
      continue;
    }
    try {
      StrToInt(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), "'" + c.text + "' is not a valid integer value");
      EXPECT_STREQ(error.ClassName(), "EConvertError");
    }
  }
}

}  // namespace
}  // namespace installer
