#pragma once
// Where the recently used files are kept between runs: the framework profile's list (see
// kProfileKeyName), so a list written by an earlier version is read as it stands. The real store
// is in platform/shell; tests use one in memory. User-interface thread only.

#include <string>
#include <vector>

namespace velmora {

class RecentFileStore {
 public:
  virtual ~RecentFileStore() = default;
  // The stored paths (UTF-8), newest first, as stored; empty when there are none or the store
  // cannot be read.
  virtual std::vector<std::string> Load() = 0;
  // Replaces the stored list with `paths`, newest first, and writes it out at once; false when
  // it was not stored.
  virtual bool Save(const std::vector<std::string>& paths) = 0;
};

}  // namespace velmora
