// The meters' peak-hold mark and clip light, at explicit times.

#include <gtest/gtest.h>

#include "panel/MeterBallistics.h"

namespace velmora {
namespace {

// Hold time and fall step come from the class, so the cases below stay valid whatever their
// values.
constexpr int64_t kHold = MeterBallistics::kHoldMs;
constexpr int64_t kStep = MeterBallistics::kFallStepMs;

// Show(percent, ms) sets the bar. The mark stays at the 80 shown at 1000 through 1000 + kHold
// inclusive, then drops one percent per kStep: 79 after one step, 70 after ten, never below the
// bar of 30.
TEST(MeterBallistics, TheMarkHoldsTheHighestPercentThenFallsBackToTheBar) {
  MeterBallistics meter;
  meter.Show(80, 1000);
  meter.Show(30, 1100);
  EXPECT_EQ(meter.level(), 30);
  struct Case {
    int64_t at;
    int mark;
  };
  for (const Case& c : {Case{1100, 80}, Case{1000 + kHold - 1, 80}, Case{1000 + kHold, 80},
                        Case{1000 + kHold + kStep - 1, 80}, Case{1000 + kHold + kStep, 79},
                        Case{1000 + kHold + 10 * kStep, 70}, Case{1000 + kHold + 50 * kStep, 30},
                        Case{1000 + kHold + 500 * kStep, 30}}) {
    EXPECT_EQ(meter.MarkAt(c.at), c.mark) << c.at;
  }
}

TEST(MeterBallistics, ReachingTheMarkAgainHoldsItAnewAndALowerBarDoesNot) {
  MeterBallistics meter;
  meter.Show(60, 0);
  meter.Show(40, 1000);  // lower: the hold from 0 stands
  // The lower 40 did not restart the hold from 0, so ten steps after it the mark is 60 − 10 = 50.
  EXPECT_EQ(meter.MarkAt(kHold + 10 * kStep), 50);
  meter.Show(60, 1400);  // the mark reached again: held from now
  EXPECT_EQ(meter.MarkAt(1400 + kHold), 60);
  meter.Show(90, 1500);  // above it: held there
  meter.Show(20, 1600);
  EXPECT_EQ(meter.MarkAt(1500 + kHold), 90);
  EXPECT_EQ(meter.MarkAt(1500 + kHold + 5 * kStep), 85);
  // While falling, a bar above the falling mark takes it up again.
  meter.Show(88, 1500 + kHold + 5 * kStep);
  EXPECT_EQ(meter.MarkAt(1500 + 2 * kHold + 5 * kStep), 88);
}

// Percentages are clamped to 0..100 for both the bar and the mark.
TEST(MeterBallistics, TheMarkNeverStandsBelowTheBarOrOverPercentLimits) {
  MeterBallistics meter;
  meter.Show(150, 0);
  EXPECT_EQ(meter.level(), 100);
  EXPECT_EQ(meter.MarkAt(0), 100);
  meter.Show(-5, 10);
  EXPECT_EQ(meter.level(), 0);
  EXPECT_EQ(meter.MarkAt(kHold + 1000 * kStep), 0);
}

// NextMarkMove gives the next time the mark changes, or nullopt while it rests on the bar. A
// mid-step time such as +7 still gives the next step boundary. The hold runs from 0, when 50 was
// shown, not from the lower Show at 100.
TEST(MeterBallistics, NextMoveIsTheFallsFirstStepThenEachStepUntilTheMarkRests) {
  MeterBallistics meter;
  EXPECT_EQ(meter.NextMarkMove(0), std::nullopt) << "silence: nothing moves";
  meter.Show(50, 0);
  EXPECT_EQ(meter.NextMarkMove(0), std::nullopt) << "the mark rests on the bar";
  meter.Show(10, 100);
  EXPECT_EQ(meter.NextMarkMove(100), kHold + kStep);
  EXPECT_EQ(meter.NextMarkMove(kHold + kStep), kHold + 2 * kStep);
  EXPECT_EQ(meter.NextMarkMove(kHold + kStep + 7), kHold + 2 * kStep);
  EXPECT_EQ(meter.MarkAt(kHold + 40 * kStep), 10);
  EXPECT_EQ(meter.NextMarkMove(kHold + 40 * kStep), std::nullopt);
}

// The clip light is latched: shown levels never clear it, only ClearClip does.
TEST(MeterBallistics, TheClipLightStaysLitThroughAnyLevelUntilCleared) {
  MeterBallistics meter;
  EXPECT_FALSE(meter.clipped());
  meter.LightClip();
  meter.Show(0, 10);
  meter.Show(20, 100000);
  EXPECT_TRUE(meter.clipped());
  meter.ClearClip();
  EXPECT_FALSE(meter.clipped());
}

}  // namespace
}  // namespace velmora
