// The clock of `play` against a clock the test moves: positions are those of the
// clock, lateness never adds up, a stall skips reports, and a stop, a failed report
// and the end each end it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "tools/vandrel-send/send_logic.h"

namespace {

using vandrel_send::PlayEnd;

// Each wait ends `late` ms after its due time (by wait number, from 0; default 0),
// or at `stopAt` with a stop when that comes first.
class TestClock : public vandrel_send::PlayClock {
public:
    std::map<int, int64_t> late;
    int64_t stopAt = INT64_MAX;
    int64_t now = 0;

    int64_t ElapsedMs() override { return now; }
    bool WaitUntil(int64_t elapsedMs) override {
        const auto extra = late.find(waits_++);
        const int64_t wake = elapsedMs + (extra == late.end() ? 0 : extra->second);
        if (wake >= stopAt) {
            now = stopAt;
            return false;
        }
        now = wake;
        return true;
    }

private:
    int waits_ = 0;
};

class TestReport : public vandrel_send::PositionReport {
public:
    TestReport(TestClock &clock, int failAt) : clock_(clock), failAt_(failAt) {}
    struct Sent {
        int64_t atMs;
        int32_t positionMs;
    };
    std::vector<Sent> sent;
    bool Report(int32_t positionMs) override {
        sent.push_back({clock_.now, positionMs});
        return static_cast<int>(sent.size()) != failAt_;
    }

private:
    TestClock &clock_;
    int failAt_;
};

TEST(PlayClock, ReportsThePositionOfTheClockUntilTheEndAStopOrAFailure) {
    struct Case {
        const char *name;
        int32_t from;
        int64_t end;
        std::map<int, int64_t> late;
        int64_t stopAt;
        int failAt;  // the report that fails, counting from 1; 0: none
        std::vector<int32_t> positions;
        PlayEnd result;
    } cases[] = {
        {"on time", 0, 500, {}, INT64_MAX, 0, {0, 100, 200, 300, 400, 500}, PlayEnd::reachedEnd},
        // Every wake-up 30 ms late: each position is the clock's, due times stay on
        // the 100 ms grid, and the end comes as many reports later.
        {"late wake-ups",
         1000,
         1500,
         {{0, 30}, {1, 30}, {2, 30}, {3, 30}, {4, 30}},
         INT64_MAX,
         0,
         {1000, 1130, 1230, 1330, 1430, 1530},
         PlayEnd::reachedEnd},
        // A stall of 350 ms: the reports it missed are not made up in a burst.
        {"stall", 0, 800, {{1, 350}}, INT64_MAX, 0, {0, 100, 550, 600, 700, 800}, PlayEnd::reachedEnd},
        {"stopped", -250, 5000, {}, 420, 0, {-250, -150, -50, 50, 150}, PlayEnd::stopped},
        {"failed report", 0, 5000, {}, INT64_MAX, 3, {0, 100, 200}, PlayEnd::failed},
        {"starts past the end", 7000, 5000, {}, INT64_MAX, 0, {7000}, PlayEnd::reachedEnd},
        // The end lies beyond the 32-bit range: positions stop growing at its edge, and
        // that is the end.
        {"32-bit edge",
         INT32_MAX - 150,
         int64_t{INT32_MAX} + 5000,
         {},
         INT64_MAX,
         0,
         {INT32_MAX - 150, INT32_MAX - 50, INT32_MAX},
         PlayEnd::reachedEnd},
    };
    for (const Case &c : cases) {
        TestClock clock;
        clock.late = c.late;
        clock.stopAt = c.stopAt;
        TestReport report(clock, c.failAt);
        EXPECT_EQ(vandrel_send::PlayPositions(c.from, c.end, clock, report), c.result) << c.name;
        std::vector<int32_t> positions;
        for (const TestReport::Sent &s : report.sent) {
            positions.push_back(s.positionMs);
            if (int64_t{c.from} + s.atMs <= INT32_MAX) {
                EXPECT_EQ(s.positionMs, c.from + s.atMs) << c.name;
            }
        }
        EXPECT_EQ(positions, c.positions) << c.name;
    }
}

}  // namespace
