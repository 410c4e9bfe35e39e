/*
 * Keeps the recent-file list as entries file1, file2 and so on, in the profile that OpenProfile
 * opens for file_. Load stops at kRecentFileCount, at an entry that is missing, or at the first
 * empty one. Save writes every slot, and slots past the list's end get empty strings, so a shorter
 * list still ends where it should. wx logging is silenced in both.
 */
#include "ProfileRecentFileStore.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <memory>

#include "WxConfigSettingsStore.h"
#include "seams/SettingsStore.h"

namespace velmora {

namespace {

wxString EntryName(int index) {
  return wxString::Format("file%d", index + 1);
}

}  // namespace

ProfileRecentFileStore::ProfileRecentFileStore(std::string file) : file_(std::move(file)) {}

std::vector<std::string> ProfileRecentFileStore::Load() {
  wxLogNull quiet;
  const std::unique_ptr<wxConfigBase> profile = OpenProfile(file_);
  std::vector<std::string> paths;
  wxString path;
  // Index i reads entry file(i+1), so index 0 is file1.
  for (int i = 0; i < kRecentFileCount && profile->Read(EntryName(i), &path) && !path.empty();
       ++i) {
    paths.push_back(path.utf8_string());
  }
  return paths;
}

bool ProfileRecentFileStore::Save(const std::vector<std::string>& paths) {
  wxLogNull quiet;
#ifndef __WXMSW__
  // The profile shares the settings' file, whose folder may not exist yet.
  const wxString dir = wxFileName(wxString::FromUTF8(file_.c_str())).GetPath();
  if (!wxFileName::DirExists(dir) && !wxFileName::Mkdir(dir, 0700, wxPATH_MKDIR_FULL)) {
    return false;
  }
#endif
  const std::unique_ptr<wxConfigBase> profile = OpenProfile(file_);
  bool written = true;
  for (int i = 0; i < kRecentFileCount; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    const wxString path = at < paths.size() ? wxString::FromUTF8(paths[at].c_str()) : wxString();
    // The Write comes before the && so that every slot is still written after one of them fails.
    written = profile->Write(EntryName(i), path) && written;
  }
  return profile->Flush() && written;
}

}  // namespace velmora
