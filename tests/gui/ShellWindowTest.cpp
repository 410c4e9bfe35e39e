// The main window of the real program under X: menu, accelerators, tool bar, enabled states
// and check marks following the document, caption and style, start-up files, the settings at
// start and exit with their failure messages (a saved position or devices no longer there
// included), the close question, help and suspend.

#include <gtest/gtest.h>
#include <wx/bmpbndl.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpdata.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChannelInfoWindow.h"
#include "GuiTestMain.h"
#include "MainFrame.h"
#include "Menus.h"
#include "MetronomeDlg.h"
#include "MixerForm.h"
#include "ShellFixture.h"
#include "VelmoraApp.h"
#include "VelmoraView.h"
#include "VelmoraWxDoc.h"
#include "WaveOverviewWindow.h"
#include "app/CommandTable.h"
#include "app/Settings.h"
#include "audio/VirtualAudioBackend.h"
#include "io/Format.h"
#include "panel/MixerPanel.h"
#include "seams/CommandIds.h"
#include "seams/ControlIds.h"
#include "shell/WxConfigSettingsStore.h"
#include "support/DocumentFixture.h"
#include "support/FakeUi.h"
#include "support/MenuCommands.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Pump;

// Settings in memory that outlive the store the application owns.
struct StoreState {
  // Settings by name. OpenKey reports success only while at least one value is held, so a fixture
  // whose map is still empty acts like a store that was never written.
  std::map<std::string, Bytes> values;
  // Every name passed to WriteValue, in call order and including failed writes, so a test can
  // check which settings the shell wrote and in what order.
  std::vector<std::string> writes;
  // A write under this name reports failure and leaves `values` as it was, which lets a test fail
  // one chosen setting.
  std::string failValue;
};

// A SettingsStore over a StoreState shared with the fixture: the shell owns and destroys the store
// at exit, but what it wrote can still be read afterwards through the fixture's `store`.
class ScriptedStore : public SettingsStore {
 public:
  explicit ScriptedStore(std::shared_ptr<StoreState> state) : state_(std::move(state)) {}
  // Fails on a fresh StoreState, so the shell takes the path for missing settings; CreateKey
  // always succeeds, so writing at exit goes ahead.
  bool OpenKey() override { return !state_->values.empty(); }
  bool CreateKey() override { return true; }
  // Returns a copy of the stored bytes, or nullopt for a name never written or whose write failed.
  std::optional<Bytes> ReadValue(const std::string& name) override {
    const auto it = state_->values.find(name);
    return it == state_->values.end() ? std::nullopt : std::optional<Bytes>(it->second);
  }
  // The name is recorded before the failure check, so a failed write still shows in `writes`; a
  // failing name leaves any earlier value in place.
  bool WriteValue(const std::string& name, const Bytes& bytes) override {
    state_->writes.push_back(name);
    if (name == state_->failValue) return false;
    state_->values[name] = bytes;
    return true;
  }
  void CloseKey() override {}

 private:
  std::shared_ptr<StoreState> state_;
};

// Hands every call to a FakeUi that the test owns, so its record outlives the shell.
class ForwardingUi : public Ui {
 public:
  // The shell takes ownership of `services.ui`, so this wrapper holds only a reference, and the
  // fixture's own FakeUi keeps its record of messages and requests after the shell is torn down.
  explicit ForwardingUi(test::FakeUi& ui) : ui_(ui) {}
  Answer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override {
    return ui_.ShowMessage(text, icon, buttons);
  }
  std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override {
    return ui_.ChooseOpenFile(request);
  }
  std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) override {
    return ui_.ChooseSaveFile(request);
  }
  void BeginWaitCursor() override { ui_.BeginWaitCursor(); }
  void EndWaitCursor() override { ui_.EndWaitCursor(); }
  void Beep() override { ui_.Beep(); }
  void ReportFileError(const std::string& path) override { ui_.ReportFileError(path); }

 private:
  test::FakeUi& ui_;
};

// A master volume that reports a default range and level 0 and refuses every change.
class SilentVolume : public MasterVolume {
 public:
  VolumeRange GetMasterVolumeRange() override { return {}; }
  int32_t GetMasterVolume() override { return 0; }
  bool SetMasterVolume(int32_t) override { return false; }
};

// Instead of watching the system, Start hands the shell's suspend handler to the fixture's
// `suspendHandler` and reports success. A test can then call the handler itself, from any thread.
class CapturedPower : public PowerEvents {
 public:
  explicit CapturedPower(SuspendHandler* slot) : slot_(slot) {}
  bool Start(SuspendHandler handler) override {
    *slot_ = std::move(handler);
    return true;
  }

 private:
  // Not owned: it points at the fixture's member, which outlives the shell started by that
  // fixture.
  SuspendHandler* slot_;
};

// Records the commands it is offered and runs those it was given.
class Probe : public CommandTarget {
 public:
  // `runs` lists the commands this target claims; anything else is recorded and passed on.
  explicit Probe(std::vector<int> runs = {}) : runs_(std::move(runs)) {}
  // Records every id it is asked about and reports it handled only when it is in `runs_`. A test
  // can therefore see both that the target was offered the command and whether routing stopped
  // there.
  bool OnCommand(int id) override {
    offered.push_back(id);
    return HandlesCommand(id);
  }
  bool HandlesCommand(int id) const override {
    return std::find(runs_.begin(), runs_.end(), id) != runs_.end();
  }
  std::vector<int> offered;

 private:
  std::vector<int> runs_;
};

// Counts the view's initial updates and document notices, so a test can tell whether a command
// refreshed the view.
class UpdateProbe : public ViewUpdateTarget {
 public:
  void OnInitialUpdate() override { ++initial; }
  void OnUpdate(const DocumentNotice&) override { ++updates; }
  int initial = 0;
  int updates = 0;
};

CVelmoraApp& App() {
  return TheApp();
}

// Each test starts the real application shell against fakes: a recording Ui, a scripted or
// file-backed settings store, a virtual audio backend and captured suspend events.
class ShellWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every window test is skipped when wx did not start, which happens when no X display is set.
    if (!test::WxReady()) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    // A fresh StoreState for each test, so settings written by one test never reach the next.
    store = std::make_shared<StoreState>();
  }

  void TearDown() override {
    // Closes a shell the test left open with a forced close, so no close question can hold it up
    // and the next test starts without a frame.
    if (test::WxReady() && App().frame() != nullptr) Close();
  }

  // Starts the shell with a recording Ui and the given store (default: the scripted one).
  void Start(const std::vector<std::string>& files = {},
             std::unique_ptr<SettingsStore> settings = nullptr) {
    // Each service below is moved into the shell, which owns it from then on.
    ShellServices services;
    // Each Start replaces the recording fake, so what a test reads through `fakeUi` covers only
    // the latest start.
    recordingUi = std::make_unique<test::FakeUi>();
    fakeUi = recordingUi.get();
    services.ui = std::make_unique<ForwardingUi>(*recordingUi);
    // By default the scripted store over `store`; a test may pass a file-backed store instead to
    // exercise the real format.
    services.settings = settings ? std::move(settings) : std::make_unique<ScriptedStore>(store);
    services.masterVolume = std::make_unique<SilentVolume>();
    // Fills `suspendHandler` when the shell starts its power watcher.
    services.powerEvents = std::make_unique<CapturedPower>(&suspendHandler);
    services.audio = std::make_unique<VirtualAudioBackend>();
    // The profile, which holds the recent file list, lives in the test's temporary folder, so each
    // test starts with its own list.
    services.profileFile = dir.File("profile.conf");
    // A failed assertion here returns only from Start; `frame` then stays null and the calling
    // test goes on to fail where it uses it.
    ASSERT_TRUE(App().StartShell(std::move(services), files));
    frame = App().frame();
    ASSERT_NE(frame, nullptr);
    // Lets the events queued during start-up run before the test looks at the window.
    Pump();
  }

  // With `force` false the frame may ask its questions and veto the close. In that case the shell
  // is left running, so the same test can close again later.
  void Close(bool force = true) {
    frame->Close(force);
    Pump();
    if (App().frame() != nullptr) return;  // vetoed
    // Top-level windows are deleted later, at idle. Deleting them now, before FinishShell, leaves
    // no frame behind for the next Start.
    App().DeletePendingWindows();
    App().FinishShell();
  }

  // Enabled states and check marks come from update-UI events, which wx otherwise sends at idle.
  // Running them here for windows and menus makes the states current before a test reads them.
  void UpdateUi() {
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    frame->DoMenuUpdates();
  }

  // Delivers the command as if it came from a menu and pumps until the command's handlers have
  // run.
  static void Send(int id) {
    test::Send(id);
    Pump();
  }

  CVelmoraDoc& Doc() { return App().document()->core(); }

  // Writes a short 16-bit WAV of four samples into the test's folder and returns its path.
  std::string Wav(const std::string& name) {
    return test::WriteWav(dir, name, test::WavSpec{}, test::Pcm16({100, -100, 3000, -3000}));
  }

  // Holds every file a test writes, the profile included.
  test::TempDir dir;
  std::shared_ptr<StoreState> store;
  std::unique_ptr<test::FakeUi> recordingUi;
  test::FakeUi* fakeUi = nullptr;
  CMainFrame* frame = nullptr;
  // Set by CapturedPower during Start; empty until the shell has started.
  PowerEvents::SuspendHandler suspendHandler;
};

