/*
 * Tests the conversion between seconds and clock text in both directions. FormatTime gives a
 * printable time for any double, while ParseTime returns an empty optional for text it does not
 * accept in full. The last test joins the two, so formatted text must parse back to the same time
 * within rounding.
 */
#include "core/time_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace zx::core {
namespace {

// Rounding happens before the split into fields, so 59.996 carries into the minute and does not
// print 60.00 seconds. The exact tie 0.125 rounds up, negatives print as zero, and hours may
// exceed two digits.
TEST(FormatTime, RoundsToHundredthsAndCarries) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00.00"},        {-3, "00:00:00.00"},      {3725.5, "01:02:05.50"},
        {59.996, "00:01:00.00"},   {0.125, "00:00:00.13"},   {0.004, "00:00:00.00"},
        {3599.995, "01:00:00.00"}, {360000, "100:00:00.00"}, {4500, "01:15:00.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTime(c.seconds), c.text) << c.seconds;
}

TEST(FormatTime, NonFiniteAndHugeValuesStayPrintable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(FormatTime(nan), "00:00:00.00");
    EXPECT_EQ(FormatTime(-inf), "00:00:00.00");
    // Too large to count in hundredths: printed as the largest countable time, which has the
    // same form with a long hour field.
    for (double big : {inf, 1e300, 1e17}) {
        const std::string text = FormatTime(big);
        // 9e16 seconds are 9e18 hundredths, close to the top of a signed 64-bit count, and make a
        // whole number of hours.
        EXPECT_EQ(text, FormatTime(9e16)) << big;
        EXPECT_EQ(text.substr(text.size() - 9), ":00:00.00");
    }
}

// Each field has its own sign, so "-1:30" is -60 + 30 = -30. Fields are not limited to 59, and
// spaces may precede a number.
TEST(ParseTime, AcceptsTheThreeForms) {
    struct Case {
        const char* text;
        double seconds;
    } cases[] = {
        {"1:02:03.5", 3723.5},
        {"2:30", 150},
        {"90", 90},
        {"  12.25\t", 12.25},
        {"-1:30", -30},
        {"0:75:00", 4500},
        {"1: 30", 90},
        {"1:2: 3", 3723},
        {"+1:-30", 30},
        {"00:00:25.00", 25},
        {"1e3", 1000},
        {"-5", -5},
        {"100:00:00.00", 360000},
        // An integer field longer than any int keeps its value instead of wrapping.
        {"99999999999:0", 99999999999.0 * 60},
    };
    for (const Case& c : cases) {
        std::optional<double> v = ParseTime(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*v, c.seconds) << c.text;
    }
}

// Fractions are allowed only in the last field, and a space before a colon or a final newline is
// refused. "1e999" fails because it overflows to infinity.
TEST(ParseTime, RejectsMalformedAndNonFiniteText) {
    const char* bad[] = {
        "",      "   ",     " \t ",   "1:2:3x", "abc",     "1:",    ":30",
        "1 :30", "1:2:3:4", "12,5",   "5\n",    "inf",     "nan",   "-infinity",
        "1:inf", "0:0:nan", "1.5:30", "--1",    "1:2:3 x", "1e999", "1:1e999",
    };
    for (const char* text : bad) EXPECT_FALSE(ParseTime(text).has_value()) << '"' << text << '"';
}

TEST(ParseTime, EmbeddedNulFailsInsteadOfStoppingEarly) {
    using namespace std::string_view_literals;
    // The literal is in two pieces because "\034" would be read as one octal escape.
    EXPECT_FALSE(ParseTime("12\0"
                           "34"sv)
                     .has_value());
    EXPECT_FALSE(ParseTime("1:2\0"sv).has_value());
}

TEST(ParseTime, ReadsBackWhatFormatTimeWrites) {
    for (double s : {0.0, 0.01, 1.25, 59.99, 61.5, 3723.45, 86399.99, 400000.0}) {
        std::optional<double> v = ParseTime(FormatTime(s));
        ASSERT_TRUE(v.has_value()) << s;
        // Rounding to hundredths moves a value by at most half of one, which is 0.005.
        EXPECT_NEAR(*v, s, 0.005) << s;
    }
}

}  // namespace
}  // namespace zx::core
