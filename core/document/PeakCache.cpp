/*
 * Stores and finds per-file peak entries as fixed 80-byte files in a cache folder. Encode lays out
 * magic, version, format, peak and file stamp little-endian and seals the first 72 bytes with a
 * check sum. Decode reverses that and rejects an entry whose sum, padding, stamp, format or peak
 * range disagrees. Find reads the one entry named by EntryName from device and inode. Keep writes
 * it through ReplaceFile and then lets DropOldest trim the folder to kMaxEntries by modification
 * time.
 */
#include "document/PeakCache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "io/LittleEndian.h"
#include "io/LockedFile.h"

namespace velmora {

namespace {

// An entry: magic and version, the format and the peak, the file's stamp, and a check sum over all
// that (FNV-1a), so that a file cut short or changed by hand is caught.
constexpr char kMagic[8] = {'V', 'e', 'l', 'm', 'P', 'e', 'a', 'k'};
constexpr uint32_t kVersion = 1;
// Layout: 0 magic, 8 version, 12 channels, 14 bits, 16 rate, 20 frames, 24 peak, 28 four zero
// bytes, 32 to 71 the five stamp fields, 72 the sum; the sum covers kSummedBytes = 72, and 72 + 8
// = 80.
constexpr std::size_t kEntryBytes = 80;
constexpr std::size_t kSummedBytes = 72;
constexpr const char* kEntryPrefix = "peak-";

using Entry = uint8_t[kEntryBytes];

uint64_t CheckSum(const uint8_t* bytes, std::size_t size) {
  // FNV-1a: each byte is xored in, then the sum is multiplied by the 64-bit FNV prime, wrapping
  // modulo 2^64.
  uint64_t sum = 14695981039346656037ULL;
  for (std::size_t i = 0; i < size; ++i) {
    sum ^= bytes[i];
    sum *= 1099511628211ULL;
  }
  return sum;
}

bool PlausibleFormat(const PeakFormat& f) {
  return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) && f.rate > 0;
}

// A peak above this is refused: 32768 for 16-bit samples, 128 otherwise, the only other width
// PlausibleFormat lets through being 8.
int32_t FullScale(int bits) {
  return bits == 16 ? 32768 : 128;
}

void Encode(const FileStamp& stamp, const PeakFormat& format, int32_t peak, Entry entry) {
  // Zeroing first leaves bytes 28..31 at zero, which Decode insists on.
  std::memset(entry, 0, kEntryBytes);
  std::memcpy(entry, kMagic, sizeof kMagic);
  le::Put32(entry + 8, kVersion);
  le::Put16(entry + 12, static_cast<uint16_t>(format.channels));
  le::Put16(entry + 14, static_cast<uint16_t>(format.bits));
  le::Put32(entry + 16, static_cast<uint32_t>(format.rate));
  le::Put32(entry + 20, format.frames);
  le::Put32(entry + 24, static_cast<uint32_t>(peak));
  le::Put64(entry + 32, stamp.device);
  le::Put64(entry + 40, stamp.inode);
  le::Put64(entry + 48, stamp.size);
  le::Put64(entry + 56, static_cast<uint64_t>(stamp.modifiedNs));
  le::Put64(entry + 64, static_cast<uint64_t>(stamp.changedNs));
  le::Put64(entry + kSummedBytes, CheckSum(entry, kSummedBytes));
}

// The peak an entry holds for this stamp and format; nothing for anything else.
std::optional<int32_t> Decode(const Entry entry, const FileStamp& stamp, const PeakFormat& format) {
  // The sum is checked before any field is trusted, so an entry changed anywhere in its first 72
  // bytes is dropped whole.
  if (std::memcmp(entry, kMagic, sizeof kMagic) != 0 || le::U32(entry + 8) != kVersion ||
      le::U32(entry + 28) != 0 || le::U64(entry + kSummedBytes) != CheckSum(entry, kSummedBytes)) {
    return std::nullopt;
  }
  FileStamp held;
  held.device = le::U64(entry + 32);
  held.inode = le::U64(entry + 40);
  held.size = le::U64(entry + 48);
  held.modifiedNs = static_cast<int64_t>(le::U64(entry + 56));
  held.changedNs = static_cast<int64_t>(le::U64(entry + 64));
  PeakFormat described;
  described.channels = le::U16(entry + 12);
  described.bits = le::U16(entry + 14);
  described.rate = le::I32(entry + 16);
  described.frames = le::U32(entry + 20);
  const int32_t peak = le::I32(entry + 24);
  // Stamp and format must match the caller's, so an entry left by an earlier version of the same
  // file, or by another file now on that device and inode, yields nothing.
  if (!SameVersion(held, stamp) || !(described == format) || peak < 0 ||
      peak > FullScale(format.bits)) {
    return std::nullopt;
  }
  return peak;
}

bool IsCacheName(const std::string& name) {
  const std::string hidden = std::string(".") + kEntryPrefix;
  return name.compare(0, std::strlen(kEntryPrefix), kEntryPrefix) == 0 ||
         name.compare(0, hidden.size(), hidden) == 0;  // a write cut short
}

}  // namespace

