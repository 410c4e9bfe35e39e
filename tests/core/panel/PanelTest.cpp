// The mixer panel's reactions: sliders, offsets, the make-mix button, the channel commands, the
// context menu, dropped files, initialisation and refresh, all against a table of control states.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/CommandRules.h"
#include "document/VelmoraDoc.h"
#include "panel/CorrectionList.h"
#include "panel/MixerPanel.h"
#include "seams/CommandIds.h"
#include "seams/ControlIds.h"
#include "seams/MasterVolume.h"
#include "support/DocumentFixture.h"
#include "support/FakeCorrectionListWindow.h"
#include "support/FakeForm.h"
#include "support/FakeTimers.h"
#include "support/FakeUi.h"
#include "support/MemoryServices.h"
#include "support/MenuCommands.h"
#include "support/WavFixture.h"
#include "view/ViewSettings.h"

namespace velmora {
namespace {

using test::FakeForm;
using test::FakeTimers;
using test::FakeUi;
using test::FakeVolume;
using test::TempDir;
using test::WavSpec;

// The view's update notification, as the window layer delivers it.
class RefreshOnUpdate : public DocumentListener {
 public:
  // Holds a reference rather than a copy, so the panel must outlive the listener; the fixture
  // declares the listener last, which destroys it first.
  explicit RefreshOnUpdate(MixerPanel& panel) : panel_(panel) {}
  // Every update notice the document raises reaches the panel's own handler, so form state in
  // these tests follows document changes the way it would in the running window.
  void OnUpdateAllViews(const DocumentNotice& notice) override { panel_.OnUpdate(notice); }
  // Title changes are dropped; no test below looks at a title.
  void OnTitleChanged(const std::string&) override {}

 private:
  MixerPanel& panel_;
};

// Builds interleaved 16-bit PCM as a square wave that flips sign on each frame, with every channel
// of a frame holding the same value; for 3 frames, 2 channels and amplitude 5 the samples are 5,
// 5, -5, -5, 5, 5.
std::vector<uint8_t> Tone(uint32_t frames, int channels, int16_t amplitude) {
  // The frame count is widened to size_t before the multiply, so a large count times the channel
  // count does not wrap in 32-bit arithmetic.
  std::vector<int16_t> samples(static_cast<std::size_t>(frames) * channels);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // i / channels is the frame index, so the sign alternates per frame, not per sample.
    samples[i] = static_cast<int16_t>((i / channels) % 2 == 0 ? amplitude : -amplitude);
  }
  return test::Pcm16(samples);
}

// Members are constructed in declaration order, not initialiser-list order: ui, form, timers, view
// and volume exist before doc, list and panel take references to them, and the listener comes
// after the panel it forwards to.
class PanelTest : public ::testing::Test {
 protected:
  PanelTest()
      : doc(ui),
        list(form),
        panel(ViewContext{doc, ui, form, timers, view}, list, &volume),
        listener(panel) {
    // Routes the document's notices through the panel, so commands that change the document also
    // redraw the form.
    doc.SetListener(&listener);
    // The fake window records shown, interval and rows, which the correction-list tests read.
    list.Attach(&window);
    // Four frames 90 wide and 200 high, at x 10, 110, 210 and 310 from y 10; the context-menu test
    // hit-tests against them, e.g. (50, 100) lies in frame 0 and (150, 100) in frame 1.
    panel.SetChannelFrames({PanelRect{10, 10, 90, 200}, PanelRect{110, 10, 90, 200},
                            PanelRect{210, 10, 90, 200}, PanelRect{310, 10, 90, 200}});
    // Initialise comes before the first document and refresh; the master volume tests show it also
    // places the volume slider.
    panel.Initialise();
    doc.OnNewDocument();
    // Refresh brings the form in line with the empty new document, so every test starts from
    // disabled strips.
    panel.Refresh();
  }

  // Defaults give a stereo, half-scale tone of 4410 frames; the make-mix test expects a 4410-frame
  // mix from two such files.
  std::string WriteFile(const std::string& name, int channels = 2, int16_t amplitude = 16384,
                        uint32_t frames = 4410) {
    // Only the channel count is set; every other field keeps the WavSpec defaults.
    WavSpec spec;
    spec.channels = channels;
    return test::WriteWav(dir, name, spec, Tone(frames, channels, amplitude));
  }

  // Loads a channel as a dropped file would.
  void Load(const std::string& name, int channels = 2) {
    // Going through the drop handler puts the file in the first empty slot and updates the strip,
    // the modified flag and the make-mix button as a user drop would.
    panel.OnFilesDropped({WriteFile(name, channels)});
  }

  // A mix of `frames` frames at 44100 Hz without running the mixdown.
  void FakeMix(uint32_t frames) { test::PutMix(doc, frames); }

  // Reads the fake form's recorded state for a control id: position, range, text, enabled, checked
  // and focus requests.
  const test::ControlState& C(int id) const { return form.At(id); }

