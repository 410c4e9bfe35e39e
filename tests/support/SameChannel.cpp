/*
 * Test checks on loaded channels. ExpectSameChannel encodes both headers into byte images and
 * compares them, together with the samples and the settings. PeaksByHand recomputes block peaks
 * from the samples, and ExpectPeaksOfItsSamples holds them against the slot's own table.
 */
#include "support/SameChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmora::test {

void ExpectSameChannel(const ChannelSlot& actual, const ChannelSlot& expected) {
  // The header image comes first, with the data chunk header right after it at RiffHeader::kBytes.
  uint8_t actualHeader[OutHeader::kBytes];
  uint8_t expectedHeader[OutHeader::kBytes];
  actual.header.Encode(actualHeader);
  actual.dataChunk.Encode(actualHeader + RiffHeader::kBytes);
  expected.header.Encode(expectedHeader);
  expected.dataChunk.Encode(expectedHeader + RiffHeader::kBytes);
  EXPECT_EQ(std::memcmp(actualHeader, expectedHeader, OutHeader::kBytes), 0);
  EXPECT_EQ(actual.frames, expected.frames);
  EXPECT_EQ(actual.data.has(), expected.data.has());
  EXPECT_EQ(actual.data.size(), expected.data.size());
  // Bytes are compared only when both slots have data of equal size, so a size difference is
  // reported once and nothing is read past the shorter buffer.
  if (actual.data.size() == expected.data.size() && actual.data.has() && expected.data.has()) {
    EXPECT_EQ(std::memcmp(actual.data.data(), expected.data.data(), expected.data.size()), 0);
  }
  EXPECT_EQ(actual.autoLevel, expected.autoLevel);
  EXPECT_EQ(actual.level, expected.level);
  EXPECT_EQ(actual.balance, expected.balance);
  EXPECT_EQ(actual.offset, expected.offset);
  EXPECT_EQ(actual.inUse, expected.inUse);
  EXPECT_EQ(actual.selected, expected.selected);
}

std::vector<BlockPeak> PeaksByHand(const ChannelSlot& slot, uint32_t blockFrames) {
  const uint32_t sides = slot.IsStereo() ? 2 : 1;
  std::vector<BlockPeak> blocks;
  // A blockFrames of zero gives an empty table, and the last block may be shorter: 10 frames in
  // blocks of 4 give blocks of 4, 4 and 2.
  for (uint32_t first = 0; blockFrames > 0 && first < slot.frames; first += blockFrames) {
    int low = 32767;
    int high = -32768;
    const uint32_t end = std::min(slot.frames, first + blockFrames);
    // Indices run over interleaved samples, so a stereo block covers both sides.
    for (uint32_t s = first * sides; s < end * sides; ++s) {
      const uint8_t* p = slot.data.data() + std::size_t{s} * (slot.Is16Bit() ? 2 : 1);
      // As 8-bit samples, 0 becomes −32768, 128 becomes 0 and 255 becomes 32512.
      const int value =
          slot.Is16Bit() ? static_cast<int16_t>(p[0] | p[1] << 8) : (p[0] - 128) * 256;
      low = std::min(low, value);
      high = std::max(high, value);
    }
    blocks.push_back({static_cast<int16_t>(low), static_cast<int16_t>(high)});
  }
  return blocks;
}

void ExpectPeaksOfItsSamples(const ChannelSlot& slot) {
  ASSERT_TRUE(slot.peaks.has()) << "no block peaks";
  EXPECT_EQ(slot.peaks.blockFrames, PeakBlockFrames(slot.frames));
  const std::vector<BlockPeak> expected = PeaksByHand(slot, slot.peaks.blockFrames);
  ASSERT_EQ(slot.peaks.blocks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const BlockPeak& got = slot.peaks.blocks[i];
    EXPECT_EQ(std::make_pair(got.low, got.high), std::make_pair(expected[i].low, expected[i].high))
        << "block " << i << " of " << expected.size();
    // Stops at the first block that differs, so one fault gives one failure.
    if (got.low != expected[i].low || got.high != expected[i].high) return;
  }
}

}  // namespace velmora::test
