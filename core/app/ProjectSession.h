#pragma once
// The project the document is: opening a project file into the document, saving the document as
// one (its unsaved takes written as WAV files beside it first), the question before the work is
// left, and the window's title with its mark for unsaved changes. A document no project holds
// yet is "無題"; its changes are measured against an empty document.
//
// User-interface thread only.

#include <functional>
#include <string>
#include <vector>

#include "document/ProjectFile.h"
#include "document/VelmoraDoc.h"
#include "seams/CommandIds.h"
#include "seams/CommandTarget.h"

namespace velmora {

class Ui;

namespace msg {
inline constexpr const char* kProjectSaveFailed = "プロジェクトファイルの保存に失敗しました。";
inline constexpr const char* kChannelsNotOpened = "次のチャンネルは読み込めませんでした。";
inline constexpr const char* kTakesWritten =
    "保存されていない録音データを次のファイルに保存しました。";
}  // namespace msg

inline constexpr const char* kProjectExtension = ".velmora";

// Whether `path` names a project, by its extension.
bool IsProjectPath(const std::string& path);

// The name a take of channel `index` (0..3) gets when the project at `projectPath` is saved: the
// project's name, the channel and "録音", beside the project, numbered when taken.
std::string TakeFileNameFor(const std::string& projectPath, int index);

class ProjectSession;

// Files named on the command line: each project opens as the project, then the other files go
// into the free channels as Open would.
void OpenStartupWork(CVelmoraDoc& doc, ProjectSession& project,
                     const std::vector<std::string>& paths);

class ProjectSession : public CommandTarget, public ViewUpdateTarget {
 public:
  ProjectSession(CVelmoraDoc& doc, Ui& ui);
  ~ProjectSession() override;
  ProjectSession(const ProjectSession&) = delete;
  ProjectSession& operator=(const ProjectSession&) = delete;

  // Open Project, Save Project and Save Project As.
  bool OnCommand(int id) override;
  bool HandlesCommand(int id) const override;
  // Any change may make the project differ from its saved state: the title follows.
  void OnUpdate(const DocumentNotice& notice) override;

  // The project file at `path` into the document, once the work open now may be left. False when
  // it was not opened (the user told why, the document as it was).
  bool OpenProject(const std::string& path);
  // OpenProject when `path` names a project; false (nothing done) for any other file.
  bool OpenIfProject(const std::string& path);
  // Work kept for crash recovery put back into the emptied document: its channels' files and
  // settings, as the project it belonged to (its origin), with the changes not saved. The takes
  // are the recovery files' to put back.
  void Restore(const Project& state);
  // Writes the document as the project `path`; false (the user told) when it was not written.
  bool SaveProject(const std::string& path);
  // Asked before the work is left (New, opening a project, closing): with a project, whether to
  // save its changes; without one, the document's own questions. False = stay.
  bool ConfirmLeave();
  // After New: no project.
  void Forget();
  // The work differs from the project as saved (or, without one, from an empty document).
  bool Modified() const;
  // Whether `now` (the document's project as it stands) differs from the project as saved.
  bool DiffersFromSaved(const Project& now) const;

  const std::string& path() const { return path_; }
  // Told with the path of every project opened or saved (the recent files follow it).
  std::function<void(const std::string&)> onProjectUsed;

 private:
  void SaveAs();
  // Each unsaved take written beside the project; false (the user told) when one could not be.
  bool WriteTakes(const std::string& projectPath, std::vector<std::string>& written);
  // The emptied document filled with `project`, the views told, the channels that could not be
  // opened shown.
  void PutIntoDocument(const Project& project);
  void ShowChannelFailures(const std::vector<ChannelFailure>& failures);
  void UseProject(const std::string& path);
  void RefreshTitle();

  CVelmoraDoc& doc_;
  Ui& ui_;
  std::string path_;  // empty: no project
  Project saved_;
};

// New: the questions, then an empty document without a project, and a refresh of the views.
class NewDocumentCommand : public CommandTarget {
 public:
  NewDocumentCommand(CVelmoraDoc& doc, ProjectSession& project) : doc_(doc), project_(project) {}
  bool OnCommand(int id) override;
  bool HandlesCommand(int id) const override { return id == cmd::kNew; }

 private:
  CVelmoraDoc& doc_;
  ProjectSession& project_;
};

}  // namespace velmora
