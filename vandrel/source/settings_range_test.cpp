// Every number setting with a range, stored or set past it, renders as the value its
// dialog field would hold: the nearest bound, or the default for NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "vandrel/settings/settings_table.h"
#include "vandrel/source/render_test_support.h"

namespace {

// A style in which every ranged number shows in the texture: an outlined text on a
// background, in a text area that is a least size.
const char kStyle[] =
    R"({"fontSize":20,"useOutline":1,"outlineOpacity":60,"backgroundOpacity":50,"textOpacity":80,
        "useTextExtents":1,"extentWidth":40,"extentHeight":40})";

// The text each texture shows: a glyph or two, except where the font size is tried. At
// the largest size even one glyph costs seconds to draw under Wine; the empty text
// shows the size all the same, as the texture's least height.
const wchar_t *TextFor(const SettingRow &row) { return row.member.number == &SourceSettings::fontSize ? L"" : L"Ag"; }

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A texture as its size and a hash of its pixels (FNV-1a).
struct Picture {
    unsigned width = 0, height = 0;
    uint64_t hash = 0;
    bool operator==(const Picture &o) const { return width == o.width && height == o.height && hash == o.hash; }
};

std::ostream &operator<<(std::ostream &out, const Picture &p) {
    return out << p.width << "x" << p.height << " #" << std::hex << p.hash << std::dec;
}

Picture Render(TestSource &s, const SettingRow &row) {
    s->SetString(L"text", TextFor(row));
    s->PrepareFrame();
    DevTexturePixels pixels{};
    if (!DevGetTexturePixels(s->texture, &pixels)) {
        ADD_FAILURE() << "no texture";
        return {};
    }
    Picture p{pixels.width, pixels.height, 14695981039346656037ull};
    const size_t bytes = static_cast<size_t>(pixels.width) * pixels.height * 4;
    for (size_t i = 0; i < bytes; ++i) p.hash = (p.hash ^ pixels.bgra[i]) * 1099511628211ull;
    return p;
}

// The value a source holds for a ranged setting.
double Held(const PlayerStatusSource &s, const SettingRow &row) {
    return row.member.real ? s.*row.member.real : s.*row.member.number;
}

// How a value reaches the source: stored and reloaded, or through the live setter.
enum class Way { stored, live };

void Give(TestSource &s, const SettingRow &row, Way way, double value) {
    const bool real = row.member.real != nullptr;
    // An int setting takes an int through its setter; in storage any number can stand
    // under its key (the host keeps what it is given).
    const bool asInt = way == Way::live ? !real : std::isfinite(value) && value == std::trunc(value) && !real;
    if (way == Way::stored) {
        if (asInt)
            s.settings.data->SetInt(row.key, static_cast<int>(value));
        else
            s.settings.data->SetFloat(row.key, static_cast<float>(value));
        s->ReloadSettings();
    } else if (asInt) {
        s->SetInt(row.key, static_cast<int>(value));
    } else {
        s->SetFloat(row.key, static_cast<float>(value));
    }
}

struct Case {
    double value;  // what is given
    double held;   // what the source then holds
};

// The values past the row's range that a way can give, each with the value the source
// should hold for it.
std::vector<Case> CasesOf(const SettingRow &row, Way way) {
    const double low = row.range.low, high = row.range.high;
    const double fallback =
        row.sourceDefault.kind == SettingKind::real ? row.sourceDefault.real : row.sourceDefault.number;
    std::vector<Case> cases = {{low - 1, low}, {high + 1, high}};
    const bool ints = way == Way::live && !row.member.real;
    if (ints) {
        cases.push_back({std::numeric_limits<int>::min(), low});
        cases.push_back({std::numeric_limits<int>::max(), high});
    } else {
        cases.push_back({low - 0.5, low});
        cases.push_back({-kInfinity, low});
        cases.push_back({kInfinity, high});
        cases.push_back({kNaN, fallback});
    }
    if (way == Way::stored && !row.member.real) {
        cases.push_back({std::numeric_limits<int>::min(), low});
        cases.push_back({std::numeric_limits<int>::max(), high});
    }
    return cases;
}

TEST(SettingRanges, ValuesPastTheRangeRenderAsTheNearestBoundAndNaNAsTheDefault) {
    for (const SettingRow &row : AllSettings()) {
        if (!row.range.held) continue;
        SCOPED_TRACE(testing::Message() << row.key);
        // The texture of each held value, set in the member directly.
        std::map<double, Picture> reference;
        auto referenceOf = [&](double held) {
            auto found = reference.find(held);
            if (found != reference.end()) return found->second;
            TestSource direct(kStyle);
            if (row.member.real)
                direct.source.get()->*row.member.real = static_cast<float>(held);
            else
                row.member.StoreNumber(*direct.source, static_cast<int>(held));
            direct->dirty = true;
            return reference[held] = Render(direct, row);
        };
        for (Way way : {Way::stored, Way::live}) {
            for (const Case &c : CasesOf(row, way)) {
                SCOPED_TRACE(testing::Message() << (way == Way::stored ? "stored " : "set ") << c.value);
                TestSource s(kStyle);
                Render(s, row);  // a texture before the value arrives, so a rebuild follows it
                Give(s, row, way, c.value);
                EXPECT_EQ(Held(*s.source, row), c.held);
                EXPECT_EQ(Render(s, row), referenceOf(c.held));
            }
        }
    }
}

// The bounds themselves are values the source keeps, and a fraction within the range
// of a float setting stays as it is.
TEST(SettingRanges, ValuesWithinTheRangeAreKept) {
    for (const SettingRow &row : AllSettings()) {
        if (!row.range.held) continue;
        SCOPED_TRACE(testing::Message() << row.key);
        std::vector<double> values = {static_cast<double>(row.range.low), static_cast<double>(row.range.high)};
        if (row.member.real) values.push_back(row.range.low + 0.5);
        for (double value : values)
            for (Way way : {Way::stored, Way::live}) {
                TestSource s(kStyle);
                Give(s, row, way, value);
                EXPECT_EQ(Held(*s.source, row), value);
            }
    }
}

}  // namespace
