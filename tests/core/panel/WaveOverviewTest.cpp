// The waveform overview's picture of the mix: each column's bar from the loudest peak it covers,
// the marks, clipped runs and play position at their x, and a click's x back to a frame.

#include <gtest/gtest.h>

#include "document/VelmoraDoc.h"
#include "panel/WaveOverview.h"
#include "support/DocumentFixture.h"
#include "support/FakeUi.h"

namespace velmora {
namespace {

constexpr uint32_t kBlock = 4096;

class WaveOverviewTest : public ::testing::Test {
 protected:
  // A mix of `blocks` blocks, silent but for the peaks stored.
  void MakeMix(uint32_t blocks, int bits) {
    test::PutMix(doc, blocks * kBlock, 44100, bits);
    BlockPeakTable& peaks = test::DocumentAccess::blockPeaks(doc);
    ASSERT_TRUE(peaks.Allocate(blocks + 1, bits / 8));
    test::DocumentAccess::mixBlockFrames(doc) = kBlock;
  }
  void Peak(std::size_t entry, int32_t left, int32_t right) {
    test::DocumentAccess::blockPeaks(doc).Store(entry, left, right);
  }
  test::FakeUi ui;
  CVelmoraDoc doc{ui};
};

TEST_F(WaveOverviewTest, EachColumnShowsTheLoudestPeakItCovers) {
  MakeMix(8, 16);
  Peak(2, 16384, 0);     // half scale on the left
  Peak(5, 0, -32768);    // full scale on the right (stored as the int16 pattern)
  Peak(6, -8192, 4096);  // a quarter, negative
  struct Case {
    int width;
    std::vector<OverviewColumn> columns;  // height 101: the middle line is y 50
  };
  const Case cases[] = {
      {8, {{50, 50}, {50, 50}, {25, 75}, {50, 50}, {50, 50}, {0, 100}, {38, 62}, {50, 50}}},
      {4, {{50, 50}, {25, 75}, {0, 100}, {38, 62}}},
      {1, {{0, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const WaveOverview overview = MixOverview(doc, c.width, 101);
    ASSERT_EQ(overview.columns.size(), c.columns.size());
    for (std::size_t x = 0; x < c.columns.size(); ++x) {
      EXPECT_EQ(overview.columns[x].top, c.columns[x].top) << x;
      EXPECT_EQ(overview.columns[x].bottom, c.columns[x].bottom) << x;
    }
  }
}

TEST_F(WaveOverviewTest, EightBitPeaksAreTheirDistanceFromTheMiddle) {
  MakeMix(2, 8);
  Peak(0, 128 + 64, 128);
  Peak(1, 128, 0);
  const WaveOverview overview = MixOverview(doc, 2, 101);
  EXPECT_EQ(overview.columns[0].top, 25);
  EXPECT_EQ(overview.columns[1].top, 0);
}

TEST_F(WaveOverviewTest, MarksPositionAndClippedRunsStandAtTheirColumns) {
  MakeMix(8, 16);
  doc.SetStartMark(kBlock);
  doc.SetEndMark(6 * kBlock + 1);
  doc.SetPosition(3 * kBlock);
  test::DocumentAccess::corrections(doc) = {
      {4 * kBlock, 10}, {4 * kBlock + 20, 1}, {7 * kBlock, 2}};
  WaveOverview overview = MixOverview(doc, 8, 20);
  EXPECT_FALSE(overview.stale);
  EXPECT_EQ(overview.startMarkX, 1);
  EXPECT_EQ(overview.endMarkX, 6);
  EXPECT_EQ(overview.positionX, 3);
  EXPECT_EQ(overview.clipX, (std::vector<int>{4, 7})) << "one tick a column";

  // An end mark at the last frame is no mark; a stale mix is greyed and lists no clipped runs.
  doc.SetEndMark(8 * kBlock - 1);
  doc.SetMixStale(true);
  overview = MixOverview(doc, 8, 20);
  EXPECT_TRUE(overview.stale);
  EXPECT_FALSE(overview.endMarkX);
  EXPECT_TRUE(overview.clipX.empty());
  ASSERT_EQ(overview.columns.size(), 8u) << "the old mix still drawn";
}

TEST_F(WaveOverviewTest, NoMixDrawsNothing) {
  const WaveOverview overview = MixOverview(doc, 300, 40);
  EXPECT_TRUE(overview.columns.empty());
  EXPECT_FALSE(overview.positionX);
}

TEST(WaveOverviewGeometry, AClickGoesToTheFirstFrameOfItsColumn) {
  struct Case {
    uint32_t frames;
    int width;
  };
  const Case cases[] = {{158760000, 1920}, {1000, 1920}, {44100, 7}, {1, 300}, {5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    for (int x = 0; x < c.width; ++x) {
      const uint32_t frame = FrameAtX(x, c.frames, c.width);
      ASSERT_LT(frame, c.frames);
      // A column that holds frames maps back to itself, and the frame before lies left of it.
      if (c.frames >= static_cast<uint32_t>(c.width)) {
        ASSERT_EQ(XOfFrame(frame, c.frames, c.width), x);
        if (frame > 0) {
          ASSERT_LT(XOfFrame(frame - 1, c.frames, c.width), x);
        }
      }
    }
    EXPECT_EQ(FrameAtX(-5, c.frames, c.width), 0u);
    EXPECT_EQ(XOfFrame(c.frames + 10, c.frames, c.width),
              XOfFrame(c.frames - 1, c.frames, c.width));
  }
}

}  // namespace
}  // namespace velmora