  // Files written by the tests live here for the fixture's lifetime.
  TempDir dir;
  FakeUi ui;
  FakeForm form;
  FakeTimers timers;
  ViewSettings view;
  // The arguments read as range low, range high and current value; the volume tests derive slider
  // positions from them, e.g. 65535 - 40000.
  FakeVolume volume{0, 65535, 40000};
  // The document takes the fake UI so its messages, answers, beeps and wait cursor are recorded
  // there.
  CVelmoraDoc doc;
  test::FakeCorrectionListWindow window;
  CorrectionList list;
  MixerPanel panel;
  RefreshOnUpdate listener;
};

// ---- Sliders ----

TEST_F(PanelTest, UndoAndRedoOfASliderMoveSetTheSliderAndMakeTheMixStale) {
  Load("a.wav");
  const int32_t loaded = doc.slot(0).level;
  // Dragging to 30 and releasing takes 30, then one line down steps to 31; the undo below returns
  // straight to the loaded level, not to 30, so both moves form a single undo step.
  form.Drag(ctl::kLevel[0], 30);
  panel.OnScroll(ctl::kLevel[0], ScrollCode::EndScroll);
  panel.OnScroll(ctl::kLevel[0], ScrollCode::LineDown);  // the same slider: the same step
  ASSERT_EQ(doc.slot(0).level, 31);
  // The flags are cleared by hand so the undo's effect on staleness and on the button can be seen.
  doc.SetMixStale(false);
  form.Enable(ctl::kMakeMix, false);

  // Returns true because the panel runs undo itself; the slider position is rewritten from the
  // restored level.
  EXPECT_TRUE(panel.OnCommand(cmd::kUndo));
  EXPECT_EQ(doc.slot(0).level, loaded);
  EXPECT_EQ(C(ctl::kLevel[0]).position, loaded);
  EXPECT_TRUE(doc.mixStale());
  EXPECT_TRUE(C(ctl::kMakeMix).enabled);

  // Cleared again, so the redo's own staleness is what the check sees.
  doc.SetMixStale(false);
  EXPECT_TRUE(panel.OnCommand(cmd::kRedo));
  EXPECT_EQ(C(ctl::kLevel[0]).position, 31);
  EXPECT_TRUE(doc.mixStale());

  // While recording the command is still claimed (true), but the level keeps 31.
  doc.SetTransportState(TransportState::Recording);
  EXPECT_TRUE(panel.OnCommand(cmd::kUndo));
  EXPECT_EQ(doc.slot(0).level, 31) << "no undo while recording";
  doc.SetTransportState(TransportState::Stopped);
}

// One table row: ids is a per-channel control array (index 1 is used), field picks level or
// balance, start is written before the scroll, and handled says whether the document ends up stale
// and modified.
struct StripScroll {
  const char* name;
  const int* ids;
  int32_t ChannelSlot::*field;
  int32_t start;
  ScrollCode code;
  int slider;  // the slider's position when the notification arrives
  int32_t expected;
  bool handled;
};

// Level is held to 0..200 and balance to 0..20; line codes and releases take the thumb position
// the notification finds, while thumb tracking and page codes change nothing, e.g. a level of 120
// stays 120 under PageUp with the thumb at 100.
TEST_F(PanelTest, LevelAndBalanceSlidersSetTheirFieldWithinLimitsAndMarkTheMixStale) {
  const StripScroll cases[] = {
      {"level line up", ctl::kLevel, &ChannelSlot::level, 50, ScrollCode::LineUp, 49, 49, true},
      {"level line up at the top", ctl::kLevel, &ChannelSlot::level, 0, ScrollCode::LineUp, 0, 0,
       true},
      {"level line down at the bottom", ctl::kLevel, &ChannelSlot::level, 200, ScrollCode::LineDown,
       200, 200, true},
      {"level dragged to the top", ctl::kLevel, &ChannelSlot::level, 120, ScrollCode::EndScroll, 0,
       0, true},
      {"level while dragging", ctl::kLevel, &ChannelSlot::level, 120, ScrollCode::ThumbTrack, 30,
       120, false},
      {"level page", ctl::kLevel, &ChannelSlot::level, 120, ScrollCode::PageUp, 100, 120, false},
      {"balance line left at full left", ctl::kBalance, &ChannelSlot::balance, 0,
       ScrollCode::LineUp, 0, 0, true},
      {"balance line right at full right", ctl::kBalance, &ChannelSlot::balance, 20,
       ScrollCode::LineDown, 20, 20, true},
      {"balance line right", ctl::kBalance, &ChannelSlot::balance, 10, ScrollCode::LineDown, 11, 11,
       true},
      {"balance released", ctl::kBalance, &ChannelSlot::balance, 10, ScrollCode::EndScroll, 3, 3,
       true},
  };
  // Two channels are loaded so a change to slot 1 can be told apart from slot 0.
  Load("a.wav");
  Load("b.wav");
  for (const StripScroll& c : cases) {
    SCOPED_TRACE(c.name);
    // Written straight into the slot through test access, bypassing undo and notices, to set up
    // the starting value.
    test::DocumentAccess::slot(doc, 1).*c.field = c.start;
    doc.SetMixStale(false);
    doc.SetModifiedFlag(false);
    // Moves only the fake control's thumb; the panel reads it when the scroll notice arrives.
    form.Drag(c.ids[1], c.slider);

    panel.OnScroll(c.ids[1], c.code);

    EXPECT_EQ(doc.slot(1).*c.field, c.expected);
    EXPECT_EQ(doc.mixStale(), c.handled);
    EXPECT_EQ(doc.IsModified(), c.handled);
    EXPECT_EQ(doc.slot(0).level, doc.slot(0).autoLevel) << "other channels stay";
  }
}

// One row: start position in frames, scroll code, thumb position, expected frame and the text the
// time field should show.
struct PositionScroll {
  const char* name;
  uint32_t start;
  ScrollCode code;
  int slider;
  uint32_t expected;
  const char* time;
};

TEST_F(PanelTest, PositionSliderMovesByLinesAndBlocksWithinTheMixAndShowsTheTime) {
  // 100000 frames at 44100 Hz with blocks of 2048: the last position is 97952.
  const PositionScroll cases[] = {
      {"page left below one block", 1000, ScrollCode::PageUp, 0, 0, "00:00.000"},
      {"page left", 50000, ScrollCode::PageUp, 0, 47952, "00:01.087"},
      {"page right to the last block", 97000, ScrollCode::PageDown, 0, 97952, "00:02.221"},
      {"line right at the last block", 97952, ScrollCode::LineDown, 0, 97952, "00:02.221"},
      {"line right", 44099, ScrollCode::LineDown, 0, 44100, "00:01.000"},
      {"line left at the start", 0, ScrollCode::LineUp, 0, 0, "00:00.000"},
      {"released", 5, ScrollCode::EndScroll, 88200, 88200, "00:02.000"},
  };
  // Worked values: page moves one block, 50000 - 2048 = 47952, shown as 47952 / 44100 = 1.087 s;
  // line steps one frame, 44099 to 44100 = 1.000 s; both clamp to 0 and to 100000 - 2048 = 97952.
  Load("a.wav");
  FakeMix(100000);
  // Faking a mix skips the make-mix path, so the range it would set is put on the slider by hand.
  form.SetRange(ctl::kPositionSlider, 0, 97952);
  for (const PositionScroll& c : cases) {
    SCOPED_TRACE(c.name);
    // Moves only the document's position; the scroll handler starts from this value.
    doc.SetPosition(c.start);
    form.Drag(ctl::kPositionSlider, c.slider);

    panel.OnScroll(ctl::kPositionSlider, c.code);

    EXPECT_EQ(doc.position(), c.expected);
    EXPECT_EQ(C(ctl::kPositionSlider).position, static_cast<int>(c.expected));
    EXPECT_EQ(C(ctl::kPositionTime).text, c.time);
    EXPECT_FALSE(doc.mixStale()) << "moving the position keeps the mix";
  }

  doc.SetPosition(300);
  form.Drag(ctl::kPositionSlider, 600);
  // Tracking notices leave the position where it was; only the release takes the thumb.
  panel.OnScroll(ctl::kPositionSlider, ScrollCode::ThumbTrack);
  EXPECT_EQ(doc.position(), 300u) << "tracking is left to the release";
}

// A click on the waveform goes where the slider's thumb would be let go, up to its last position.
TEST_F(PanelTest, AClickOnTheWaveformMovesThePositionAsTheSliderDoes) {
  Load("a.wav");
  // Without a mix the click is ignored and the position stays 0.
  panel.MovePositionTo(5000);
  EXPECT_EQ(doc.position(), 0u) << "nothing to move in before there is a mix";
  FakeMix(100000);
  form.SetRange(ctl::kPositionSlider, 0, 97952);
  // 88200 is kept, 99999 lies past the last slider position and becomes 97952, and 0 stays 0.
  for (const auto& [click, expected] :
       {std::pair<uint32_t, uint32_t>{88200, 88200}, {99999, 97952}, {0, 0}}) {
    panel.MovePositionTo(click);
    EXPECT_EQ(doc.position(), expected);
    EXPECT_EQ(C(ctl::kPositionSlider).position, static_cast<int>(expected));
  }
  EXPECT_EQ(C(ctl::kPositionTime).text, "00:00.000");
}

TEST_F(PanelTest, PositionSliderStaysAtZeroWhenTheMixIsShorterThanOneBlock) {
  Load("a.wav");
  // 1000 frames is shorter than one 2048-frame block, so no line or page step leaves 0.
  FakeMix(1000);
  for (ScrollCode code : {ScrollCode::LineDown, ScrollCode::PageDown}) {
    panel.OnScroll(ctl::kPositionSlider, code);
    EXPECT_EQ(doc.position(), 0u);
  }
}

// ---- Offsets ----

TEST(OffsetText, FormatsBothSignsAndReadsBack) {
  // Negative values keep their sign even below one second (-1 ms is "-0.001"), and every text here
  // parses back to the same milliseconds.
  const struct {
    int32_t ms;
    const char* text;
  } cases[] = {{0, "0.000"},          {1500, "1.500"},
               {3600000, "3600.000"}, {-1, "-0.001"},
               {-500, "-0.500"},      {-999, "-0.999"},
               {-1000, "-1.000"},     {-1500, "-1.500"},
               {-61001, "-61.001"},   {-2147483000, "-2147483.000"}};
  // Each case checks both directions: format, then parse the expected text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(FormatOffset(c.ms), c.text);
    const std::optional<ParsedOffset> back = ParseOffset(c.text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->milliseconds, c.ms);
  }
}

