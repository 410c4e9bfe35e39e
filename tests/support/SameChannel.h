#pragma once
// Whether two loaded channels are the same: header image, data chunk, samples, levels and flags.

#include <vector>

#include "document/ChannelSlot.h"

namespace velmora::test {

// Adds a test failure for every difference (the paths may differ).
void ExpectSameChannel(const ChannelSlot& actual, const ChannelSlot& expected);

// The lowest and highest sample of each block of `blockFrames` frames of a channel's samples,
// counted one sample at a time (8-bit as (s − 128) × 256): what a slot's block peaks must be.
std::vector<BlockPeak> PeaksByHand(const ChannelSlot& slot, uint32_t blockFrames);
// Adds a test failure unless the slot holds a block table of its samples as they are now.
void ExpectPeaksOfItsSamples(const ChannelSlot& slot);

}  // namespace velmora::test