// Test strings are UTF-8, many of them Japanese, so they are converted from UTF-8 explicitly
// rather than through the current locale.
wxString Wx(const std::string& text) {
  return wxString::FromUTF8(text.c_str());
}

// Compares a wx menu with the program's menu table one position at a time and recurses into
// submenus. The counts are checked first, so a missing or extra item fails at once instead of
// shifting every later comparison.
void ExpectMenuMatches(const wxMenu& menu, const std::vector<MenuEntry>& entries) {
  ASSERT_EQ(menu.GetMenuItemCount(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const wxMenuItem* item = menu.FindItemByPosition(i);
    const MenuEntry& entry = entries[i];
    SCOPED_TRACE(entry.caption);
    switch (entry.kind) {
      case MenuEntry::Kind::Separator:
        EXPECT_TRUE(item->IsSeparator());
        break;
      case MenuEntry::Kind::Submenu:
        ASSERT_TRUE(item->IsSubMenu());
        // MnemonicBeforeKeyText moves the mnemonic ahead of the tab. For example, "開く...(&O)" with
        // key text "Ctrl+O" becomes "開く...(&O)\tCtrl+O", as the Open item's label is checked
        // below.
        EXPECT_EQ(item->GetItemLabel(), Wx(MnemonicBeforeKeyText(entry.caption)));
        ExpectMenuMatches(*item->GetSubMenu(), entry.children);
        break;
      case MenuEntry::Kind::Item:
        EXPECT_EQ(FromWxId(item->GetId()), entry.id);
        EXPECT_EQ(item->GetItemLabel(), Wx(MnemonicBeforeKeyText(entry.caption)));
        EXPECT_EQ(item->GetHelp(), Wx(PromptOf(entry)));
        // Only commands with a check mark are checkable items; every other item is a plain one.
        EXPECT_EQ(item->IsCheckable(), HasCheckMark(entry.id));
        break;
    }
  }
}

// wx is handed every command and bar id below its limit, clear of its stock ids, each its own,
// and gives back the program's id.
TEST(WxIds, EveryIdOfTheBarsLiesWhereWxTakesItAndComesBack) {
  // Menu commands, tool buttons without their separators, accelerators and the two bar ids. An id
  // may appear more than once, because the menu, tool bar and accelerators share commands; equal
  // ids give equal wx ids, which the uniqueness check accepts.
  std::vector<int> ids = test::MenuCommands();
  for (int id : ToolBarLayout()) {
    if (id != kToolSeparator) ids.push_back(id);
  }
  for (const Accelerator& a : Accelerators()) ids.push_back(a.id);
  ids.push_back(CMainFrame::kToolBarId);
  ids.push_back(CMainFrame::kStatusBarId);
  std::map<int, int> programIdOf;
  for (int id : ids) {
    SCOPED_TRACE(id);
    const int wxId = ToWxId(id);
    EXPECT_GT(wxId, 0);
    EXPECT_LT(wxId, 0x7fff);
    // The wx id must lie outside wx's stock range, or wx could treat a program command as one of
    // its own stock commands.
    EXPECT_FALSE(wxId >= wxID_LOWEST && wxId <= wxID_HIGHEST) << wxId;
    EXPECT_EQ(FromWxId(wxId), id);
    // emplace keeps the first program id seen for each wx id. If two different program ids mapped
    // to the same wx id, the kept one differs from the current id and the check fails naming that
    // wx id.
    EXPECT_EQ(programIdOf.emplace(wxId, id).first->second, id) << "two ids share " << wxId;
  }
}

TEST_F(ShellWindowTest, MenuBarIsMenu128WithEveryCaptionIdAndPrompt) {
  Start();
  const wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  const std::vector<MenuEntry>& menu = MainMenu();
  ASSERT_EQ(bar->GetMenuCount(), menu.size());
  for (size_t i = 0; i < menu.size(); ++i) {
    // Top-level menus show their caption as written, with no key text to rearrange.
    EXPECT_EQ(bar->GetMenuLabel(i), Wx(menu[i].caption));
    ExpectMenuMatches(*bar->GetMenu(i), menu[i].children);
  }
  // The key text stays beside the caption, its mnemonic moved before the tab.
  EXPECT_EQ(bar->FindItem(ToWxId(cmd::kOpen))->GetItemLabel(), Wx("開く...(&O)\tCtrl+O"));
  EXPECT_EQ(bar->FindItem(ToWxId(cmd::kStop))->GetItemLabel(), Wx("停止(&S)\tSpace"));
  // An item with no key keeps its caption, mnemonic and all, unchanged.
  EXPECT_EQ(bar->FindItem(ToWxId(cmd::kAbout))->GetItemLabel(),
            Wx("Velmoraのバージョン情報 (&A)..."));
}

TEST_F(ShellWindowTest, ToolBarHasTheButtonsInOrderWithTheirTips) {
  Start();
  wxToolBar* bar = frame->GetToolBar();
  ASSERT_NE(bar, nullptr);
  // The tool bar the frame reports is the same object as its style bar.
  EXPECT_EQ(bar, frame->styleBar());
  EXPECT_EQ(FromWxId(bar->GetId()), CMainFrame::kToolBarId);
  const std::vector<int>& layout = ToolBarLayout();
  ASSERT_EQ(bar->GetToolsCount(), layout.size());
  for (size_t i = 0; i < layout.size(); ++i) {
    const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
    if (layout[i] == kToolSeparator) {
      EXPECT_TRUE(tool->IsSeparator()) << i;
      continue;
    }
    EXPECT_EQ(FromWxId(tool->GetId()), layout[i]) << i;
    EXPECT_EQ(tool->GetShortHelp(), Wx(CommandTextOf(layout[i]).toolTip));
    // Each tool's image is 16 x 15 in the bitmap's default size, whatever the display scale.
    EXPECT_EQ(tool->GetNormalBitmap().GetSize(), wxSize(16, 15)) << layout[i];
    // A button can be toggled exactly when its command carries a check mark, as the menu items do.
    EXPECT_EQ(tool->CanBeToggled(), HasCheckMark(layout[i]));
  }
}

// Whether `fine` is no more than `coarse` blown up `factor` times, each of its pixels a block of
// one colour.
bool IsBlownUp(const wxImage& fine, const wxImage& coarse, int factor) {
  // An image without alpha counts as fully opaque, so an image with alpha and one without can
  // still compare equal.
  const auto alpha = [](const wxImage& image, int x, int y) {
    return image.HasAlpha() ? image.GetAlpha(x, y) : 255;
  };
  // Each fine pixel is compared with the coarse pixel at (x / factor, y / factor). At factor 2,
  // fine pixels (0,0), (1,0), (0,1) and (1,1) all have to match coarse (0,0). The coarse image
  // must be at least the fine size divided by `factor`.
  for (int y = 0; y < fine.GetHeight(); ++y) {
    for (int x = 0; x < fine.GetWidth(); ++x) {
      const int cx = x / factor;
      const int cy = y / factor;
      if (fine.GetRed(x, y) != coarse.GetRed(cx, cy) ||
          fine.GetGreen(x, y) != coarse.GetGreen(cx, cy) ||
          fine.GetBlue(x, y) != coarse.GetBlue(cx, cy) ||
          alpha(fine, x, y) != alpha(coarse, cx, cy)) {
        // A single differing pixel is enough to show the fine image was drawn in its own right
        // rather than scaled up.
        return false;
      }
    }
  }
  return true;
}

// Run at display scales 1 and 2: each button shows an image of 16 x 15 units drawn for the
// window's pixels, so at scale 2 the slanted and round edges are drawn with the finer pixels
// rather than blown up from the image of scale 1.
TEST_F(ShellWindowTest, ToolBarImagesAreDrawnForTheWindowsPixelsAtAnyDisplayScale) {
  Start();
  wxToolBar* bar = frame->GetToolBar();
  ASSERT_NE(bar, nullptr);
  // Rounded, so that a fractional scale still gives a whole pixel multiple for the sizes below.
  const int scale = wxRound(bar->GetContentScaleFactor());
  SCOPED_TRACE(Format("scale %d", scale));
  for (int id : ToolBarLayout()) {
    if (id == kToolSeparator) continue;
    SCOPED_TRACE(id);
    const wxToolBarToolBase* tool = bar->FindById(ToWxId(id));
    ASSERT_NE(tool, nullptr);
    const wxBitmapBundle art = tool->GetNormalBitmapBundle();
    ASSERT_TRUE(art.IsOk());
    EXPECT_EQ(art.GetDefaultSize(), wxSize(16, 15));
    // The bitmap chosen for the bar's own display scale, which is what the button actually shows.
    const wxBitmap shown = art.GetBitmapFor(bar);
    EXPECT_EQ(shown.GetSize(), wxSize(16 * scale, 15 * scale)) << "real pixels";
    const wxImage fine = shown.ConvertToImage();
    const wxImage coarse = art.GetBitmap(wxSize(16, 15)).ConvertToImage();
    ASSERT_TRUE(fine.IsOk());
    ASSERT_TRUE(coarse.IsOk());
    // At scale 1 the shown bitmap is the 16 x 15 one itself, so there is nothing to compare.
    if (scale > 1) {
      EXPECT_FALSE(IsBlownUp(fine, coarse, scale));
    }
  }
  // Saved only when a shots folder is set; otherwise this returns at once.
  test::SaveScreenshotOfFrame(*frame, Format("tool-bar-scale%d", scale));
}

TEST_F(ShellWindowTest, FrameCaptionStyleStatusBarAndFormSize) {
  Start();
  EXPECT_EQ(frame->GetTitle(), Wx("無題 - Velmora"));
  const long style = frame->GetWindowStyleFlag();
  EXPECT_TRUE(style & wxCAPTION);
  EXPECT_TRUE(style & wxSYSTEM_MENU);
  EXPECT_TRUE(style & wxMINIMIZE_BOX);
  EXPECT_TRUE(style & wxMAXIMIZE_BOX);
  EXPECT_TRUE(style & wxRESIZE_BORDER);

  wxStatusBar* status = frame->GetStatusBar();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(FromWxId(status->GetId()), CMainFrame::kStatusBarId);
  // One message field plus three lock indicators, which the status bar test reads as CAP, NUM and
  // SCRL.
  EXPECT_EQ(status->GetFieldsCount(), 4);
  EXPECT_EQ(status->GetStatusText(0), Wx("レディ"));

  CVelmoraView* view = App().view();
  ASSERT_NE(view, nullptr);
  // The form is template 101's size, or larger where the toolkit's controls need the room.
  const wxRect form = view->FormRect(0, 0, 353, 242);
  EXPECT_GE(view->form()->GetSize().GetWidth(), form.GetWidth());
  EXPECT_GE(view->form()->GetSize().GetHeight(), form.GetHeight());
  // The frame's client area is exactly as tall as the form, so no blank band is left below it.
  EXPECT_EQ(frame->GetClientSize().GetHeight(), view->form()->GetSize().GetHeight());

  // Made larger, the waveform takes the height and the channels' column the width; the strips
  // keep their size and move down with the waveform.
  const wxSize overview = view->mixer()->overview()->GetSize();
  const wxSize column = view->mixer()->channels()->GetSize();
  const wxSize strip = wxWindow::FindWindowById(ctl::kChannelFrame[0], view->form())->GetSize();
  const int stripTop =
      wxWindow::FindWindowById(ctl::kChannelFrame[0], view->form())->GetPosition().y;
  // Growing the client area by 100 x 60 should give the whole width to the channel column and the
  // waveform, and the whole height to the waveform.
  frame->SetClientSize(frame->GetClientSize() + wxSize(100, 60));
  test::Pump();
  EXPECT_EQ(view->mixer()->overview()->GetSize(), overview + wxSize(100, 60));
  EXPECT_EQ(view->mixer()->channels()->GetSize(), column + wxSize(100, 0));
  // The first channel's strip keeps its size and is pushed 60 pixels down by the taller waveform
  // above it.
  EXPECT_EQ(wxWindow::FindWindowById(ctl::kChannelFrame[0], view->form())->GetSize(), strip);
  EXPECT_EQ(wxWindow::FindWindowById(ctl::kChannelFrame[0], view->form())->GetPosition().y,
            stripTop + 60);
  EXPECT_EQ(frame->GetMaxSize(), wxDefaultSize);
  EXPECT_GT(frame->GetMinClientSize().y, 0) << "not smaller than the least form";
}

TEST_F(ShellWindowTest, StatesAndMarksFollowTheDocument) {
  Start();
  wxMenuBar* menu = frame->GetMenuBar();
  wxToolBar* tools = frame->GetToolBar();
  // Brings the states up to date before reading them; they would otherwise be stale until idle.
  UpdateUi();
  // No channel: Play, Properties and mono playback are off; Record, Stop and Pause are on.
  for (int id : {cmd::kPlay, cmd::kProperties, cmd::kMonoPlayback, cmd::kSelectChannel, cmd::kSave,
                 cmd::kGoToStart, cmd::kCorrections}) {
    EXPECT_FALSE(menu->IsEnabled(ToWxId(id))) << id;
  }
  for (int id : {cmd::kRecord, cmd::kStop, cmd::kPause, cmd::kNew, cmd::kOpen, cmd::kMetronome,
                 cmd::kExit, cmd::kHelpFinder, cmd::kAbout, cmd::kAudioDevices}) {
    EXPECT_TRUE(menu->IsEnabled(ToWxId(id))) << id;
  }
  // Stop's check mark shows that the transport is stopped, on the menu and the tool bar alike.
  EXPECT_TRUE(menu->IsChecked(ToWxId(cmd::kStop)));
  EXPECT_TRUE(tools->GetToolState(ToWxId(cmd::kStop)));
  EXPECT_FALSE(tools->GetToolEnabled(ToWxId(cmd::kPlay)));
  EXPECT_FALSE(tools->GetToolEnabled(ToWxId(cmd::kSelectChannel)));

  // Open through the menu command: the document loads the chosen file into channel 1.
  fakeUi->openChoices = {Wav("take.wav")};
  Send(cmd::kOpen);
  ASSERT_TRUE(Doc().slot(0).HasData());
  UpdateUi();
  for (int id : {cmd::kPlay, cmd::kProperties, cmd::kMonoPlayback, cmd::kSelectChannel}) {
    EXPECT_TRUE(menu->IsEnabled(ToWxId(id))) << id;
  }
  EXPECT_TRUE(menu->IsChecked(ToWxId(cmd::kSelectChannel)));
  // With only channel 1 loaded, the command id that follows kSelectChannel is disabled.
  EXPECT_FALSE(menu->IsEnabled(ToWxId(cmd::kSelectChannel + 1)));
  EXPECT_TRUE(tools->GetToolEnabled(ToWxId(cmd::kPlay)));
  EXPECT_TRUE(tools->GetToolState(ToWxId(cmd::kSelectChannel)));
  EXPECT_FALSE(menu->IsEnabled(ToWxId(cmd::kSave))) << "no mix yet";

  Doc().SetMonoPlayback(true);
  // While the tuning tone sounds, transport commands, New and the device choice are disabled.
  Doc().SetTransportState(TransportState::TuningTone);
  UpdateUi();
  for (int id :
       {cmd::kPlay, cmd::kRecord, cmd::kStop, cmd::kPause, cmd::kNew, cmd::kAudioDevices}) {
    EXPECT_FALSE(menu->IsEnabled(ToWxId(id))) << id;
  }
  EXPECT_TRUE(menu->IsChecked(ToWxId(cmd::kStop))) << "kept while the tuning tone sounds";
  EXPECT_TRUE(menu->IsChecked(ToWxId(cmd::kMonoPlayback)));
  // Puts the transport back to stopped, so the close in TearDown finds it stopped.
  Doc().SetTransportState(TransportState::Stopped);
}

TEST_F(ShellWindowTest, UndoAndRedoItemsNameTheirStepAndCtrlZUndoes) {
  Start();
  wxMenuBar* menu = frame->GetMenuBar();
  const auto label = [&](int id) { return menu->FindItem(ToWxId(id))->GetItemLabel(); };
  UpdateUi();
  EXPECT_FALSE(menu->IsEnabled(ToWxId(cmd::kUndo)));
  EXPECT_EQ(label(cmd::kUndo), Wx("元に戻す(&U)\tCtrl+Z"));

  fakeUi->openChoices = {Wav("take.wav")};
  Send(cmd::kOpen);
  ASSERT_TRUE(Doc().slot(0).HasData());
  // The level as loading left it, which undo should bring back.
  const int32_t loaded = Doc().slot(0).level;
  Doc().SetLevel(0, 20);
  UpdateUi();
  EXPECT_TRUE(menu->IsEnabled(ToWxId(cmd::kUndo)));
  // The undo item names the last step and its channel.
  EXPECT_EQ(label(cmd::kUndo), Wx("元に戻す: レベル (Ch1)(&U)\tCtrl+Z"));
  EXPECT_FALSE(menu->IsEnabled(ToWxId(cmd::kRedo)));

  frame->Raise();
  frame->SetFocus();
  wxUIActionSimulator keys;
  // Real key presses go to the active window, so the pointer is moved over the frame and events
  // are pumped, up to 20 times, until the window manager activates it.
  keys.MouseMove(frame->GetScreenPosition() + wxPoint(40, frame->GetSize().y / 2));
  for (int i = 0; i < 20 && !frame->IsActive(); ++i) Pump();
  // Sent through the X server, so this exercises the frame's real key handling and not a posted
  // command.
  keys.Char('Z', wxMOD_CONTROL);
  Pump();
  EXPECT_EQ(Doc().slot(0).level, loaded) << "Ctrl+Z undid the level";
  UpdateUi();
  // After one undo, undo names the load that remains and redo names the level change just undone.
  EXPECT_EQ(label(cmd::kUndo), Wx("元に戻す: 読み込み (Ch1)(&U)\tCtrl+Z"));
  EXPECT_EQ(label(cmd::kRedo), Wx("やり直し: レベル (Ch1)(&R)\tCtrl+Y"));

  Send(cmd::kRedo);
  EXPECT_EQ(Doc().slot(0).level, 20);
  UpdateUi();
  // With nothing left to redo, the item falls back to its bare caption and is disabled.
  EXPECT_EQ(label(cmd::kRedo), Wx("やり直し(&R)\tCtrl+Y"));
  EXPECT_FALSE(menu->IsEnabled(ToWxId(cmd::kRedo)));
}

TEST_F(ShellWindowTest, AcceleratorsAndKeysReachTheRouteOnceAndNeverWhenDisabled) {
  Start();
  const wxAcceleratorTable* table = frame->GetAcceleratorTable();
  ASSERT_NE(table, nullptr);
  for (const Accelerator& a : Accelerators()) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    // The table stores Space as ' ', and wx reports that key as WXK_SPACE.
    key.m_keyCode = a.key == ' ' ? WXK_SPACE : a.key;
    key.m_controlDown = a.ctrl;
    EXPECT_EQ(FromWxId(table->GetCommand(key)), a.id) << static_cast<char>(a.key);
  }

  // Real key presses: each reaches the frame once as its command (the menu's own key and the
  // accelerator table must not both fire), and a disabled command does nothing.
  std::vector<int> commands;
  frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) {
    commands.push_back(FromWxId(e.GetId()));
    // Skip lets the command go on to its normal handler after being recorded, so Open still asks
    // for a file.
    e.Skip();
  });
  frame->Raise();
  frame->SetFocus();
  wxUIActionSimulator keys;
  keys.MouseMove(frame->GetScreenPosition() + wxPoint(40, frame->GetSize().y / 2));
  for (int i = 0; i < 20 && !frame->IsActive(); ++i) Pump();
  keys.Char(WXK_SPACE);
  Pump();
  keys.Char('T', wxMOD_CONTROL);
  Pump();
  keys.Char('O', wxMOD_CONTROL);
  Pump();
  // Space, Ctrl+T and Ctrl+O each produce their command exactly once; a command fired twice would
  // show up twice here.
  EXPECT_EQ(commands, (std::vector<int>{cmd::kStop, cmd::kPause, cmd::kOpen}));
  EXPECT_EQ(fakeUi->openRequests.size(), 1u) << "Open ran once";

  Doc().SetTransportState(TransportState::Playing);
  keys.Char('O', wxMOD_CONTROL);
  Pump();
  // With the transport playing, Open is disabled, and the key press reaches neither the command
  // nor the file dialog.
  EXPECT_EQ(fakeUi->openRequests.size(), 1u) << "Open is disabled while playing";
  Doc().SetTransportState(TransportState::Stopped);
}

