/*
 * Reads and writes the form's controls by id: each call finds the window with that id under form_
 * and acts on it according to its concrete type, tried in a fixed order through dynamic_cast.
 * Setters do nothing when no window has the id or its type is not handled, while GetPosition then
 * gives 0 and GetText an empty string. Slider positions pass through NativeSliderValue both when
 * set and when read, so callers work in the form's values, not the toolkit's mirrored ones.
 */
#include "WxForm.h"

#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "DialogFields.h"
#include "LevelMeter.h"
#include "UpDownControl.h"

namespace velmora {

namespace {

// A slider made with wxSL_INVERSE (the main form's level and master volume sliders, so that the
// toolkit fills them from the bottom) holds the mirror of the position the form means.
int NativeSliderValue(const wxSlider& slider, int value) {
  // For example, with a range of 0 to 100, position 30 is stored as 70 and read back as 30.
  return slider.HasFlag(wxSL_INVERSE) ? slider.GetMin() + slider.GetMax() - value : value;
}

}  // namespace

wxWindow* WxForm::Find(int id) const {
  // Searches only among form_'s children, giving null when none has the id.
  return wxWindow::FindWindowById(id, form_);
}

void WxForm::SetRange(int id, int min, int max) {
  wxWindow* w = Find(id);
  if (auto* slider = dynamic_cast<wxSlider*>(w)) {
    // Keeps the range at least one step wide: SetRange(id, 5, 5) gives 5 to 6.
    slider->SetRange(min, std::max(max, min + 1));
  } else if (auto* updown = dynamic_cast<UpDownControl*>(w)) {
    updown->SetRange(min, max);
  } else if (auto* spin = dynamic_cast<wxSpinButton*>(w)) {
    spin->SetRange(min, max);
  } else if (auto* gauge = dynamic_cast<wxGauge*>(w)) {
    // A gauge takes only the span, at least 1: SetRange(id, 10, 40) gives a range of 30.
    gauge->SetRange(std::max(max - min, 1));
  }
}

void WxForm::SetPosition(int id, int position) {
  wxWindow* w = Find(id);
  if (auto* slider = dynamic_cast<wxSlider*>(w)) {
    // Clamped before mirroring, so the mirrored value also stays inside the range.
    slider->SetValue(
        NativeSliderValue(*slider, std::clamp(position, slider->GetMin(), slider->GetMax())));
  } else if (auto* updown = dynamic_cast<UpDownControl*>(w)) {
    updown->SetValue(position);
  } else if (auto* spin = dynamic_cast<wxSpinButton*>(w)) {
    spin->SetValue(position);
  } else if (auto* gauge = dynamic_cast<wxGauge*>(w)) {
    gauge->SetValue(std::clamp(position, 0, gauge->GetRange()));
  } else if (auto* meter = dynamic_cast<LevelMeter*>(w)) {
    meter->SetValue(position);
  }
}

int WxForm::GetPosition(int id) const {
  wxWindow* w = Find(id);
  if (auto* slider = dynamic_cast<wxSlider*>(w))
    return NativeSliderValue(*slider, slider->GetValue());
  if (auto* updown = dynamic_cast<UpDownControl*>(w)) return updown->GetValue();
  if (auto* spin = dynamic_cast<wxSpinButton*>(w)) return spin->GetValue();
  if (auto* gauge = dynamic_cast<wxGauge*>(w)) return gauge->GetValue();
  if (auto* meter = dynamic_cast<LevelMeter*>(w)) return meter->GetValue();
  return 0;
}

void WxForm::SetTickFrequency(int id, int frequency) {
  if (auto* slider = dynamic_cast<wxSlider*>(Find(id))) slider->SetTickFreq(std::max(frequency, 1));
}

void WxForm::SetText(int id, const std::string& text) {
  wxWindow* w = Find(id);
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
    // ChangeValue, unlike SetValue, sends no text-changed event.
    edit->ChangeValue(wxString::FromUTF8(text));
  } else if (w != nullptr) {
    w->SetLabel(wxString::FromUTF8(text));
  }
}

std::string WxForm::GetText(int id) const {
  wxWindow* w = Find(id);
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) return FieldText(*edit);
  return w != nullptr ? w->GetLabel().utf8_string() : std::string();
}

void WxForm::SelectAllAndFocus(int id) {
  if (auto* edit = dynamic_cast<wxTextCtrl*>(Find(id))) FocusField(*edit);
}

void WxForm::Enable(int id, bool enabled) {
  if (wxWindow* w = Find(id)) w->Enable(enabled);
}

void WxForm::SetCheck(int id, bool checked) {
  wxWindow* w = Find(id);
  if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
    check->SetValue(checked);
  } else if (auto* light = dynamic_cast<ClipLight*>(w)) {
    // A ClipLight shows its meter's clip state.
    light->meter().SetClip(checked);
  }
}

}  // namespace velmora
