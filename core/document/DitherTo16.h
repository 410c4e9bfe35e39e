#pragma once
// Audio of more than 16 bits made 16-bit, as the program holds every channel: each sample is
// rounded with TPDF dither (two uniform random values of one step each, subtracted), so that the
// rounding leaves noise instead of distortion. The random sequence starts from a fixed seed, so
// that a file loads to the same samples every time and the window's mix equals velmora-mix's.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "seams/AudioDecoder.h"

namespace velmora {

class DitherTo16 {
 public:
  // A 32-bit sample (full scale at 2^31) to 16 bits: never more than one step from the rounded
  // value, clamped at full scale.
  int16_t Reduce(int32_t sample);
  void Reduce(const int32_t* in, int16_t* out, std::size_t count);

 private:
  uint64_t state_ = 0x56454C4D4F524131u;
};

// `stream` (32-bit samples) as a stream of 16-bit samples through a DitherTo16 of its own; its
// blocks are whole frames. Out of memory for a block: kCodeOutOfMemory; null when there is no
// memory for the stream itself (`stream` is then released).
std::unique_ptr<DecodedStream> ReducedTo16(std::unique_ptr<DecodedStream> stream);

}  // namespace velmora
