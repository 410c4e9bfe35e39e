/*
 * Reads each frame's samples as little-endian 16-bit or as unsigned 8-bit, and keeps, for each
 * side, the largest magnitude and whether any sample reached an end of the format's range.
 */
#include "audio/SampleLevels.h"

#include <algorithm>

namespace velmora {

namespace {

// |sample| on its own scale, and whether it is an end of the format's range.
struct Sample {
  int32_t magnitude;
  bool end;
};

Sample Read(const uint8_t* p, bool wide) {
  if (wide) {
    const auto s = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    // Negating in 32 bits lets -32768 give 32768 without overflow.
    return {s < 0 ? -int32_t{s} : int32_t{s}, s == -32768 || s == 32767};
  }
  // Byte 0 gives 128 and byte 255 gives 127; both count as full scale.
  const int32_t deviation = p[0] - 128;
  return {deviation < 0 ? -deviation : deviation, p[0] == 0 || p[0] == 255};
}

void Take(SideLevel& side, Sample sample) {
  side.peak = std::max(side.peak, sample.magnitude);
  side.fullScale = side.fullScale || sample.end;
}

}  // namespace

FrameLevels MeasureFrames(const uint8_t* data, uint32_t bytes, uint16_t bits, uint16_t channels) {
  FrameLevels levels;
  // Any bit depth other than 16 is read as 8-bit, and any channel count other than 2 as mono.
  const bool wide = bits == 16;
  const uint32_t sampleBytes = wide ? 2 : 1;
  const bool stereo = channels == 2;
  const uint32_t frameBytes = sampleBytes * (stereo ? 2 : 1);
  for (uint32_t at = 0; at + frameBytes <= bytes; at += frameBytes) {
    Take(levels.left, Read(data + at, wide));
    if (stereo) Take(levels.right, Read(data + at + sampleBytes, wide));
  }
  if (!stereo) levels.right = levels.left;
  return levels;
}

}  // namespace velmora