TEST_F(ShellWindowTest, ViewTargetsComeBeforeTheDocumentAndNewRefreshesTheView) {
  Start();
  // Claims kOpen only, so its presence shows whether the view's targets are asked before the
  // document.
  Probe panel({cmd::kOpen});
  UpdateProbe updates;
  CVelmoraView* view = App().view();
  view->AddCommandTarget(&panel);
  view->AddUpdateTarget(&updates);
  Send(cmd::kOpen);
  EXPECT_EQ(panel.offered, (std::vector<int>{cmd::kOpen}));
  // The probe reported Open handled, so routing stopped there and the document never asked for a
  // file.
  EXPECT_TRUE(fakeUi->openRequests.empty()) << "the document's Open was not reached";

  Send(cmd::kNew);
  EXPECT_EQ(updates.updates, 1);
  // Removed before these locals go out of scope, since the view was given their addresses.
  view->RemoveCommandTarget(&panel);
  view->RemoveUpdateTarget(&updates);
}

TEST_F(ShellWindowTest, FilesOnTheCommandLineLoadAsOpenWouldUpToFour) {
  std::vector<std::string> files;
  // Five files for four channels: the fifth has no free channel.
  for (int i = 1; i <= 5; ++i) files.push_back(Wav("take" + std::to_string(i) + ".wav"));
  Start(files);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Doc().slot(i).path, files[i]);
  // The fifth file produces a single message saying no channel is empty.
  EXPECT_EQ(fakeUi->Texts(), (std::vector<std::string>{msg::kNoEmptySlot}));
  EXPECT_EQ(frame->GetTitle(), Wx("*無題 - Velmora")) << "four channels not saved in a project";
}

