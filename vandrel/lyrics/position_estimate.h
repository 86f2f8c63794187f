// Where the player is between its reports. The player reports its position about every
// 100 ms; a karaoke edge moved only then would jump. The estimate is the last report
// plus the frame time that has passed since it arrived, but never more than
// kMostAheadMs past it (a player that stopped reporting is not run away from), and not
// at all while the last two reports gave the same position (a paused player that keeps
// reporting). Every report takes effect at once, one that goes back (a seek) too.
#pragma once

#include <cstdint>

namespace vandrel {

class PositionEstimate {
public:
    static constexpr int64_t kMostAheadMs = 1000;

    // A report of the player's position (with the offset the source applies).
    void Report(int64_t positionMs) {
        running_ = !reported_ || positionMs != lastMs_;
        reported_ = true;
        lastMs_ = positionMs;
        aheadMs_ = 0.0;
    }
    // Frame time that has passed (Tick's seconds); negative or not-a-number time is none.
    void Advance(double seconds) {
        if (!running_ || !(seconds > 0.0)) return;
        aheadMs_ += seconds * 1000.0;
        if (aheadMs_ > kMostAheadMs) aheadMs_ = kMostAheadMs;
    }
    // Forgets every report (a new list of lines).
    void Clear() { *this = PositionEstimate(); }

    bool HasReport() const { return reported_; }
    // The estimated position: the last report and the time run since, in whole ms.
    int64_t NowMs() const { return lastMs_ + static_cast<int64_t>(aheadMs_); }
    // The last report itself.
    int64_t ReportedMs() const { return lastMs_; }

private:
    bool reported_ = false;
    bool running_ = false;
    int64_t lastMs_ = 0;
    double aheadMs_ = 0.0;
};

}  // namespace vandrel
