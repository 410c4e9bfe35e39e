// Reducing 32-bit samples to 16 bits: within one step of the rounded value, without bias, the
// same every time, and clamped at full scale.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "document/DitherTo16.h"

namespace velmora {
namespace {

TEST(DitherTo16, StaysWithinOneStepAndAveragesToTheExactValue) {
  // Values between steps and on them, near zero and near both ends of the range.
  const int32_t values[] = {0,          0x8000,      0x4000,     -0x4000,   0x12345678,
                            -0x7654321, 0x7FFF0000,  0x7FFFFFFF, INT32_MIN, INT32_MIN + 0x8000,
                            0x10000,    -0x10000 - 1};
  for (const int32_t value : values) {
    SCOPED_TRACE(value);
    DitherTo16 dither;
    const double exact = value / 65536.0;
    const long rounded = std::min(32767L, std::lround(exact));
    double sum = 0;
    constexpr int kCount = 20000;
    for (int i = 0; i < kCount; ++i) {
      const int16_t got = dither.Reduce(value);
      ASSERT_LE(std::labs(got - rounded), 1);
      sum += got;
    }
    // Away from the clamped ends the mean is the exact value: noise, not a rounding error.
    if (exact > -32767 && exact < 32766) {
      EXPECT_NEAR(sum / kCount, exact, 0.02);
    }
  }
}

TEST(DitherTo16, EveryRunGivesTheSameSamples) {
  std::vector<int32_t> in(4096);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int32_t>(i * 2654435761u);
  std::vector<int16_t> first(in.size());
  std::vector<int16_t> second(in.size());
  DitherTo16().Reduce(in.data(), first.data(), in.size());
  DitherTo16().Reduce(in.data(), second.data(), in.size());
  EXPECT_EQ(first, second);
}

// A stream of 32-bit blocks, each with a stray byte after its whole frames.
class WideStream : public DecodedStream {
 public:
  std::optional<PcmFormat> format() const override { return PcmFormat{2, 48000, 32}; }
  DecoderCode Next(PcmBlock& block) override {
    block = PcmBlock{};
    if (blocks_ == 3) return kDecoderOk;
    ++blocks_;
    bytes_.assign(4 * 2 * 5 + 1, 0);
    for (int i = 0; i < 10; ++i) {
      const int32_t sample = (blocks_ * 100 + i) * 65536;
      std::memcpy(&bytes_[static_cast<std::size_t>(i) * 4], &sample, 4);
    }
    block.bytes = bytes_.data();
    block.length = bytes_.size();
    return kDecoderOk;
  }

 private:
  int blocks_ = 0;
  std::vector<uint8_t> bytes_;
};

TEST(DitherTo16, AReducedStreamGivesWholeSixteenBitFrames) {
  std::unique_ptr<DecodedStream> stream = ReducedTo16(std::make_unique<WideStream>());
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->format()->bitsPerSample, 16);
  EXPECT_EQ(stream->format()->channels, 2);
  std::vector<int16_t> got;
  for (;;) {
    PcmBlock block;
    ASSERT_EQ(stream->Next(block), kDecoderOk);
    if (block.length == 0) break;
    ASSERT_EQ(block.length, 2u * 2 * 5);
    std::vector<int16_t> samples(block.length / 2);
    std::memcpy(samples.data(), block.bytes, block.length);
    got.insert(got.end(), samples.begin(), samples.end());
  }
  ASSERT_EQ(got.size(), 30u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    const long whole = static_cast<long>((i / 10 + 1) * 100 + i % 10);
    EXPECT_LE(std::labs(got[i] - whole), 1) << i;
  }
}

}  // namespace
}  // namespace velmora
