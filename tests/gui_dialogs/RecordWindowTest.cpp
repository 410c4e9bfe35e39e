// The recording's windows in the real program under X: the settings dialog opened by its
// command (labels, values, the refused and the accepted seconds, what OK applies, its layout),
// the input's level on the form's meters while it is open, and the countdown's big number over
// the view while a self-timer runs.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "DialogLayout.h"
#include "GuiTestMain.h"
#include "LevelMeter.h"
#include "MainFrame.h"
#include "ShellFixture.h"
#include "VelmoraApp.h"
#include "VelmoraView.h"
#include "ViewRecording.h"
#include "app/ProjectRecovery.h"
#include "app/Studio.h"
#include "audio/VirtualAudioBackend.h"
#include "document/ProjectFile.h"
#include "document/VelmoraDoc.h"
#include "recorder/RecordSetup.h"
#include "recorder/Recorder.h"
#include "recorder/RecoveryFiles.h"
#include "recorder/RecoveryWriter.h"
#include "seams/CommandIds.h"
#include "seams/ControlIds.h"
#include "seams/TimerIds.h"
#include "support/FakeUi.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

using test::Click;
using test::WithModalDialog;

using test::Find;
using test::Pump;
using test::Send;
using test::U;

class RecordWindowTest : public test::ShellTest {
 protected:
  // The base marks the test skipped when there is no display. Returning early then leaves view_
  // null, and the test body does not run.
  void SetUp() override {
    ShellTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    view_ = TheApp().view();
  }
  // The fake UI's answers are copied from startAnswers_ when the shell asks for its services, so a
  // derived fixture must fill startAnswers_ before it calls SetUp.
  void AdjustServices(ShellServices& /*services*/) override { ui_->answers = startAnswers_; }

  std::deque<Answer> startAnswers_;  // the questions of the start-up
  CVelmoraView* view_ = nullptr;
};

TEST_F(RecordWindowTest, SettingsDialogRefusesBadSecondsAndAppliesTheChoices) {
  ViewSettings& settings = view_->settings();
  settings.maxInputFormats = 0xFFFFF;
  settings.recordRate = 44100;
  settings.recordBits = 16;
  settings.recordChannels = 2;
  WithModalDialog(
      [&] { Send(cmd::kRecordSetup); },
      [&](wxDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), U("録音設定"));
        auto* rate = Find<wxChoice>(dialog, recctl::kRate);
        ASSERT_NE(rate, nullptr);
        // The rate list holds six entries, and the 44100 set above must be the one selected.
        EXPECT_EQ(rate->GetCount(), 6u);
        EXPECT_EQ(rate->GetStringSelection(), "44100");
        EXPECT_TRUE(Find<wxRadioButton>(dialog, recctl::k16Bit)->GetValue());
        EXPECT_TRUE(Find<wxRadioButton>(dialog, recctl::kStereo)->GetValue());
        EXPECT_TRUE(Find<wxCheckBox>(dialog, recctl::kSimultaneous)->GetValue());
        EXPECT_EQ(Find<wxCheckBox>(dialog, recctl::kBeeps)->GetLabel(), U("3秒前から音で通知"));
        auto* seconds = Find<wxTextCtrl>(dialog, recctl::kSeconds);
        EXPECT_EQ(seconds->GetValue(), "0");
        auto* level = Find<wxSlider>(dialog, recctl::kAutoLevel);
        EXPECT_EQ(level->GetMax(), 50);
        test::ExpectNothingOverlapsOrIsClipped(dialog);
        test::ExpectJapaneseFace(dialog);
        test::SaveScreenshot(dialog, "record-setup");

        // 3601 is one past the 3600 upper bound named in the message. OK is refused, the message
        // goes through the fake UI and focus returns to the seconds field.
        seconds->SetValue("3601");
        Click(*Find<wxButton>(dialog, wxID_OK));
        EXPECT_TRUE(dialog.IsModal()) << "refused: the dialog stays open";
        EXPECT_EQ(ui_->Texts(),
                  std::vector<std::string>{"0 から 3600 までの整数を入力してください。"});
        EXPECT_EQ(wxWindow::FindFocus(), seconds);

        seconds->SetValue("5");
        // Index 4 is the rate that reads back as 22050 in the settings below.
        rate->SetSelection(4);
        Find<wxRadioButton>(dialog, recctl::kMono)->SetValue(true);
        Find<wxCheckBox>(dialog, recctl::kBeeps)->SetValue(true);
        level->SetValue(10);
        Click(*Find<wxButton>(dialog, wxID_OK));
        EXPECT_FALSE(dialog.IsModal());
      });
  // OK applies the choices in two places: the rate, block size and channels go to the view's
  // settings, and the timer, beeps and start level go to the recorder's options.
  const RecordOptions& options = view_->recording()->recorder().options;
  EXPECT_EQ(settings.recordRate, 22050u);
  EXPECT_EQ(settings.blockFrames, 1024u);
  EXPECT_EQ(settings.recordChannels, 1);
  EXPECT_EQ(options.selfTimerSeconds, 5);
  EXPECT_TRUE(options.beepBeforeStart);
  EXPECT_EQ(options.autoStartLevel, 10);
}