TEST_F(ShellWindowTest, AFileNamedOnTheCommandLineLeavesTheDocumentUnmodifiedAsOpenWould) {
  Start({Wav("take.wav")});
  ASSERT_TRUE(Doc().slot(0).HasData());
  EXPECT_FALSE(Doc().IsModified());
  // Not forced: a document left unmodified by a start-up file closes without asking anything.
  Close(false);
  EXPECT_EQ(App().frame(), nullptr) << "quitting at once asks nothing";
  EXPECT_TRUE(fakeUi->messages.empty());

  // A second file changes the document, as a second Open does.
  Start({Wav("a.wav"), Wav("b.wav")});
  // Two files on the command line leave the document modified, just as opening a second file
  // through the menu would.
  EXPECT_TRUE(Doc().IsModified());
}

TEST_F(ShellWindowTest, FocusStartsOnTheFirstEnabledControlOfTheFirstChannel) {
  Start({Wav("take.wav")});
  wxWindow* form = App().view()->form();
  EXPECT_EQ(wxWindow::FindFocus(), wxWindow::FindWindowById(ctl::kLevel[0], form));
  Close();

  // Nothing loaded: the strips are disabled, and the time field only shows.
  Start();
  form = App().view()->form();
  // With no channel loaded the strips are disabled, so the focus goes to the tuning button.
  EXPECT_EQ(wxWindow::FindFocus(), wxWindow::FindWindowById(ctl::kTuningButton, form));
}

