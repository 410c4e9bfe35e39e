#pragma once
// The work kept for crash recovery: while the document has changes no project holds, its state
// (the project it would save, with the project it belongs to) is written beside the takes'
// recovery files at most once a second, a whole new file each time that replaces the last only
// once it is complete. The file stays locked while the program runs, so a file nobody holds was
// left by a crash. At the next start the newest such state is offered and put back with the takes
// in their channels.
//
// User-interface thread only.

#include <string>
#include <vector>

#include "document/ProjectFile.h"
#include "io/LockedFile.h"
#include "seams/CommandTarget.h"

namespace velmora {

class CVelmoraDoc;
class ProjectSession;
class RecoveryTakes;
class Timers;
class Ui;

namespace msg {
inline constexpr const char* kWorkRecoveryOffer =
    "前回の作業内容が残っています。\n録音データとチャンネルの設定を復元しますか？";
}  // namespace msg

// Whether `name` is a name this program gives a kept state ("project-20261211-115900-12345-"
// and a six-digit number, then ".velmora").
bool IsProjectStateName(const std::string& name);

// A kept state no running program holds.
struct LeftProjectState {
  std::string name;  // in the recovery folder
  Project project;
};

// The states in `directory` left by programs no longer running, newest first. Only this
// program's own files count (as for the takes); one that does not read as a project is skipped.
std::vector<LeftProjectState> FindLeftProjectStates(const std::string& directory);

class ProjectRecovery : public TimerTarget {
 public:
  static constexpr int kIntervalMs = 1000;

  // All must outlive this. `directory` empty: nothing is kept or offered.
  ProjectRecovery(CVelmoraDoc& doc, ProjectSession& session, RecoveryTakes& takes, Ui& ui,
                  Timers& timers, std::string directory);
  // The program ends as the user chose: the state goes.
  ~ProjectRecovery() override;
  ProjectRecovery(const ProjectRecovery&) = delete;
  ProjectRecovery& operator=(const ProjectRecovery&) = delete;

  void OnTimer(int id) override;
  // Writes the state when it differs from the one kept, removes it once nothing is unsaved.
  void Keep();
  // At start-up: the newest state left by a crash, asked once, put back with the takes in their
  // channels, its file then removed; without one, the takes' own offer.
  void OfferLeftWork();

  // The kept state's file ("" = none).
  std::string path() const;

 private:
  bool Write(const std::string& text);
  void Remove();

  CVelmoraDoc& doc_;
  ProjectSession& session_;
  RecoveryTakes& takes_;
  Ui& ui_;
  Timers& timers_;
  std::string directory_;
  std::string namePrefix_;  // "project-<time>-<pid>-"
  unsigned sequence_ = 0;
  OwnFolder folder_;
  LockedFile file_;
  std::string kept_;  // the text the file holds
};

}  // namespace velmora