// Leading spaces are skipped, an exponent is read ("1e3" is 1000 s), anything after the number is
// ignored, halves round away from zero (-0.0015 s gives -2 ms), and nan, inf or a value whose
// milliseconds overflow int32 is refused.
TEST(OffsetText, ParsesSecondsFromTheFirstElevenCharactersRoundingHalvesAwayFromZero) {
  // ms is empty where parsing must fail.
  const struct {
    const char* text;
    std::optional<int32_t> ms;
  } cases[] = {
      {"1.5", 1500},
      {"  2.25", 2250},
      {"0.0005", 1},
      {"-0.0015", -2},
      {"0.0004", 0},
      {"1e3", 1000000},
      {"2.5\n7", 2500},
      {"1.5秒", 1500},
      {"123456.7891234", 123456789},  // only "123456.7891" is read
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"99999999999", std::nullopt},  // beyond what milliseconds can hold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ParsedOffset> parsed = ParseOffset(c.text);
    // Presence must match first, so a wrong value is only compared when both sides parsed.
    ASSERT_EQ(parsed.has_value(), c.ms.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->milliseconds, *c.ms);
    }
  }
}

TEST_F(PanelTest, TypedOffsetIsTakenWhileTypingAndCheckedWhenTheFieldLosesFocus) {
  // Offsets must lie from 0 to 3600 s: out-of-range text is applied while typing but reported once
  // focus leaves.
  Load("a.wav");
  const int edit = ctl::kOffsetEdit[0];

  // Typed text goes to the fake form only; the change handler is what reads it.
  form.Type(edit, "1.5");
  panel.OnOffsetTextChanged(edit);
  EXPECT_EQ(doc.slot(0).offset, 1500);
  EXPECT_EQ(C(ctl::kOffsetSpin[0]).position, 1500);
  EXPECT_TRUE(doc.mixStale());
  panel.OnOffsetFocusLost(edit);
  EXPECT_TRUE(ui.messages.empty());

  form.Type(edit, "-0.5");
  panel.OnOffsetTextChanged(edit);
  EXPECT_EQ(doc.slot(0).offset, -500) << "accepted while typing";
  panel.OnOffsetFocusLost(edit);
  // The -0.5 s offset is kept while typing and refused on focus loss with one stop message.
  ASSERT_EQ(ui.Texts(), std::vector<std::string>{msg::kOffsetRange});
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Stop);
  EXPECT_EQ(C(edit).focusRequests, 1) << "text selected and focus given back";
  EXPECT_EQ(doc.slot(0).offset, -500) << "stays until the field is corrected";

  // Each refused text adds one message, so with the first there are four: 3600.001 passes the
  // limit, and "abc" and "" do not parse.
  for (const char* refused : {"3600.001", "abc", ""}) {
    SCOPED_TRACE(refused);
    form.Type(edit, refused);
    panel.OnOffsetTextChanged(edit);
    panel.OnOffsetFocusLost(edit);
    EXPECT_EQ(ui.messages.back().text, msg::kOffsetRange);
  }
  EXPECT_EQ(ui.messages.size(), 4u);

  // A value that reached the field without a change notice is taken when the focus goes.
  doc.SetMixStale(false);
  // 3600 s is the inclusive limit: taken at focus loss as 3600000 ms with no new message.
  form.Type(edit, "3600");
  panel.OnOffsetFocusLost(edit);
  EXPECT_EQ(doc.slot(0).offset, 3600000);
  EXPECT_EQ(C(ctl::kOffsetSpin[0]).position, 3600000);
  EXPECT_TRUE(doc.mixStale());
  EXPECT_EQ(ui.messages.size(), 4u);
}

