#include "vandrel/lyrics/position_estimate.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using vandrel::PositionEstimate;

TEST(PositionEstimate, RunsOnFromTheLastReportForAtMostASecond) {
    PositionEstimate estimate;
    EXPECT_FALSE(estimate.HasReport());
    estimate.Report(5000);
    EXPECT_EQ(estimate.NowMs(), 5000);
    estimate.Advance(0.016);
    estimate.Advance(0.017);
    EXPECT_EQ(estimate.NowMs(), 5033);
    // The next report takes over from the estimate, ahead of it or behind.
    estimate.Report(5100);
    EXPECT_EQ(estimate.NowMs(), 5100);
    estimate.Advance(0.05);
    EXPECT_EQ(estimate.NowMs(), 5150);
    // A player that stops reporting is followed for one second, then waited for.
    for (int i = 0; i < 100; ++i) estimate.Advance(0.016);
    EXPECT_EQ(estimate.NowMs(), 6100);
    EXPECT_EQ(estimate.ReportedMs(), 5100);
}

TEST(PositionEstimate, StaysOnEqualReportsAndJumpsBackOnASeek) {
    PositionEstimate estimate;
    estimate.Report(8000);
    estimate.Advance(0.05);
    estimate.Report(8000);  // paused: the same position again
    estimate.Advance(0.5);
    EXPECT_EQ(estimate.NowMs(), 8000);
    estimate.Report(8000);
    estimate.Advance(0.5);
    EXPECT_EQ(estimate.NowMs(), 8000);
    estimate.Report(8100);  // playing again
    estimate.Advance(0.02);
    EXPECT_EQ(estimate.NowMs(), 8120);
    estimate.Report(1000);  // a seek back
    EXPECT_EQ(estimate.NowMs(), 1000);
    // Times that are no time move nothing.
    estimate.Advance(-1.0);
    estimate.Advance(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(estimate.NowMs(), 1000);
    estimate.Clear();
    EXPECT_FALSE(estimate.HasReport());
}

}  // namespace
