/*
 * Opens and saves project files through the document and keeps the title's mark for unsaved
 * changes. Opening reads the file, asks ConfirmLeave, records the project as saved_, empties and
 * refills the document, fills in file facts, then records the path and tells onProjectUsed. Saving
 * writes the unsaved takes first, then the project text, and only then updates saved_ and the
 * path. Modified compares the document's current project with saved_; the change hook set in the
 * constructor keeps the title in step with every change. Restore takes its saved_ from the state's
 * origin file instead.
 */
#include "app/ProjectSession.h"

#include <filesystem>
#include <optional>

#include "app/ShellCommands.h"
#include "document/FailureMessages.h"
#include "document/ProjectChannels.h"
#include "document/VelmoraDoc.h"
#include "io/Format.h"
#include "io/ReplacingFile.h"
#include "seams/Ui.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProjectFilter = "Velmora プロジェクト(*.velmora)|*.velmora||";
constexpr const char* kOpenProjectTitle = "プロジェクトを開く";
constexpr const char* kSaveProjectTitle = "プロジェクトを保存";

FileDialogRequest ProjectRequest(const char* title) {
  FileDialogRequest request;
  request.title = title;
  request.filter = kProjectFilter;
  request.defaultExtension = "velmora";
  return request;
}

// One line per failure: the channel and its file, then why.
std::string ChannelFailureText(const ChannelFailure& failed) {
  // Channels are shown counting from one: channel 0 appears as "チャンネル1".
  std::string text = Format("チャンネル%d: %s", failed.channel + 1, failed.failure.where.c_str());
  for (const std::string& why : FailureMessages(failed.failure)) text += "\n  " + why;
  if (!failed.failure.reason.empty()) text += "\n  (" + failed.failure.reason + ")";
  return text;
}

// A project that does not say its files' sizes and rates (written by hand) takes those of the files
// it opened, so that it does not differ from them only for saying nothing.
void TakeFileFacts(Project& saved, const Project& opened) {
  for (int i = 0; i < kChannelCount; ++i) {
    ProjectChannel& channel = saved.channels[i];
    const ProjectChannel& now = opened.channels[i];
    // Only a channel naming the same file in both gets the facts. A channel whose file could not
    // be opened, or now names another, keeps its zeros and so still differs.
    if (channel.file.empty() || channel.file != now.file) continue;
    if (channel.fileBytes == 0) channel.fileBytes = now.fileBytes;
    if (channel.rate == 0) channel.rate = now.rate;
  }
}

}  // namespace

bool IsProjectPath(const std::string& path) {
  // The path must be longer than the extension, so ".velmora" alone is no project. The comparison
  // is case-sensitive.
  const std::string extension = kProjectExtension;
  return path.size() > extension.size() &&
         path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
}

void OpenStartupWork(CVelmoraDoc& doc, ProjectSession& project,
                     const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    // OpenIfProject returns true even when the project failed to open, so such a path is never
    // retried as a channel's file. The other files are opened only after every project.
    if (!project.OpenIfProject(path)) files.push_back(path);
  }
  OpenStartupFiles(doc, files);
}

std::string TakeFileNameFor(const std::string& projectPath, int index) {
  const fs::path project = fs::u8path(projectPath);
  const std::string stem = project.stem().u8string();
  // The first try has no number ("song Ch2 録音.wav"), then " (2)", " (3)" and so on. A name whose
  // existence check fails with an error is skipped like a taken one.
  for (int n = 1;; ++n) {
    const std::string number = n == 1 ? "" : Format(" (%d)", n);
    const fs::path take =
        project.parent_path() /
        fs::u8path(Format("%s Ch%d 録音%s.wav", stem.c_str(), index + 1, number.c_str()));
    std::error_code error;
    if (!fs::exists(take, error) && !error) return take.u8string();
  }
}

ProjectSession::ProjectSession(CVelmoraDoc& doc, Ui& ui) : doc_(doc), ui_(ui) {
  // The hook captures this, so the destructor clears it.
  doc_.SetChangeHook([this] { RefreshTitle(); });
}

