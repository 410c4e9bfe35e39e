// Files named at start-up, New, and the commands the document answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FileFilter.h"
#include "app/ProjectSession.h"
#include "app/ShellCommands.h"
#include "document/VelmoraDoc.h"
#include "seams/CommandIds.h"
#include "support/FakeUi.h"
#include "support/MenuCommands.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

// Each test gets a new temporary directory, a UI that records messages and supplies answers, and a
// document bound to that UI.
class ShellCommandsTest : public ::testing::Test {
 protected:
  // Writes a 16-bit WAV of four samples at the given rate into the test directory and returns its
  // path.
  std::string Wav(const std::string& name, int rate = 44100) {
    test::WavSpec spec;
    spec.rate = rate;
    return test::WriteWav(dir, name, spec, test::Pcm16({1000, -1000, 2000, -2000}));
  }
  test::TempDir dir;
  test::FakeUi ui;
  CVelmoraDoc doc{ui};
};

// Six files meet four slots: the first four fill slots 0 to 3 in order, the fifth brings
// kNoEmptySlot, and the sixth adds no second message.
TEST_F(ShellCommandsTest, StartupFilesLoadInOrderAndTheFifthGetsTheNoSlotMessage) {
  ASSERT_TRUE(doc.OnNewDocument());
  std::vector<std::string> paths;
  for (int i = 1; i <= 6; ++i) paths.push_back(Wav("take" + std::to_string(i) + ".wav"));
  OpenStartupFiles(doc, paths);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(doc.slot(i).path, paths[i]);
    EXPECT_TRUE(doc.slot(i).HasData());
    EXPECT_TRUE(doc.slot(i).selected);
  }
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{msg::kNoEmptySlot})) << "once, then stop";
  EXPECT_TRUE(doc.IsModified()) << "as Open: files after the first mark the document";
  EXPECT_EQ(doc.GetTitle(), msg::kUntitled);
}

TEST_F(ShellCommandsTest, StartupFileThatFailsLeavesItsSlotToTheNext) {
  ASSERT_TRUE(doc.OnNewDocument());
  const std::string good = Wav("good.wav");
  // The missing file and the text file each fail with a message of their own, the second being
  // kWrongType; neither takes a slot, so good.wav lands in slot 0.
  OpenStartupFiles(doc, {dir.File("missing.wav"), dir.File("notes.txt"), good});
  EXPECT_EQ(doc.slot(0).path, good);
  EXPECT_FALSE(doc.slot(1).HasData());
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].text, msg::kWrongType);
  EXPECT_FALSE(doc.IsModified()) << "one file into the first slot of a clean document";
}

TEST_F(ShellCommandsTest, NewAsksFirstAndCancelKeepsTheChannels) {
  ASSERT_TRUE(doc.OnNewDocument());
  OpenStartupFiles(doc, {Wav("a.wav"), Wav("b.wav")});
  ASSERT_TRUE(doc.IsModified());
  ProjectSession project(doc, ui);
  NewDocumentCommand command(doc, project);

  // Cancel at the save question keeps both loaded channels; No discards them without saving and
  // clears the modified mark.
  ui.answers = {Answer::Cancel};
  EXPECT_TRUE(command.OnCommand(cmd::kNew));
  EXPECT_TRUE(doc.slot(1).HasData());

  ui.answers = {Answer::No};
  EXPECT_TRUE(command.OnCommand(cmd::kNew));
  EXPECT_FALSE(doc.HasAnyChannel());
  EXPECT_FALSE(doc.IsModified());
  // Two messages in all, one for each time New asked.
  EXPECT_EQ(ui.messages.size(), 2u);
  // NewDocumentCommand answers New only; it returns false for Open so another target can take it.
  EXPECT_FALSE(command.OnCommand(cmd::kOpen));
}

TEST_F(ShellCommandsTest, DocumentAnswersOpenAndLeavesViewCommands) {
  // DocumentCommands takes Open from the path the file dialog returns and declines playback, New,
  // Exit and release, which other targets run.
  DocumentCommands commands(doc);
  ui.openChoices = {Wav("chosen.wav")};
  EXPECT_TRUE(commands.OnCommand(cmd::kOpen));
  EXPECT_EQ(ui.openRequests.size(), 1u);
  EXPECT_TRUE(doc.slot(0).HasData());
  for (int id : {cmd::kPlay, cmd::kStop, cmd::kNew, cmd::kExit, cmd::kReleaseChannel}) {
    EXPECT_FALSE(commands.OnCommand(id)) << id;
  }
}

// The router enables the commands a target claims: both claim exactly those they run.
TEST_F(ShellCommandsTest, DocumentAndNewClaimExactlyTheMenuCommandsTheyRun) {
  ASSERT_TRUE(doc.OnNewDocument());
  DocumentCommands commands(doc);
  ProjectSession project(doc, ui);
  NewDocumentCommand newCommand(doc, project);
  int claimed = 0;
  // For every menu id, a target must claim exactly the ids its OnCommand runs; counting the
  // document's claims pins its set at twelve.
  for (int id : test::MenuCommands()) {
    EXPECT_EQ(commands.HandlesCommand(id), commands.OnCommand(id)) << id;
    EXPECT_EQ(newCommand.HandlesCommand(id), newCommand.OnCommand(id)) << id;
    claimed += commands.HandlesCommand(id) ? 1 : 0;
  }
  EXPECT_EQ(claimed, 12) << "open, save, save as, the marks stretch, four channels, four trims";
  EXPECT_TRUE(newCommand.HandlesCommand(cmd::kNew));
}

TEST(FileFilter, WildcardAndDefaultExtension) {
  // The trailing || of the filter string is dropped; with the second argument true, each extension
  // letter becomes an upper and lower case pair, while digits stay as they are, as the mp3 pattern
  // shows.
  EXPECT_EQ(ToolkitWildcard("Velmora ﾌｧｲﾙ(*.wav, *.wma)|*.wav;*.wma||", false),
            "Velmora ﾌｧｲﾙ(*.wav, *.wma)|*.wav;*.wma");
  EXPECT_EQ(ToolkitWildcard("Velmora ﾌｧｲﾙ(*.wav)|*.wav||", true),
            "Velmora ﾌｧｲﾙ(*.wav)|*.[wW][aA][vV]");
  EXPECT_EQ(ToolkitWildcard("a|*.wav|b|*.mp3||", true), "a|*.[wW][aA][vV]|b|*.[mM][pP]3");
  const std::pair<const char*, const char*> saves[] = {
      {"/tmp/mix", "/tmp/mix.wav"},
      {"/tmp/mix.WAV", "/tmp/mix.WAV"},
      {"/tmp/my.dir/mix", "/tmp/my.dir/mix.wav"},
      {"/tmp/ミックス", "/tmp/ミックス.wav"},
  };
  // The default extension is added only when the last path part has none: the dot in my.dir does
  // not count, and an existing .WAV keeps its case.
  for (const auto& [chosen, saved] : saves) EXPECT_EQ(WithDefaultExtension(chosen, "wav"), saved);
  // An empty default extension leaves the path unchanged.
  EXPECT_EQ(WithDefaultExtension("/tmp/mix", ""), "/tmp/mix");
}

}  // namespace
}  // namespace velmora
