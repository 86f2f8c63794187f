// Time tags: what a tag's content reads as.
#include "vandrel/lyrics/timed_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vandrel/lyrics/timed_text_test_support.h"

namespace vandrel {
namespace {

// Runs the UTF-16 overload of ParseTimeTag over one table of contents, accepted forms first and
// refused ones after, and checks the verdict and, for accepted contents, the time in milliseconds.
TEST(ParseTimeTag, Table) {
    // 8 characters and 92 spaces fill the 100 that are judged, so the "xyz" after them must not
    // matter.
    const std::u16string longContent = u"00:01.00" + std::u16string(92, u' ') + u"xyz";
    // One space fewer makes "x" the 100th character, which is still judged and must refuse the
    // tag.
    const std::u16string cutTooLate = u"00:01.00" + std::u16string(91, u' ') + u"xyz";
    struct Case {
        std::u16string content;
        bool accepted;
        // Compared only when accepted; the 0 in refused rows is a filler.
        int32_t timeMs;
    };
    // Fractions scale by their digits: ".3" is 300 ms, and ".3456" drops its fourth digit to give
    // 345. A leading "-" negates the whole time.
    const Case cases[] = {
        {u"00:01.50", true, 1500},
        {u"1:02", true, 62000},
        {u"01:02.3", true, 62300},
        {u"01:02.34", true, 62340},
        {u"01:02.345", true, 62345},
        {u"01:02.3456", true, 62345},
        {u"1:2.5", true, 62500},
        {u"0:7", true, 7000},
        {u"00:12.", true, 12000},
        {u" 0  1  :  0  2 ", true, 62000},
        {u"-0:01.00", true, -1000},
        {u"1:5", true, 65000},
        {u"00:59.99", true, 59990},
        {u"0:9", true, 9000},
        {u"9999:59.999", true, 599999999},
        {u"-9999:59.9999", true, -599999999},
        {longContent, true, 1000},  // judged on its first 100 characters
        {u"00:60.00", false, 0},
        {u"0:123", false, 0},
        {u"12345:00", false, 0},
        {u":05", false, 0},
        {u"01:02:03", false, 0},
        {u"1.2:03", false, 0},
        {u"01:02.5x", false, 0},
        {u"ti:Title", false, 0},
        {u"0:60", false, 0},
        {u"1:", false, 0},
        {u"1:.5", false, 0},
        {u"1:00.5.0", false, 0},
        {u"--1:00", false, 0},
        {u"1-:00", false, 0},
        {u"+1:00", false, 0},
        {u"   ", false, 0},
        {u"", false, 0},
        {cutTooLate, false, 0},
    };
    for (const Case &c : cases) {
        // No row expects -7, so an accepted tag that leaves the time unset fails.
        int32_t timeMs = -7;
        const bool accepted = ParseTimeTag(c.content.data(), c.content.size(), timeMs);
        // Narrowing each unit to char loses nothing while the contents are ASCII.
        const std::string shown(c.content.begin(), c.content.end());
        EXPECT_EQ(accepted, c.accepted) << "[" << shown << "]";
        if (accepted && c.accepted) {
            EXPECT_EQ(timeMs, c.timeMs) << "[" << shown << "]";
        }
    }
}

}  // namespace
}  // namespace vandrel
