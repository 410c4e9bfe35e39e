#pragma once
// The main form's level meters, drawn here from what core says: LevelMeter is one side's bar
// (filled from the bottom with the percent core sets) with its peak-hold mark, ClipLight the
// small light over it, LevelScale the dB marks beside the bars. The hold, the fall and the clip
// latch are core's (panel/MeterBallistics.h); these windows only draw them. A new value repaints
// its own meter and nothing else. User-interface thread only.

#include <wx/timer.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>

#include "panel/MeterBallistics.h"

class wxDC;

namespace velmora {

class ClipLight;

class LevelMeter : public wxWindow {
 public:
  // Fixed colours, so that a look at the pixels can tell the parts apart.
  static wxColour Background() { return {20, 20, 20}; }
  static wxColour Bar() { return {40, 200, 60}; }      // up to -6 dB
  static wxColour LoudBar() { return {240, 190, 0}; }  // above -6 dB
  static wxColour Mark() { return {250, 250, 250}; }   // the peak-hold mark
  static wxColour ClipLit() { return {240, 0, 0}; }
  static wxColour ClipDark() { return {70, 20, 20}; }

  LevelMeter(wxWindow* parent, wxWindowID id);
  ~LevelMeter() override;

  // The bar's percent, 0..100.
  void SetValue(int percent);
  int GetValue() const { return ballistics_.level(); }
  // Lit: a sample reached full scale; the light stays until ClearClip (a click on either window).
  void SetClip(bool lit);
  void ClearClip() { SetClip(false); }
  bool clipLit() const { return ballistics_.clipped(); }
  // Where the mark stands now.
  int MarkPercent() const { return ballistics_.MarkAt(clock()); }

  // The client row where a bar of `percent` ends (100: the top row of the bar's room, 0: just
  // below its bottom row).
  int RowOf(double percent) const;
  // Draws the meter as its paint does, at the clock's time, into `dc` of the client size.
  void Draw(wxDC& dc) const;

  void SetLight(ClipLight* light) { light_ = light; }

  // Milliseconds on a steady clock; tests set their own.
  std::function<int64_t()> clock;

  bool AcceptsFocus() const override { return false; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnClick(wxMouseEvent& event);
  void OnHoldTimer(wxTimerEvent& event);
  // Repaints when the mark or the bar would look different, and wakes up when the mark next
  // moves on its own.
  void Follow(int oldLevel, int oldMark, int64_t now);

  MeterBallistics ballistics_;
  wxTimer holdTimer_;
  ClipLight* light_ = nullptr;
};

// The clip light over a meter: lit while the meter's clip is; a click puts it out.
class ClipLight : public wxWindow {
 public:
  ClipLight(wxWindow* parent, wxWindowID id, LevelMeter& meter);
  LevelMeter& meter() { return meter_; }
  void Draw(wxDC& dc) const;
  bool AcceptsFocus() const override { return false; }

 private:
  void OnPaint(wxPaintEvent& event);
  LevelMeter& meter_;
};

// Marks at 0, -3, -6, -12, -24 and -48 dB, each at the height where the bar of `meter` (a sibling
// to its right) reaches that level: 100 × 10^(dB / 20) percent.
class LevelScale : public wxWindow {
 public:
  static constexpr int kMarksDb[] = {0, -3, -6, -12, -24, -48};

  LevelScale(wxWindow* parent, const LevelMeter& meter);
  // The client row of the mark of `db`.
  int RowOf(int db) const;
  void Draw(wxDC& dc) const;
  bool AcceptsFocus() const override { return false; }

 private:
  void OnPaint(wxPaintEvent& event);
  // The largest font, up to the window's own, whose widest label fits beside the ticks.
  wxFont LabelFont(wxDC& dc) const;
  const LevelMeter& meter_;
};

}  // namespace velmora