class InputMeterWindowTest : public test::ShellTest {
 protected:
  void AdjustServices(ShellServices& services) override {
    auto backend = std::make_unique<VirtualAudioBackend>();
    // The raw pointer stays usable after ownership moves into the services, for as long as the
    // shell keeps the backend.
    backend_ = backend.get();
    services.audio = std::move(backend);
  }
  VirtualAudioBackend* backend_ = nullptr;
};

TEST_F(InputMeterWindowTest, TheMetersShowTheInputWhileTheSettingsDialogIsOpen) {
  CVelmoraView* view = TheApp().view();
  ASSERT_NE(view, nullptr);
  auto* left = dynamic_cast<LevelMeter*>(wxWindow::FindWindowById(ctl::kMeterLeft, view->form()));
  auto* right = dynamic_cast<LevelMeter*>(wxWindow::FindWindowById(ctl::kMeterRight, view->form()));
  ASSERT_TRUE(left != nullptr && right != nullptr);
  view->settings().recordRate = 44100;
  view->settings().recordBits = 16;
  view->settings().recordChannels = 2;
  WithModalDialog([&] { Send(cmd::kRecordSetup); },
                  [&](wxDialog& dialog) {
                    const VirtualStreamState* input = backend_->LastStream(StreamDirection::Input);
                    ASSERT_NE(input, nullptr);
                    EXPECT_TRUE(input->open && input->started);
                    // The block is 2048 frames of 16-bit little-endian stereo at 4 bytes each,
                    // silent except frame 3 (bytes 12 to 15). 0x4000 = 16384 is half of full
                    // scale, which gives 50 on the left meter. 0x7FFF = 32767 is full scale, which
                    // gives 99 on the right meter and lights its clip light.
                    std::vector<uint8_t> block(2048 * 4, 0);
                    block[12] = 0x00;  // left 16384
                    block[13] = 0x40;
                    block[14] = 0xFF;  // right 32767
                    block[15] = 0x7F;
                    ASSERT_TRUE(backend_->AdvanceInput(block));
                    // The view's timer, ticked here rather than waited for.
                    view->studio().inputMonitor().OnTimer(timer::kInputMonitor);
                    EXPECT_EQ(left->GetValue(), 50);
                    EXPECT_EQ(right->GetValue(), 99);
                    EXPECT_FALSE(left->clipLit());
                    EXPECT_TRUE(right->clipLit());
                    Click(*Find<wxButton>(dialog, wxID_CANCEL));
                  });
  // Cancel closes the input stream and drops both meters to 0. The right clip light stays lit.
  EXPECT_FALSE(backend_->LastStream(StreamDirection::Input)->open);
  EXPECT_EQ(left->GetValue(), 0);
  EXPECT_EQ(right->GetValue(), 0);
  EXPECT_TRUE(right->clipLit()) << "until the user clicks it";
  EXPECT_TRUE(ui_->messages.empty());
}

TEST_F(RecordWindowTest, CountdownShowsItsNumberOverTheViewUntilStop) {
  Recorder& recorder = view_->recording()->recorder();
  recorder.options.selfTimerSeconds = 5;
  Send(cmd::kRecord);
  // Without an input device, Record does not reach the Recording state, and the test is skipped
  // with the fake UI's texts as the reason.
  if (view_->doc().transportState() != TransportState::Recording) {
    GTEST_SKIP() << "no input device: " << ::testing::PrintToString(ui_->Texts());
  }
  CountdownWnd* countdown = view_->recording()->countdown();
  ASSERT_NE(countdown, nullptr);
  Pump();
  EXPECT_TRUE(countdown->IsShown());
  EXPECT_EQ(countdown->number(), 5);
  const wxRect over = view_->form()->GetScreenRect();
  const wxRect at = countdown->GetScreenRect();
  // The countdown window's centre must lie within 2 pixels of the form's centre on both axes.
  EXPECT_NEAR(at.x + at.width / 2, over.x + over.width / 2, 2);
  EXPECT_NEAR(at.y + at.height / 2, over.y + over.height / 2, 2);
  EXPECT_GT(at.height, 150) << "the number is 150 pixels high, with its margin";
  test::SaveScreenshot(*TheApp().frame(), "countdown-frame");
  test::SaveScreenshot(*countdown, "countdown");
  // Stop during the countdown leaves slot 0 empty, because no take was recorded.
  Send(cmd::kStop);
  EXPECT_FALSE(countdown->IsShown());
  EXPECT_EQ(view_->doc().transportState(), TransportState::Stopped);
  EXPECT_FALSE(view_->doc().slot(0).HasData());
}

