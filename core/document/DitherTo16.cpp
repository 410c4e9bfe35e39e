#include "document/DitherTo16.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace velmora {

int16_t DitherTo16::Reduce(int32_t sample) {
  // Knuth's 64-bit linear congruential step; its upper half is random enough for two 16-bit values.
  state_ = state_ * 6364136223846793005u + 1442695040888963407u;
  const auto random = static_cast<uint32_t>(state_ >> 32);
  const int64_t triangular = static_cast<int64_t>(random & 0xFFFFu) - (random >> 16);
  const int64_t rounded = (int64_t{sample} + triangular + 0x8000) >> 16;
  return static_cast<int16_t>(std::clamp<int64_t>(rounded, INT16_MIN, INT16_MAX));
}

void DitherTo16::Reduce(const int32_t* in, int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = Reduce(in[i]);
}

namespace {

class Reduced16Stream final : public DecodedStream {
 public:
  explicit Reduced16Stream(std::unique_ptr<DecodedStream> source) : source_(std::move(source)) {}

  std::optional<PcmFormat> format() const override {
    std::optional<PcmFormat> format = source_->format();
    if (format) format->bitsPerSample = 16;
    return format;
  }

  DecoderCode Next(PcmBlock& block) override {
    block = PcmBlock{};
    const std::optional<PcmFormat> format = source_->format();
    const std::size_t frameBytes = sizeof(int32_t) * (format ? std::max(format->channels, 1) : 1);
    // An empty block would read as the end: a block of nothing but a partial frame is skipped.
    while (block.length == 0) {
      PcmBlock wide;
      const DecoderCode code = source_->Next(wide);
      if (DecoderFailed(code) || wide.length == 0) return code;
      // A trailing partial frame would shift every later frame; it is dropped, as the import does.
      const std::size_t samples = wide.length / frameBytes * frameBytes / sizeof(int32_t);
      try {
        in_.resize(samples);
        out_.resize(samples);
      } catch (const std::bad_alloc&) {
        return kCodeOutOfMemory;
      }
      // The block's bytes need not be aligned for int32_t.
      std::memcpy(in_.data(), wide.bytes, samples * sizeof(int32_t));
      dither_.Reduce(in_.data(), out_.data(), samples);
      block.bytes = reinterpret_cast<const uint8_t*>(out_.data());
      block.length = samples * sizeof(int16_t);
    }
    return kDecoderOk;
  }

 private:
  std::unique_ptr<DecodedStream> source_;
  DitherTo16 dither_;
  std::vector<int32_t> in_;
  std::vector<int16_t> out_;
};

}  // namespace

std::unique_ptr<DecodedStream> ReducedTo16(std::unique_ptr<DecodedStream> stream) {
  return std::unique_ptr<DecodedStream>(new (std::nothrow) Reduced16Stream(std::move(stream)));
}

}  // namespace velmora
