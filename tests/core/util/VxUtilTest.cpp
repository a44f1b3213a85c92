/*
 * Checks the text produced for instants in local time under date patterns, and a prefix test for
 * HTTP addresses. Instants come in as seconds since 1970 in a double or as a system_clock time
 * point. The result depends on the TZ variable of the whole process, so each date test sets a zone
 * through a scoped guard before it formats, and the guard's destructor restores the old one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "util/VxUtil.h"

using namespace vantor;
using namespace std::chrono;

namespace {

// Sets TZ for one test and puts the previous value back afterwards.
class ScopedTimeZone final {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // The C library caches the zone; tzset makes it read the new TZ. The destructor repeats
        // the call for the restored value.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // A copy would restore TZ a second time, possibly in the middle of another test.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    // Empty when TZ was not set at all, in which case the destructor removes the variable again.
    std::optional<std::string> m_old;
};

constexpr double kNov2023 = 1700000000;  // 2023-11-14 22:13:20 UTC
constexpr double kFeb2001 = 981173106;   // 2001-02-03 04:05:06 UTC, every field below ten

}  // namespace

TEST(VxUtil, EpochInSeveralTimeZones)
{
    // New York is five hours behind UTC in winter and four in summer, so 14:40 UTC in July shows
    // as 10:40. Kolkata is 5:30 ahead, which carries 22:13 into the next day.
    const struct {
        const char* zone;
        double seconds;
        const char* shown;
    } cases[] = {
        {"UTC", 0, "1970-01-01 00:00"},
        {"Asia/Kolkata", 0, "1970-01-01 05:30"},
        {"America/New_York", 0, "1969-12-31 19:00"},
        {"America/New_York", 1689000000, "2023-07-10 10:40"},  // summer time
        {"America/New_York", kNov2023, "2023-11-14 17:13"},
        {"Asia/Kolkata", kNov2023, "2023-11-15 03:43"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone tz(c.zone);
        EXPECT_EQ(VxUtil::timeIntervalSince1970Format(c.seconds, "yyyy-MM-dd HH:mm"), c.shown) << c.zone;
    }
}

TEST(VxUtil, PatternsOfTheSystem)
{
    {
        ScopedTimeZone tz("UTC");
        EXPECT_EQ(VxUtil::timeIntervalSince1970Format(kNov2023, "[yyyy-MM-dd HH:mm:ss]:"), "[2023-11-14 22:13:20]:");
        EXPECT_EQ(VxUtil::timeIntervalSince1970Format(kNov2023, "yyyy-MM-dd HH:mm"), "2023-11-14 22:13");
        EXPECT_EQ(VxUtil::timeIntervalSince1970Format(kNov2023, "yy-MM-dd"), "23-11-14");
        EXPECT_EQ(VxUtil::timeIntervalSince1970Format(kFeb2001, "[yyyy-MM-dd HH:mm:ss]:"), "[2001-02-03 04:05:06]:");
        EXPECT_EQ(VxUtil::timeIntervalSince1970Format(kFeb2001, "yy-MM-dd"), "01-02-03");
    }
    ScopedTimeZone tz("Asia/Kolkata");
    EXPECT_EQ(VxUtil::timeIntervalSince1970Format(kNov2023, "[yyyy-MM-dd HH:mm:ss]:"), "[2023-11-15 03:43:20]:");
}

TEST(VxUtil, PatternLettersQuotesAndOtherCharacters)
{
    ScopedTimeZone tz("UTC");
    // The number of letters is a minimum width: "M" gives 2, "ddd" gives 003 and "yyyyy" gives
    // 02001, while "yy" cuts the year to two digits. Quoted text is literal, a doubled quote is
    // one quote inside or outside it, and an open quote runs to the end. Other letters and
    // non-ASCII bytes are copied.
    const std::pair<const char*, const char*> cases[] = {
        {"y-M-d H:m:s", "2001-2-3 4:5:6"},
        {"yyy.yyyyy", "2001.02001"},
        {"ddd", "003"},
        {"yyyy-MM-dd'T'HH:mm:ss", "2001-02-03T04:05:06"},
        {"'at' HH 'o''clock'", "at 04 o'clock"},
        {"''yy''", "'01'"},
        {"'unterminated yyyy", "unterminated yyyy"},
        {"EEE, z Q", "EEE, z Q"},
        {"", ""},
        {"\xC3\xA9 HH", "\xC3\xA9 04"},
    };
    for (auto [pattern, shown] : cases)
        EXPECT_EQ(VxUtil::timeIntervalSince1970Format(kFeb2001, pattern), shown) << pattern;
}

TEST(VxUtil, FractionsRoundTowardTheEarlierSecond)
{
    ScopedTimeZone tz("UTC");
    EXPECT_EQ(VxUtil::timeIntervalSince1970Format(59.999, "HH:mm:ss"), "00:00:59");
    // Rounding goes down, not toward zero: -0.5 belongs to second -1, whereas truncation would
    // show 1970-01-01 00:00:00.
    EXPECT_EQ(VxUtil::timeIntervalSince1970Format(-0.5, "yyyy-MM-dd HH:mm:ss"), "1969-12-31 23:59:59");
    EXPECT_EQ(VxUtil::timeIntervalSince1970Format(-1.0, "yyyy-MM-dd HH:mm:ss"), "1969-12-31 23:59:59");

    const auto at = [](long long ms) { return system_clock::time_point(milliseconds(ms)); };
    EXPECT_EQ(VxUtil::dateStringSinceDate(at(981173106999), "[yyyy-MM-dd HH:mm:ss]:"), "[2001-02-03 04:05:06]:");
    EXPECT_EQ(VxUtil::dateStringSinceDate(at(-1), "yyyy-MM-dd HH:mm:ss"), "1969-12-31 23:59:59");
    EXPECT_EQ(VxUtil::dateStringSinceDate(at(-1000), "yyyy-MM-dd HH:mm:ss"), "1969-12-31 23:59:59");
}

TEST(VxUtil, DateStringFollowsTheLocalZone)
{
    ScopedTimeZone tz("Asia/Kolkata");
    // A default time_point is the clock's epoch, midnight UTC, so Kolkata shows 05:30.
    EXPECT_EQ(VxUtil::dateStringSinceDate(system_clock::time_point(), "yyyy-MM-dd HH:mm"), "1970-01-01 05:30");
}

TEST(VxUtil, InstantsTheCalendarCannotShowGiveEmptyText)
{
    ScopedTimeZone tz("UTC");
    // NaN and 1e300 fit no integer, and C++ leaves such a conversion undefined, so they have to be
    // refused before it. 1e18 fits 64 bits, but its year, about 32 billion, overflows the int in
    // tm_year.
    EXPECT_EQ(VxUtil::timeIntervalSince1970Format(std::nan(""), "yyyy"), "");
    EXPECT_EQ(VxUtil::timeIntervalSince1970Format(1e300, "yyyy"), "");
    EXPECT_EQ(VxUtil::timeIntervalSince1970Format(-1e300, "yyyy"), "");
    EXPECT_EQ(VxUtil::timeIntervalSince1970Format(1e18, "yyyy"), "");  // year beyond tm_year
}

TEST(VxUtil, IsHttpURLLooksAtTheFirstFourCharacters)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://example.com", true}, {"https://x", true},  {"httpfoo", true},       {"http", true},
        {"HTTP://x", false},          {" http://x", false}, {"htt", false},          {"", false},
        {"ftp://x", false},           {"Http://x", false},  {"file:///http", false},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(VxUtil::isHttpURL(text), expected) << text;
}
