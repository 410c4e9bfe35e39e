// The mixer panel's form and the correction list as real windows: the shell started in-process
// with scripted services, files loaded, a level slider moved, the mix built and the clipped
// stretches listed, checking the document and the controls.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChannelInfoWindow.h"
#include "GuiTestMain.h"
#include "LevelMeter.h"
#include "MainFrame.h"
#include "Menus.h"
#include "MixStatusDlg.h"
#include "MixerForm.h"
#include "ShellFixture.h"
#include "VelmoraApp.h"
#include "VelmoraView.h"
#include "WaveOverviewWindow.h"
#include "audio/VirtualAudioBackend.h"
#include "document/VelmoraDoc.h"
#include "panel/WaveOverview.h"
#include "seams/CommandIds.h"
#include "seams/ControlIds.h"
#include "support/FakeUi.h"
#include "support/WavFixture.h"
#include "view/TimeText.h"

namespace velmora {
namespace {

using test::Pump;
using test::Send;

// A full-scale square wave, so that two channels together clip on every frame.
std::vector<uint8_t> Square(uint32_t frames) {
  std::vector<int16_t> samples(std::size_t{frames} * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = (i / 2) % 2 == 0 ? 30000 : -30000;
  }
  return test::Pcm16(samples);
}

template <typename T>
T* Control(int id) {
  return dynamic_cast<T*>(wxWindow::FindWindowById(id, TheApp().view()->form()));
}

// Moves a slider to the panel's position `value` (the form maps it to the toolkit's own value).
void Scroll(int id, wxEventType type, int value) {
  auto* slider = Control<wxSlider>(id);
  TheApp().view()->mixer()->form().SetPosition(id, value);
  wxScrollEvent event(type, id, value, slider->HasFlag(wxSL_VERTICAL) ? wxVERTICAL : wxHORIZONTAL);
  event.SetEventObject(slider);
  slider->ProcessWindowEvent(event);
}

class PanelWindowTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    view_ = TheApp().view();
    ASSERT_NE(view_, nullptr);
    mixer_ = view_->mixer();
    ASSERT_NE(mixer_, nullptr);
  }
  void AdjustServices(ShellServices& services) override {
    auto audio = std::make_unique<VirtualAudioBackend>();
    audio_ = audio.get();
    services.audio = std::move(audio);
  }

  CVelmoraDoc& doc() { return view_->doc(); }

  CVelmoraView* view_ = nullptr;
  MixerForm* mixer_ = nullptr;
  VirtualAudioBackend* audio_ = nullptr;  // owned by the shell
};

