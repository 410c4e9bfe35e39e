// The meters' reading of sample blocks: the peak per side and whether a side reached full scale.

#include <gtest/gtest.h>

#include <vector>

#include "audio/SampleLevels.h"
#include "view/MeterDisplay.h"

namespace velmora {
namespace {

// One block to measure: its format, its samples, and the expected peak and full-scale flag of each
// side.
struct LevelCase {
  const char* name;
  uint16_t bits;
  uint16_t channels;
  std::vector<int> samples;  // interleaved, in the format's own values (8-bit: 0..255)
  int32_t leftPeak;
  int32_t rightPeak;
  bool leftFull;
  bool rightFull;
};

// Packs the samples as the format stores them: 16-bit ones as low byte then high byte, 8-bit ones
// as one byte.
std::vector<uint8_t> Bytes(const LevelCase& c) {
  std::vector<uint8_t> bytes;
  for (int s : c.samples) {
    if (c.bits == 16) {
      bytes.push_back(static_cast<uint8_t>(s));
      bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    } else {
      bytes.push_back(static_cast<uint8_t>(s));
    }
  }
  return bytes;
}

TEST(SampleLevels, PeaksPerSideAndOnlyTheRangesEndsAreFullScale) {
  // Peaks are distances from silence. At 16 bits both -32768 and 32767 are full scale, and -32768
  // gives 32768. 8-bit samples centre on 128, so 0 reads 128 and 255 reads 127, both full. Mono
  // rows report the one channel on both sides.
  const LevelCase cases[] = {
      {"Negative16", 16, 2, {0, 0, -32768, 5}, 32768, 5, true, false},
      {"Positive16", 16, 2, {100, 32767, -3, 0}, 100, 32767, false, true},
      {"OneShort16", 16, 2, {-32767, 32766, 0, 0}, 32767, 32766, false, false},
      {"Mono16", 16, 1, {12, -32768, 7}, 32768, 32768, true, true},
      {"Zero8", 8, 2, {0, 128, 128, 130}, 128, 2, true, false},
      {"Top8", 8, 2, {128, 255, 129, 128}, 1, 127, false, true},
      {"OneShort8", 8, 2, {1, 254, 128, 128}, 127, 126, false, false},
      {"Mono8", 8, 1, {128, 255}, 127, 127, true, true},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = Bytes(c);
    // Part of a frame (a full-scale one) at the end is left out.
    if (c.bits == 16 || c.channels == 2) bytes.push_back(c.bits == 16 ? 0x80 : 0);
    const FrameLevels levels =
        MeasureFrames(bytes.data(), static_cast<uint32_t>(bytes.size()), c.bits, c.channels);
    EXPECT_EQ(levels.left.peak, c.leftPeak);
    EXPECT_EQ(levels.right.peak, c.rightPeak);
    EXPECT_EQ(levels.left.fullScale, c.leftFull);
    EXPECT_EQ(levels.right.fullScale, c.rightFull);
  }
}

TEST(SampleLevels, AnInputReadingIsThePeakTimes100OverTheScale) {
  const std::vector<uint8_t> wide = Bytes({"", 16, 2, {16384, -32768}, 0, 0, false, false});
  // Four bytes make one 16-bit stereo frame: 16384 of 32768 reads 50, and -32768 reads 100 and is
  // full scale.
  const MeterReading reading = InputMeterReading(wide.data(), 4, 16, 2);
  EXPECT_EQ(reading.left, 50);
  EXPECT_EQ(reading.right, 100);
  EXPECT_FALSE(reading.leftFullScale);
  EXPECT_TRUE(reading.rightFullScale);
  const std::vector<uint8_t> narrow = {128 + 64};
  // 8-bit 192 lies 64 above the centre of 128, half of the 128 scale, so it reads 50 again.
  EXPECT_EQ(InputMeterReading(narrow.data(), 1, 8, 1).left, 50);
}

}  // namespace
}  // namespace velmora
