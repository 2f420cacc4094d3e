/*
 * Pins the UTC text of time points: leap days, dropped milliseconds, moments before 1970 and years
 * of five digits.
 */
#include "platform/clock/time_text.h"

#include <gtest/gtest.h>

namespace quill::clock {
namespace {

using namespace std::chrono;

TEST(TimeText, WritesUtcWithoutFraction) {
    // One millisecond before the epoch must give no text; rounding toward zero would turn it into
    // second 0 and print 1970.
    const struct {
        system_clock::time_point moment;
        std::optional<std::string> text;
    } cases[] = {
        {sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59Z"},
        {sys_days{1970y / January / 1}, "1970-01-01T00:00:00Z"},
        {sys_days{1970y / January / 1} - 1s, std::nullopt},
        {sys_days{1970y / January / 1} - 1ms, std::nullopt},
        {sys_days{2100y / March / 1} + 7h + 8min + 9s, "2100-03-01T07:08:09Z"},  // 2100 is no leap year
        {sys_days{2000y / December / 31} + 12h, "2000-12-31T12:00:00Z"},         // 2000 is one
    };
    for (const auto& c : cases) EXPECT_EQ(iso_no_millis(c.moment), c.text);
}

TEST(TimeText, WritesYearsPastFourDigitsInFull) {
    char text[time_text_capacity];
    // Widened to 64 bits before multiplying, as the year 12345 lies some 327 billion seconds after
    // the epoch.
    const auto seconds_at = [](sys_days day) { return std::int64_t{day.time_since_epoch().count()} * 86400; };
    EXPECT_EQ(std::string_view(text, write_time_text(seconds_at(sys_days{year{12345} / 6 / 7}), text)),
              "12345-06-07T00:00:00Z");
}

}  // namespace
}  // namespace quill::clock
