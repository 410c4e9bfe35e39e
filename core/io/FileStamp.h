#pragma once
// Which file a path or an open file is, and which version of its content: a cache of what was
// learnt from a file's content is trusted only while the file still has the same stamp.

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // the content's modification time, in nanoseconds since 1970
  // The inode's change time: the system sets it on every change, also one that puts the
  // modification time back, so that a file rewritten to the same size and time still differs.
  int64_t changedNs = 0;
  // When the stamp was taken (the same clock as the times above); no part of the version.
  int64_t takenNs = 0;
};

// Whether the two stamps name the same file with the same content.
inline bool SameVersion(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
}

// The stamp of the file a path leads to (a link followed), or nothing when it cannot be told or
// the system keeps no such stamps (Windows, for now).
std::optional<FileStamp> StampOfPath(const std::string& utf8Path);

}  // namespace velmora
