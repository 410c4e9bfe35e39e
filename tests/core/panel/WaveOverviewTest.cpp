// The waveform overview's picture of the mix: each column's bar from the loudest peak it covers,
// the marks, clipped runs and play position at their x, and a click's x back to a frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "document/VelmoraDoc.h"
#include "panel/ChannelCaption.h"
#include "panel/WaveOverview.h"
#include "support/DocumentFixture.h"
#include "support/FakeUi.h"
#include "support/WavFixture.h"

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

TEST_F(WaveOverviewTest, NoChannelsDrawNothing) {
  const WaveOverview overview = MixOverview(doc, 300, 40);
  EXPECT_TRUE(overview.columns.empty());
  EXPECT_FALSE(overview.positionX);
}

// Before a mix is made, the selected channels' own peaks stand where the mix will place them.
TEST_F(WaveOverviewTest, WithoutAMixTheSelectedChannelsShowAtTheirOffsets) {
  test::TempDir dir;
  // One second at 44100 Hz, half scale for its first 4352 frames (whole blocks of 64), then
  // silence; and half a second at 22050 Hz, full scale, half a second later.
  std::vector<int16_t> first(44100 * 2, 0);
  std::fill(first.begin(), first.begin() + 4352 * 2, int16_t{16384});
  test::WavSpec stereo;
  ASSERT_TRUE(doc.LoadIntoSlot(0, test::WriteWav(dir, "a.wav", stereo, test::Pcm16(first))));
  test::WavSpec mono;
  mono.channels = 1;
  mono.rate = 22050;
  const std::vector<int16_t> second(11025, 32767);
  ASSERT_TRUE(doc.LoadIntoSlot(1, test::WriteWav(dir, "b.wav", mono, test::Pcm16(second))));
  doc.SetOffset(1, 500);
  ASSERT_FALSE(doc.HasMix());

  WaveOverview overview = MixOverview(doc, 10, 101);
  ASSERT_EQ(overview.columns.size(), 10u);
  for (int x = 0; x < 10; ++x) {
    const int top = x == 0 ? 25 : x >= 5 ? 1 : 50;  // 32767 is a step short of full scale
    EXPECT_EQ(overview.columns[static_cast<std::size_t>(x)].top, top) << x;
  }
  doc.SetSelected(1, false);
  overview = MixOverview(doc, 10, 101);
  EXPECT_EQ(overview.columns[7].top, 50) << "a channel left out of the mix is not drawn";
}

// A channel's mini waveform: its own peaks across the strip, whatever its offset or selection.
TEST_F(WaveOverviewTest, AChannelsOwnOverviewSpansItsWholeLength) {
  test::TempDir dir;
  std::vector<int16_t> samples(44100 * 2, 0);
  std::fill(samples.end() - 4352 * 2, samples.end(), int16_t{-16384});
  ASSERT_TRUE(
      doc.LoadIntoSlot(0, test::WriteWav(dir, "a.wav", test::WavSpec{}, test::Pcm16(samples))));
  doc.SetOffset(0, 5000);
  doc.SetSelected(0, false);
  const std::vector<OverviewColumn> columns = ChannelOverview(doc.slot(0), 10, 101);
  ASSERT_EQ(columns.size(), 10u);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(columns[static_cast<std::size_t>(x)].top, x == 9 ? 25 : 50) << x;
  }
  EXPECT_EQ(columns[9].bottom, 75);
  for (const OverviewColumn& c : ChannelOverview(doc.slot(1), 4, 9)) EXPECT_EQ(c.top, c.bottom);
}

// Shift+click: the start mark first, then whichever mark lies nearer; each an undoable step.
TEST_F(WaveOverviewTest, AShiftClickMovesTheNearerMark) {
  struct Case {
    const char* name;
    uint32_t start;
    uint32_t end;  // 0 or the last frame: not set
    uint32_t click;
    uint32_t wantStart;
    uint32_t wantEnd;
  };
  constexpr uint32_t kLast = 8 * kBlock - 1;
  const Case cases[] = {
      {"no marks: the start", 0, kLast, 5000, 5000, kLast},
      {"after the start: the end", 1000, kLast, 5000, 1000, 5000},
      {"before the start: the start", 3000, 0, 1000, 1000, 0},
      {"before the end alone: the start", 0, 9000, 5000, 5000, 9000},
      {"nearer the start", 1000, 9000, 4000, 4000, 9000},
      {"nearer the end", 1000, 9000, 7000, 1000, 7000},
      {"past the end", 1000, 9000, 20000, 1000, 20000},
      {"past the mix: its last frame", 1000, 9000, 900000, 1000, kLast},
  };
  MakeMix(8, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.SetStartMark(c.start);
    doc.SetEndMark(c.end);
    SetNearerMark(doc, c.click);
    EXPECT_EQ(doc.startMark(), c.wantStart);
    EXPECT_EQ(doc.endMark(), c.wantEnd);
    doc.Undo();
    EXPECT_EQ(doc.startMark(), c.start) << "undone in one step";
    EXPECT_EQ(doc.endMark(), c.end);
  }
}

// Each channel says what it holds: the file's name and length, or a take in no file yet.
TEST_F(WaveOverviewTest, EachChannelsCaptionNamesItsFileOrItsUnsavedTake) {
  test::TempDir dir;
  const std::vector<int16_t> samples(44100 * 2 * 3 / 2, 0);  // 1.5 s
  ASSERT_TRUE(doc.LoadIntoSlot(
      0, test::WriteWav(dir, "とても長い名前の曲.wav", test::WavSpec{}, test::Pcm16(samples))));
  ASSERT_TRUE(
      doc.LoadIntoSlot(2, test::WriteWav(dir, "take.wav", test::WavSpec{}, test::Pcm16(samples))));
  test::DocumentAccess::slot(doc, 2).path.clear();  // as a recorded take leaves it

  const ChannelCaption file = CaptionOf(doc, 0);
  EXPECT_EQ(file.name, "とても長い名前の曲.wav");
  EXPECT_EQ(file.path, dir.File("とても長い名前の曲.wav"));
  EXPECT_EQ(file.length, "00:01.500");
  const ChannelCaption take = CaptionOf(doc, 2);
  EXPECT_EQ(take.name, "未保存の録音");
  EXPECT_EQ(take.path, "");
  EXPECT_EQ(take.length, "00:01.500");
  const ChannelCaption empty = CaptionOf(doc, 1);
  EXPECT_EQ(empty.name, "");
  EXPECT_EQ(empty.length, "");
  EXPECT_FALSE(empty.recording) << "nothing is being recorded";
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