TEST_F(PanelWindowTest, LoadMoveLevelBuildAndListTheClippedStretches) {
  const std::string a = test::WriteWav(dir_, "a.wav", test::WavSpec{}, Square(44100));
  const std::string b = test::WriteWav(dir_, "b.wav", test::WavSpec{}, Square(22050));
  mixer_->panel().OnFilesDropped({a, b});

  ASSERT_TRUE(doc().slot(0).HasData());
  ASSERT_TRUE(doc().slot(1).HasData());
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const bool loaded = i < 2;
    EXPECT_EQ(Control<wxCheckBox>(ctl::kChannelCheck[i])->GetValue(), loaded);
    EXPECT_EQ(Control<wxSlider>(ctl::kLevel[i])->IsEnabled(), loaded);
    EXPECT_EQ(Control<wxTextCtrl>(ctl::kOffsetEdit[i])->IsEnabled(), loaded);
    EXPECT_EQ(Control<wxTextCtrl>(ctl::kOffsetEdit[i])->GetValue(), "0.000");
    EXPECT_EQ(mixer_->form().GetPosition(ctl::kLevel[i]), doc().slot(i).level);
  }
  EXPECT_TRUE(Control<wxButton>(ctl::kMakeMix)->IsEnabled());
  EXPECT_FALSE(Control<wxSlider>(ctl::kPositionSlider)->IsEnabled());

  // The first channel's level dragged to the top: twice full scale.
  doc().SetModifiedFlag(false);
  Scroll(ctl::kLevel[0], wxEVT_SCROLL_THUMBTRACK, 0);
  EXPECT_EQ(doc().slot(0).level, doc().slot(0).autoLevel) << "not taken while dragging";
  Scroll(ctl::kLevel[0], wxEVT_SCROLL_THUMBRELEASE, 0);
  Scroll(ctl::kLevel[0], wxEVT_SCROLL_CHANGED, 0);
  EXPECT_EQ(doc().slot(0).level, 0);
  EXPECT_TRUE(doc().mixStale());
  EXPECT_TRUE(doc().IsModified());

  wxCommandEvent click(wxEVT_BUTTON, ctl::kMakeMix);
  click.SetEventObject(Control<wxButton>(ctl::kMakeMix));
  Control<wxButton>(ctl::kMakeMix)->ProcessWindowEvent(click);
  ASSERT_TRUE(doc().HasMix());
  EXPECT_EQ(doc().mixFrames(), 44100u);
  EXPECT_FALSE(Control<wxButton>(ctl::kMakeMix)->IsEnabled());
  EXPECT_TRUE(Control<wxSlider>(ctl::kPositionSlider)->IsEnabled());
  EXPECT_EQ(Control<wxSlider>(ctl::kPositionSlider)->GetMax(),
            static_cast<int>(44100 - view_->settings().blockFrames));
  ASSERT_GT(doc().correctionCount(), 0);

  // The list comes from the menu command, through the router.
  EXPECT_EQ(TheApp().router().Execute(cmd::kCorrections), RouteResult::Done);
  CMixStatusDlg* dialog = mixer_->correctionDialog();
  ASSERT_TRUE(dialog->IsShown());
  wxListCtrl* list = dialog->list();
  wxListItem column;
  column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
  ASSERT_TRUE(list->GetColumn(0, column));
  EXPECT_EQ(column.GetText().utf8_string(), "補正位置");
  EXPECT_EQ(column.GetWidth(), 100);
  ASSERT_TRUE(list->GetColumn(1, column));
  EXPECT_EQ(column.GetText().utf8_string(), "長さ");
  EXPECT_EQ(column.GetWidth(), 120);
  EXPECT_EQ(dialog->intervals()->GetSelection(), 0);
  EXPECT_EQ(dialog->intervals()->GetString(7).utf8_string(), "6400μsec");
  ASSERT_EQ(list->GetItemCount(), static_cast<int>(mixer_->corrections().groups().size()));
  EXPECT_EQ(list->GetItemText(0, 0).utf8_string(), "00:00.000000");

  // A row clicked: the position slider and the time go to its start.
  const int last = list->GetItemCount() - 1;
  list->SetItemState(last, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  wxListEvent selected(wxEVT_LIST_ITEM_SELECTED, list->GetId());
  selected.SetEventObject(list);
  list->ProcessWindowEvent(selected);
  const uint32_t start = mixer_->corrections().groups()[last].start;
  EXPECT_EQ(Control<wxSlider>(ctl::kPositionSlider)->GetValue(), static_cast<int>(start));
  EXPECT_EQ(Control<wxTextCtrl>(ctl::kPositionTime)->GetValue().utf8_string(),
            PositionTimeText(start, 44100));

  // Any change to the mix hides the list again.
  Scroll(ctl::kBalance[1], wxEVT_SCROLL_CHANGED, 3);
  EXPECT_EQ(doc().slot(1).balance, 3);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_TRUE(ui_->messages.empty());
}

