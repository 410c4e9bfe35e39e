#include "app/RecentFiles.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "document/VelmoraDoc.h"
#include "io/Format.h"
#include "seams/CommandIds.h"
#include "seams/RecentFileStore.h"
#include "seams/Ui.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// Longer file names lose their middle in the menu.
constexpr std::size_t kMaxNameChars = 40;
constexpr const char* kEllipsis = "...";

// A path given relative to the working folder (a command-line argument) would name another file
// once the program runs elsewhere. "." steps are dropped; ".." are kept, as a link may lie before.
std::string WholePath(const std::string& path) {
  std::error_code error;
  const fs::path whole = fs::absolute(fs::u8path(path), error);
  if (error) return path;
  fs::path tidy;
  for (const fs::path& step : whole) {
    if (step != ".") tidy /= step;
  }
  return tidy.u8string();
}

// Only a file that is not there at all counts as gone: one that cannot be read now gets the
// loader's own message and stays in the list.
bool IsGone(const std::string& path) {
  std::error_code error;
  return fs::status(fs::u8path(path), error).type() == fs::file_type::not_found;
}

// Keeps the first and last characters (UTF-8 sequences whole) of a name over the limit.
std::string ShortenedInMiddle(const std::string& name) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  if (starts.size() <= kMaxNameChars) return name;
  const std::size_t keep = kMaxNameChars - std::char_traits<char>::length(kEllipsis);
  const std::size_t head = keep / 2;
  const std::size_t tail = keep - head;
  return name.substr(0, starts[head]) + kEllipsis + name.substr(starts[starts.size() - tail]);
}

bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// A name as a menu shows it literally: "&" doubled so that it is no mnemonic, control
// characters (a tab would start the key text) as spaces.
std::string AsMenuText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '&') {
      out += "&&";
    } else if (IsControl(c)) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// A path as the status bar shows it, on one line.
std::string AsPrompt(std::string text) {
  std::replace_if(text.begin(), text.end(), IsControl, ' ');
  return text;
}

}  // namespace

RecentFiles::RecentFiles(RecentFileStore* store) : store_(store) {
  if (store_ == nullptr) return;
  for (const std::string& path : store_->Load()) {
    if (paths_.size() == kMaxEntries) break;
    if (path.empty() || std::find(paths_.begin(), paths_.end(), path) != paths_.end()) continue;
    paths_.push_back(path);
  }
}

void RecentFiles::Add(const std::string& path) {
  if (path.empty()) return;
  const std::string whole = WholePath(path);
  if (!paths_.empty() && paths_.front() == whole) return;
  const auto found = std::find(paths_.begin(), paths_.end(), whole);
  if (found != paths_.end()) paths_.erase(found);
  paths_.insert(paths_.begin(), whole);
  if (paths_.size() > kMaxEntries) paths_.resize(kMaxEntries);
  Changed();
}

bool RecentFiles::Remove(const std::string& path) {
  const auto found = std::find(paths_.begin(), paths_.end(), path);
  if (found == paths_.end()) return false;
  paths_.erase(found);
  Changed();
  return true;
}

void RecentFiles::Changed() {
  // A list that could not be written still serves this run; the next change tries again.
  if (store_ != nullptr) store_->Save(paths_);
  if (onChange_) onChange_();
}

RecentFileCommands::RecentFileCommands(RecentFiles& files, const CVelmoraDoc& doc, Ui& ui,
                                       OpenFunction open)
    : files_(files), doc_(doc), ui_(ui), open_(std::move(open)) {}

bool RecentFileCommands::HandlesCommand(int id) const {
  const int entry = cmd::ChannelOf(id, cmd::kRecentFile);
  return entry >= 0 && static_cast<std::size_t>(entry) < files_.paths().size();
}

bool RecentFileCommands::OnCommand(int id) {
  if (!HandlesCommand(id)) return false;
  // A copy: opening changes the list.
  const std::string path = files_.paths()[static_cast<std::size_t>(id - cmd::kRecentFile)];
  if (IsGone(path)) {
    ui_.ShowMessage(Format(kRecentFileMissing, path.c_str()), MessageIcon::Warning,
                    MessageButtons::Ok);
    files_.Remove(path);
    return true;
  }
  if (open_ && open_(path)) files_.Add(path);
  return true;
}

void RecentFileCommands::OnUpdate(const DocumentNotice& notice) {
  if (notice.what != DocumentNotice::What::ChannelContent || notice.why != ChannelEvent::Loaded) {
    return;
  }
  if (notice.channel < 0 || notice.channel >= kChannelCount) return;
  files_.Add(doc_.slot(notice.channel).path);
}

std::vector<MenuEntry> RecentFileItems(const std::vector<std::string>& paths) {
  std::vector<MenuEntry> items;
  if (paths.empty()) {
    items.push_back({MenuEntry::Kind::Item, "(なし)", cmd::kRecentFile, {}, {}});
    return items;
  }
  for (std::size_t i = 0; i < paths.size() && i < RecentFiles::kMaxEntries; ++i) {
    const std::string name = AsMenuText(ShortenedInMiddle(FileNameOf(paths[i])));
    items.push_back({MenuEntry::Kind::Item,
                     Format("&%zu %s", i + 1, name.c_str()),
                     cmd::kRecentFile + static_cast<int>(i),
                     {},
                     AsPrompt(paths[i])});
  }
  return items;
}

}  // namespace velmora
