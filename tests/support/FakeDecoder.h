#pragma once
// A scripted AudioDecoder: every file it opens decodes to the blocks of `file` (read as the
// stream goes, so a test may change them between passes), and fails where `file` says.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "seams/AudioDecoder.h"

namespace velmora::test {

constexpr DecoderCode kInvalidData = static_cast<DecoderCode>(0xBEBBB1B7u);  // FFmpeg's

struct FakeFile {
  std::optional<PcmFormat> format = PcmFormat{2, 44100, 16};
  std::vector<std::vector<uint8_t>> blocks;
  DecoderCode openFailure = kDecoderOk;
  int failingBlock = 0;  // 1-based call of Next that fails with kInvalidData; 0 = none
};

// `pcm` in blocks of `blockBytes` bytes (the last one shorter), each followed by `strayBytes`
// bytes of a partial frame.
std::vector<std::vector<uint8_t>> SplitIntoBlocks(const std::vector<uint8_t>& pcm,
                                                  std::size_t blockBytes,
                                                  std::size_t strayBytes = 0);

class FakeDecoder : public AudioDecoder {
 public:
  DecoderCode Open(const std::string& path, std::unique_ptr<DecodedStream>& stream) override;
  std::string Unavailable() const override { return unavailable; }

  FakeFile file;
  std::string unavailable;  // when set, every Open fails as a decoder that could not be loaded
  std::vector<std::string> opened;
  int streamsAlive = 0;
};

}  // namespace velmora::test
