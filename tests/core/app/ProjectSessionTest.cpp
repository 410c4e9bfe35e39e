// Projects through the window's own code: saved and opened again to the same mix, unsaved takes
// written beside the project, channels whose files went missing or changed, bad project files
// refused with the document untouched, the question before the work is left, and the title.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ProjectSession.h"
#include "document/DocumentChange.h"
#include "document/ProjectChannels.h"
#include "document/VelmoraDoc.h"
#include "support/FakeUi.h"
#include "support/Fifo.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

// The window layer's part: notices go to the session, the title is kept.
class Window : public DocumentListener {
 public:
  // The window keeps a reference to the session, and Work declares session before window, so the
  // session is built first.
  explicit Window(ProjectSession& session) : session_(session) {}
  // Every document notice goes to the session, which is how it learns of changes and updates the
  // title.
  void OnUpdateAllViews(const DocumentNotice& notice) override { session_.OnUpdate(notice); }
  void OnTitleChanged(const std::string& shown) override { title = shown; }
  std::string title;

 private:
  ProjectSession& session_;
};

// A document with its session, as the program puts them together.
struct Work {
  // Members are built in declaration order: doc, session, window. The listener is set only once
  // all three exist, and OnNewDocument then starts the fresh untitled document.
  explicit Work(test::FakeUi& ui) : doc(ui), session(doc, ui), window(session) {
    doc.SetListener(&window);
    doc.OnNewDocument();
  }
  CVelmoraDoc doc;
  ProjectSession session;
  Window window;
};

class ProjectSessionTest : public ::testing::Test {
 protected:
  // The noise length grows with the seed: 2000 + seed × 300, so seed 2 gives 2600 and seed 7 gives
  // 4100. Rewriting b.wav with seed 7 therefore makes it longer.
  std::string Wav(const std::string& name, uint32_t seed, int rate = 44100, int channels = 2) {
    test::WavSpec spec;
    spec.rate = rate;
    spec.channels = channels;
    return test::WriteWav(dir, name, spec, test::StereoNoise(2000 + seed * 300, seed));
  }

  // Three files in channels 1, 2 and 4, every kind of setting moved.
  void FillWithSettings(CVelmoraDoc& doc) {
    // Index 2, channel 3, stays empty. The seeds are index + 1, so a.wav, b.wav and d.wav get 1, 2
    // and 4.
    for (const auto& [index, name] : {std::pair{0, "a.wav"}, {1, "b.wav"}, {3, "d.wav"}}) {
      ASSERT_TRUE(doc.LoadIntoSlot(index, Wav(name, static_cast<uint32_t>(index + 1))));
    }
    doc.SetLevel(0, 150);
    doc.SetBalance(1, 2);
    doc.SetOffset(3, 20);
    doc.SetSelected(1, false);
    doc.SetFadeIn(0, {FadeCurve::Concave, 10});
    doc.SetFadeOut(3, {FadeCurve::Linear, 15});
    // kWholeMix sets the fade-out of the whole mix rather than of one channel.
    doc.SetFadeOut(kWholeMix, {FadeCurve::Linear, 30});
    doc.SetMonoPlayback(true);
  }

  // The output path is pointed at a file in the temp folder, the mix is saved, and its bytes are
  // returned, so two documents can be compared by what they render.
  std::vector<uint8_t> SavedMix(CVelmoraDoc& doc, const std::string& name) {
    const std::string path = dir.File(name);
    doc.Apply(OutputPathChange{path});
    EXPECT_TRUE(doc.SaveMix());
    return test::ReadBytes(path);
  }

  test::TempDir dir;
  test::FakeUi ui;
};