// Pixels of the toolkit's accent colour (the fill of a slider's track) in the lower half of a
// window, as the toolkit draws it now: blue well above red. GTK draws on its own clock, so the
// widget is drawn here into an image of its own (the calls are looked up in the toolkit wx has
// loaded); elsewhere the count is -1.
int AccentPixelsInLowerHalf(wxWindow& window) {
#ifdef __WXGTK__
  using CreateSurface = void* (*)(int, int, int);
  using Create = void* (*)(void*);
  using Draw = void (*)(void*, void*);
  using Data = unsigned char* (*)(void*);
  using Stride = int (*)(void*);
  using Release = void (*)(void*);
  const auto createSurface =
      reinterpret_cast<CreateSurface>(dlsym(RTLD_DEFAULT, "cairo_image_surface_create"));
  const auto create = reinterpret_cast<Create>(dlsym(RTLD_DEFAULT, "cairo_create"));
  const auto draw = reinterpret_cast<Draw>(dlsym(RTLD_DEFAULT, "gtk_widget_draw"));
  const auto flush = reinterpret_cast<Release>(dlsym(RTLD_DEFAULT, "cairo_surface_flush"));
  const auto data = reinterpret_cast<Data>(dlsym(RTLD_DEFAULT, "cairo_image_surface_get_data"));
  const auto stride =
      reinterpret_cast<Stride>(dlsym(RTLD_DEFAULT, "cairo_image_surface_get_stride"));
  const auto destroy = reinterpret_cast<Release>(dlsym(RTLD_DEFAULT, "cairo_destroy"));
  const auto destroySurface =
      reinterpret_cast<Release>(dlsym(RTLD_DEFAULT, "cairo_surface_destroy"));
  if (!createSurface || !create || !draw || !flush || !data || !stride || !destroy ||
      !destroySurface) {
    return -1;
  }
  // The thumb moved since the toolkit last laid the widget out: lay it out again in place.
  struct Allocation {
    int x, y, width, height;
  };
  using Allocate = void (*)(void*, Allocation*);
  const auto getAllocation =
      reinterpret_cast<Allocate>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocation"));
  const auto allocate = reinterpret_cast<Allocate>(dlsym(RTLD_DEFAULT, "gtk_widget_size_allocate"));
  if (!getAllocation || !allocate) return -1;
  Allocation place{};
  getAllocation(window.GetHandle(), &place);
  allocate(window.GetHandle(), &place);

  const wxSize size = window.GetSize();
  void* surface = createSurface(0 /* ARGB32 */, size.x, size.y);
  void* cr = create(surface);
  draw(window.GetHandle(), cr);
  flush(surface);
  const unsigned char* pixels = data(surface);
  const int rowBytes = stride(surface);
  int count = 0;
  for (int y = size.y / 2; y < size.y; ++y) {
    for (int x = 0; x < size.x; ++x) {
      // B, G, R, A in memory.
      const unsigned char* p =
          pixels + static_cast<std::ptrdiff_t>(y) * rowBytes + static_cast<std::ptrdiff_t>(x) * 4;
      if (p[3] > 200 && p[0] > p[2] + 60) ++count;
    }
  }
  destroy(cr);
  destroySurface(surface);
  return count;
#else
  (void)window;
  return -1;
#endif
}

TEST_F(PanelWindowTest, LevelSlidersFillFromMinUpToTheThumb) {
  const std::string a = test::WriteWav(dir_, "a.wav", test::WavSpec{}, Square(4410));
  mixer_->panel().OnFilesDropped({a});
  auto* level = Control<wxSlider>(ctl::kLevel[0]);
  // Max (0) sits at the top and Min (200) at the bottom, as the labels say.
  Scroll(ctl::kLevel[0], wxEVT_SCROLL_CHANGED, 0);
  EXPECT_EQ(doc().slot(0).level, 0);
  EXPECT_EQ(mixer_->form().GetPosition(ctl::kLevel[0]), 0);
  const int loud = AccentPixelsInLowerHalf(*level);
  Scroll(ctl::kLevel[0], wxEVT_SCROLL_CHANGED, 200);
  EXPECT_EQ(doc().slot(0).level, 200);
  const int quiet = AccentPixelsInLowerHalf(*level);
  if (loud >= 0) {
    EXPECT_GT(loud, 20) << "at Max the track is filled from the bottom";
    EXPECT_LT(quiet, loud / 4) << "at Min the fill is empty";
  }
  // The toolkit runs the slider bottom to top, so the thumb stands where the level says.
  EXPECT_EQ(level->GetValue(), 0);
  EXPECT_TRUE(level->HasFlag(wxSL_INVERSE));
  Scroll(ctl::kLevel[0], wxEVT_SCROLL_CHANGED, 30);
  test::SaveScreenshot(*view_->form(), "mixer-panel-level-30");
}

