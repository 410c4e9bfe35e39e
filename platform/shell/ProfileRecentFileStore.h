#pragma once
// The recent-file list in the framework's profile (OpenProfile), as wx's own file history keeps
// it: string values "file1".."file4", newest first, the list ending at the first empty one. A list
// written by an earlier version is read as it stands. The profile is read afresh for each load
// and written out at each save. User-interface thread only.

#include <string>
#include <vector>

#include "seams/RecentFileStore.h"

namespace velmora {

class ProfileRecentFileStore : public RecentFileStore {
 public:
  // `file` is the profile's file on Linux (see OpenProfile).
  explicit ProfileRecentFileStore(std::string file);

  std::vector<std::string> Load() override;
  bool Save(const std::vector<std::string>& paths) override;

 private:
  std::string file_;
};

}  // namespace velmora