ProjectSession::~ProjectSession() {
  doc_.SetChangeHook(nullptr);
}

bool ProjectSession::HandlesCommand(int id) const {
  return id == cmd::kOpenProject || id == cmd::kSaveProject || id == cmd::kSaveProjectAs;
}

bool ProjectSession::OnCommand(int id) {
  switch (id) {
    case cmd::kOpenProject: {
      FileDialogRequest request = ProjectRequest(kOpenProjectTitle);
      request.mustExist = true;
      if (const std::optional<std::string> chosen = ui_.ChooseOpenFile(request)) {
        OpenProject(*chosen);
      }
      return true;
    }
    case cmd::kSaveProject:
      // A project never saved or opened has no path, so Save acts as Save As.
      if (path_.empty()) {
        SaveAs();
      } else {
        SaveProject(path_);
      }
      return true;
    case cmd::kSaveProjectAs:
      SaveAs();
      return true;
    default:
      return false;
  }
}

void ProjectSession::OnUpdate(const DocumentNotice& /*notice*/) {
  RefreshTitle();
}

bool ProjectSession::Modified() const {
  return DiffersFromSaved(ProjectOf(doc_));
}

bool ProjectSession::DiffersFromSaved(const Project& now) const {
  return !(now == saved_);
}

void ProjectSession::RefreshTitle() {
  doc_.SetProjectTitle(path_.empty() ? std::string() : FileNameOf(path_), Modified());
}

void ProjectSession::SaveAs() {
  FileDialogRequest request = ProjectRequest(kSaveProjectTitle);
  request.confirmOverwrite = true;
  const std::optional<std::string> chosen = ui_.ChooseSaveFile(request);
  if (!chosen) return;
  // The extension is added when missing: "mix" is saved as "mix.velmora".
  SaveProject(IsProjectPath(*chosen) ? *chosen : *chosen + kProjectExtension);
}

bool ProjectSession::OpenProject(const std::string& path) {
  Project project;
  // The file is read before ConfirmLeave, so a file that cannot be read costs no question and
  // leaves the work untouched.
  if (const Result read = ReadProjectFile(path, project); !read) {
    ShowFailure(ui_, read.failure());
    return false;
  }
  if (!ConfirmLeave()) return false;
  // Channels left empty differ from the project as saved, so the title shows changes; saving
  // the project then drops them.
  saved_ = project;
  PutIntoDocument(project);
  // This runs after PutIntoDocument because the facts come from the files as the document opened
  // them.
  TakeFileFacts(saved_, ProjectOf(doc_));
  UseProject(path);
  return true;
}

bool ProjectSession::OpenIfProject(const std::string& path) {
  if (!IsProjectPath(path)) return false;
  OpenProject(path);
  return true;
}

void ProjectSession::Restore(const Project& state) {
  Project origin;
  // If there is no origin, or it cannot be read, saved_ is an empty project. path_ still takes the
  // origin, so Save writes there. UseProject is not called, so onProjectUsed is not told.
  saved_ = !state.origin.empty() && ReadProjectFile(state.origin, origin) ? origin : Project{};
  path_ = state.origin;
  PutIntoDocument(state);
}

void ProjectSession::PutIntoDocument(const Project& project) {
  // The document is emptied first, so TakeProject fills a blank document. The wait cursor covers
  // only the loading.
  doc_.OnNewDocument();
  std::vector<ChannelFailure> failures;
  {
    WaitCursor wait(ui_);
    failures = doc_.TakeProject(project);
  }
  // The document's own modified flag is cleared after loading. Changes are then measured by
  // comparing against saved_.
  doc_.SetModifiedFlag(false);
  // Put back as they were, not loaded one by one: the project, not its files, is what was opened.
  for (int i = 0; i < kChannelCount; ++i) {
    // Only channels that received data get the Restored notice; the general update follows for the
    // rest.
    if (doc_.slot(i).HasData()) {
      doc_.UpdateAllViews(DocumentNotice::Content(i, ChannelEvent::Restored));
    }
  }
  doc_.UpdateAllViews();
  RefreshTitle();
  // The title is refreshed before any failure message, so the window behind the message is
  // current.
  if (!failures.empty()) ShowChannelFailures(failures);
}

