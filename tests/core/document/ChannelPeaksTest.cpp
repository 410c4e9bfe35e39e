// A channel's block peaks: made by the load's own pass over the samples for every format and
// length, and following the channel through trim, mono conversion and their undo and redo.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SaveSupport.h"
#include "support/SameChannel.h"

namespace velmora {
namespace {

using test::DocWithFiles;
using test::Spec;

// Bytes that wander over the whole range, full scale included, so that every block differs.
std::vector<uint8_t> Wandering(std::size_t bytes) {
  std::vector<uint8_t> out(bytes);
  uint32_t state = 12345;
  for (std::size_t i = 0; i < bytes; ++i) {
    state = state * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(state >> 16);
  }
  return out;
}

std::vector<std::pair<int, int>> Pairs(const std::vector<BlockPeak>& blocks) {
  std::vector<std::pair<int, int>> pairs;
  pairs.reserve(blocks.size());
  for (const BlockPeak& b : blocks) pairs.emplace_back(b.low, b.high);
  return pairs;
}

TEST(ChannelPeaks, ALoadMakesTheBlockPeaksOfEveryFormatAndLength) {
  struct Case {
    int bits;
    int channels;
    uint32_t frames;
  };
  const Case cases[] = {
      {16, 2, 0},
      {8, 1, 0},
      {16, 1, 1},
      {8, 2, 63},
      {16, 2, 64},
      {8, 1, 65},
      {16, 1, 1000},
      {8, 2, 4097},
      {16, 2, 600001},  // long enough for blocks of
                        // 128 frames, the last one
                        // short
      {8, 1, 600001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.bits << "-bit, " << c.channels << " side(s), " << c.frames << " frames");
    DocWithFiles f;
    f.Load(0, Spec(c.channels, 22050, c.bits),
           Wandering(std::size_t{c.frames} * c.channels * c.bits / 8));
    const ChannelSlot& slot = f.doc.slot(0);
    ASSERT_EQ(slot.frames, c.frames);
    test::ExpectPeaksOfItsSamples(slot);

    // The level the same pass gives is the level of the largest sample.
    int32_t peak = 0;
    for (const BlockPeak& b : slot.peaks.blocks)
      peak = std::max({peak, -int32_t{b.low}, int32_t{b.high}});
    if (c.bits == 8) peak /= 256;
    EXPECT_EQ(slot.autoLevel, AutoLevelFromPeak(peak, c.bits));
  }
}

TEST(ChannelPeaks, FollowTrimAndMonoConversionThroughUndoAndRedo) {
  DocWithFiles f;
  f.Load(0, Spec(2, 44100, 16), Wandering(std::size_t{300000} * 4));
  const ChannelSlot& slot = f.doc.slot(0);
  const auto loaded = Pairs(slot.peaks.blocks);

  f.doc.SetStartMark(10007);
  f.doc.SetEndMark(250001);
  f.doc.TrimToMarks(0);
  ASSERT_LT(slot.frames, 300000u);
  test::ExpectPeaksOfItsSamples(slot);
  const auto trimmed = Pairs(slot.peaks.blocks);

  test::DocumentAccess::slot(f.doc, 0).balance = 4;
  ASSERT_TRUE(f.doc.ConvertToMono(0));
  ASSERT_FALSE(slot.IsStereo());
  test::ExpectPeaksOfItsSamples(slot);
  const auto mono = Pairs(slot.peaks.blocks);

  ASSERT_TRUE(f.doc.Undo());
  EXPECT_EQ(Pairs(slot.peaks.blocks), trimmed) << "mono undone";
  test::ExpectPeaksOfItsSamples(slot);
  ASSERT_TRUE(f.doc.Undo());
  EXPECT_EQ(Pairs(slot.peaks.blocks), loaded) << "trim undone";
  test::ExpectPeaksOfItsSamples(slot);
  ASSERT_TRUE(f.doc.Redo());
  EXPECT_EQ(Pairs(slot.peaks.blocks), trimmed) << "trim redone";
  test::ExpectPeaksOfItsSamples(slot);
  ASSERT_TRUE(f.doc.Redo());
  EXPECT_EQ(Pairs(slot.peaks.blocks), mono) << "mono redone";
  test::ExpectPeaksOfItsSamples(slot);
}

}  // namespace
}  // namespace velmora
