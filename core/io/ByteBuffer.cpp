#include "io/ByteBuffer.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "io/AvailableMemory.h"

namespace velmora {

namespace {

std::size_t g_failAbove = 0;

// Smaller blocks are not worth asking the system about.
constexpr std::size_t kAskSystemFrom = std::size_t{1} << 20;

// A channel's or a mix's samples are written once from end to end right after they are
// allocated: in 2 MiB pages that costs one fault where 4 KiB pages cost 512.
void PreferLargePages([[maybe_unused]] uint8_t* bytes, [[maybe_unused]] std::size_t size) {
#ifdef __linux__
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  if (size < 8 * kLargePage) return;
  // madvise takes whole pages: the aligned stretch inside the block.
  const std::size_t lead =
      (kLargePage - reinterpret_cast<std::uintptr_t>(bytes) % kLargePage) % kLargePage;
  const std::size_t length = (size - lead) / kLargePage * kLargePage;
  // Only a hint: where the system has no such pages, the block stays as it is.
  ::madvise(bytes + lead, length, MADV_HUGEPAGE);
#endif
}

}  // namespace

void ByteBuffer::SetFailAboveForTesting(std::size_t bytes) {
  g_failAbove = bytes;
}

void ByteBuffer::Free::operator()(uint8_t* bytes) const {
  std::free(bytes);
}

bool ByteBuffer::Allocate(std::size_t size) {
  if (g_failAbove != 0 && size > g_failAbove) return false;
  // The system grants far more than it has and collects when the pages are first written.
  if (size >= kAskSystemFrom && !FitsInAvailableMemory(size)) return false;
  // Zero bytes still get a distinct non-null block: a loaded file with no samples is a loaded
  // channel, not an empty slot.
  auto* raw = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (raw == nullptr) return false;
  PreferLargePages(raw, size);
  bytes_.reset(raw);
  size_ = size;
  return true;
}

bool ByteBuffer::Resize(std::size_t size) {
  if (!has()) return Allocate(size);
  if (g_failAbove != 0 && size > g_failAbove) return false;
  if (size > size_ && size - size_ >= kAskSystemFrom && !FitsInAvailableMemory(size - size_)) {
    return false;
  }
  // realloc of zero bytes may free the block; keep one.
  auto* raw = static_cast<uint8_t*>(std::realloc(bytes_.get(), size == 0 ? 1 : size));
  if (raw == nullptr) return false;
  (void)bytes_.release();
  bytes_.reset(raw);
  size_ = size;
  return true;
}

}  // namespace velmora
