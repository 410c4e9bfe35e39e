// The input's level on the meters while the recording settings dialog is open: the dialog is run
// by a scripted window that pushes input and ticks the view's timers while it is "open".

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "document/VelmoraDoc.h"
#include "recorder/InputMonitor.h"
#include "recorder/RecordSetup.h"
#include "seams/ControlIds.h"
#include "support/StudioRig.h"

namespace velmora {
namespace {

// Runs `whileOpen` as the dialog's lifetime, then answers `ok`.
class OpenDialog : public RecordSetupWindow {
 public:
  // Counts each call, runs the scripted body as the dialog's whole open time, then returns `ok` as
  // the user's answer; the tests read `runs` to see the command showed the dialog once.
  bool Run(RecordSetup& dialog) override {
    ++runs;
    if (whileOpen) whileOpen(dialog);
    return ok;
  }
  std::function<void(RecordSetup&)> whileOpen;
  bool ok = false;
  int runs = 0;
};

class InputMonitorTest : public ::testing::Test, protected test::StudioRig {
 protected:
  void SetUp() override {
    view.maxInputFormats = 0xFFFFF;
    // Every tick is passed to each timer target the studio registers, so firing kInputMonitor
    // reaches the monitor the same way a real view timer would.
    timers.SetHandler([this](int id) {
      for (TimerTarget* target : studio.timerTargets()) target->OnTimer(id);
    });
    // With the studio's monitor attached, running the command opens the input and meters for as
    // long as `whileOpen` runs.
    command.inputMonitor = &studio.inputMonitor();
  }

  // The input stream the virtual backend opened last, or null if none was opened; the tests read
  // its flags and format before and after the dialog.
  const VirtualStreamState* Input() const { return backend.LastStream(StreamDirection::Input); }

  // A block of `frames` silent 16-bit stereo frames with one frame of `left`, `right`.
  static std::vector<uint8_t> Block(uint32_t frames, int16_t left, int16_t right) {
    // Four bytes per frame (two 16-bit sides), all zero; bytes 8 and 10 are frame 2's left and
    // right, little-endian. Block(2048, 16384, 32767) puts 0x00 0x40 at 8 and 0xFF 0x7F at 10.
    std::vector<uint8_t> bytes(frames * 4, 0);
    for (const auto& [at, s] : {std::pair{8u, left}, std::pair{10u, right}}) {
      bytes[at] = static_cast<uint8_t>(s);
      bytes[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
    }
    return bytes;
  }

  OpenDialog window;
  // `window` is declared above, so it is built before the command that holds it.
  RecordSetupCommand command{studio.context(), recorder.options, window};
};

TEST_F(InputMonitorTest, WhileTheDialogIsOpenTheMetersShowTheInputAndClosingPutsThemAtZero) {
  // Both answers are run because the monitor must shut down the same way after OK as after Cancel.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    // Cleared so a clip light from the previous pass cannot satisfy this pass's checks.
    form.controls.clear();
    window.ok = ok;
    window.whileOpen = [this](RecordSetup&) {
      ASSERT_NE(Input(), nullptr);
      EXPECT_TRUE(Input()->open && Input()->started);
      EXPECT_EQ(Input()->format.samplesPerSec, 44100u);
      EXPECT_EQ(Input()->format.bitsPerSample, 16);
      EXPECT_EQ(Input()->format.channels, 2);
      // One 2048-frame block in whole milliseconds: 2048 * 1000 / 44100 = 46.
      EXPECT_EQ(timers.Interval(timer::kInputMonitor), 2048 * 1000 / 44100);
      ASSERT_TRUE(backend.AdvanceInput(Block(2048, 100, 100)));
      ASSERT_TRUE(backend.AdvanceInput(Block(2048, 16384, 32767)));
      ASSERT_TRUE(timers.Fire(timer::kInputMonitor));
      // The meter scales a peak to 0-100 against 32768: 16384 gives 50, and 32767 gives 99 on the
      // right.
      EXPECT_EQ(form.At(ctl::kMeterLeft).position, 50) << "the newest block";
      EXPECT_EQ(form.At(ctl::kMeterRight).position, 99);
      EXPECT_FALSE(form.At(ctl::kClipLeft).checked);
      EXPECT_TRUE(form.At(ctl::kClipRight).checked);
      // The blocks go back to the input: it never runs dry however long the dialog stays.
      for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(backend.AdvanceInput(Block(2048, 3277, 0)));
        ASSERT_TRUE(timers.Fire(timer::kInputMonitor));
      }
      // 3277 * 100 / 32768 = 10 by integer division, so the meter still follows the input after
      // 300 further blocks.
      EXPECT_EQ(form.At(ctl::kMeterLeft).position, 10);
    };
    command.Run();
    ASSERT_EQ(window.runs, 1) << "OK closes as Cancel does";
    window.runs = 0;
    EXPECT_FALSE(Input()->open);
    EXPECT_FALSE(timers.Running(timer::kInputMonitor));
    // Closing forces both meters to 0 while the right clip light stays on.
    EXPECT_EQ(form.At(ctl::kMeterLeft).position, 0);
    EXPECT_EQ(form.At(ctl::kMeterRight).position, 0);
    EXPECT_TRUE(form.At(ctl::kClipRight).checked) << "the light waits for the user";
    EXPECT_TRUE(ui.messages.empty());
  }
}

TEST_F(InputMonitorTest, NothingIsOpenedWhilePlayingOrRecordingOrWhenTheInputRefuses) {
  struct Case {
    const char* name;
    TransportState state;
    int failOpens;
  };
  for (const Case& c : {Case{"Playing", TransportState::Playing, 0},
                        Case{"Recording", TransportState::Recording, 0},
                        Case{"InputRefuses", TransportState::Stopped, 1}}) {
    SCOPED_TRACE(c.name);
    // The command sees the document already playing or recording, or the backend refusing its
    // open, before the dialog appears.
    doc.SetTransportState(c.state);
    backend.failOpens = c.failOpens;
    // A marker value that stays only if the monitor never writes to the meter.
    form.SetPosition(ctl::kMeterLeft, 42);  // what the transport or the recorder shows
    bool shown = false;
    window.whileOpen = [&](RecordSetup&) {
      shown = true;
      EXPECT_FALSE(timers.Running(timer::kInputMonitor));
      EXPECT_EQ(backend.OpenStreamCount(), 0);
    };
    command.Run();
    EXPECT_TRUE(shown) << "the dialog works without the meters";
    EXPECT_EQ(form.At(ctl::kMeterLeft).position, 42) << "left as they were";
    EXPECT_TRUE(ui.messages.empty());
    // Put back to Stopped so the next case starts from a stopped transport.
    doc.SetTransportState(TransportState::Stopped);
  }
}

TEST_F(InputMonitorTest, AnInputThatFailsWhileOpenStopsTheMetersQuietly) {
  window.whileOpen = [this](RecordSetup&) {
    ASSERT_TRUE(backend.AdvanceInput(Block(2048, 16384, 16384)));
    ASSERT_TRUE(timers.Fire(timer::kInputMonitor));
    EXPECT_EQ(form.At(ctl::kMeterLeft).position, 50);
    // Every stream now reports this error; the next tick must find it, stop its own timer, close
    // the input and zero the meter without showing a message.
    backend.FailStreams(-9999);
    timers.Fire(timer::kInputMonitor);
    EXPECT_FALSE(timers.Running(timer::kInputMonitor));
    EXPECT_FALSE(Input()->open);
    EXPECT_EQ(form.At(ctl::kMeterLeft).position, 0);
  };
  command.Run();
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace velmora
