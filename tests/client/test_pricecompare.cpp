#include "client/pricecompare.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const wchar_t *price;
  const wchar_t *threshold;
  bool above;
};

// Numbers compare by value, not as texts: lengths, leading and trailing zeros, fraction
// prefixes and signs all have to come out right.
TEST(PriceAboveThreshold, ComparesDecimalValues) {
  const Case cases[] = {
      {L"10000", L"9000", true},  // longer integer part wins, unlike text order
      {L"10000.5", L"9000", true},
      {L"9000", L"10000.5", false},
      {L"501.25", L"500", true},
      {L"3500.5", L"3500", true},
      {L"3500", L"3500.5", false},
      {L"3500", L"3500", false},       // equal never alarms
      {L"3500.50", L"3500.5", false},  // trailing zeros do not count
      {L"0012", L"12", false},         // leading zeros do not count
      {L"12.1", L"12.09", true},
      {L"12.09", L"12.1", false},
      {L".5", L"0", true},
      {L"7.", L"6", true},
      {L" 42 ", L"41", true},  // surrounding blanks are allowed
      {L"-1", L"-2", true},
      {L"-2", L"-1", false},
      {L"0", L"-0", false},  // zero has no sign
      {L"1", L"-1", true},
      {L"123456789012345678901234567891", L"123456789012345678901234567890", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PriceAboveThreshold(c.price, c.threshold), c.above)
        << "price " << c.price << " threshold " << c.threshold;
}

// Prices as people write them: thousands separators group the integer digits and the
// text compares as the number it shows, on either side of the comparison.
TEST(PriceAboveThreshold, ThousandsSeparatorsCountAsTheNumberShown) {
  const Case cases[] = {
      {L"3,500.50", L"3500", true},     // the feed's way of writing a price
      {L"3,500.50", L"3500.5", false},  // equal once the separator is read
      {L"3,500.50", L"10000", false},   // below, though its text sorts after
      {L"12,345,678", L"9,999,999", true}, {L"1,000", L"999.99", true}, {L"999", L"1,000", false},
      {L"-1,000", L"-999", false},         {L" 1,000 ", L"999", true},  // blanks around, as without separators
      {L"1,000.", L"999", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PriceAboveThreshold(c.price, c.threshold), c.above)
        << "price " << c.price << " threshold " << c.threshold;
}

TEST(PriceAboveThreshold, TextsThatAreNoNumbersNeverAlarm) {
  const Case cases[] = {
      {L"100", L"", false},
      {L"", L"1", false},
      {L"abc", L"1", false},
      {L"100", L"abc", false},
      {L"1.2.3", L"1", false},
      {L".", L"0", false},
      {L"-", L"-1", false},
      {L"1 2", L"0", false},
      {L"9x", L"1", false},
      {nullptr, L"1", false},
      {L"1", nullptr, false},
      // Commas that are no thousands separators: the text is no number.
      {L"3,50.0", L"1", false},    // a group of two
      {L"1,2345", L"1", false},    // a group of four
      {L"1234,567", L"1", false},  // a first group of four
      {L"0,500", L"0", false},     // a decimal comma, not five hundred
      {L",500", L"1", false},      // no first group
      {L"1,", L"0", false},        // an empty group
      {L"1,,000", L"0", false},    // two separators in a row
      {L"1.000,5", L"0", false},   // a separator in the fraction
      {L"1,000,00", L"0", false},  // a short last group
      {L"100", L"1,00", false},    // the threshold is read alike
  };
  for (const Case &c : cases)
    EXPECT_FALSE(PriceAboveThreshold(c.price, c.threshold))
        << "price " << (c.price ? c.price : L"(null)") << " threshold " << (c.threshold ? c.threshold : L"(null)");
}

}  // namespace
