/*
 * Draws a vertical level bar with a held peak mark, a clip light beside it and a dB scale lined up
 * with it. LevelMeter keeps the level, the mark and the clip state in ballistics_, timed by the
 * replaceable millisecond clock. SetValue repaints only when the level or the mark changed, and it
 * arms a one-shot timer for the mark's next move. ClipLight registers with its meter, which
 * refreshes it whenever the clip state changes, and a click on either one puts the light out.
 * LevelScale puts each dB label at the row the meter uses for that level, translated between the
 * two windows.
 */
#include "LevelMeter.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmora {

namespace {

// The percent the bar reaches at `db` below full scale.
double PercentOfDb(double db) {
  // Converts dB to an amplitude percent: −6 dB gives about 50.1, and −20 dB gives 10.
  return 100.0 * std::pow(10.0, db / 20.0);
}

// Rows above this level, about 50.1 percent, are drawn in the loud colour.
const double kLoudPercent = PercentOfDb(-6);

int64_t SteadyMs() {
  using namespace std::chrono;
  // A steady clock, so that the mark's hold times do not jump when the wall clock is changed.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

wxColour Frame() {
  return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
}

constexpr int kMarkRows = 2;
constexpr int kTickLength = 3;

}  // namespace

// ---- LevelMeter ----

LevelMeter::LevelMeter(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize,
               wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      clock(SteadyMs),
      holdTimer_(this) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &LevelMeter::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &LevelMeter::OnClick, this);
  Bind(wxEVT_TIMER, &LevelMeter::OnHoldTimer, this);
}

LevelMeter::~LevelMeter() {
  holdTimer_.Stop();
}

void LevelMeter::SetValue(int percent) {
  const int64_t now = clock();
  // The old level and mark are taken at the same `now`, so a repeated equal value causes no
  // repaint.
  const int oldLevel = ballistics_.level();
  const int oldMark = ballistics_.MarkAt(now);
  ballistics_.Show(percent, now);
  if (ballistics_.level() != oldLevel || ballistics_.MarkAt(now) != oldMark) Refresh(false);
  const std::optional<int64_t> next = ballistics_.NextMarkMove(now);
  if (next) {
    // The timer is clamped to at least 1 ms, so a move that is already due still gets a positive
    // interval.
    holdTimer_.StartOnce(static_cast<int>(std::max<int64_t>(*next - now, 1)));
  } else {
    holdTimer_.Stop();
  }
}

void LevelMeter::SetClip(bool lit) {
  // Setting the same state again does nothing, not even a repaint of the light.
  if (lit == ballistics_.clipped()) return;
  if (lit) {
    ballistics_.LightClip();
  } else {
    ballistics_.ClearClip();
  }
  // The light is null until a ClipLight attaches itself to this meter.
  if (light_ != nullptr) light_->Refresh(false);
}

void LevelMeter::OnHoldTimer(wxTimerEvent&) {
  // The mark moves on its own: the same value again repaints and sets the next wake-up.
  SetValue(ballistics_.level());
  Refresh(false);
}

void LevelMeter::OnClick(wxMouseEvent& event) {
  ClearClip();
  event.Skip();
}

int LevelMeter::RowOf(double percent) const {
  const int height = GetClientSize().y;
  const int top = 1;
  const int bottom = std::max(height - 1, top);
  // Maps 0..100 onto the rows inside the 1-pixel frame, from the bottom up. In a 102-pixel meter,
  // 50 percent is row 101 − lround(0.5 × 100) = 51. Values outside the range are clamped, and a
  // meter 2 pixels tall or less puts every level on row 1.
  return bottom -
         static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0) / 100.0 * (bottom - top)));
}