// What a meter, a clip light or the scale draws, as an image of its client size.
template <typename T>
wxImage Drawn(const T& window) {
  wxBitmap bitmap(window.GetClientSize());
  {
    wxMemoryDC dc(bitmap);
    window.Draw(dc);
  }
  return bitmap.ConvertToImage();
}

// A colour as "#RRGGBB", so that a failure shows it.
std::string Html(const wxColour& colour) {
  return colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}

std::string PixelAt(const wxImage& image, int x, int y) {
  return Html(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)));
}

void Click(wxWindow& window) {
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  click.SetEventObject(&window);
  click.SetPosition(wxPoint(window.GetClientSize().x / 2, window.GetClientSize().y / 2));
  window.ProcessWindowEvent(click);
}

TEST_F(PanelWindowTest, MetersDrawTheBarTheHeldPeakAndAClipLightThatAClickPutsOut) {
  auto* meter = Control<LevelMeter>(ctl::kMeterLeft);
  auto* light = Control<ClipLight>(ctl::kClipLeft);
  ASSERT_NE(meter, nullptr);
  ASSERT_NE(light, nullptr);
  ASSERT_GT(meter->GetClientSize().y, 100);
  int64_t now = 10000;
  meter->clock = [&now] { return now; };
  Form& form = mixer_->form();
  const int x = meter->GetClientSize().x / 2;
  const int bottom = meter->RowOf(0);

  form.SetPosition(ctl::kMeterLeft, 80);
  now += 100;
  form.SetPosition(ctl::kMeterLeft, 30);
  EXPECT_EQ(form.GetPosition(ctl::kMeterLeft), 30);
  wxImage image = Drawn(*meter);
  EXPECT_EQ(PixelAt(image, x, bottom - 1), Html(LevelMeter::Bar())) << "filled from the bottom";
  EXPECT_EQ(PixelAt(image, x, meter->RowOf(30) + 1), Html(LevelMeter::Bar()));
  EXPECT_EQ(PixelAt(image, x, meter->RowOf(30) - 2), Html(LevelMeter::Background()));
  EXPECT_EQ(PixelAt(image, x, meter->RowOf(80)), Html(LevelMeter::Mark())) << "held at the peak";
  EXPECT_EQ(PixelAt(image, x, meter->RowOf(80) - 2), Html(LevelMeter::Background()));

  // The hold over, the mark falls back toward the bar.
  now += MeterBallistics::kHoldMs + 25 * MeterBallistics::kFallStepMs;
  EXPECT_EQ(meter->MarkPercent(), 50);
  image = Drawn(*meter);
  EXPECT_EQ(PixelAt(image, x, meter->RowOf(50)), Html(LevelMeter::Mark()));
  EXPECT_EQ(PixelAt(image, x, meter->RowOf(80)), Html(LevelMeter::Background()));

  // Above -6 dB the bar takes the loud colour.
  form.SetPosition(ctl::kMeterLeft, 90);
  image = Drawn(*meter);
  EXPECT_EQ(PixelAt(image, x, meter->RowOf(85)), Html(LevelMeter::LoudBar()));
  EXPECT_EQ(PixelAt(image, x, meter->RowOf(40)), Html(LevelMeter::Bar()));

  // A full-scale sample lights the clip light; it stays through any level until a click on the
  // light or on the meter puts it out.
  const int lx = light->GetClientSize().x / 2;
  const int ly = light->GetClientSize().y / 2;
  EXPECT_EQ(PixelAt(Drawn(*light), lx, ly), Html(LevelMeter::ClipDark()));
  for (wxWindow* clicked : {static_cast<wxWindow*>(light), static_cast<wxWindow*>(meter)}) {
    form.SetCheck(ctl::kClipLeft, true);
    form.SetPosition(ctl::kMeterLeft, 0);
    EXPECT_EQ(PixelAt(Drawn(*light), lx, ly), Html(LevelMeter::ClipLit()));
    EXPECT_FALSE(Control<LevelMeter>(ctl::kMeterRight)->clipLit()) << "each side its own";
    Click(*clicked);
    EXPECT_FALSE(meter->clipLit());
    EXPECT_EQ(PixelAt(Drawn(*light), lx, ly), Html(LevelMeter::ClipDark()));
  }

  // The scale's ticks stand at the rows where the bar reaches each level.
  LevelScale* scale = nullptr;
  for (wxWindow* child : view_->form()->GetChildren()) {
    if (auto* found = dynamic_cast<LevelScale*>(child)) scale = found;
  }
  ASSERT_NE(scale, nullptr);
  const wxImage marks = Drawn(*scale);
  const int edge = scale->GetClientSize().x - 1;
  const std::string paper = PixelAt(marks, edge, scale->RowOf(-3) + 4);
  for (const auto& [db, percent] :
       {std::pair{0, 100}, std::pair{-6, 50}, std::pair{-12, 25}, std::pair{-48, 0}}) {
    SCOPED_TRACE(db);
    const int row = scale->RowOf(db);
    EXPECT_NEAR(scale->GetPosition().y + row, meter->GetPosition().y + meter->RowOf(percent), 1);
    EXPECT_NE(PixelAt(marks, edge, row), paper) << "a tick";
  }

  form.SetPosition(ctl::kMeterLeft, 75);
  form.SetPosition(ctl::kMeterRight, 40);
  form.SetCheck(ctl::kClipRight, true);
  meter->clock = [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
  test::SaveScreenshot(*view_->form(), "mixer-panel-meters");

  // What one redraw of a meter costs, as the playback's tick causes it.
  const auto start = std::chrono::steady_clock::now();
  constexpr int kRedraws = 500;
  for (int i = 0; i < kRedraws; ++i) {
    form.SetPosition(ctl::kMeterLeft, i % 100);
    meter->Update();
  }
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
      kRedraws;
  std::printf("meter: value set and repainted in %.1f us\n", us);
}

TEST_F(PanelWindowTest, TheChannelMenuOpensFromAnyControlOfItsStrip) {
  const std::string a = test::WriteWav(dir_, "a.wav", test::WavSpec{}, Square(4410));
  mixer_->panel().OnFilesDropped({a});
  std::vector<std::vector<int>> menus;
  mixer_->showMenu = [&](wxMenu& menu, const wxPoint&) {
    std::vector<int> ids;
    for (const wxMenuItem* item : menu.GetMenuItems()) ids.push_back(FromWxId(item->GetId()));
    menus.push_back(ids);
    return true;
  };
  wxFrame* frame = TheApp().frame();
  frame->Raise();
  wxUIActionSimulator mouse;
  mouse.MouseMove(frame->GetScreenPosition() + wxPoint(40, frame->GetSize().y / 2));
  for (int i = 0; i < 20 && !frame->IsActive(); ++i) Pump();
  const auto rightClick = [&](int id) {
    wxWindow* control = wxWindow::FindWindowById(id, view_->form());
    mouse.MouseMove(control->GetScreenPosition() + control->GetSize() / 2);
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    Pump();
  };
  for (int id : {ctl::kLevel[0], ctl::kBalance[0], ctl::kOffsetEdit[0], ctl::kChannelFrame[0]}) {
    SCOPED_TRACE(id);
    menus.clear();
    rightClick(id);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].front(), cmd::kSaveChannel);
    EXPECT_EQ(menus[0].back(), cmd::kGoToOffset);
  }
  // An empty channel, or a control outside the strips: no channel menu.
  menus.clear();
  rightClick(ctl::kChannelFrame[1]);
  rightClick(ctl::kMakeMix);
  EXPECT_TRUE(menus.empty());
  mixer_->showMenu = nullptr;
}

