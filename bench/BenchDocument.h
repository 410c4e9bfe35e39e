#pragma once
// The benchmarks' document: four music-like 44100 Hz 16-bit stereo channels with offsets, levels,
// balances and whole-mix fades.

#include <cstdint>
#include <memory>

#include "document/VelmoraDoc.h"

namespace velmora {

class Ui;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kTenMinutes = 10 * 60 * kRate;

// `firstFrames` sets the length of channel 1 (the others last ten minutes).
std::unique_ptr<CVelmoraDoc> MakeDocument(Ui& ui, uint32_t firstFrames);

}  // namespace velmora
