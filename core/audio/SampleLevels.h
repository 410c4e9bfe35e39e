#pragma once
// The loudest sample of each side of interleaved PCM frames, as the meters read it (16-bit: |s|,
// 8-bit: |s - 128|), and whether a side holds a full-scale sample: the most negative or the most
// positive value of the format (-32768 or 32767; 8-bit 0 or 255). Mono frames give both sides
// the one channel. Any thread; no state.

#include <cstdint>

namespace velmora {

struct SideLevel {
  int32_t peak = 0;
  bool fullScale = false;
};

struct FrameLevels {
  SideLevel left;
  SideLevel right;
};

// Over the whole frames in `bytes` bytes (a partial frame at the end is left out).
FrameLevels MeasureFrames(const uint8_t* data, uint32_t bytes, uint16_t bits, uint16_t channels);

}  // namespace velmora
