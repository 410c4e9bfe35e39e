#pragma once
// File > 最近使ったファイル: the last four files (or projects) opened, newest first, kept in the
// framework profile's list (RecentFileStore) and written there whenever it changes, so a crash
// keeps it. RecentFileCommands opens the entry chosen and takes every file loaded into a channel
// into the list. User-interface thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/CommandTable.h"
#include "seams/CommandTarget.h"
#include "seams/SettingsStore.h"

namespace velmora {

class CVelmoraDoc;
class RecentFileStore;
class Ui;

// The message for an entry whose file is no longer there (%s: the whole path).
inline constexpr const char* kRecentFileMissing =
    "ファイル %s が見つかりません。\n最近使ったファイルの一覧から削除します。";

class RecentFiles {
 public:
  static constexpr std::size_t kMaxEntries = kRecentFileCount;

  // Starts from the stored list (empty entries and repeats dropped, at most four). A null store
  // keeps the list for this run only. The store must outlive the list.
  explicit RecentFiles(RecentFileStore* store);

  // Whole paths, newest first.
  const std::vector<std::string>& paths() const { return paths_; }

  // Puts `path` first, made whole against the working folder; the same path further down moves
  // up, and a fifth entry drops off. The store is written when the list changed.
  void Add(const std::string& path);
  // Takes `path` out; false when it was not in the list.
  bool Remove(const std::string& path);

  // Called after every change of the list (the window rebuilds its menu from it).
  void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  void Changed();

  RecentFileStore* store_;
  std::vector<std::string> paths_;
  std::function<void()> onChange_;
};

// The commands cmd::kRecentFile..+3 (one per entry) and the document notices that add to the
// list.
class RecentFileCommands : public CommandTarget, public ViewUpdateTarget {
 public:
  // Opens a path; true when it was opened. It shows its own messages when it was not.
  using OpenFunction = std::function<bool(const std::string&)>;

  // All must outlive the commands.
  RecentFileCommands(RecentFiles& files, const CVelmoraDoc& doc, Ui& ui, OpenFunction open);

  // Replaces what opening an entry does (a project opens differently from a channel's file).
  void SetOpen(OpenFunction open) { open_ = std::move(open); }

  // An entry whose file is gone is removed, with a message; one that opens moves to the top.
  bool OnCommand(int id) override;
  // Exactly the ids that have an entry.
  bool HandlesCommand(int id) const override;
  // A file loaded into a channel joins the list.
  void OnUpdate(const DocumentNotice& notice) override;

 private:
  RecentFiles& files_;
  const CVelmoraDoc& doc_;
  Ui& ui_;
  OpenFunction open_;
};

// The submenu's items for `paths` (newest first): "&1 name", ... with the whole path as the
// prompt, or one item "(なし)" when there are none.
std::vector<MenuEntry> RecentFileItems(const std::vector<std::string>& paths);

}  // namespace velmora