bool operator==(const PeakFormat& a, const PeakFormat& b) {
  return a.channels == b.channels && a.bits == b.bits && a.rate == b.rate && a.frames == b.frames;
}

PeakFormat PeakFormatOf(const ChannelSlot& slot) {
  PeakFormat format;
  format.channels = slot.header.channels;
  format.bits = slot.header.bitsPerSample;
  format.rate = slot.header.samplesPerSec;
  format.frames = slot.frames;
  return format;
}

std::string PeakCache::DefaultFolder() {
  std::filesystem::path base;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
    base = std::filesystem::u8path(cache);
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::u8path(home) / ".cache";
  } else {
    return {};
  }
  return (base / "velmora").u8string();
}

std::string PeakCache::EntryName(const FileStamp& stamp) {
  char name[64];
  // Both numbers print as 16 hex digits, so every name is 5 + 16 + 1 + 16 = 38 characters, well
  // inside the buffer.
  std::snprintf(name, sizeof name, "%s%016llx-%016llx", kEntryPrefix,
                static_cast<unsigned long long>(stamp.device),
                static_cast<unsigned long long>(stamp.inode));
  return name;
}

std::optional<int32_t> PeakCache::Find(const FileStamp& stamp, const PeakFormat& format) const {
  // Only 1 or 2 channels and 8 or 16 bits are ever stored, so any other format is answered without
  // touching the disk.
  if (folder_.empty() || !PlausibleFormat(format)) return std::nullopt;
  OwnFolder folder;
  if (!folder.Open(folder_, false)) return std::nullopt;
  Entry entry;
  if (!folder.ReadExactFile(EntryName(stamp), entry, kEntryBytes)) return std::nullopt;
  return Decode(entry, stamp, format);
}

void PeakCache::Keep(const FileStamp& before, const FileStamp& after, const PeakFormat& format,
                     int32_t peak) const {
  // Example: a stamp taken at 10.0 s of a file modified at 9.0 s is refused, since 9.0 > 10.0 -
  // 2.0; modified at 7.5 s it is kept.
  if (folder_.empty() || !SameVersion(before, after) || !PlausibleFormat(format) || peak < 0 ||
      peak > FullScale(format.bits) || before.modifiedNs > before.takenNs - kSettledNs) {
    return;
  }
  OwnFolder folder;
  if (!folder.Open(folder_, true)) return;
  Entry entry;
  Encode(before, format, peak, entry);
  // Trimming runs only after a successful write, so a folder that cannot be written is never
  // thinned either.
  if (folder.ReplaceFile(EntryName(before), entry, kEntryBytes)) DropOldest(folder);
}

void PeakCache::DropOldest(const OwnFolder& folder) const {
  std::vector<std::string> names = folder.Names();
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) { return !IsCacheName(name); }),
              names.end());
  // Only the cache's own names count towards the limit; other files in the folder are neither
  // counted nor removed.
  if (names.size() <= static_cast<std::size_t>(kMaxEntries)) return;
  std::vector<std::pair<int64_t, std::string>> aged;
  for (std::string& name : names) {
    // A name whose time cannot be read is left out of the ranking and so never removed here.
    if (const std::optional<int64_t> modified = folder.ModifiedNsOf(name)) {
      aged.emplace_back(*modified, std::move(name));
    }
  }
  if (aged.size() <= static_cast<std::size_t>(kMaxEntries)) return;
  const auto excess = static_cast<std::ptrdiff_t>(aged.size() - kMaxEntries);
  // nth_element brings the excess oldest times to the front without a full sort: with 260 dated
  // entries, excess is 4 and positions 0..3 hold the four oldest.
  std::nth_element(aged.begin(), aged.begin() + excess - 1, aged.end());
  for (auto it = aged.begin(); it != aged.begin() + excess; ++it) folder.RemoveEntry(it->second);
}

}  // namespace velmora
