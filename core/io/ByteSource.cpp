/*
 * Implements offset reads for a caller-owned memory block and for an opened file. A file read of 8
 * MiB or more is split into two halves read at once, the second on a new thread; when no thread
 * can be started, it falls back to a single read.
 */
#include "io/ByteSource.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace velmora {

namespace {

// 8 << 20 is 8388608 bytes; smaller reads reach the file in one call.
constexpr std::size_t kSplitReadFrom = std::size_t{8} << 20;

}  // namespace

std::size_t MemorySource::ReadAt(void* dest, std::size_t size, uint64_t offset) {
  if (offset >= size_) return 0;
  // The count is cut at the end: with size_ 100, offset 90 and size 64, 10 bytes are copied.
  const std::size_t count = std::min<uint64_t>(size, size_ - offset);
  if (count != 0) std::memcpy(dest, bytes_ + offset, count);
  return count;
}

bool FileSource::Open(const std::string& utf8Path, std::error_code* why) {
  // Cleared first so that a failed Open leaves Size() at 0.
  size_ = 0;
  if (!file_.Open(utf8Path, File::Mode::Read, why)) return false;
  const int64_t size = file_.Size();
  if (size < 0) {
    if (why != nullptr) *why = std::make_error_code(std::errc::io_error);
    file_.Close();
    return false;
  }
  size_ = static_cast<uint64_t>(size);
  return true;
}

std::size_t FileSource::ReadInOneGo(void* dest, std::size_t size, uint64_t offset) {
  // File::ReadAt takes a signed offset; larger offsets are read as nothing.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return 0;
  return file_.ReadAt(dest, size, static_cast<int64_t>(offset));
}

std::size_t FileSource::ReadAt(void* dest, std::size_t size, uint64_t offset) {
  if (size < kSplitReadFrom) return ReadInOneGo(dest, size, offset);
  auto* bytes = static_cast<uint8_t*>(dest);
  // For 9 MiB the first 4.5 MiB are read here, and the rest on the thread at offset + half.
  const std::size_t half = size / 2;
  std::size_t secondGot = 0;
  std::thread second;
  try {
    second =
        std::thread([&] { secondGot = ReadInOneGo(bytes + half, size - half, offset + half); });
  } catch (const std::system_error&) {
    // No thread could be started, so the whole range is read on this thread.
    return ReadInOneGo(dest, size, offset);
  }
  const std::size_t firstGot = ReadInOneGo(bytes, half, offset);
  // The thread writes secondGot and reads locals by reference, so it is joined before anything
  // returns.
  second.join();
  // A short first half leaves a gap: only the bytes up to it count.
  return firstGot < half ? firstGot : half + secondGot;
}

}  // namespace velmora
