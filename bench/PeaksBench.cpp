// What the channels' block peaks add to a load: a one-hour 48 kHz 16-bit stereo WAV loaded into a
// channel as the document loads it, with the block peaks made in the level's pass and without
// them (the level alone), medians of several runs from the page cache; the pass alone on the
// samples in memory; and a trim's pass over its three pieces beside the copy it makes anyway.
//
//   build/bench/velmora_bench_peaks FOLDER [RUNS]
//
// The hour (660 MiB) is written into FOLDER once and kept for later runs.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/ChannelLoading.h"
#include "document/WavWriter.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kHourFrames = 3600 * kRate;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A tone that changes pitch and loudness every second, with a little noise: blocks that differ.
bool WriteHour(const std::string& path) {
  ByteBuffer samples;
  if (!samples.Allocate(std::size_t{kHourFrames} * 4)) return false;
  uint32_t noise = 1;
  for (uint32_t f = 0; f < kHourFrames; ++f) {
    const uint32_t second = f / kRate;
    const double loudness = 0.1 + 0.8 * ((second * 37) % 100) / 100.0;
    const double tone = std::sin(f * (200.0 + (second % 13) * 50.0) * 6.283185307 / kRate);
    noise = noise * 1664525u + 1013904223u;
    const double value = 32000.0 * loudness * tone + static_cast<int16_t>(noise >> 16) / 64.0;
    const auto left = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
    uint8_t* frame = samples.data() + std::size_t{f} * 4;
    frame[0] = frame[2] = static_cast<uint8_t>(left);
    frame[1] = frame[3] = static_cast<uint8_t>(left >> 8);
    frame[2] ^= static_cast<uint8_t>(noise >> 28);  // the right side a little apart
  }
  RiffHeader riff;
  ChunkHeader data;
  FillCanonical(riff, data, 2, kRate, 16, kHourFrames);
  return WriteWavFile(path, riff, data, samples.data()).ok();
}

// The window's own load of a WAV channel: the file read whole, then the level (and peaks).
Result LoadHour(const std::string& path, PeakTable table, ChannelSlot& slot) {
  slot = ChannelSlot{};
  slot.path = path;
  return LoadChannelFile(
      nullptr, [](int32_t) { return true; }, ReadWholeWav, slot, table);
}

int Run(const std::string& folder, int runs) {
  const std::string path = (std::filesystem::path(folder) / "hour-48k-stereo16.wav").string();
  std::error_code error;
  if (std::filesystem::file_size(path, error) != uint64_t{kHourFrames} * 4 + 44) {
    std::printf("writing %s ...\n", path.c_str());
    if (!WriteHour(path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  ChannelSlot slot;
  if (!LoadHour(path, PeakTable::Skipped, slot)) return 1;  // into the page cache

  std::vector<double> without;
  std::vector<double> with;
  for (int i = 0; i < runs; ++i) {
    // Alternated, so that a drift of the machine falls on both.
    for (const PeakTable table : {PeakTable::Skipped, PeakTable::Made}) {
      const Clock::time_point start = Clock::now();
      if (!LoadHour(path, table, slot)) return 1;
      (table == PeakTable::Made ? with : without).push_back(MillisecondsSince(start));
    }
  }
  const double plain = Median(without);
  const double peaks = Median(with);
  std::printf("one-hour 48 kHz 16-bit stereo load, median of %d:\n", runs);
  std::printf("  level alone        %8.1f ms\n", plain);
  std::printf("  level and peaks    %8.1f ms  (%zu blocks of %u frames)\n", peaks,
              slot.peaks.blocks.size(), slot.peaks.blockFrames);
  std::printf("  added              %+8.2f %%   (goal: at most 5 %%)\n",
              (peaks - plain) / plain * 100.0);

  // The pass alone, on the samples in memory: what the table adds to it, without the read's
  // noise.
  std::vector<double> levelScans;
  std::vector<double> fusedScans;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point start = Clock::now();
    const int32_t levelPeak = ScanChannel(slot.data.data(), slot.frames, 2, 16, nullptr);
    levelScans.push_back(MillisecondsSince(start));
    ChannelPeaks table;
    start = Clock::now();
    const int32_t fusedPeak = ScanChannel(slot.data.data(), slot.frames, 2, 16, &table);
    fusedScans.push_back(MillisecondsSince(start));
    if (levelPeak != fusedPeak) return 1;
  }
  std::printf("the pass over the samples in memory, median of %d:\n", runs);
  std::printf("  level alone        %8.1f ms\n", Median(levelScans));
  std::printf("  level and peaks    %8.1f ms\n", Median(fusedScans));

  // A trim copies what it keeps into a new buffer; its level and table come from one pass over
  // the three pieces (new head, kept middle, new tail), as the level alone did before.
  std::vector<double> copies;
  std::vector<double> trimScans;
  ByteBuffer copy;
  if (!copy.Allocate(slot.data.size())) return 1;
  const uint32_t edge = kRate / 100;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point start = Clock::now();
    std::memcpy(copy.data(), slot.data.data(), slot.data.size());
    copies.push_back(MillisecondsSince(start));
    ChannelPeaks table;
    start = Clock::now();
    ScanPieces({{slot.data.data(), edge},
                {slot.data.data() + std::size_t{edge} * 4, slot.frames - 2 * edge},
                {slot.data.data() + std::size_t{slot.frames - edge} * 4, edge}},
               2, 16, &table);
    trimScans.push_back(MillisecondsSince(start));
  }
  std::printf("trim of the hour, median of %d:\n", runs);
  std::printf("  copy of the samples %7.1f ms\n", Median(copies));
  std::printf("  level and table     %7.1f ms  (level alone: %.1f ms)\n", Median(trimScans),
              Median(levelScans));
  return 0;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  return velmora::Run(argv[1], runs);
}