// File > 最近使ったファイル as it stands: each item's label, its status-bar prompt and whether it
// is enabled.
struct RecentItem {
  std::string label;
  std::string prompt;
  bool enabled;
  bool operator==(const RecentItem& o) const {
    return label == o.label && prompt == o.prompt && enabled == o.enabled;
  }
};

// Lets gtest print a RecentItem readably when a comparison fails.
void PrintTo(const RecentItem& item, std::ostream* out) {
  *out << item.label << " [" << item.prompt << "] " << (item.enabled ? "on" : "off");
}

// Runs the update-UI events first, since the recent-file items and their enabled states are filled
// in by them. It then reads every item of the submenu that holds kRecentFile, and returns an empty
// list when that item cannot be found.
std::vector<RecentItem> RecentItems(CMainFrame& frame) {
  frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
  frame.DoMenuUpdates();
  wxMenu* menu = nullptr;
  const wxMenuItem* first = frame.GetMenuBar()->FindItem(ToWxId(cmd::kRecentFile), &menu);
  std::vector<RecentItem> items;
  if (first == nullptr || menu == nullptr) return items;
  for (const wxMenuItem* item : menu->GetMenuItems()) {
    items.push_back(
        {item->GetItemLabel().utf8_string(), item->GetHelp().utf8_string(), item->IsEnabled()});
  }
  return items;
}

TEST_F(ShellWindowTest, TheRecentFileListKeptByTheProfileShowsItsFirstFour) {
  {
    const std::unique_ptr<wxConfigBase> profile = OpenProfile(dir.File("profile.conf"));
    for (int i = 1; i <= 6; ++i)
      profile->Write(Format("file%d", i), Wx(dir.File(Format("%d.wav", i))));
    profile->Flush();
  }
  Start();
  std::vector<RecentItem> expected;
  for (int i = 1; i <= 4; ++i) {
    // Each label is "&N" followed by the file's name only; the prompt is its full path. Only the
    // first four of the six entries appear.
    expected.push_back({Format("&%d %d.wav", i, i), dir.File(Format("%d.wav", i)), true});
  }
  EXPECT_EQ(RecentItems(*frame), expected);
}

TEST_F(ShellWindowTest, OpenedFilesShowInRecentFilesAndAGoneOneLeavesWithAMessage) {
  Start();
  // An empty list shows one disabled "(なし)" item.
  EXPECT_EQ(RecentItems(*frame),
            (std::vector<RecentItem>{{"(なし)", "最近使ったファイルを開く", false}}));

  const std::string a = Wav("a.wav");
  // The ampersand in this name has to be doubled in the label, or wx would take it as a mnemonic.
  const std::string b = Wav("b&c.wav");
  fakeUi->openChoices.push_back(a);
  Send(cmd::kOpen);
  fakeUi->openChoices.push_back(b);
  Send(cmd::kOpen);
  // The file opened most recently comes first.
  EXPECT_EQ(RecentItems(*frame),
            (std::vector<RecentItem>{{"&1 b&&c.wav", b, true}, {"&2 a.wav", a, true}}));
  {
    // Written as it changed, not only at exit.
    const std::unique_ptr<wxConfigBase> profile = OpenProfile(dir.File("profile.conf"));
    EXPECT_EQ(profile->Read("file1").utf8_string(), b);
    EXPECT_EQ(profile->Read("file2").utf8_string(), a);
  }

  // Frees the channel that holds a.wav before that file is deleted, so the recent item for it is
  // what fails.
  ASSERT_TRUE(Doc().ReleaseChannel(0));
  ASSERT_TRUE(wxRemoveFile(Wx(a)));
  // The second recent entry, a.wav, which no longer exists on disk.
  Send(cmd::kRecentFile + 1);
  ASSERT_FALSE(fakeUi->messages.empty());
  EXPECT_EQ(fakeUi->messages.back().text,
            "ファイル " + a + " が見つかりません。\n最近使ったファイルの一覧から削除します。");
  EXPECT_EQ(fakeUi->messages.back().icon, MessageIcon::Warning);
  // The missing file is dropped from the list after the warning.
  EXPECT_EQ(RecentItems(*frame), (std::vector<RecentItem>{{"&1 b&&c.wav", b, true}}));

  // The entry left opens into the first free channel.
  Send(cmd::kRecentFile);
  // Channel 1 is free again after the release, so b.wav loads into it.
  EXPECT_EQ(Doc().slot(0).path, b);
}