// What `window` shows in its client area, as drawn now.
wxImage Shot(wxWindow& window) {
  window.Refresh(false);
  window.Update();
  wxBitmap shot(window.GetClientSize());
  {
    wxMemoryDC memory(shot);
    wxClientDC source(&window);
    memory.Blit(0, 0, shot.GetWidth(), shot.GetHeight(), &source, 0, 0);
  }
  return shot.ConvertToImage();
}

bool Near(const wxImage& image, int x, int y, const wxColour& colour) {
  const auto close = [](int a, int b) { return std::abs(a - b) <= 24; };
  return close(image.GetRed(x, y), colour.Red()) && close(image.GetGreen(x, y), colour.Green()) &&
         close(image.GetBlue(x, y), colour.Blue());
}

// Whether column x has a pixel of `colour` between rows `from` and `to`.
bool ColumnHas(const wxImage& image, int x, int from, int to, const wxColour& colour) {
  for (int y = from; y < to; ++y) {
    if (Near(image, x, y, colour)) return true;
  }
  return false;
}

// Quiet but for a loud burst at three quarters of a second, where two of them clip together.
std::vector<uint8_t> QuietWithABurst(uint32_t frames) {
  std::vector<int16_t> samples(std::size_t{frames} * 2, 1000);
  for (std::size_t i = 33075 * 2; i < 34000 * 2; ++i)
    samples[i] = (i / 2) % 2 == 0 ? 30000 : -30000;
  return test::Pcm16(samples);
}

