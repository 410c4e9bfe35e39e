// Command routing: view, document, frame, application; disabled commands never run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandRouter.h"
#include "panel/WaveformCommand.h"
#include "seams/CommandIds.h"
#include "support/DocumentFixture.h"
#include "support/FakeUi.h"

namespace velmora {
namespace {

// Records every command it is offered; runs those in `runs`.
class Recorder : public CommandTarget {
 public:
  // Each recorder keeps a reference to one shared log, so that log must outlive it. The entries
  // across all recorders then show the exact order in which the router offered a command.
  Recorder(std::string name, std::vector<std::string>& log, std::vector<int> runs)
      : name_(std::move(name)), log_(log), runs_(std::move(runs)) {}
  // Every offer is logged before the decision, so the log shows targets that declined as well as
  // the one that ran. It returns true only for ids in runs_, and the tests read true as "taken",
  // after which the command goes no further.
  bool OnCommand(int id) override {
    log_.push_back(name_ + ":" + std::to_string(id));
    return std::find(runs_.begin(), runs_.end(), id) != runs_.end();
  }
  // This uses the same membership test as OnCommand but logs nothing. The tests below count a
  // target as running a command only when this answers true, as the Play-only recorder leaving
  // Stop disabled shows.
  bool HandlesCommand(int id) const override {
    return std::find(runs_.begin(), runs_.end(), id) != runs_.end();
  }

