/*
 * Keeps the unsaved state of the open project on disk while the program runs, and offers it back
 * at a later start. A timer calls Keep, which writes the document's project text only when it
 * differs from the saved project and from the text last written. Each write goes to a fresh
 * sequence-numbered file that then replaces the previous one. OfferLeftWork reads the files
 * FindLeftProjectStates finds, newest first; it restores the first one and its takes' settings,
 * then deletes that file. If nothing is found, it passes the offer on to the recorded takes.
 */
#include "app/ProjectRecovery.h"

#include <algorithm>
#include <filesystem>

#include "app/ProjectSession.h"
#include "document/VelmoraDoc.h"
#include "io/Format.h"
#include "recorder/RecoveryFiles.h"
#include "recorder/RecoveryWriter.h"
#include "seams/TimerIds.h"
#include "seams/Timers.h"
#include "seams/Ui.h"

namespace velmora {

namespace {

constexpr const char* kPrefix = "project-";
constexpr const char* kPartSuffix = ".part";
constexpr std::size_t kSequenceDigits = 6;

// A range that runs past the end of the text yields false, so callers can index before checking
// the length.
bool IsDigits(const std::string& text, std::size_t from, std::size_t count) {
  return text.size() >= from + count &&
         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The text of a locked file of at most a project's size; false when it is larger or unreadable.
bool ReadWhole(const LockedFile& file, std::string& text) {
  // A negative size and an oversized file are both turned down before any memory is allocated. A
  // short read also counts as a failure.
  const int64_t size = file.Size();
  if (size < 0 || static_cast<uint64_t>(size) > kProjectMaxBytes) return false;
  text.assign(static_cast<std::size_t>(size), '\0');
  return file.ReadAt(text.data(), text.size(), 0) == text.size();
}

}  // namespace

bool IsProjectStateName(const std::string& name) {
  // project-YYYYMMDD-HHMMSS-PID-NNNNNN.velmora
  const std::string prefix = kPrefix;
  const std::string suffix = kProjectExtension;
  // Names too short to hold every field are rejected before any position is read.
  if (name.size() < prefix.size() + 16 + 2 + kSequenceDigits + 1 + suffix.size() ||
      name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::size_t at = prefix.size();
  // The sequence is always the last six digits before the suffix. The PID fills the space between
  // the time's '-' (at + 15) and the '-' before the sequence, and must be at least one digit.
  const std::size_t sequence = name.size() - suffix.size() - kSequenceDigits;
  if (!IsDigits(name, at, 8) || name[at + 8] != '-' || !IsDigits(name, at + 9, 6) ||
      name[at + 15] != '-' || name[sequence - 1] != '-' ||
      !IsDigits(name, sequence, kSequenceDigits)) {
    return false;
  }
  const std::size_t pid = at + 16;
  return sequence - 1 > pid && IsDigits(name, pid, sequence - 1 - pid);
}

std::vector<LeftProjectState> FindLeftProjectStates(const std::string& directory) {
  std::vector<LeftProjectState> states;
  OwnFolder folder;
  if (!folder.Open(directory, false)) return states;
  std::vector<std::string> names = folder.Names();
  // The time leads the name: the newest sorts last.
  std::sort(names.rbegin(), names.rend());
  for (const std::string& name : names) {
    if (!IsProjectStateName(name)) continue;
    LockedFile file;
    if (!file.OpenOwnUnheld(folder, name)) continue;
    std::string text;
    LeftProjectState state;
    state.name = name;
    if (!ReadWhole(file, text) ||
        !ParseProject(text, (std::filesystem::u8path(directory) / name).u8string(),
                      state.project)) {
      continue;
    }
    states.push_back(std::move(state));
  }
  return states;
}

ProjectRecovery::ProjectRecovery(CVelmoraDoc& doc, ProjectSession& session, RecoveryTakes& takes,
                                 Ui& ui, Timers& timers, std::string directory)
    : doc_(doc),
      session_(session),
      takes_(takes),
      ui_(ui),
      timers_(timers),
      directory_(std::move(directory)),
      namePrefix_(kPrefix + RecoveryStamp() + "-") {
  // An empty directory turns recovery off. No timer is started, and Keep and OfferLeftWork return
  // at once.
  if (!directory_.empty()) timers_.Start(timer::kProjectState, kIntervalMs);
}

ProjectRecovery::~ProjectRecovery() {
  if (!directory_.empty()) timers_.Kill(timer::kProjectState);
  // On a normal end, this run's state file is deleted, so the next start does not offer it.
  Remove();
}

void ProjectRecovery::OnTimer(int id) {
  if (id == timer::kProjectState) Keep();
}

std::string ProjectRecovery::path() const {
  if (!file_.IsOpen()) return {};
  return (std::filesystem::u8path(directory_) / file_.name()).u8string();
}

void ProjectRecovery::Keep() {
  if (directory_.empty()) return;
  Project state = ProjectOf(doc_);
  // A state that matches the saved project needs no recovery, so the old file goes.
  if (!session_.DiffersFromSaved(state)) {
    Remove();
    return;
  }
  state.origin = session_.path();
  // Written with whole paths: the state's folder is not the project's.
  std::string text = ProjectText(state, directory_ + "/state.velmora");
  // Comparing with kept_ skips the disk whenever a timer tick finds nothing changed since the last
  // write.
  if (text != kept_) Write(text);
}

bool ProjectRecovery::Write(const std::string& text) {
  if (!folder_.IsOpen() && !folder_.Open(directory_, true)) return false;
  // The sequence wraps: the 1000000th write is named with 000000.
  const std::string name = namePrefix_ + Format("%06u", ++sequence_ % 1000000) + kProjectExtension;
  LockedFile next;
  if (!next.Create(folder_, name + kPartSuffix)) return false;
  // Complete on the disk under a name no start looks at, then given the name that counts.
  if (!next.WriteAt(text.data(), text.size(), 0) || !next.SyncData() || !next.Rename(name) ||
      !next.SyncName()) {
    next.Remove();
    return false;
  }
  // The previous file is removed only after the new one has its final name, so a valid state is on
  // disk at every moment.
  file_.Remove();
  file_ = std::move(next);
  kept_ = text;
  return true;
}

void ProjectRecovery::Remove() {
  if (file_.IsOpen()) file_.Remove();
  kept_.clear();
}

void ProjectRecovery::OfferLeftWork() {
  if (directory_.empty()) return;
  const std::vector<LeftProjectState> states = FindLeftProjectStates(directory_);
  if (states.empty()) {
    takes_.OfferLeftTakes();
    return;
  }
  if (ui_.ShowMessage(msg::kWorkRecoveryOffer, MessageIcon::Warning, MessageButtons::YesNo) !=
      Answer::Yes) {
    // The files stay where they are, so a later start can offer them again.
    return;  // kept for a later start
  }
  const Project& state = states.front().project;
  session_.Restore(state);
  takes_.LoadLeftTakes();
  // The takes' settings as they last stood.
  for (int i = 0; i < kChannelCount; ++i) {
    const ProjectChannel& channel = state.channels[i];
    const ChannelSlot& slot = doc_.slot(i);
    // Only recorded takes get their settings back: the channel is marked as a take, holds data and
    // has no file path.
    if (!channel.take || !slot.HasData() || !slot.path.empty()) continue;
    doc_.Apply(LevelChange{i, channel.level});
    doc_.Apply(BalanceChange{i, channel.balance});
    doc_.Apply(OffsetChange{i, channel.offset});
    doc_.Apply(SelectionChange{i, channel.selected});
    doc_.UpdateAllViews(DocumentNotice::Content(i, ChannelEvent::Recovered));
  }
  doc_.UpdateAllViews();
  OwnFolder folder;
  LockedFile restored;
  // The restored file is deleted only after the restore has run, and only if it can be opened
  // again by name.
  if (folder.Open(directory_, false) && restored.OpenOwnUnheld(folder, states.front().name)) {
    restored.Remove();
  }
}

}  // namespace velmora
