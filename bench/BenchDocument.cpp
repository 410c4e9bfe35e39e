/*
 * Builds the benchmark document. FillChannel writes a synthetic 16-bit stereo signal into a slot
 * and sets its header and auto level. MakeDocument then gives each slot a level, balance and
 * offset and applies it as a loaded channel. Last it sets the output format and whole-mix fades,
 * and marks the mix stale so the next BuildMix rebuilds it.
 */
#include "BenchDocument.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace velmora {

namespace {

constexpr double kPi = 3.14159265358979;

// Music-like test signal: a few harmonics of a tone that changes every half second, with a slow
// swell and a little noise, so that neighbouring samples are close as in real recordings.
void FillChannel(ChannelSlot& slot, uint32_t frames, int seed) {
  // Four bytes per frame, two little-endian 16-bit samples, left then right; a failed allocation
  // aborts the run.
  if (!slot.data.Allocate(static_cast<std::size_t>(frames) * 4)) std::abort();
  std::vector<float> wave(4096);
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double t = 2 * kPi * static_cast<double>(i) / wave.size();
    wave[i] = static_cast<float>(0.6 * std::sin(t) + 0.25 * std::sin(3 * t + seed) +
                                 0.15 * std::sin(7 * t + 2 * seed));
  }
  uint32_t noise = 12345u + static_cast<uint32_t>(seed);
  double phaseL = 0;
  // The right phase starts a quarter of the table (1024 entries) ahead of the left.
  double phaseR = 0.25 * wave.size();
  double step = 0;
  uint8_t* out = slot.data.data();
  for (uint32_t f = 0; f < frames; ++f) {
    // Every half second (22050 frames) the step changes; for frame 0 and seed 1 it is 40 + 11 = 51
    // entries per frame, and it always stays within 40..439.
    if (f % (kRate / 2) == 0) step = 40 + ((f / (kRate / 2)) * 37 + seed * 11) % 400;
    const double swell = 0.55 + 0.4 * std::sin(f * (2 * kPi / (7 * kRate)) + seed);
    phaseL = std::fmod(phaseL + step, wave.size());
    phaseR = std::fmod(phaseR + step * 1.01, wave.size());
    noise = noise * 1664525u + 1013904223u;
    // Top byte of the generator minus 128 gives jitter in -128..127, added on the left and
    // subtracted on the right.
    const int jitter = static_cast<int>(noise >> 24) - 128;
    const auto l =
        static_cast<int16_t>(swell * 30000 * wave[static_cast<std::size_t>(phaseL)] + jitter);
    const auto r =
        static_cast<int16_t>(swell * 30000 * wave[static_cast<std::size_t>(phaseR)] - jitter);
    out[4 * f + 0] = static_cast<uint8_t>(l);
    out[4 * f + 1] = static_cast<uint8_t>(static_cast<uint16_t>(l) >> 8);
    out[4 * f + 2] = static_cast<uint8_t>(r);
    out[4 * f + 3] = static_cast<uint8_t>(static_cast<uint16_t>(r) >> 8);
  }
  slot.frames = frames;
  slot.header.channels = 2;
  slot.header.samplesPerSec = static_cast<int32_t>(kRate);
  slot.header.bitsPerSample = 16;
  slot.autoLevel = AutoLevelFromSamples(slot.data.data(), frames, 2, 16);
  slot.selected = true;
  slot.inUse = true;
}

}  // namespace

std::unique_ptr<CVelmoraDoc> MakeDocument(Ui& ui, uint32_t firstFrames) {
  auto doc = std::make_unique<CVelmoraDoc>(ui);
  const int32_t offsets[] = {0, 1500, -700, 3000};
  // Gains of about half each channel's peak: the sum clips now and then.
  const double gains[] = {0.55, 0.45, 0.5, 0.4};
  const int32_t balances[] = {10, 4, 15, 8};
  for (int i = 0; i < kChannelCount; ++i) {
    ChannelSlot slot;
    // Seeds run 1..4, so no two channels share a waveform; only channel 0 takes firstFrames.
    FillChannel(slot, i == 0 ? firstFrames : kTenMinutes, i + 1);
    // For an autoLevel of 100 and gain 0.55 this gives 200 - 55 = 145.
    slot.level = 200 - static_cast<int32_t>(gains[i] * (200 - slot.autoLevel));
    slot.balance = balances[i];
    slot.offset = offsets[i];
    doc->Apply(ChannelContentChange{i, std::move(slot), ChannelEvent::Loaded});
  }
  doc->UpdateOutputFormat();
  doc->SetFadeIn(kWholeMix, {FadeCurve::Convex, 5000});
  doc->SetFadeOut(kWholeMix, {FadeCurve::Linear, 8000});
  doc->SetMixStale(true);
  return doc;
}

}  // namespace velmora