TEST_F(ProjectSessionTest, ASavedProjectOpensToTheSameMixAndSettings) {
  Work first(ui);
  FillWithSettings(first.doc);
  // The star marks a modified document, and 無題 is the name shown before the project has a path.
  EXPECT_EQ(first.window.title, "*無題");
  const std::string project = dir.File("song.velmora");
  ASSERT_TRUE(first.session.SaveProject(project));
  EXPECT_EQ(first.window.title, "song.velmora");
  first.doc.SetStartMark(100);
  // The session learns of the new start mark only through this notice, which passes through
  // Window, and only then does the star come back.
  first.doc.UpdateAllViews(DocumentNotice::Settings(-1));
  EXPECT_EQ(first.window.title, "*song.velmora");
  ASSERT_TRUE(first.session.SaveProject(project));

  Work second(ui);
  ASSERT_TRUE(second.session.OpenProject(project));
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
  EXPECT_EQ(second.window.title, "song.velmora");
  // The whole project description must match, not just the mix bytes compared below.
  EXPECT_TRUE(ProjectOf(second.doc) == ProjectOf(first.doc));
  EXPECT_FALSE(second.doc.slot(2).HasData());
  EXPECT_EQ(second.doc.startMark(), 100u);
  EXPECT_EQ(second.session.path(), project);
  EXPECT_FALSE(second.doc.history().CanUndo()) << "opening is no step to undo";
  // Both documents render their mix to a file, and the bytes must be identical.
  EXPECT_EQ(SavedMix(second.doc, "second.wav"), SavedMix(first.doc, "first.wav"));
}

TEST_F(ProjectSessionTest, AnUnsavedTakeIsWrittenBesideTheProjectAndTheUserToldWhere) {
  Work work(ui);
  ASSERT_TRUE(work.doc.LoadIntoSlot(0, Wav("a.wav", 1)));
  const std::vector<uint8_t> noise = test::StereoNoise(500, 9);
  ByteBuffer samples;
  ASSERT_TRUE(samples.Allocate(noise.size()));
  std::copy(noise.begin(), noise.end(), samples.data());
  ChannelSlot take;
  // The take exists only in memory, with 500 frames and no file, so saving the project has to
  // write it out.
  take.HoldRecording(std::move(samples), 500, 2, 44100, 16);
  // The take is applied as a recorded change at index 2, shown as Ch3, which is where its file
  // name gets "Ch3".
  work.doc.Apply(ChannelContentChange{2, std::move(take), ChannelEvent::Recorded});
  work.doc.SetOffset(2, 40);
  std::filesystem::create_directory(dir.File("songs"));
  const std::string project = dir.File("songs/曲.velmora");
  // A file of that name stays as it is: the take gets the next.
  test::WriteBytes(dir.File("songs/曲 Ch3 録音.wav"), {1, 2, 3});

  // The take is written beside the project as stem, channel and 録音. Because that name is already
  // taken, it gets " (2)", and the one message names the file.
  ASSERT_TRUE(work.session.SaveProject(project));
  const std::string takePath = dir.File("songs/曲 Ch3 録音 (2).wav");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, std::string(msg::kTakesWritten) + "\n" + takePath);
  // The slot now refers to the written file, so the saved project points at it and reopening loads
  // the 500 frames with the offset kept.
  EXPECT_EQ(work.doc.slot(2).path, takePath);
  EXPECT_EQ(test::ReadBytes(dir.File("songs/曲 Ch3 録音.wav")).size(), 3u);
  EXPECT_FALSE(work.session.Modified());

  Work reopened(ui);
  ASSERT_TRUE(reopened.session.OpenProject(project));
  EXPECT_EQ(reopened.doc.slot(2).frames, 500u);
  EXPECT_EQ(reopened.doc.slot(2).offset, 40);
}

TEST_F(ProjectSessionTest, AChannelWhoseFileIsGoneOrChangedIsToldAndTheRestOpens) {
  Work first(ui);
  FillWithSettings(first.doc);
  const std::string project = dir.File("song.velmora");
  ASSERT_TRUE(first.session.SaveProject(project));
  // a.wav is removed, and b.wav is rewritten longer. d.wav is rewritten with its old seed 4 but as
  // mono at the same rate, and the test expects it still to be taken.
  std::filesystem::remove(dir.File("a.wav"));
  Wav("b.wav", 7);  // longer now
  Wav("d.wav", 4, 44100, 1);

  Work second(ui);
  ASSERT_TRUE(second.session.OpenProject(project));
  EXPECT_FALSE(second.doc.slot(0).HasData());
  EXPECT_FALSE(second.doc.slot(1).HasData());
  ASSERT_TRUE(second.doc.slot(3).HasData()) << "the same size and rate: taken";
  ASSERT_EQ(ui.messages.size(), 1u);
  const std::string& text = ui.messages[0].text;
  // An rfind at position 0 returns 0 only when the text starts with kChannelsNotOpened.
  EXPECT_EQ(text.rfind(msg::kChannelsNotOpened, 0), 0u) << text;
  EXPECT_NE(text.find("チャンネル1: " + dir.File("a.wav") + "\n  " + msg::kReadFailed),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("チャンネル2: " + dir.File("b.wav") + "\n  " + msg::kFileSizeChanged),
            std::string::npos)
      << text;
  EXPECT_EQ(second.window.title, "*song.velmora") << "saving now would drop the two channels";
}

