#pragma once
// What a WAV file's automatic level needs, kept per file in the user's cache folder, so that
// velmora-mix finds the level before the first frame without reading the samples a second time.
//
// An entry is a fixed 80-byte file in the folder, named by the file's device and inode and holding
// its whole stamp (device, inode, size, modification and change times), its format and frames,
// and the largest sample. It is trusted only for a file with the very same stamp and format, and
// kept only when the file stayed the same while it was read and had not changed for a while
// before (a change in the same tick of a coarse clock would keep the stamp). The folder is this
// user's own and closed to others; an entry that is a link, of another size or owner, damaged
// (its check sum), or for another file is ignored, and written over by the next scan. At most
// kMaxEntries are kept: the oldest go first. Any failure of the cache only costs a scan.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "document/ChannelSlot.h"
#include "io/FileStamp.h"

namespace velmora {

class OwnFolder;

// The channel a summary describes: its format and frames as the WAV reader found them.
struct PeakFormat {
  int channels = 0;
  int bits = 0;
  int32_t rate = 0;
  uint32_t frames = 0;
};
bool operator==(const PeakFormat& a, const PeakFormat& b);
PeakFormat PeakFormatOf(const ChannelSlot& slot);

class PeakCache {
 public:
  // $XDG_CACHE_HOME/velmora (only an absolute XDG_CACHE_HOME counts), else ~/.cache/velmora;
  // empty when neither can be told.
  static std::string DefaultFolder();

  // `folder` empty: a cache that finds nothing and keeps nothing. Nothing is touched until the
  // first Find or Keep; the folder is made (open to its owner only) by the first Keep.
  explicit PeakCache(std::string folder) : folder_(std::move(folder)) {}

  // The largest sample of the file `stamp` was taken of, when an entry holds it for this very
  // version of the file and for `format`.
  std::optional<int32_t> Find(const FileStamp& stamp, const PeakFormat& format) const;
  // Keeps `peak` for a file read between the stamps `before` and `after`: only when they agree
  // and the file's content had not changed for kSettledNs before `before` was taken.
  void Keep(const FileStamp& before, const FileStamp& after, const PeakFormat& format,
            int32_t peak) const;

  // The entry's file name in the folder, for a file of this device and inode.
  static std::string EntryName(const FileStamp& stamp);
  const std::string& folder() const { return folder_; }

  static constexpr int kMaxEntries = 256;
  static constexpr int64_t kSettledNs = int64_t{2} * 1000000000;  // FAT's clock ticks in 2 s

 private:
  void DropOldest(const OwnFolder& folder) const;

  std::string folder_;
};

}  // namespace velmora