void MouseAt(wxWindow& window, wxEventType type, int x, bool shift) {
  wxMouseEvent event(type);
  event.SetPosition(wxPoint(x, window.GetClientSize().y / 2));
  event.m_leftDown = type != wxEVT_LEFT_UP;
  event.SetShiftDown(shift);
  event.SetEventObject(&window);
  window.ProcessWindowEvent(event);
}

// The waveform under the position slider: the clipped stretch as red ticks at its x, the marks
// as flags, the play position as a line that a click moves and that follows the playback, and a
// stale mix greyed.
TEST_F(PanelWindowTest, TheWaveformShowsClipsMarksAndAPositionThatFollowsThePlayback) {
  const std::string a = test::WriteWav(dir_, "a.wav", test::WavSpec{}, QuietWithABurst(44100));
  const std::string b = test::WriteWav(dir_, "b.wav", test::WavSpec{}, QuietWithABurst(44100));
  mixer_->panel().OnFilesDropped({a, b});
  mixer_->panel().MakeMix();
  ASSERT_TRUE(test::RunUntil([&] { return doc().HasMix() && !doc().workerBusy(); },
                             std::chrono::seconds(10), std::chrono::milliseconds(5)));
  ASSERT_GT(doc().correctionCount(), 0);
  WaveOverviewWindow& overview = *mixer_->overview();
  ASSERT_TRUE(overview.IsShownOnScreen());
  overview.Poll();
  const int width = overview.GetClientSize().x;
  const int height = overview.GetClientSize().y;
  ASSERT_GT(width, 300);
  ASSERT_GE(height, 40);
  const uint32_t frames = doc().mixFrames();

  wxImage image = Shot(overview);
  const int clipX = XOfFrame(doc().corrections().front().start, frames, width);
  EXPECT_TRUE(Near(image, clipX, 1, WaveOverviewWindow::kClip)) << clipX;
  EXPECT_TRUE(Near(image, clipX, height - 2, WaveOverviewWindow::kClip));
  EXPECT_FALSE(ColumnHas(image, clipX - 40, 0, height, WaveOverviewWindow::kClip));
  EXPECT_TRUE(ColumnHas(image, clipX, height / 4, height * 3 / 4, WaveOverviewWindow::kWave))
      << "the loud part drawn";
  EXPECT_TRUE(Near(image, 0, height / 2 + 2, WaveOverviewWindow::kPosition)) << "at the start";

  // Shift+click sets the start mark; a click moves the position there.
  MouseAt(overview, wxEVT_LEFT_DOWN, width / 4, true);
  EXPECT_EQ(doc().startMark(), FrameAtX(width / 4, frames, width));
  MouseAt(overview, wxEVT_LEFT_DOWN, width / 2, false);
  MouseAt(overview, wxEVT_LEFT_UP, width / 2, false);
  EXPECT_EQ(doc().position(), FrameAtX(width / 2, frames, width));
  EXPECT_EQ(mixer_->form().GetPosition(ctl::kPositionSlider), static_cast<int>(doc().position()));
  image = Shot(overview);
  EXPECT_TRUE(Near(image, width / 4, height / 2 + 2, WaveOverviewWindow::kMark));
  EXPECT_TRUE(Near(image, width / 4 + 3, 4, WaveOverviewWindow::kMark)) << "its flag points right";
  EXPECT_TRUE(Near(image, width / 2, height / 2 + 2, WaveOverviewWindow::kPosition));
  EXPECT_FALSE(Near(image, 0, height / 2 + 2, WaveOverviewWindow::kPosition))
      << "the old line gone";

  // Playing from the start mark: the line follows the frames played.
  Send(cmd::kGoToStart);
  ASSERT_EQ(doc().position(), doc().startMark());
  Send(cmd::kPlay);
  ASSERT_EQ(doc().transportState(), TransportState::Playing);
  const int startX = *overview.positionX();
  ASSERT_TRUE(test::RunUntil(
      [&] {
        audio_->AdvanceOutput(2048);
        return overview.positionX() && *overview.positionX() > startX + 20;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(5)));
  image = Shot(overview);
  const int playedX = *overview.positionX();
  EXPECT_TRUE(Near(image, playedX, height / 2 + 2, WaveOverviewWindow::kPosition)) << playedX;
  EXPECT_NEAR(playedX, XOfFrame(doc().position(), frames, width), 2);
  Send(cmd::kStop);

  // A change to the mix greys it until it is made again.
  Scroll(ctl::kBalance[1], wxEVT_SCROLL_CHANGED, 3);
  ASSERT_TRUE(doc().mixStale());
  overview.Poll();
  image = Shot(overview);
  EXPECT_TRUE(ColumnHas(image, clipX, height / 4, height * 3 / 4, WaveOverviewWindow::kStaleWave));
  EXPECT_FALSE(ColumnHas(image, clipX, height / 4, height * 3 / 4, WaveOverviewWindow::kWave));
  EXPECT_TRUE(ui_->messages.empty()) << ::testing::PrintToString(ui_->Texts());
}

// Each channel's card says what it holds, the whole path as its tooltip, a long name shortened in
// the middle, a red mark while a take is recorded into it; the waveform menu item hides the
// waveform and gives its room back.
TEST_F(PanelWindowTest, TheChannelsColumnNamesTheFilesAndTheWaveformCanBeHidden) {
  const std::string name =
      "とても長い名前のファイルで列の幅には収まらないのでまんなかを省略して表示する.wav";
  const std::string a = test::WriteWav(dir_, name, test::WavSpec{}, QuietWithABurst(44100));
  mixer_->panel().OnFilesDropped({a});
  ChannelInfoWindow& channels = *mixer_->channels();
  channels.Poll();
  Shot(*channels.card(0));
  EXPECT_EQ(channels.card(0)->GetToolTipText().utf8_string(), a);
  const std::string shown = channels.shownName(0).utf8_string();
  EXPECT_NE(shown, name);
  EXPECT_NE(shown.find("..."), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(0, 6), name.substr(0, 6)) << "its start kept";
  EXPECT_EQ(shown.substr(shown.size() - 4), ".wav") << "and its end";

  // Recording goes into the first free channel: a red mark on its card, then the unsaved take.
  Send(cmd::kRecord);
  ASSERT_EQ(doc().transportState(), TransportState::Recording)
      << ::testing::PrintToString(ui_->Texts());
  channels.Poll();
  const wxRect mark = channels.recordMarkRect(1);
  const wxColour red(0xE0, 0x20, 0x20);
  EXPECT_TRUE(
      Near(Shot(*channels.card(1)), mark.x + mark.width / 2, mark.y + mark.height / 2, red));
  EXPECT_FALSE(
      Near(Shot(*channels.card(2)), mark.x + mark.width / 2, mark.y + mark.height / 2, red));
  audio_->AdvanceInput(QuietWithABurst(44100));
  Send(cmd::kStop);
  ASSERT_TRUE(doc().slot(1).HasData());
  channels.Poll();
  Shot(*channels.card(1));
  EXPECT_EQ(channels.shownName(1).utf8_string(), "未保存の録音");
  EXPECT_FALSE(
      Near(Shot(*channels.card(1)), mark.x + mark.width / 2, mark.y + mark.height / 2, red));

  const int formHeight = view_->form()->GetSize().y;
  EXPECT_TRUE(mixer_->overview()->IsShown());
  Send(cmd::kShowWaveform);
  EXPECT_FALSE(mixer_->overview()->IsShown());
  EXPECT_FALSE(view_->settings().showWaveform);
  EXPECT_LT(view_->form()->GetSize().y, formHeight) << "the window gives its room back";
  Send(cmd::kShowWaveform);
  EXPECT_TRUE(mixer_->overview()->IsShown());
}

TEST_F(PanelWindowTest, EveryControlFitsTheFormWithoutOverlapping) {
  wxWindow* form = view_->form();
  const wxRect bounds(wxPoint(0, 0), form->GetClientSize());
  std::vector<wxWindow*> controls;
  for (wxWindow* child : form->GetChildren()) {
    if (child->IsTopLevel()) continue;
    SCOPED_TRACE(child->GetId());
    EXPECT_TRUE(bounds.Contains(child->GetRect())) << "inside the form";
    if (dynamic_cast<wxStaticBox*>(child) != nullptr) continue;
    if (auto* edit = dynamic_cast<wxTextCtrl*>(child)) {
      // Room for the widest offset or time with the entry's frame.
      const wxSize text = edit->GetTextExtent("3600.000");
      EXPECT_GE(edit->GetSize().x, text.x + 8) << "not clipped";
      EXPECT_GE(edit->GetSize().y, edit->GetCharHeight() + 4) << "not clipped";
    }
    if (dynamic_cast<wxButton*>(child) != nullptr) {
      EXPECT_GE(child->GetSize().y, child->GetBestSize().y) << "not clipped";
      EXPECT_GE(child->GetSize().x, child->GetBestSize().x) << "not clipped";
    }
    controls.push_back(child);
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      EXPECT_FALSE(controls[i]->GetRect().Intersects(controls[j]->GetRect()))
          << controls[i]->GetId() << " " << controls[i]->GetLabel() << " and "
          << controls[j]->GetId() << " " << controls[j]->GetLabel();
    }
  }
  EXPECT_EQ(Control<wxButton>(ctl::kTuningButton)->GetLabel().utf8_string(), "440Hz再生");
}

}  // namespace
}  // namespace velmora