TEST_F(PanelTest, RefreshWritesNegativeOffsetAndReadsItBack) {
  Load("a.wav");
  // Set directly in the document, so the refresh, not typing, writes the field.
  doc.SetOffset(0, -500);
  panel.Refresh();
  EXPECT_EQ(C(ctl::kOffsetEdit[0]).text, "-0.500");
  EXPECT_EQ(doc.slot(0).offset, -500);
  // The document keeps -500 after the field is rewritten, while the spin shows its lower bound.
  EXPECT_EQ(C(ctl::kOffsetSpin[0]).position, 0) << "the spin cannot go below 0";
}

// One row: spin position before the step, the step, the expected offset in ms and the field's
// text.
struct SpinCase {
  const char* name;
  int spin;
  int delta;
  int32_t offset;
  const char* text;
};

// A step that would pass 0 or 3600000 lands on that limit, e.g. 5 - 10 gives 0 and 3599999 + 100
// gives 3600000; the spin and the field then show the same value.
TEST_F(PanelTest, OffsetSpinIsRefusedBeyondItsLimitsAndRewritesTheField) {
  const SpinCase cases[] = {
      {"one up", 100, 1, 101, "0.101"},
      {"one down", 100, -1, 99, "0.099"},
      {"down at zero", 0, -1, 0, "0.000"},
      {"down past zero", 5, -10, 0, "0.000"},
      {"up to the limit", 3599990, 10, 3600000, "3600.000"},
      {"up past the limit", 3599999, 100, 3600000, "3600.000"},
      {"up at the limit", 3600000, 1, 3600000, "3600.000"},
  };
  Load("a.wav");
  for (const SpinCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the spin moves; the step is applied from the spin's position.
    form.SetPosition(ctl::kOffsetSpin[0], c.spin);
    doc.SetMixStale(false);

    panel.OnOffsetSpinDelta(ctl::kOffsetSpin[0], c.delta);

    EXPECT_EQ(doc.slot(0).offset, c.offset);
    EXPECT_EQ(C(ctl::kOffsetSpin[0]).position, c.offset);
    EXPECT_EQ(C(ctl::kOffsetEdit[0]).text, c.text);
    EXPECT_TRUE(doc.mixStale());
    // Rewriting the field raises a change notice the panel must ignore; the guard counting that
    // write is back to zero after each step.
    EXPECT_EQ(panel.offsetEchoGuard(), 0) << "the guard only covers the panel's own write";
  }

  // After the spin's write the next typed text is read again.
  form.Type(ctl::kOffsetEdit[0], "2.000");
  panel.OnOffsetTextChanged(ctl::kOffsetEdit[0]);
  // Had the guard stayed set, this typed text would be skipped.
  EXPECT_EQ(doc.slot(0).offset, 2000);
}

// Step(direction, time in ms) returns the step for a press at that time: 1 for the first second of
// a hold, 10 for the next, then 100, with presses 50 ms apart.
TEST(SpinHoldTest, StepsGrowFromOneToTenToHundredWhileHeld) {
  SpinHold hold;
  std::vector<int> steps;
  // 43 presses from 0 to 2100 ms; index 20 is the press at 1000 ms.
  for (int t = 0; t <= 2100; t += 50) steps.push_back(hold.Step(+1, t));
  EXPECT_EQ(steps[0], 1);
  EXPECT_EQ(steps[19], 1);   // 950 ms
  EXPECT_EQ(steps[20], 10);  // 1000 ms
  EXPECT_EQ(steps[39], 10);  // 1950 ms
  EXPECT_EQ(steps[40], 100);

  EXPECT_EQ(hold.Step(-1, 2150), -1) << "a new direction starts a new hold";
  // A gap longer than kHoldGapMs between presses restarts at a single step.
  EXPECT_EQ(hold.Step(-1, 2150 + SpinHold::kHoldGapMs + 1), -1) << "a pause ends the hold";
  hold.Step(-1, 4000);
  // Release ends the hold, so the next press starts from 1.
  hold.Release();
  EXPECT_EQ(hold.Step(-1, 4010 + 1500), -1);
}

