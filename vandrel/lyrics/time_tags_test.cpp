// Time tags: what a tag's content reads as.
#include "vandrel/lyrics/timed_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vandrel/lyrics/time_tags.h"
#include "vandrel/lyrics/timed_text_test_support.h"

namespace vandrel {
namespace {

TEST(ParseTimeTag, Table) {
    const std::u16string longContent = u"00:01.00" + std::u16string(92, u' ') + u"xyz";
    const std::u16string cutTooLate = u"00:01.00" + std::u16string(91, u' ') + u"xyz";
    struct Case {
        std::u16string content;
        bool accepted;
        int32_t timeMs;
    };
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
        int32_t timeMs = -7;
        const bool accepted = ParseTimeTag(c.content.data(), c.content.size(), timeMs);
        const std::string shown(c.content.begin(), c.content.end());
        EXPECT_EQ(accepted, c.accepted) << "[" << shown << "]";
        if (accepted && c.accepted) {
            EXPECT_EQ(timeMs, c.timeMs) << "[" << shown << "]";
        }
    }
}

// The scan's reader of the usual form accepts only what ParseTimeTag accepts, and
// reads it alike: each form of the usual tag, at its fixed places and not, and
// near misses.
TEST(ReadUsualTimeTag, AgreesWithParseTimeTag) {
    const std::string contents[] = {"01:02.34",    "01:02.3",     "01:02.345", "59:59.999", "00:00.0",    "1:02.34",
                                    "123:02.34",   "9999:59.99",  "01:60.00",  "01:59.",    "01:02.3456", "01:02:34",
                                    "0a:02.34",    "01:0b.34",    "01:02.3c",  "01:02,34",  "01-02.34",   "01:2.34",
                                    " 01:02.34",   "01:02.34 ",   "-01:02.34", "01.02:34",  "10000:00.0", "00:06.0",
                                    "1234:59.999", "12345:00.00", ":01.00",    "1::01.00",  "1:01.0:",    "123:45.6"};
    for (const std::string &content : contents) {
        int32_t usual = -7, parsed = -7;
        const std::u16string units(content.begin(), content.end());
        const bool parsedOk = ParseTimeTag(units.data(), units.size(), parsed);
        if (ReadUsualTimeTag(reinterpret_cast<const uint8_t *>(content.data()), content.size(), usual)) {
            EXPECT_TRUE(parsedOk) << content;
            EXPECT_EQ(usual, parsed) << content;
        }
    }
    // Each character of a tag with a fraction of two digits and one to four of
    // minutes replaced by a neighbour of the digits or separators (in UTF-16 also
    // by a unit whose low byte is a digit): the form is read, from bytes and from
    // units, exactly where it is still that form, and read alike.
    for (const std::u16string base : {u"1:34.56", u"12:34.56", u"123:34.56", u"1234:34.56"}) {
        for (size_t k = 0; k < base.size(); ++k) {
            for (const char16_t replacement : std::u16string(u"/09:;.5 6x\u0131")) {
                std::u16string units = base;
                units[k] = replacement;
                const size_t colon = units.size() - 6;
                const auto isDigit = [&](size_t at, char16_t most) { return units[at] >= u'0' && units[at] <= most; };
                bool usualForm = units[colon] == u':' && units[colon + 3] == u'.' && isDigit(colon + 1, u'5') &&
                                 isDigit(colon + 2, u'9') && isDigit(colon + 4, u'9') && isDigit(colon + 5, u'9');
                for (size_t m = 0; m < colon; ++m) usualForm = usualForm && isDigit(m, u'9');
                const std::string shown(units.begin(), units.end());
                int32_t parsed = -7, fromUnits = -7;
                const bool parsedOk = ParseTimeTag(units.data(), units.size(), parsed);
                EXPECT_EQ(ReadUsualTimeTag(units.data(), units.size(), fromUnits), usualForm) << shown;
                if (usualForm) {
                    EXPECT_TRUE(parsedOk) << shown;
                    EXPECT_EQ(fromUnits, parsed) << shown;
                }
                if (replacement > 0x7F) continue;
                int32_t fromBytes = -7;
                EXPECT_EQ(ReadUsualTimeTag(reinterpret_cast<const uint8_t *>(shown.data()), shown.size(), fromBytes),
                          usualForm)
                    << shown;
                if (usualForm) {
                    EXPECT_EQ(fromBytes, parsed) << shown;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vandrel
