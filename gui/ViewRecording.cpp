/*
 * Shows the recording countdown and holds the recording's windows. CountdownWnd is a small
 * borderless frame that stays on top, floats over the view's top-level window and paints one large
 * number centred in a pale box. It is sized from the first number it shows and centred over the
 * view once; later numbers only repaint it. ViewRecording owns the countdown and the record setup
 * window, reaches the recorder and its device through the studio, and once the view first updates
 * it offers the work left over, after the window shows.
 */
#include "ViewRecording.h"

#include <wx/dcbuffer.h>
#include <wx/statusbr.h>

#include "MainFrame.h"
#include "MixerForm.h"
#include "RecordSetupDlg.h"
#include "UiFont.h"
#include "VelmoraApp.h"
#include "VelmoraView.h"
#include "app/Studio.h"

namespace velmora {

namespace {

constexpr int kNumberPixels = 150;
constexpr int kMargin = 50;
const wxColour kBackground(255, 255, 224);
const wxColour kNumberColour(0, 0, 128);

}  // namespace

CountdownWnd::CountdownWnd(wxWindow* view)
    : wxFrame(wxGetTopLevelParent(view), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxBORDER_SIMPLE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT,
              "dialog161"),
      view_(view) {
  font_ = UiFont(10);
  // A pixel height of 150 replaces the point size, so the digits are the same size whatever the
  // screen's resolution.
  font_.SetPixelSize(wxSize(0, kNumberPixels));
  font_.SetWeight(wxFONTWEIGHT_NORMAL);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CountdownWnd::OnPaint, this);
}

void CountdownWnd::ShowNumber(int seconds) {
  number_ = seconds;
  // Size and place are fixed by the first call only: the client area is the number's extent plus
  // 50 pixels each way, and later numbers are centred in that same box.
  if (!placed_) {
    placed_ = true;
    wxClientDC dc(this);
    dc.SetFont(font_);
    const wxSize text = dc.GetTextExtent(wxString::Format("%d", seconds));
    SetClientSize(text.x + kMargin, text.y + kMargin);
    const wxRect over = view_->GetScreenRect();
    const wxSize size = GetSize();
    // Centres the frame over the view, e.g. a view at x 100 that is 600 wide and a frame 200 wide
    // give x = 100 + (600 - 200) / 2 = 300.
    Move(over.x + (over.width - size.x) / 2, over.y + (over.height - size.y) / 2);
  }
  Show();
  Raise();
  Refresh();
  // Update paints at once, so each number shows even before the event loop runs again.
  Update();
}

void CountdownWnd::Hide() {
  wxFrame::Hide();
}

void CountdownWnd::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(kBackground));
  dc.Clear();
  dc.SetFont(font_);
  dc.SetTextForeground(kNumberColour);
  // The digits draw without a box of their own over the cleared background.
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const wxString text = wxString::Format("%d", number_);
  const wxSize extent = dc.GetTextExtent(text);
  const wxSize client = GetClientSize();
  dc.DrawText(text, (client.x - extent.x) / 2, (client.y - extent.y) / 2);
}

ViewRecording::ViewRecording(CVelmoraView& view)
    : view_(view),
      countdown_(new CountdownWnd(view.form())),
      setupWindow_(std::make_unique<WxRecordSetupWindow>()) {}

ViewRecording::~ViewRecording() = default;

RecordSetupWindow& ViewRecording::setupWindow() {
  return *setupWindow_;
}

Recorder& ViewRecording::recorder() {
  return view_.studio().recorder();
}

WaveDevice& ViewRecording::recordDevice() {
  return view_.studio().recordDevice();
}

// CallAfter runs the offer on a later pass of the event loop, not inside the initial update.
void ViewRecording::OnInitialUpdate() {
  // Once the window shows: the question comes over it.
  view_.form()->CallAfter([this] { view_.studio().OfferLeftWork(); });
}

}  // namespace velmora