// A project saved and opened again through the File menu, as a person would: the title names it
// and marks changes, the recent files list it first.
TEST_F(ShellWindowTest, AProjectSavedFromTheMenuOpensAgainWithItsNameInTheTitle) {
  Start({Wav("a.wav"), Wav("b.wav")});
  Doc().SetLevel(1, 33);
  const std::string project = dir.File("曲名.velmora");
  fakeUi->saveChoices.push_back(dir.File("曲名"));  // the extension added when not typed
  Send(cmd::kSaveProjectAs);
  EXPECT_EQ(frame->GetTitle(), Wx("曲名.velmora - Velmora"));
  Doc().SetOffset(0, 5);
  // Any change after saving marks the title with a leading star.
  EXPECT_EQ(frame->GetTitle(), Wx("*曲名.velmora - Velmora"));
  fakeUi->answers.push_back(Answer::No);  // the change is not kept
  Send(cmd::kNew);
  EXPECT_EQ(frame->GetTitle(), Wx("無題 - Velmora"));
  EXPECT_FALSE(Doc().HasAnyChannel());

  fakeUi->openChoices.push_back(project);
  Send(cmd::kOpenProject);
  EXPECT_EQ(frame->GetTitle(), Wx("曲名.velmora - Velmora"));
  EXPECT_EQ(Doc().slot(1).level, 33);
  // The offset change made after saving was discarded, so the reopened project has offset 0 again.
  EXPECT_EQ(Doc().slot(0).offset, 0);
  ASSERT_FALSE(RecentItems(*frame).empty());
  EXPECT_EQ(RecentItems(*frame).front().label, "&1 曲名.velmora");
  // The open dialog is filtered to project files.
  EXPECT_EQ(fakeUi->openRequests.back().filter, "Velmora プロジェクト(*.velmora)|*.velmora||");
}

// A project named on the command line or dropped on the window opens as the project; the other
// files named with it go into its free channels.
TEST_F(ShellWindowTest, AProjectNamedOnTheCommandLineOrDroppedOpensAsTheProject) {
  Project saved;
  saved.channels[2].file = Wav("c.wav");
  saved.channels[2].level = 44;
  const std::string project = dir.File("曲名.velmora");
  // The project file is written directly from text, without going through the menu.
  const std::string text = ProjectText(saved, project);
  test::WriteBytes(project, {text.begin(), text.end()});

  Start({project, Wav("extra.wav")});
  EXPECT_EQ(Doc().slot(2).level, 44);
  EXPECT_EQ(Doc().slot(0).path, dir.File("extra.wav"));
  EXPECT_EQ(frame->GetTitle(), Wx("*曲名.velmora - Velmora")) << "a file more than the project";

  fakeUi->answers.push_back(Answer::No);  // the change is not kept
  // Dropping the project replaces the document. The declined save means the extra file in channel
  // 1 is gone and the title loses its star.
  App().view()->mixer()->panel().OnFilesDropped({project});
  EXPECT_FALSE(Doc().slot(0).HasData());
  EXPECT_EQ(frame->GetTitle(), Wx("曲名.velmora - Velmora"));
}

// Run at display scales 1 and 2 (GDK_SCALE=2 gives a 1280 x 1024 screen 640 x 512 pixels).
// Eight seconds of noise that swells and fades as phrases would, louder with each `seed`.
std::string Phrases(test::TempDir& dir, const std::string& name, uint32_t seed) {
  // Eight seconds at 44100 frames per second, two samples per frame.
  constexpr uint32_t kFrames = 8 * 44100;
  const std::vector<uint8_t> noise = test::StereoNoise(kFrames, seed);
  std::vector<int16_t> samples(std::size_t{kFrames} * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // i / 2 is the frame index, so both samples of a frame share one gain.
    const double t = static_cast<double>(i / 2) / 44100;
    // For seed 1 the gain runs between 0.35 and 0.65, doubled below to between 0.7 and 1.3. For
    // seed 4 it reaches 1.55, or 3.1 once doubled, so that take is clipped.
    const double swell = 0.35 + 0.3 * seed * std::abs(std::sin(t * (1.1 + 0.3 * seed)));
    // Each sample is taken from two noise bytes, low byte first.
    const auto sample = static_cast<int16_t>(noise[2 * i] | (noise[2 * i + 1] << 8));
    // Clamped to the 16-bit range, so loud peaks flatten instead of wrapping around.
    samples[i] = static_cast<int16_t>(std::clamp(sample * swell * 2, -32768.0, 32767.0));
  }
  return test::WriteWav(dir, name, test::WavSpec{}, test::Pcm16(samples));
}

TEST_F(ShellWindowTest, TheWindowStaysWithinTheWorkAreaAtAnyDisplayScale) {
  Start({Phrases(dir, "ギター.wav", 1), Phrases(dir, "ベース.wav", 2),
         Phrases(dir, "ドラム.wav", 3), Phrases(dir, "ボーカル_2026-12-11_テイク3_最終版.wav", 4)});
  ASSERT_TRUE(Doc().slot(3).HasData()) << ::testing::PrintToString(fakeUi->Texts());
  // A mix with its marks, so that the screenshots show what a user sees.
  for (int i = 0; i < 4; ++i) {
    // Sets each channel's level a quarter of the way back from kLevelMax toward its automatic
    // level, so the mix is loud and the meters show.
    Doc().SetLevel(i, kLevelMax - (kLevelMax - Doc().slot(i).autoLevel) / 4);
  }
  Doc().UpdateAllViews();
  App().view()->mixer()->panel().MakeMix();
  // The mix is built on a worker; this polls every 5 ms for up to 20 s until it is done.
  ASSERT_TRUE(test::RunUntil([&] { return Doc().HasMix() && !Doc().workerBusy(); },
                             std::chrono::seconds(20), std::chrono::milliseconds(5)));
  // Marks at one fifth and four fifths of the mix and the position at its middle, so each appears
  // in the screenshot.
  Doc().SetStartMark(Doc().mixFrames() / 5);
  Doc().SetEndMark(Doc().mixFrames() * 4 / 5);
  App().view()->mixer()->panel().MovePositionTo(Doc().mixFrames() / 2);
  const int display = wxDisplay::GetFromWindow(frame);
  const wxRect area =
      wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  const wxSize formSize = App().view()->form()->GetSize();
  SCOPED_TRACE(Format("scale %.1f, work area %dx%d, form %dx%d", frame->GetContentScaleFactor(),
                      area.width, area.height, formSize.x, formSize.y));
  EXPECT_LE(frame->GetSize().x, area.width);
  EXPECT_LE(frame->GetSize().y, area.height);
  EXPECT_EQ(frame->GetMaxSize(), wxDefaultSize) << "the user may make it as large as the screen";
  // At any scale the least window, waveform included, fits a 1280 x 800 work area (a 2560 x 1600
  // screen at scale 2) with room for a window manager's title bar.
  const wxSize least =
      App().view()->mixer()->LeastSize(true) + frame->GetSize() - frame->GetClientSize();
  EXPECT_LE(least.x, 1280);
  EXPECT_LE(least.y, 800 - 40);

  // The whole form can be reached: what the window does not show scrolls into view.
  wxScrolledWindow* scroller = App().view()->scroller();
  const wxSize shown = scroller->GetClientSize();
  // The scrolled area is exactly the form, and a scroll bar appears only in a direction where the
  // visible area is smaller than the form.
  EXPECT_EQ(scroller->GetVirtualSize(), formSize);
  EXPECT_EQ(scroller->HasScrollbar(wxVERTICAL), shown.y < formSize.y);
  EXPECT_EQ(scroller->HasScrollbar(wxHORIZONTAL), shown.x < formSize.x);
  if (shown.y >= formSize.y && shown.x >= formSize.x) {
    EXPECT_EQ(frame->GetClientSize(), formSize) << "a screen that holds the form shows all of it";
  }
  // The lowest control of the last strip comes into view when it takes the focus.
  frame->Raise();
  wxUIActionSimulator().MouseMove(frame->GetScreenPosition() + wxPoint(40, frame->GetSize().y / 2));
  for (int i = 0; i < 20 && !frame->IsActive(); ++i) Pump();
  // The offset field of channel 4, the lowest control of the last strip.
  wxWindow* offset = wxWindow::FindWindowById(ctl::kOffsetEdit[3], App().view()->form());
  offset->SetFocus();
  Pump();
  const wxRect onScreen(offset->GetScreenPosition(), offset->GetSize());
  // Taking the focus scrolls the control fully into the visible part of the scroller.
  EXPECT_TRUE(wxRect(scroller->GetScreenPosition(), shown).Contains(onScreen));
  test::SaveScreenshotOfFrame(
      *frame, Format("main-window-scale%d", static_cast<int>(frame->GetContentScaleFactor())));
}