// A take left by a program that was killed: its recovery file lies in the folder at start-up.
class LeftTakeWindowTest : public RecordWindowTest {
 protected:
  void SetUp() override {
    // The variable's old value, or the fact that it was unset, is saved so that TearDown can
    // restore it. It is then pointed at a temporary folder before the writer and the shell look up
    // RecoveryDirectory.
    const char* old = std::getenv("XDG_STATE_HOME");
    oldState_ = old != nullptr ? old : "";
    hadState_ = old != nullptr;
    setenv("XDG_STATE_HOME", state_.File("state").c_str(), 1);
    {
      // The writer goes without removing its file, as a killed program leaves it.
      RecoveryWriter writer;
      // The format is 44100 Hz, 16 bits and 2 channels, so take_'s 4410 frames of 4 bytes each
      // make one tenth of a second.
      ASSERT_TRUE(writer.Start(RecoveryDirectory(), 44100, 16, 2));
      writer.Append(take_.data(), take_.size());
      writer.Finish();
      path_ = writer.path();
    }
    // LeaveMore runs after the take is written and before the shell starts, so whatever it leaves
    // is already there at start-up.
    LeaveMore();
    // The single Yes answers the recovery offer that the shell makes at start-up.
    startAnswers_ = {Answer::Yes};
    RecordWindowTest::SetUp();
  }
  // What else the killed program left beside its take.
  virtual void LeaveMore() {}
  void TearDown() override {
    // The base goes first, so the shell is torn down before the variable changes back.
    RecordWindowTest::TearDown();
    if (hadState_) {
      setenv("XDG_STATE_HOME", oldState_.c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
  }

  test::TempDir state_;
  std::string oldState_;
  bool hadState_ = false;
  std::vector<uint8_t> take_ = std::vector<uint8_t>(4410 * 4, 7);
  std::string path_;
};

TEST_F(LeftTakeWindowTest, IsOfferedOnceTheWindowShowsAndLoadedAsAnUnsavedTake) {
  // Exactly one message is shown, the offer. Slot 0 then holds the take's bytes unchanged, with no
  // path, so it counts as unsaved.
  ASSERT_EQ(ui_->Texts(), std::vector<std::string>{msg::kRecoveryOffer});
  const ChannelSlot& slot = view_->doc().slot(0);
  ASSERT_TRUE(slot.HasData());
  EXPECT_EQ(std::vector<uint8_t>(slot.data.data(), slot.data.data() + slot.data.size()), take_);
  EXPECT_TRUE(slot.path.empty()) << "closing asks to save it";
  EXPECT_TRUE(wxFileExists(wxString::FromUTF8(path_))) << "kept until the take is saved or let go";
  EXPECT_TRUE(FindUnheldTakes(RecoveryDirectory()).empty()) << "this program holds it now";
}

// The killed program also had a changed project open: its work comes back as a whole.
class LeftWorkWindowTest : public LeftTakeWindowTest {
 protected:
  void LeaveMore() override {
    // Channel 0 refers to the left take at level 120, and channel 1 to a WAV file at level 55. The
    // origin is a project name in the temporary folder, and the text is written as a project state
    // into the recovery folder.
    Project state;
    state.channels[0].take = true;
    state.channels[0].level = 120;
    state.channels[1].file = test::WriteWav(state_, "b.wav", {}, test::StereoNoise(4410, 2));
    state.channels[1].level = 55;
    state.origin = state_.File("曲名.velmora");
    const std::string text = ProjectText(state, RecoveryDirectory() + "/state.velmora");
    test::WriteBytes(RecoveryDirectory() + "/project-20261211-120000-99999-000001.velmora",
                     {text.begin(), text.end()});
  }
};

TEST_F(LeftWorkWindowTest, IsOfferedOnceAndComesBackWithItsTakeAndSettings) {
  // Only the work offer is shown, with no separate take offer. The title starts with "*" for a
  // modified document and is followed by the origin's file name.
  ASSERT_EQ(ui_->Texts(), std::vector<std::string>{msg::kWorkRecoveryOffer});
  const CVelmoraDoc& doc = view_->doc();
  ASSERT_TRUE(doc.slot(0).HasData()) << "the take";
  EXPECT_TRUE(doc.slot(0).path.empty());
  EXPECT_EQ(doc.slot(0).level, 120);
  EXPECT_EQ(doc.slot(1).level, 55);
  EXPECT_EQ(TheApp().frame()->GetTitle(), wxString::FromUTF8("*曲名.velmora - Velmora"));
  EXPECT_TRUE(FindLeftProjectStates(RecoveryDirectory()).empty()) << "offered once";
}

}  // namespace
}  // namespace velmora
