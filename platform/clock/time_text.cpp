#include "platform/clock/time_text.h"

namespace quill::clock {

namespace {

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Proleptic Gregorian date of a day count since 1970-01-01 (days >= 0), counted in
// 400-year eras so that the leap rules fall out of the arithmetic.
CivilDate civil_from_days(std::int64_t days) noexcept {
    days += 719468;  // shift the epoch to 0000-03-01
    const std::int64_t era = days / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;  // March is 0
    const auto day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// Writes `value` zero-padded to at least `width` digits and answers the new end.
char* put_number(char* at, std::uint64_t value, int width) noexcept {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = count; pad < width; ++pad) *at++ = '0';
    while (count > 0) *at++ = digits[--count];
    return at;
}

}  // namespace

std::size_t write_time_text(std::int64_t unix_seconds, char (&out)[time_text_capacity]) noexcept {
    if (unix_seconds < 0) return 0;
    const CivilDate date = civil_from_days(unix_seconds / 86400);
    const std::int64_t second_of_day = unix_seconds % 86400;
    char* at = put_number(out, static_cast<std::uint64_t>(date.year), 4);
    *at++ = '-';
    at = put_number(at, date.month, 2);
    *at++ = '-';
    at = put_number(at, date.day, 2);
    *at++ = 'T';
    at = put_number(at, static_cast<std::uint64_t>(second_of_day / 3600), 2);
    *at++ = ':';
    at = put_number(at, static_cast<std::uint64_t>(second_of_day / 60 % 60), 2);
    *at++ = ':';
    at = put_number(at, static_cast<std::uint64_t>(second_of_day % 60), 2);
    *at++ = 'Z';
    return static_cast<std::size_t>(at - out);
}

std::optional<std::string> iso_no_millis(std::chrono::system_clock::time_point moment) {
    // Whole seconds, the fraction dropped: floor, so 23:59:59.999 stays in its second.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch()).count();
    char text[time_text_capacity];
    const std::size_t length = write_time_text(seconds, text);
    if (length == 0) return std::nullopt;
    return std::string(text, length);
}

}  // namespace quill::clock