// Where `window` draws text inside `area`: the pixels well darker than the area's lightest.
struct Ink {
  wxRect bounds;  // of every text pixel; empty when there is none
  // The lowest green level found among the text pixels; it stays 255 when no text is found.
  int darkest = 255;
};

// Paints the window now and copies its client area through a client DC into a bitmap. Only the
// green channel is used, as a measure of brightness.
Ink InkIn(wxWindow& window, const wxRect& area) {
  window.Refresh();
  window.Update();
  wxBitmap shot(window.GetClientSize());
  {
    wxMemoryDC memory(shot);
    wxClientDC source(&window);
    memory.Blit(0, 0, shot.GetWidth(), shot.GetHeight(), &source, 0, 0);
  }
  const wxImage image = shot.ConvertToImage();
  int lightest = 0;
  for (int y = area.y; y < area.GetBottom(); ++y) {
    for (int x = area.x; x < area.GetRight(); ++x) {
      lightest = std::max(lightest, static_cast<int>(image.GetGreen(x, y)));
    }
  }
  Ink ink;
  for (int y = area.y; y < area.GetBottom(); ++y) {
    for (int x = area.x; x < area.GetRight(); ++x) {
      const int level = image.GetGreen(x, y);
      // A pixel counts as text when it is more than 48 below the area's lightest. For example, if
      // the lightest is 240, only levels under 192 count.
      if (level >= lightest - 48) continue;
      ink.darkest = std::min(ink.darkest, level);
      // The bounds grow by one pixel at a time, so they end up enclosing every text pixel found.
      ink.bounds = ink.bounds.IsEmpty() ? wxRect(x, y, 1, 1) : ink.bounds.Union(wxRect(x, y, 1, 1));
    }
  }
  return ink;
}

TEST_F(ShellWindowTest, StatusBarShowsReadyClearOfTheEdgesAndTheLockIndicators) {
  Start();
  auto* status = dynamic_cast<CMainStatusBar*>(frame->GetStatusBar());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetStatusText(0), Wx("レディ"));
  const char* const names[] = {"CAP", "NUM", "SCRL"};
  // The three indicator panes follow the message pane, in the order Caps Lock, Num Lock, Scroll
  // Lock.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(status->GetStatusText(i + 1), names[i]);

  // "レディ" keeps its distance from the window's edges.
  wxRect message;
  ASSERT_TRUE(status->GetFieldRect(0, message));
  const Ink ready = InkIn(*status, message);
  ASSERT_FALSE(ready.bounds.IsEmpty());
  // The text starts at least 4 device-independent units from the left edge, scaled to pixels for
  // the current display.
  EXPECT_GE(ready.bounds.x, status->FromDIP(4));
  EXPECT_GE(ready.bounds.y, 2);
  EXPECT_LE(ready.bounds.GetBottom(), status->GetClientSize().y - 3);

  // Each indicator shows, greyed while its lock is off, and darker once it is on.
  std::vector<Ink> off;
  for (int i = 1; i <= 3; ++i) {
    wxRect pane;
    ASSERT_TRUE(status->GetFieldRect(i, pane));
    // Shrunk by 2 pixels on each side so the pane's border is not mistaken for text.
    off.push_back(InkIn(*status, pane.Deflate(2)));
    EXPECT_FALSE(off.back().bounds.IsEmpty()) << names[i - 1] << " is drawn";
  }
  test::SaveScreenshot(*status, "status-bar");
  if ((status->locks() & 1) != 0) return;  // the display's Caps Lock is on already
  wxUIActionSimulator keys;
  // Pumps up to 20 times until the status bar sees Caps Lock on.
  keys.Char(WXK_CAPITAL);
  for (int i = 0; i < 20 && (status->locks() & 1) == 0; ++i) Pump();
  const bool capsOn = (status->locks() & 1) != 0;
  wxRect caps;
  status->GetFieldRect(1, caps);
  const Ink on = InkIn(*status, caps.Deflate(2));
  test::SaveScreenshot(*status, "status-bar-caps-lock");
  // Caps Lock is turned off again before the assertion below, so a failing test does not leave it
  // on for the display.
  keys.Char(WXK_CAPITAL);
  for (int i = 0; i < 20 && (status->locks() & 1) != 0; ++i) Pump();
  ASSERT_TRUE(capsOn) << "Caps Lock pressed on the display";
  // The lit indicator is darker than the same indicator drawn while off.
  EXPECT_LT(on.darkest, off[0].darkest);
}

TEST_F(ShellWindowTest, PositionComesFromTheSettingsAndIsWrittenAtExit) {
  const std::string file = dir.File("config/Velmora.conf");
  {
    WxConfigSettingsStore seed(file);
    test::FakeUi quiet;
    // Left, top, right, bottom: a 10 x 10 window at (120, 80). Only the position is expected back.
    ASSERT_TRUE(WriteWindowRect(seed, quiet, {120, 80, 130, 90}));
  }
  Start({}, std::make_unique<WxConfigSettingsStore>(file));
  EXPECT_EQ(frame->GetPosition(), wxPoint(120, 80));
  EXPECT_NE(frame->GetSize(), wxSize(10, 10)) << "the size is never restored";
  frame->Move(200, 150);
  Pump();
  const wxSize size = frame->GetSize();
  Close();

  EXPECT_TRUE(fakeUi->messages.empty());
  WxConfigSettingsStore saved(file);
  const std::optional<WindowRect> rect = ReadWindowRect(saved);
  ASSERT_TRUE(rect.has_value());
  EXPECT_EQ(rect->left, 200);
  EXPECT_EQ(rect->top, 150);
  // The size written at exit is the frame's real size, as right minus left and bottom minus top.
  EXPECT_EQ(rect->right - rect->left, size.GetWidth());
  EXPECT_EQ(rect->bottom - rect->top, size.GetHeight());
  ViewSettings view;
  // Cleared so that reading 440 shows the value came from the settings written at exit.
  view.tuningHz = 0;
  ReadViewSettings(saved, view);
  EXPECT_EQ(view.inputDevice, -1);
  EXPECT_EQ(view.tuningHz, 440);
}

TEST_F(ShellWindowTest, APositionOffEveryScreenIsBroughtOntoTheWorkArea) {
  // 100000 is -31072 to the window system, which keeps 16 bits of a position.
  const wxRect area = wxDisplay(0u).GetClientArea();
  for (const int32_t saved : {5000, 100000, -31072}) {
    SCOPED_TRACE(saved);
    {
      test::FakeUi quiet;
      ScriptedStore seed(store);
      // Each pass reuses the fixture's store and overwrites the rectangle before starting again.
      ASSERT_TRUE(WriteWindowRect(seed, quiet, {saved, saved, saved + 10, saved + 10}));
    }
    Start();
    const wxRect rect = frame->GetRect();
    // Wherever the saved position points, the whole window ends up inside the work area of display
    // 0.
    EXPECT_TRUE(area.Contains(rect)) << rect.x << "," << rect.y << " " << rect.width << "x"
                                     << rect.height << " on " << area.width << "x" << area.height;
    Close();
  }
}