void LevelMeter::Draw(wxDC& dc) const {
  const wxSize size = GetClientSize();
  const int inner = std::max(size.x - 2, 0);
  const int bottom = RowOf(0);
  dc.SetPen(wxPen(Frame()));
  dc.SetBrush(wxBrush(Background()));
  dc.DrawRectangle(0, 0, size.x, size.y);
  dc.SetPen(*wxTRANSPARENT_PEN);

  const int top = RowOf(ballistics_.level());
  const int loud = RowOf(kLoudPercent);
  // A smaller row is higher up, so the loud segment exists only when the level is above −6 dB.
  if (top < loud) {
    dc.SetBrush(wxBrush(LoudBar()));
    dc.DrawRectangle(1, top, inner, loud - top);
  }
  const int quietTop = std::max(top, loud);
  if (quietTop < bottom) {
    dc.SetBrush(wxBrush(Bar()));
    dc.DrawRectangle(1, quietTop, inner, bottom - quietTop);
  }
  const int mark = ballistics_.MarkAt(clock());
  if (mark > 0) {
    // The mark's two rows are kept above the baseline, so a low peak still shows; a mark of 0 is
    // not drawn at all.
    const int row = std::min(RowOf(mark), bottom - kMarkRows);
    dc.SetBrush(wxBrush(Mark()));
    dc.DrawRectangle(1, row, inner, kMarkRows);
  }
}

void LevelMeter::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  Draw(dc);
}

// ---- ClipLight ----

ClipLight::ClipLight(wxWindow* parent, wxWindowID id, LevelMeter& meter)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize,
               wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      meter_(meter) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // Registers with the meter so that SetClip refreshes this light.
  meter_.SetLight(this);
  Bind(wxEVT_PAINT, &ClipLight::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
    meter_.ClearClip();
    event.Skip();
  });
}

void ClipLight::Draw(wxDC& dc) const {
  const wxSize size = GetClientSize();
  dc.SetPen(wxPen(Frame()));
  dc.SetBrush(wxBrush(meter_.clipLit() ? LevelMeter::ClipLit() : LevelMeter::ClipDark()));
  dc.DrawRectangle(0, 0, size.x, size.y);
}

void ClipLight::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  Draw(dc);
}

// ---- LevelScale ----

LevelScale::LevelScale(wxWindow* parent, const LevelMeter& meter)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      meter_(meter) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &LevelScale::OnPaint, this);
}

int LevelScale::RowOf(int db) const {
  // Both positions are relative to the parent, so the meter's row is moved into this window's
  // coordinates and the ticks line up with the bar.
  return meter_.GetPosition().y + meter_.RowOf(PercentOfDb(db)) - GetPosition().y;
}

wxFont LevelScale::LabelFont(wxDC& dc) const {
  wxFont font = GetFont();
  const int room = GetClientSize().x - kTickLength - 1;
  // Steps the font down one point at a time until the widest label fits beside the ticks; if none
  // fits, it ends at 6 points, and a font already at 5 points or less is kept as it is.
  for (int points = font.GetPointSize(); points > 5; --points) {
    font.SetPointSize(points);
    dc.SetFont(font);
    int widest = 0;
    for (int db : kMarksDb)
      widest = std::max(widest, dc.GetTextExtent(wxString::Format("%d", db)).x);
    if (widest <= room) break;
  }
  return font;
}

void LevelScale::Draw(wxDC& dc) const {
  const wxSize size = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  // Fills with the parent's colour, so the scale reads as part of the panel rather than a box.
  dc.SetBrush(wxBrush(GetParent()->GetBackgroundColour()));
  dc.DrawRectangle(0, 0, size.x, size.y);
  dc.SetFont(LabelFont(dc));
  const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  dc.SetTextForeground(ink);
  dc.SetPen(wxPen(ink));
  for (int db : kMarksDb) {
    const int row = RowOf(db);
    dc.DrawLine(size.x - kTickLength, row, size.x, row);
    const wxString label = wxString::Format("%d", db);
    const wxSize text = dc.GetTextExtent(label);
    // Centres each label on its tick but keeps it inside the window, so the top and bottom labels
    // are not cut off.
    const int y = std::clamp(row - text.y / 2, 0, std::max(size.y - text.y, 0));
    dc.DrawText(label, size.x - kTickLength - 1 - text.x, y);
  }
}

void LevelScale::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  Draw(dc);
}

}  // namespace velmora