 private:
  std::string name_;
  // As a reference member, this makes Recorder non-assignable, and it ties each recorder to the
  // fixture's log.
  std::vector<std::string>& log_;
  std::vector<int> runs_;
};

class CommandRouterTest : public ::testing::Test {
 protected:
  test::FakeUi ui;
  // This is built from ui, which is declared above it, so ui already exists when the document is
  // constructed.
  CVelmoraDoc doc{ui};
  CommandRouter router;
  std::vector<std::string> log;
  // The router gets the fixture's document before every test, because the enabled state and the
  // marks come from that document's rules. Some tests detach it with SetDocument(nullptr).
  void SetUp() override { router.SetDocument(&doc); }
};

// Targets are added application first and views last, yet the log shows views, then document,
// frame and application. Within one level the order of adding is kept, so panel comes before
// transport.
TEST_F(CommandRouterTest, LevelsAreAskedViewDocumentFrameApplicationWhateverTheOrderAdded) {
  Recorder app("app", log, {cmd::kNew, cmd::kStop});
  Recorder frame("frame", log, {cmd::kStop});
  Recorder document("doc", log, {cmd::kStop});
  Recorder panel("panel", log, {});
  Recorder transport("transport", log, {cmd::kStop});
  router.Add(RouteLevel::Application, &app);
  router.Add(RouteLevel::Frame, &frame);
  router.Add(RouteLevel::Document, &document);
  router.Add(RouteLevel::View, &panel);
  router.Add(RouteLevel::View, &transport);

  // panel declines kStop and transport takes it, so routing stops there: doc, frame and app, which
  // would also run it, are never offered it.
  EXPECT_EQ(router.Execute(cmd::kStop), RouteResult::Done);
  EXPECT_EQ(log, (std::vector<std::string>{"panel:32779", "transport:32779"}));

  log.clear();
  // Only app runs kNew, so each of the four targets before it is offered it and declines, giving
  // five log entries.
  EXPECT_EQ(router.Execute(cmd::kNew), RouteResult::Done);
  EXPECT_EQ(log, (std::vector<std::string>{"panel:57600", "transport:57600", "doc:57600",
                                           "frame:57600", "app:57600"}));

  log.clear();
  // With transport removed, the first taker of kStop after panel is the document-level recorder.
  router.Remove(&transport);
  EXPECT_EQ(router.Execute(cmd::kStop), RouteResult::Done);
  EXPECT_EQ(log, (std::vector<std::string>{"panel:32779", "doc:32779"}));
}

TEST_F(CommandRouterTest, DisabledCommandReachesNoTarget) {
  Recorder view("view", log, {cmd::kPlay, cmd::kProperties});
  router.Add(RouteLevel::View, &view);
  // No channel: Play and Properties are disabled, so a key or a tool cannot run them either.
  EXPECT_EQ(router.Execute(cmd::kPlay), RouteResult::Disabled);
  EXPECT_EQ(router.Execute(cmd::kProperties), RouteResult::Disabled);
  // In the TuningTone state the document's rule disables Stop, even though nothing here runs it
  // anyway.
  doc.SetTransportState(TransportState::TuningTone);
  EXPECT_EQ(router.Execute(cmd::kStop), RouteResult::Disabled);
  // Disabled commands are refused before any target is asked, so not even the declines are logged.
  EXPECT_TRUE(log.empty());
  doc.SetTransportState(TransportState::Stopped);
  // Enabled by its rule, but no target runs it: still nothing is offered the command.
  EXPECT_EQ(router.Execute(cmd::kStop), RouteResult::Disabled);
  EXPECT_TRUE(log.empty());
}

// The four always-enabled commands stay on with or without a document. New, run by the same
// target, goes off once the document is detached.
TEST_F(CommandRouterTest, StatesFollowTheRulesAndTheFourAlwaysEnabledCommands) {
  const std::vector<int> always = {cmd::kMetronome, cmd::kExit, cmd::kHelpFinder, cmd::kAbout};
  std::vector<int> handled = always;
  handled.insert(handled.end(), {cmd::kPlay, cmd::kStop, cmd::kRecord, cmd::kNew});
  Recorder target("target", log, handled);
  router.Add(RouteLevel::Frame, &target);
  // The fixture's document has no channel loaded, so Play's rule keeps it off even though the
  // target runs it.
  EXPECT_FALSE(router.StateOf(cmd::kPlay).enabled);
  // In the fresh fixture document, Stop's rule gives the mark On.
  EXPECT_EQ(router.StateOf(cmd::kStop).check, CheckMark::On);
  EXPECT_TRUE(router.StateOf(cmd::kRecord).enabled);
  for (int id : always) {
    EXPECT_TRUE(router.StateOf(id).enabled) << id;
    // The document is detached and re-attached inside the loop, so each id is checked both ways
    // and the next pass starts with it attached again.
    router.SetDocument(nullptr);
    EXPECT_TRUE(router.StateOf(id).enabled) << id << " without a document";
    router.SetDocument(&doc);
  }
  router.SetDocument(nullptr);
  EXPECT_FALSE(router.StateOf(cmd::kNew).enabled);
}

// Commands that nothing runs yet (the record command before a recorder exists, say) are off in
// the menu, on the tool bar and for their keys, whatever the rule says; the check mark stays.
TEST_F(CommandRouterTest, CommandThatNoTargetRunsIsDisabledWhateverItsRule) {
  // No target has been added, so even the always-enabled kMetronome, kAbout and kExit are off:
  // being enabled needs both the rule and a target that runs the command.
  for (int id : {cmd::kRecord, cmd::kStop, cmd::kMetronome, cmd::kAbout, cmd::kExit}) {
    EXPECT_FALSE(router.StateOf(id).enabled) << id;
    EXPECT_EQ(router.Execute(id), RouteResult::Disabled) << id;
  }
  // The mark comes from the rule alone, so it stays On while Stop is disabled.
  EXPECT_EQ(router.StateOf(cmd::kStop).check, CheckMark::On);

  Recorder other("other", log, {cmd::kPlay});
  router.Add(RouteLevel::View, &other);
  // other runs only kPlay, so its presence does not count as a target for Stop.
  EXPECT_FALSE(router.StateOf(cmd::kStop).enabled) << "a target that runs other commands";
  Recorder stop("stop", log, {cmd::kStop});
  router.Add(RouteLevel::Document, &stop);
  EXPECT_TRUE(router.StateOf(cmd::kStop).enabled);
  // other is at view level, so it is offered Stop first and declines. stop, at document level,
  // then runs it, which gives the two log entries.
  EXPECT_EQ(router.Execute(cmd::kStop), RouteResult::Done);
  EXPECT_EQ(log, (std::vector<std::string>{"other:32779", "stop:32779"}));
  router.Remove(&stop);
  EXPECT_FALSE(router.StateOf(cmd::kStop).enabled) << "its only target has gone";
}

TEST_F(CommandRouterTest, CommandWithoutARuleIsEnabledOnlyWhenATargetRunsIt) {
  // kExtra is used as an id that no rule covers, so only the presence of a target decides its
  // state.
  const int kExtra = 40001;
  EXPECT_FALSE(router.StateOf(kExtra).enabled);
  EXPECT_EQ(router.Execute(kExtra), RouteResult::Disabled);
  Recorder frame("frame", log, {kExtra});
  router.Add(RouteLevel::Frame, &frame);
  EXPECT_TRUE(router.StateOf(kExtra).enabled);
  // With no rule there is no mark to give, so the state reports Unchanged even when the command is
  // enabled.
  EXPECT_EQ(router.StateOf(kExtra).check, CheckMark::Unchanged);
  EXPECT_EQ(router.Execute(kExtra), RouteResult::Done);
  EXPECT_EQ(log, (std::vector<std::string>{"frame:40001"}));
}

TEST_F(CommandRouterTest, UndoAndRedoNameTheirStepAndWaitForTheTransport) {
  Recorder panel("panel", log, {cmd::kUndo, cmd::kRedo});
  router.Add(RouteLevel::View, &panel);
  // The caption is read through StateOf on each call, so it follows the document's history at that
  // moment.
  const auto caption = [this](int id) { return router.StateOf(id).caption; };
  EXPECT_FALSE(router.StateOf(cmd::kUndo).enabled);
  EXPECT_EQ(caption(cmd::kUndo), "元に戻す\tCtrl+Z(&U)");
  EXPECT_EQ(caption(cmd::kRedo), "やり直し\tCtrl+Y(&R)");

  // Indexes 0 and 1, shown as Ch1 and Ch2, get silence, so SetLevel and ReleaseChannel have loaded
  // channels to act on.
  test::PutSilence(doc, 0, {}, 100);
  test::PutSilence(doc, 1, {}, 100);
  doc.SetLevel(0, 50);
  EXPECT_TRUE(router.StateOf(cmd::kUndo).enabled);
  EXPECT_EQ(caption(cmd::kUndo), "元に戻す: レベル (Ch1)\tCtrl+Z(&U)");
  // Undoing moves the named step to the redo side: the undo caption goes bare and the redo caption
  // now names "レベル (Ch1)".
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(caption(cmd::kUndo), "元に戻す\tCtrl+Z(&U)");
  EXPECT_EQ(caption(cmd::kRedo), "やり直し: レベル (Ch1)\tCtrl+Y(&R)");

  // Recording blocks redo of even a settings step, while Playing, checked next, allows it.
  doc.SetTransportState(TransportState::Recording);
  EXPECT_FALSE(router.StateOf(cmd::kRedo).enabled) << "no redo while recording";
  EXPECT_EQ(router.Execute(cmd::kRedo), RouteResult::Disabled);
  doc.SetTransportState(TransportState::Playing);
  EXPECT_TRUE(router.StateOf(cmd::kRedo).enabled) << "a setting may come back while playing";

  // A whole channel back or away only while nothing plays, as release and load.
  doc.SetTransportState(TransportState::Stopped);
  // Releasing is a whole-channel step on index 1, named Ch2. Unlike the level step, it cannot be
  // undone while Playing, only while Stopped.
  ASSERT_TRUE(doc.ReleaseChannel(1));
  EXPECT_EQ(caption(cmd::kUndo), "元に戻す: 解放 (Ch2)\tCtrl+Z(&U)");
  doc.SetTransportState(TransportState::Playing);
  EXPECT_FALSE(router.StateOf(cmd::kUndo).enabled);
  doc.SetTransportState(TransportState::Stopped);
  EXPECT_TRUE(router.StateOf(cmd::kUndo).enabled);
}

// The waveform's menu item is checked as the view's setting says, runs while nothing is loaded,
// and each run turns the overview over and keeps the choice for the next start.
TEST_F(CommandRouterTest, ShowWaveformFollowsTheViewSettingAndTurnsTheOverviewOver) {
  ViewSettings settings;
  std::vector<bool> shown;
  // The callback records each show or hide that the command asks for, so shown lists them in
  // order.
  WaveformCommand waveform(settings, [&](bool on) { shown.push_back(on); });
  router.Add(RouteLevel::View, &waveform);
  // ShowAsSet applies the stored setting and pushes the first true into shown. A fresh
  // ViewSettings has the waveform shown, so the mark is On.
  waveform.ShowAsSet();
  EXPECT_EQ(router.StateOf(cmd::kShowWaveform).check, CheckMark::On);
  EXPECT_TRUE(router.StateOf(cmd::kShowWaveform).enabled);

  // Each run flips settings.showWaveform and reports the new value through the callback. The mark
  // follows the setting, not the document.
  EXPECT_EQ(router.Execute(cmd::kShowWaveform), RouteResult::Done);
  EXPECT_FALSE(settings.showWaveform);
  EXPECT_EQ(router.StateOf(cmd::kShowWaveform).check, CheckMark::Off);
  EXPECT_EQ(router.Execute(cmd::kShowWaveform), RouteResult::Done);
  // The expected list is true from ShowAsSet, then false and true from the two runs.
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
  // Stop's state through the router equals the document's own QueryCommandState, so the waveform
  // target overrides only its own command.
  EXPECT_EQ(router.StateOf(cmd::kStop).check, QueryCommandState(doc, cmd::kStop).check)
      << "other commands keep the document's marks";
}

}  // namespace
}  // namespace velmora