TEST_F(ShellWindowTest, StoredDevicesThatAreNotThereFallBackToTheDefaultWithANote) {
  // Input 2 and output 3; the virtual sound system has one device each way.
  store->values["Device"] = {2, 0, 0, 0, 3, 0, 0, 0};
  Start();
  // The device survey arrives after start-up; waits up to 10 s for it before checking the
  // fallback.
  ASSERT_TRUE(
      test::RunUntil([] { return App().view()->mixer()->panel().devices().outputCount >= 0; },
                     std::chrono::seconds(10), std::chrono::milliseconds(10)))
      << "the start-up survey arrived";
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0),
            Wx("保存された再生・録音デバイスが見つかりません。自動選択を使用します。"));
  EXPECT_EQ(App().view()->settings().outputDevice, kDefaultDevice);
  EXPECT_EQ(App().view()->settings().inputDevice, kDefaultDevice);
  // The metronome's output falls back to the default device too.
  EXPECT_EQ(App().view()->metronome()->metronome().outputDevice, kDefaultDevice);
  Close();
  // Both devices are written back at exit as the default.
  EXPECT_EQ(store->values["Device"], (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ShellWindowTest, SettingsWriteFailuresShowTheirMessagesAtExit) {
  // The frame writes first, then the view; a failed "Device" stops the view's writing.
  store->failValue = "Device";
  Start();
  Close();
  // Rect is written, Device fails, and nothing after it is attempted.
  EXPECT_EQ(store->writes, (std::vector<std::string>{"Rect", "Device"}));
  EXPECT_EQ(fakeUi->Texts(), (std::vector<std::string>{msg::kSetDeviceFailed}));

  // A key that cannot be created: once for the frame, once for the view.
  const std::string blocker = dir.File("not-a-folder");
  test::WriteBytes(blocker, {1});
  Start({}, std::make_unique<WxConfigSettingsStore>(blocker + "/Velmora/Velmora.conf"));
  Close();
  EXPECT_EQ(fakeUi->Texts(),
            (std::vector<std::string>{msg::kCreateKeyFailed, msg::kCreateKeyFailed}));
  // Every one of these failures is shown with the stop icon.
  for (const test::ShownMessage& m : fakeUi->messages) EXPECT_EQ(m.icon, MessageIcon::Stop);
}

TEST_F(ShellWindowTest, ClosingAsksOnceAndCancelKeepsTheProgramOpen) {
  Start({Wav("a.wav")});
  test::DocumentAccess::slot(Doc(), 0).path.clear();  // as if recorded and never saved
  // Cancel vetoes the close; the frame stays and no settings are written.
  fakeUi->answers = {Answer::Cancel};
  Close(false);
  ASSERT_NE(App().frame(), nullptr);
  EXPECT_EQ(fakeUi->messages.size(), 1u);
  EXPECT_TRUE(store->writes.empty()) << "nothing is written while the program stays";

  // One No for each question the second close asks.
  fakeUi->answers = {Answer::No, Answer::No};
  Close(false);
  EXPECT_EQ(App().frame(), nullptr);
  // Each question of the second close once: the framework's close path does not ask again.
  const std::vector<std::string> texts = fakeUi->Texts();
  const std::string channelQuestion = Format(msg::kUnsavedChannel, 1);
  // The same FakeUi records both closes, so the channel question appears twice: once in the
  // cancelled close and once in this one.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), channelQuestion), 2);
  EXPECT_LE(texts.size(), 3u);
  // A completed close writes the frame's setting and then the view's, in this order.
  EXPECT_EQ(store->writes, (std::vector<std::string>{"Rect", "Device", "TuningHz", "Waveform"}));
}

TEST_F(ShellWindowTest, HelpOpensTheJapaneseBook) {
  Start();
  Send(cmd::kHelpFinder);
  ASSERT_NE(frame->help(), nullptr);
  EXPECT_TRUE(fakeUi->messages.empty());
  const wxHtmlBookRecArray& books = frame->help()->GetHelpData()->GetBookRecArray();
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0].GetTitle(), Wx("Velmora ヘルプ"));
  wxHtmlHelpFrame* window = frame->help()->GetFrame();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsShown());

  // The page is rendered: headings and text without tags, Japanese decoded from UTF-8.
  Pump();
  // The page's text as rendered, which has no markup if the HTML was interpreted.
  wxString page = window->GetHelpWindow()->GetHtmlWindow()->ToText();
  page.Trim(false);
  EXPECT_TRUE(page.StartsWith(Wx("Velmora の使い方"))) << page.utf8_string().substr(0, 80);
  EXPECT_TRUE(page.Contains(Wx("ファイルの読み込み")));
  EXPECT_FALSE(page.Contains("<")) << "shown as HTML, not as its source";
  // Japanese paragraphs wrap inside the window instead of running off its right edge.
  wxHtmlWindow* html = window->GetHelpWindow()->GetHtmlWindow();
  // The laid-out page is no wider than the window, so no line runs past the right edge.
  EXPECT_LE(html->GetInternalRepresentation()->GetWidth(), html->GetClientSize().x);

  // Every entry of the contents tree has its label.
  wxTreeCtrl* tree = window->GetHelpWindow()->GetTreeCtrl();
  std::vector<wxString> labels;
  ASSERT_NE(tree, nullptr);
  // A depth-first walk using an explicit stack; the root is skipped when the tree hides it.
  std::vector<wxTreeItemId> items{tree->GetRootItem()};
  while (!items.empty()) {
    const wxTreeItemId item = items.back();
    items.pop_back();
    if (item != tree->GetRootItem() || !tree->HasFlag(wxTR_HIDE_ROOT)) {
      labels.push_back(tree->GetItemText(item));
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
         child = tree->GetNextChild(item, cookie)) {
      items.push_back(child);
    }
  }
  EXPECT_GE(labels.size(), 9u) << "the book, the overview and its seven pages";
  for (const wxString& label : labels) EXPECT_FALSE(label.empty());
  EXPECT_NE(std::find(labels.begin(), labels.end(), Wx("ファイルの読み込み")), labels.end());

  // The Search tab finds Japanese words, whatever locale the program was started in.
  wxHtmlSearchStatus search(frame->help()->GetHelpData(), Wx("録音中"), false, false);
  std::vector<wxString> found;
  // Each call searches one more page until every page has been tried; it returns true when the
  // current page matches.
  while (search.IsActive()) {
    if (search.Search()) found.push_back(search.GetCurItem()->GetFullPath());
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].EndsWith("/fade.htm")) << found[0].utf8_string();
  test::SaveScreenshot(*window, "help");
}

TEST_F(ShellWindowTest, SuspendSendsStopAndHoldsTheSuspendUntilDone) {
  Start();
  ASSERT_TRUE(suspendHandler);
  std::vector<int> commands;
  frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) {
    commands.push_back(FromWxId(e.GetId()));
    e.Skip();
  });
  auto released = std::make_shared<bool>(false);
  // The deleter runs once the last copy of `hold` is released, which marks the moment the shell
  // lets the suspend proceed.
  std::shared_ptr<void> hold(nullptr, [released](void*) { *released = true; });
  // The watcher's thread calls the handler; the stop runs later on this thread.
  std::thread watcher([&] { suspendHandler(std::move(hold)); });
  // Joined before checking, so the handler has returned on its own thread.
  watcher.join();
  EXPECT_FALSE(*released) << "held until the stop has run";
  EXPECT_TRUE(commands.empty());
  // The stop queued by the handler runs on this thread; the hold is released only after it.
  Pump();
  EXPECT_EQ(commands, (std::vector<int>{cmd::kStop}));
  EXPECT_TRUE(*released);
}

}  // namespace
}  // namespace velmora
