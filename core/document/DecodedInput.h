#pragma once
// A compressed input of velmora-mix, read in pieces as its WAV inputs are: decoded once from end
// to end for its length and automatic level, then again for the mix, holding only the frames the
// pieces ask for and the rest of one decoded block. Its frames are those the document's whole
// decode gives (the whole frames of each block, in order), so the mix is the same. Load and
// Rewind on one thread; Read may then go on another, one at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "document/ChannelSlot.h"
#include "document/WavReader.h"
#include "io/ByteBuffer.h"
#include "io/Failure.h"
#include "seams/AudioDecoder.h"

namespace velmora {

class DecodedInput {
 public:
  // Decodes the file named by slot.path through `decoder` (null: refused with NoDecoder) to its
  // end and fills the slot's header, data chunk, frames and automatic level; the samples stay in
  // the file. Fails as the document's import does, at the same steps in the same order.
  Result Load(AudioDecoder* decoder, const RateRule& rateAccepted, ChannelSlot& slot);
  bool loaded() const { return decoder_ != nullptr; }
  void Reset();

  // Opens the file again at its first frame. ReadFailed naming the file when it no longer opens
  // or its format changed.
  Result Rewind();
  // Frames [first, first + count) into `out`; `first` no earlier than the previous call's since
  // Rewind. False when the decoder failed, memory ran out or the file ended before them.
  bool Read(uint8_t* out, int64_t first, uint32_t count);

 private:
  // Appends `frames` decoded frames to the held ones.
  bool Hold(const uint8_t* bytes, uint64_t frames);

  AudioDecoder* decoder_ = nullptr;
  std::string path_;
  PcmFormat format_;
  uint32_t frameBytes_ = 0;
  uint32_t frames_ = 0;
  std::unique_ptr<DecodedStream> stream_;  // open between Rewind and the end of a mix
  // Decoded frames [heldFirst_, heldFirst_ + heldFrames_), from byte heldAt_ of held_.
  ByteBuffer held_;
  std::size_t heldAt_ = 0;
  uint64_t heldFirst_ = 0;
  uint64_t heldFrames_ = 0;
};

}  // namespace velmora