void ProjectSession::ShowChannelFailures(const std::vector<ChannelFailure>& failures) {
  std::string text = msg::kChannelsNotOpened;
  for (const ChannelFailure& failed : failures) text += "\n\n" + ChannelFailureText(failed);
  ui_.ShowMessage(text, MessageIcon::Warning, MessageButtons::Ok);
}

bool ProjectSession::WriteTakes(const std::string& projectPath, std::vector<std::string>& written) {
  for (int i = 0; i < kChannelCount; ++i) {
    const ChannelSlot& slot = doc_.slot(i);
    // Only channels with data and no file (takes never written) are saved. The loop stops at the
    // first failure, and `written` keeps the takes already written.
    if (!slot.HasData() || !slot.path.empty()) continue;
    const std::string takePath = TakeFileNameFor(projectPath, i);
    if (const Result saved = doc_.WriteChannelFile(i, takePath); !saved) {
      ShowFailure(ui_, saved.failure());
      return false;
    }
    written.push_back(takePath);
  }
  return true;
}

bool ProjectSession::SaveProject(const std::string& path) {
  std::vector<std::string> takes;
  const bool takesWritten = WriteTakes(path, takes);
  // The takes written are listed even when a later one failed, so the user learns of every file
  // created.
  if (!takes.empty()) {
    std::string text = msg::kTakesWritten;
    for (const std::string& take : takes) text += "\n" + take;
    ui_.ShowMessage(text, MessageIcon::Information, MessageButtons::Ok);
  }
  // A failed take stops the save before any project text is written.
  if (!takesWritten) return false;
  const Project project = ProjectOf(doc_);
  const std::string text = ProjectText(project, path);
  Result written;
  {
    WaitCursor wait(ui_);
    written = WriteWholeFile(path, {{reinterpret_cast<const uint8_t*>(text.data()), text.size()}});
  }
  // The system reason is shown only when the failure carries one.
  if (!written) {
    ui_.ShowError(msg::kProjectSaveFailed);
    if (!written.failure().reason.empty()) ui_.ShowSystemReason(path, written.failure().reason);
    return false;
  }
  // saved_ and the path change only after a successful write, so a failed save leaves the title
  // marked and the old path kept.
  saved_ = project;
  UseProject(path);
  return true;
}

void ProjectSession::UseProject(const std::string& path) {
  path_ = path;
  RefreshTitle();
  if (onProjectUsed) onProjectUsed(path);
}

bool ProjectSession::ConfirmLeave() {
  // Without a project, the document's own save questions decide.
  if (path_.empty()) return doc_.SaveModified();
  if (!Modified()) return true;
  const Answer answer = ui_.ShowMessage(Format(msg::kSaveChanges, FileNameOf(path_).c_str()),
                                        MessageIcon::Warning, MessageButtons::YesNoCancel);
  if (answer == Answer::Cancel) return false;
  // Cancel stays. No leaves without saving. Yes leaves only if the save succeeds.
  return answer == Answer::No || SaveProject(path_);
}

void ProjectSession::Forget() {
  path_.clear();
  // With saved_ empty, later changes are measured against an empty document.
  saved_ = Project{};
  RefreshTitle();
}

bool NewDocumentCommand::OnCommand(int id) {
  if (id != cmd::kNew) return false;
  // The command counts as handled even when the user stays. Forget runs only after the document
  // was actually emptied.
  if (!project_.ConfirmLeave() || !doc_.OnNewDocument()) return true;
  project_.Forget();
  doc_.UpdateAllViews();
  return true;
}

}  // namespace velmora