TEST_F(ProjectSessionTest, ABadProjectFileIsRefusedAndTheDocumentStaysAsItWas) {
  // The fifo case checks that opening a pipe fails without blocking for a writer. Where the fifo
  // could not be made, that case is skipped below.
  const test::Fifo fifo(dir.File("pipe.velmora"));
#ifndef _WIN32
  ASSERT_TRUE(fifo.made());
#endif
  // 10 << 20 is 10,485,760 bytes of 'x', a large file with no project header.
  test::WriteBytes(dir.File("garbage.velmora"), std::vector<uint8_t>(10 << 20, 'x'));
  test::WriteBytes(dir.File("binary.velmora"), {'v', 0, 0xff, 0x80, '\n'});
  const std::string truncated = "velmora-project 1\nchannel 1\nlevel 1";
  test::WriteBytes(dir.File("truncated.velmora"), {truncated.begin(), truncated.end() - 2});
  // A header declaring version 2 is refused with the version message rather than as unreadable.
  const std::string newer = "velmora-project 2\nchannel 1\nfile a.wav\n";
  test::WriteBytes(dir.File("newer.velmora"), {newer.begin(), newer.end()});
  // A channel file path that leaves the project's folder with "../" makes the whole file refused.
  const std::string climbs = "velmora-project 1\nchannel 1\nfile ../a.wav\n";
  test::WriteBytes(dir.File("climbs.velmora"), {climbs.begin(), climbs.end()});
  struct Case {
    const char* name;
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {"missing", dir.File("none.velmora"), msg::kReadFailed},
      {"a folder", dir.path(), msg::kReadFailed},
      {"a pipe", fifo.path(), msg::kReadFailed},
      {"ten megabytes of garbage", dir.File("garbage.velmora"), msg::kProjectUnreadable},
      {"binary", dir.File("binary.velmora"), msg::kProjectUnreadable},
      {"a path climbing out", dir.File("climbs.velmora"), msg::kProjectUnreadable},
      {"a newer version", dir.File("newer.velmora"), msg::kProjectVersion},
  };
  Work work(ui);
  FillWithSettings(work.doc);
  const Project before = ProjectOf(work.doc);
  for (const Case& c : cases) {
    if (c.path == fifo.path() && !fifo.made()) continue;
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    // OpenProject must fail every case, and for the pipe it must also return without waiting.
    EXPECT_FALSE(fifo.ReturnsWithoutWaiting([&] { return work.session.OpenProject(c.path); }));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0].text, c.message);
    // A refused file leaves both the document's project and the session's empty path unchanged.
    EXPECT_TRUE(ProjectOf(work.doc) == before);
    EXPECT_TRUE(work.session.path().empty());
  }
}

TEST_F(ProjectSessionTest, LeavingAChangedProjectAsksAndCancelStays) {
  Work work(ui);
  FillWithSettings(work.doc);
  const std::string project = dir.File("song.velmora");
  ASSERT_TRUE(work.session.SaveProject(project));
  // Right after a save nothing has changed, so leaving asks no question and shows no message.
  EXPECT_TRUE(work.session.ConfirmLeave()) << "nothing changed: nothing asked";
  EXPECT_TRUE(ui.messages.empty());

  work.doc.SetLevel(0, 20);
  // The fake UI answers the next question from this queue. Cancel means the user stays.
  ui.answers = {Answer::Cancel};
  EXPECT_FALSE(work.session.ConfirmLeave());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "song.velmora への変更を保存しますか？");

  // Answering Yes saves to the project path before leaving, as the reread level of 20 shows.
  ui.answers = {Answer::Yes};
  EXPECT_TRUE(work.session.ConfirmLeave());
  Project saved;
  ASSERT_TRUE(ReadProjectFile(project, saved));
  EXPECT_EQ(saved.channels[0].level, 20);

  // Undone to the state saved: no changes any more.
  work.doc.SetBalance(0, 3);
  EXPECT_TRUE(work.session.Modified());
  ASSERT_TRUE(work.doc.Undo());
  EXPECT_FALSE(work.session.Modified());
}

}  // namespace
}  // namespace velmora