TEST_F(PanelTest, HeldSpinNeverPassesTheLimit) {
  Load("a.wav");
  const int spin = ctl::kOffsetSpin[0];
  // Holding to 3000 ms steps 20 x 1 + 20 x 10 + 21 x 100 = 2320 ms in all, past the 2000 ms of
  // headroom, yet offset and spin stop at exactly 3600000.
  form.SetPosition(spin, 3598000);  // 2320 ms of steps in the first 2 s
  for (int t = 0; t <= 3000; t += 50) panel.OnOffsetSpinArrow(spin, +1, t);
  EXPECT_EQ(doc.slot(0).offset, 3600000);
  EXPECT_EQ(C(spin).position, 3600000);

  panel.OnOffsetSpinReleased(spin);
  // The first press after release steps by one, from 3600000 to 3599999.
  panel.OnOffsetSpinArrow(spin, -1, 3010);
  EXPECT_EQ(doc.slot(0).offset, 3599999) << "released: the next press steps by one";
}

// ---- The mix and the commands ----

TEST_F(PanelTest, MarkMixStaleFollowsWhetherAnyChannelIsLoaded) {
  const struct {
    const char* name;
    bool loaded;
    bool markModified;
    bool modified;
    bool stale;
    bool button;
  } cases[] = {
      {"change with a channel", true, true, true, true, true},
      {"change without a channel", false, true, false, false, false},
      {"selection or mono change", true, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    doc.OnNewDocument();
    if (c.loaded) Load("a.wav");
    // The flag is preset only for the empty document, so its clearing shows; loaded cases start
    // unmodified.
    doc.SetModifiedFlag(c.markModified && !c.loaded);
    doc.SetMixStale(false);
    // The button starts in the opposite state to the one expected, so each case proves a change.
    form.Enable(ctl::kMakeMix, !c.button);
    // Shown first, so hiding it in every case is observable.
    window.shown = true;

    panel.MarkMixStale(c.markModified);

    EXPECT_EQ(doc.IsModified(), c.modified);
    EXPECT_EQ(doc.mixStale(), c.stale);
    EXPECT_EQ(C(ctl::kMakeMix).enabled, c.button);
    EXPECT_FALSE(window.shown) << "the correction list no longer matches";
  }
}

TEST_F(PanelTest, SelectionAndMonoPlaybackToggleWithoutMarkingTheDocumentModified) {
  Load("a.wav");
  doc.SetModifiedFlag(false);
  doc.SetMixStale(false);

  // Toggling selection stales the mix, because the mix depends on which channels take part, but
  // marks nothing modified.
  ASSERT_TRUE(panel.OnCommand(cmd::kSelectChannel + 0));
  EXPECT_FALSE(doc.slot(0).selected);
  EXPECT_TRUE(doc.mixStale());
  EXPECT_FALSE(doc.IsModified());

  ASSERT_TRUE(panel.OnCommand(cmd::kMonoPlayback));
  EXPECT_TRUE(doc.monoPlayback());
  ASSERT_TRUE(panel.OnCommand(cmd::kSelectChannel + 0));
  EXPECT_TRUE(doc.slot(0).selected);
  EXPECT_FALSE(doc.IsModified());

  // Pretends the background mixdown is running.
  test::DocumentAccess::SetWorkerBusy(doc, true);
  panel.OnCommand(cmd::kSelectChannel + 0);
  EXPECT_TRUE(doc.slot(0).selected) << "disabled while the background mixdown runs";
  test::DocumentAccess::SetWorkerBusy(doc, false);

  // Returns false: the panel does not claim the transport's play command.
  EXPECT_FALSE(panel.OnCommand(cmd::kPlay)) << "the transport's";
}

// The router enables the commands a target claims: the panel claims exactly those it runs.
TEST_F(PanelTest, ClaimsExactlyTheCommandsItRuns) {
  // A stereo channel is loaded so its mono conversion is among the commands the panel runs.
  Load("a.wav", 2);
  std::vector<int> ids = test::MenuCommands();
  ids.push_back(ctl::kMakeMix);
  int claimed = 0;
  for (int id : ids) {
    // Claiming and running must agree for every menu command and for the make-mix control; 5 + 4 x
    // 3 = 17 are claimed.
    EXPECT_EQ(panel.HandlesCommand(id), panel.OnCommand(id)) << id;
    claimed += panel.HandlesCommand(id) ? 1 : 0;
  }
  EXPECT_EQ(claimed, 17)
      << "make-mix, corrections, mono, undo, redo, four each of select, release, convert";
}

TEST_F(PanelTest, MakeMixSetsThePositionRangeAndDisablesTheButton) {
  Load("a.wav");
  Load("b.wav");
  doc.SetStartMark(0);
  ASSERT_TRUE(C(ctl::kMakeMix).enabled);
  // Stale position and time text, which making the mix must replace.
  doc.SetPosition(2000);  // where the time field stood before
  form.SetText(ctl::kPositionTime, "00:00.453");

  ASSERT_TRUE(panel.OnCommand(ctl::kMakeMix));

  ASSERT_TRUE(doc.HasMix());
  EXPECT_EQ(doc.mixFrames(), 4410u);
  EXPECT_FALSE(C(ctl::kMakeMix).enabled);
  EXPECT_TRUE(C(ctl::kPositionSlider).enabled);
  // The last position leaves one block at the end: 4410 - blockFrames.
  EXPECT_EQ(C(ctl::kPositionSlider).max, static_cast<int>(4410 - view.blockFrames));
  EXPECT_EQ(C(ctl::kPositionSlider).position, 0);
  EXPECT_EQ(form.GetText(ctl::kPositionTime), "00:00.000") << "the time where the slider is";
  EXPECT_EQ(doc.position(), 0u);
  // Zero depth with the cursor shown at least once means the wait cursor was shown and put back.
  EXPECT_EQ(ui.waitDepth, 0);
  EXPECT_GT(ui.waitCursorShown, 0);
}

// The view gives the button the transport's build, which plays on from where it was: the slider
// stays with the playback instead of jumping to the start mark.
TEST_F(PanelTest, MakeMixWhilePlayingLeavesTheSliderWithThePlayback) {
  Load("a.wav");
  FakeMix(4410);
  doc.SetStartMark(100);
  doc.SetTransportState(TransportState::Playing);
  form.SetRange(ctl::kPositionSlider, 0, 4410 - static_cast<int>(view.blockFrames));
  form.SetPosition(ctl::kPositionSlider, 2000);  // where the playback has come
  int builds = 0;
  // Replaces the build so the test counts calls and needs no real mixdown.
  panel.buildMix = [&] {
    ++builds;
    return MixBuild::Built;
  };

  ASSERT_TRUE(panel.OnCommand(ctl::kMakeMix));

  EXPECT_EQ(builds, 1);
  // Stays at 2000 instead of going to the start mark at 100.
  EXPECT_EQ(C(ctl::kPositionSlider).position, 2000);
  EXPECT_FALSE(C(ctl::kMakeMix).enabled);
}

TEST_F(PanelTest, CorrectionCommandBuildsTheMixAndShowsTheClampedStretches) {
  // Two loud files whose sum at full level passes full scale, so the mix records corrections.
  panel.OnFilesDropped({WriteFile("a.wav", 2, 30000), WriteFile("b.wav", 2, 30000)});
  doc.SetLevel(0, 100);  // both at full scale: every frame clips
  doc.SetLevel(1, 100);
  panel.MakeMix();
  ASSERT_NE(doc.correctionCount(), 0);
  doc.SetLevel(0, 101);
  // Changing a level stales the mix; the test then clears the flag by hand to reach the command's
  // enabled state.
  panel.MarkMixStale(true);
  ASSERT_TRUE(doc.mixStale());

  // Enabled only for a current mix with corrections; the build comes first.
  doc.SetMixStale(false);
  ASSERT_TRUE(panel.OnCommand(cmd::kCorrections));
  EXPECT_TRUE(window.shown);
  // The window opens without an interval, and its first row is the first clipped frame, at 0.
  EXPECT_EQ(window.interval, 0);
  ASSERT_FALSE(window.rows.empty());
  EXPECT_EQ(window.rows[0].position, "00:00.000000");

  // One line step on a level slider stales the mix, which hides the list.
  panel.OnScroll(ctl::kLevel[0], ScrollCode::LineDown);
  EXPECT_FALSE(window.shown) << "hidden when the mix goes stale";
}

TEST_F(PanelTest, ShortMixGivesThePositionSliderTheRangeZeroToOne) {
  // 100 frames is shorter than one block, so the range becomes 0..1, not 0 or a negative end.
  panel.OnFilesDropped({WriteFile("a.wav", 2, 1000, 100)});
  panel.MakeMix();
  ASSERT_TRUE(doc.HasMix());
  EXPECT_EQ(C(ctl::kPositionSlider).min, 0);
  EXPECT_EQ(C(ctl::kPositionSlider).max, 1);
}

TEST_F(PanelTest, ReleaseEmptiesTheStripAndTheLastReleaseClearsTheModifiedFlag) {
  Load("a.wav");
  ASSERT_TRUE(C(ctl::kLevel[0]).enabled);

  // Releasing the only channel leaves nothing to mix, so the document is unmodified and the button
  // goes off.
  ASSERT_TRUE(panel.OnCommand(cmd::kReleaseChannel + 0));

  EXPECT_FALSE(doc.slot(0).HasData());
  EXPECT_FALSE(C(ctl::kLevel[0]).enabled);
  EXPECT_FALSE(C(ctl::kChannelCheck[0]).checked);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_FALSE(doc.mixStale());
  EXPECT_FALSE(C(ctl::kMakeMix).enabled);
}

TEST_F(PanelTest, CorrectionListCommandGoesWithTheLastChannel) {
  panel.OnFilesDropped({WriteFile("a.wav", 2, 30000), WriteFile("b.wav", 2, 30000)});
  doc.SetLevel(0, 100);  // both at full scale: every frame clips
  doc.SetLevel(1, 100);
  panel.MakeMix();
  ASSERT_NE(doc.correctionCount(), 0);
  // Rules from the command table, not the panel, decide the enabled state.
  ASSERT_TRUE(QueryCommandState(doc, cmd::kCorrections).enabled);

  ASSERT_TRUE(panel.OnCommand(cmd::kReleaseChannel + 0));
  // Only after the last channel is released do the mix and its corrections go.
  ASSERT_TRUE(panel.OnCommand(cmd::kReleaseChannel + 1));

  EXPECT_FALSE(QueryCommandState(doc, cmd::kCorrections).enabled);
  EXPECT_EQ(doc.correctionCount(), 0) << "the corrections went with the mix";
}

TEST_F(PanelTest, MonoConversionRefreshesAndMarksTheMixStale) {
  Load("a.wav", 2);
  doc.SetMixStale(false);
  // Queued Yes answers a prompt if the conversion shows one; an unused answer changes nothing.
  ui.answers.push_back(Answer::Yes);  // in case the conversion asks first

  ASSERT_TRUE(panel.OnCommand(cmd::kConvertToMono + 0));

  EXPECT_FALSE(doc.slot(0).IsStereo());
  EXPECT_TRUE(doc.mixStale());
  EXPECT_TRUE(doc.IsModified());
  // (50, 50) lies inside frame 0, whose menu now has six entries instead of seven.
  EXPECT_TRUE(panel.ContextMenuAt(50, 50).size() == 6u) << "no mono conversion any more";
}

// ---- Context menu ----

TEST_F(PanelTest, ContextMenuEntriesFollowTheChannelAndTheTransport) {
  // Slot 0 is stereo and slot 1 mono, so the two menus differ.
  Load("stereo.wav", 2);
  Load("mono.wav", 1);
  using E = std::vector<int>;
  const auto commands = [&](int x, int y) {
    E ids;
    for (const ChannelMenuEntry& e : panel.ContextMenuAt(x, y)) ids.push_back(e.command);
    return ids;
  };
  // A 0 entry has an empty label and separates groups, as the label list below shows; the mono
  // menu has one entry fewer.
  const E stereo = {151, 155, 0, 145, 32813, 0, 32804};
  const E mono = {152, 156, 0, 32814, 0, 32805};

  EXPECT_EQ(commands(50, 100), stereo);
  EXPECT_EQ(commands(150, 100), mono);
  EXPECT_EQ(commands(250, 100), E{}) << "empty channel";
  // x 10 is frame 0's left edge and counts as outside it.
  EXPECT_EQ(commands(10, 100), E{}) << "on the frame's edge";
  EXPECT_EQ(commands(50, 5), E{}) << "outside every frame";

  const std::vector<ChannelMenuEntry> entries = panel.ContextMenuAt(50, 100);
  std::vector<std::string> labels;
  labels.reserve(entries.size());
  for (const ChannelMenuEntry& e : entries) labels.push_back(e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"単独で保存", "チャンネル開放", "", "モノラル変換",
                                              "切り詰め", "", "オフセット位置に移動"}));

  doc.SetTransportState(TransportState::Playing);
  // While playing only the last entry is offered; while the mixdown runs, none are.
  EXPECT_EQ(commands(50, 100), E{32804});
  doc.SetTransportState(TransportState::Stopped);
  test::DocumentAccess::SetWorkerBusy(doc, true);
  EXPECT_EQ(commands(50, 100), E{});
  test::DocumentAccess::SetWorkerBusy(doc, false);
}

