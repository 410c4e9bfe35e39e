/*
 * Keeps per-block left/right peaks as a flat array of relaxed atomic 16-bit values, entry e at
 * indexes 2e and 2e+1, in the output sample's own encoding. Allocate sizes the table and fills it
 * with silence, Store masks each value to the sample width, and the readers turn raw values back
 * into magnitudes, meter percentages or a byte image.
 */
#include "mixdown/BlockPeakTable.h"

#include <cstdlib>
#include <new>

#include "io/AvailableMemory.h"

namespace velmora {

bool BlockPeakTable::Allocate(std::size_t entries, int bytesPerSample) {
  Reset();
  const std::size_t values = 2 * entries + 1;
  // The table is filled at once, so every page of it is taken from the system here.
  if (!FitsInAvailableMemory(static_cast<uint64_t>(values) * sizeof(std::atomic<uint16_t>))) {
    return false;
  }
  // nothrow new returns null instead of throwing; Reset above has already emptied the table, so a
  // false result leaves it empty.
  values_.reset(new (std::nothrow) std::atomic<uint16_t>[values]);
  if (values_ == nullptr) return false;
  entries_ = entries;
  bytesPerSample_ = bytesPerSample;
  FillSilence();
  return true;
}

void BlockPeakTable::Reset() {
  values_.reset();
  entries_ = 0;
}

void BlockPeakTable::FillSilence() {
  // 128 is the 8-bit midpoint, a deviation of zero; for 16-bit samples silence is 0.
  const uint16_t silence = bytesPerSample_ == 1 ? 128 : 0;
  for (std::size_t i = 0; i < 2 * entries_; ++i)
    values_[i].store(silence, std::memory_order_relaxed);
}

void BlockPeakTable::Store(std::size_t entry, int32_t left, int32_t right) {
  // Only the sample's width is kept: an 8-bit 256 (128 plus a full-scale 128) is stored as 0.
  const uint16_t mask = bytesPerSample_ == 1 ? 0xFF : 0xFFFF;
  values_[2 * entry].store(static_cast<uint16_t>(left) & mask, std::memory_order_relaxed);
  values_[2 * entry + 1].store(static_cast<uint16_t>(right) & mask, std::memory_order_relaxed);
}

int32_t BlockPeakTable::Load(std::size_t i) const {
  const uint16_t raw = values_[i].load(std::memory_order_relaxed);
  // The 16-bit raw value 0x8000 reads back as -32768, whose magnitude is 32768.
  return bytesPerSample_ == 1 ? static_cast<int32_t>(raw) : static_cast<int16_t>(raw);
}

int32_t BlockPeakTable::Magnitude(int32_t stored) const {
  if (bytesPerSample_ == 1) {
    // A stored 0 is a deviation of 128 that wrapped: full scale.
    return stored == 0 ? 128 : std::abs(stored - 128);
  }
  return std::abs(stored);
}

int BlockPeakTable::Percent(int32_t stored) const {
  // Integer division truncates: a 16-bit magnitude of 16384 gives 50, 32768 gives 100, and 327
  // gives 0.
  return Magnitude(stored) * 100 / (bytesPerSample_ == 1 ? 128 : 32768);
}

bool BlockPeakTable::MayHoldFullScale(std::size_t entry) const {
  const int32_t positiveEnd = bytesPerSample_ == 1 ? 127 : 32767;
  return Magnitude(Left(entry)) >= positiveEnd || Magnitude(Right(entry)) >= positiveEnd;
}

std::vector<uint8_t> BlockPeakTable::ToBytes() const {
  std::vector<uint8_t> bytes;
  // Each value takes two bytes, low byte first, for 16-bit samples and one byte for 8-bit samples.
  bytes.reserve(2 * entries_ * static_cast<std::size_t>(bytesPerSample_));
  for (std::size_t i = 0; i < 2 * entries_; ++i) {
    const uint16_t raw = values_[i].load(std::memory_order_relaxed);
    bytes.push_back(static_cast<uint8_t>(raw));
    if (bytesPerSample_ == 2) bytes.push_back(static_cast<uint8_t>(raw >> 8));
  }
  return bytes;
}

}  // namespace velmora
