/*
 * A scripted decoder: Open logs each path and fails as `unavailable` or `file.openFailure` say,
 * otherwise it hands out a FakeStream that reads the decoder's `file` afresh on every Next and
 * keeps streamsAlive counting the streams still open.
 */
#include "support/FakeDecoder.h"

#include <algorithm>

namespace velmora::test {

namespace {

class FakeStream : public DecodedStream {
 public:
  explicit FakeStream(FakeDecoder& decoder) : decoder_(decoder) { ++decoder_.streamsAlive; }
  ~FakeStream() override { --decoder_.streamsAlive; }

  std::optional<PcmFormat> format() const override { return decoder_.file.format; }
  DecoderCode Next(PcmBlock& block) override {
    const FakeFile& file = decoder_.file;
    block = PcmBlock{};
    // calls_ counts from 1, so a failingBlock of 0 never fails.
    if (++calls_ == file.failingBlock) return kInvalidData;
    // Past the last block: success with the empty block set above.
    if (next_ >= file.blocks.size()) return kDecoderOk;
    // Points into file.blocks, so a block stays valid only while those vectors are unchanged.
    block.bytes = file.blocks[next_].data();
    block.length = file.blocks[next_].size();
    ++next_;
    return kDecoderOk;
  }

 private:
  FakeDecoder& decoder_;
  std::size_t next_ = 0;
  int calls_ = 0;
};

}  // namespace

std::vector<std::vector<uint8_t>> SplitIntoBlocks(const std::vector<uint8_t>& pcm,
                                                  std::size_t blockBytes, std::size_t strayBytes) {
  std::vector<std::vector<uint8_t>> blocks;
  for (std::size_t at = 0; at < pcm.size(); at += blockBytes) {
    const std::size_t end = std::min(pcm.size(), at + blockBytes);
    blocks.emplace_back(pcm.begin() + at, pcm.begin() + end);
    // For example, 10 bytes with blockBytes 4 and strayBytes 1 give blocks of 5, 5 and 3 bytes,
    // each ending in 0x7F.
    blocks.back().insert(blocks.back().end(), strayBytes, 0x7F);
  }
  return blocks;
}

DecoderCode FakeDecoder::Open(const std::string& path, std::unique_ptr<DecodedStream>& stream) {
  opened.push_back(path);
  // unavailable is checked before openFailure, and the path is logged either way.
  if (!unavailable.empty()) return kCodeDecoderUnavailable;
  if (DecoderFailed(file.openFailure)) return file.openFailure;
  stream = std::make_unique<FakeStream>(*this);
  return kDecoderOk;
}

}  // namespace velmora::test