// ---- Dropped files ----

TEST_F(PanelTest, FiveDroppedFilesFillTheFourChannelsInOrderThenTheMessage) {
  // The second path is longer than the platform's old 260-character limit.
  const std::string longDir = dir.File(std::string(200, 'd'));
  // A 200-character directory plus an 81-character name pushes the full path past 260 characters.
  ASSERT_TRUE(std::filesystem::create_directory(longDir));
  std::vector<std::string> paths = {WriteFile("1.wav"),
                                    longDir + "/" + std::string(80, 'f') + ".wav",
                                    WriteFile("3.wav"), WriteFile("4.wav"), WriteFile("5.wav")};
  // Written with its own bytes because WriteFile writes only into the temp directory's root.
  test::WriteBytes(paths[1], test::MakeWav(WavSpec{}, Tone(4410, 2, 1000)));

  panel.OnFilesDropped(paths);

  // The first four paths fill slots 0 to 3 in drop order, and each strip is enabled with its
  // loaded level.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(doc.slot(i).HasData());
    EXPECT_EQ(doc.slot(i).path, paths[i]);
    EXPECT_TRUE(C(ctl::kChannelCheck[i]).checked);
    EXPECT_TRUE(C(ctl::kLevel[i]).enabled);
    EXPECT_EQ(C(ctl::kLevel[i]).position, doc.slot(i).level);
  }
  // The fifth file finds no free slot and gets exactly one stop message.
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kNoEmptySlot});
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Stop);
  EXPECT_TRUE(doc.mixStale());
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(C(ctl::kMakeMix).enabled);
}

TEST_F(PanelTest, FailedDropLeavesTheSlotForTheNextFile) {
  const std::string broken = dir.File("broken.wav");
  // Only the four-byte tag, so loading it fails.
  test::WriteBytes(broken, {'R', 'I', 'F', 'F'});
  const std::string good = WriteFile("good.wav");

  panel.OnFilesDropped({broken, good});

  // The failed file took no slot, so the good file lands in slot 0 and the only message is the
  // failure's.
  EXPECT_EQ(doc.slot(0).path, good);
  EXPECT_FALSE(doc.slot(1).HasData());
  EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(PanelTest, DropIsRefusedWhileTheTransportRuns) {
  Load("a.wav");
  doc.SetTransportState(TransportState::Playing);
  panel.OnFilesDropped({WriteFile("b.wav")});
  EXPECT_FALSE(doc.slot(1).HasData());
  // Refused with one beep while the transport runs.
  EXPECT_EQ(ui.beeps, 1);
}

// ---- Initialisation and refresh ----

TEST_F(PanelTest, FirstFocusIsTheFirstEnabledControlOfTheFirstLoadedChannel) {
  // With no strip control enabled, focus falls to the tuning button.
  EXPECT_EQ(panel.InitialFocusControl(), ctl::kTuningButton) << "no strip control is enabled";
  Load("a.wav");
  Load("b.wav");
  EXPECT_EQ(panel.InitialFocusControl(), ctl::kLevel[0]);
  EXPECT_TRUE(C(ctl::kLevel[0]).enabled);
  // Releases channel 0, so the first loaded channel becomes 1.
  panel.OnCommand(cmd::kReleaseChannel);
  EXPECT_EQ(panel.InitialFocusControl(), ctl::kLevel[1]);
  EXPECT_TRUE(C(ctl::kLevel[1]).enabled);
}

// Known rates set both block lengths (48000 to 2048, 96000 to 4096, 192000 to 8192, 11025 to 512);
// another rate keeps 1111; after a take, or when the header shows a rate of 0, nothing is adopted.
TEST_F(PanelTest, RefreshAdoptsTheMixFormatForRecordingUnlessATakeArrived) {
  const struct {
    int32_t rate;
    int16_t bits;
    bool take;  // the refresh after a take was stored
    uint32_t recordRate;
    uint32_t blockFrames;
    uint16_t recordBits;
  } cases[] = {
      {48000, 16, false, 48000, 2048, 16},   {96000, 8, false, 96000, 4096, 8},
      {192000, 16, false, 192000, 8192, 16}, {11025, 8, false, 11025, 512, 8},
      {32000, 16, false, 32000, 1111, 16},  // other rates keep the block length
      {96000, 8, true, 44100, 1111, 12},     {0, 0, false, 44100, 1111, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    // Reset for every case so untouched values read 44100, 1111 and 12.
    view.recordRate = 44100;
    view.blockFrames = view.recordBlockFrames = 1111;
    view.recordBits = 12;
    // Writes the mix's format directly, with no notice, before the update below.
    test::DocumentAccess::outHeader(doc).riff.samplesPerSec = c.rate;
    test::DocumentAccess::outHeader(doc).riff.bitsPerSample = c.bits;

    // A Recorded content notice for slot 1 stands for the refresh after a stored take.
    panel.OnUpdate(c.take ? DocumentNotice::Content(1, ChannelEvent::Recorded)
                          : DocumentNotice::Refresh());

    EXPECT_EQ(view.recordRate, c.recordRate);
    EXPECT_EQ(view.blockFrames, c.blockFrames);
    EXPECT_EQ(view.recordBlockFrames, c.blockFrames);
    EXPECT_EQ(view.recordBits, c.recordBits);
  }
}

TEST_F(PanelTest, RefreshWithoutMixResetsThePositionDisplay) {
  Load("a.wav");
  FakeMix(100000);
  // With a mix present, refresh enables the slider.
  panel.Refresh();
  EXPECT_TRUE(C(ctl::kPositionSlider).enabled);

  // Drops the mix buffer directly, so the next refresh sees no mix.
  test::DocumentAccess::mixBuffer(doc).Reset();
  form.SetText(ctl::kPositionTime, "00:01.000");
  panel.Refresh();
  EXPECT_FALSE(C(ctl::kPositionSlider).enabled);
  EXPECT_EQ(C(ctl::kPositionTime).text, "00:00.000");
  // Same 0..1 range a mix shorter than one block gets.
  EXPECT_EQ(C(ctl::kPositionSlider).max, 1);
}

// ---- Master volume ----

TEST_F(PanelTest, MasterVolumeSliderRunsFromLoudestAtTheTop) {
  const int id = ctl::kMasterVolume;
  // The slider runs inverted: position = 65535 - value. One line step is 655, a hundredth of 65535
  // rounded down, so 40000 becomes 40655 at position 24880.
  panel.OnScroll(id, ScrollCode::LineUp);
  EXPECT_EQ(volume.value, 40000 + 655);
  EXPECT_EQ(C(id).position, 65535 - 40655);

  // Thumb at 0, the top, means the loudest value, 65535.
  form.Drag(id, 0);
  panel.OnScroll(id, ScrollCode::EndScroll);
  EXPECT_EQ(volume.value, 65535);

  panel.OnScroll(id, ScrollCode::LineUp);
  EXPECT_EQ(volume.value, 65535) << "not beyond the loudest";
  EXPECT_EQ(C(id).position, 0);

  form.Drag(id, 65535);
  // Unlike the level and position sliders, tracking moves the volume at once: thumb 65535 gives 0.
  panel.OnScroll(id, ScrollCode::ThumbTrack);
  EXPECT_EQ(volume.value, 0);
  panel.OnScroll(id, ScrollCode::LineDown);
  EXPECT_EQ(volume.value, 0);
}

// A hundredth of a small mixer range rounds to 0; the arrow keys still move the volume.
TEST(MasterVolumePanel, ArrowKeysMoveTheVolumeOnSmallRanges) {
  // A hundredth of 31 or 87 rounds to 0, so a line step must still move by one.
  for (const int32_t max : {31, 87}) {
    SCOPED_TRACE(max);
    FakeUi ui;
    FakeForm form;
    FakeTimers timers;
    ViewSettings view;
    CVelmoraDoc doc(ui);
    CorrectionList list(form);
    FakeVolume volume(0, max, 10);
    MixerPanel panel(ViewContext{doc, ui, form, timers, view}, list, &volume);
    panel.Initialise();
    panel.OnScroll(ctl::kMasterVolume, ScrollCode::LineUp);
    EXPECT_EQ(volume.value, 11);
    // Position mirrors the value: max - 11.
    EXPECT_EQ(form.At(ctl::kMasterVolume).position, max - 11);
    panel.OnScroll(ctl::kMasterVolume, ScrollCode::LineDown);
    // Two steps down from 11 give 9.
    panel.OnScroll(ctl::kMasterVolume, ScrollCode::LineDown);
    EXPECT_EQ(volume.value, 9);
  }
}

TEST(MasterVolumePanel, RangeNotStartingAtZeroMirrorsInsideTheRange) {
  FakeUi ui;
  FakeForm form;
  FakeTimers timers;
  ViewSettings view;
  CVelmoraDoc doc(ui);
  CorrectionList list(form);
  FakeVolume volume(10, 110, 30);
  MixerPanel panel(ViewContext{doc, ui, form, timers, view}, list, &volume);
  panel.Initialise();
  // The mirror uses both ends: position = 10 + 110 - 30 = 90.
  EXPECT_EQ(form.At(ctl::kMasterVolume).position, 90);
  form.Drag(ctl::kMasterVolume, 10);
  panel.OnScroll(ctl::kMasterVolume, ScrollCode::EndScroll);
  // Thumb at 10, the top of the range, gives the loudest value, 110.
  EXPECT_EQ(volume.value, 110);

  // A zero-width range stands for no mixer control; the slider is disabled.
  FakeVolume none(0, 0, 0);
  MixerPanel silent(ViewContext{doc, ui, form, timers, view}, list, &none);
  silent.Initialise();
  EXPECT_FALSE(form.At(ctl::kMasterVolume).enabled) << "no mixer control";
}

}  // namespace
}  // namespace velmora
