/*
 * Builds the menu bar, the tool bar and the accelerator table from core's command tables, handing
 * wx each program id through ToWxId. BuildMenuBar and ReplaceMenuItems both fill menus through
 * AppendEntries, which calls BuildMenu for each submenu, so entries nest to any depth. Captions
 * pass through MenuLabel and prompts through PromptOf, so an item without a prompt of its own
 * shows its command's.
 */
#include "Menus.h"

#include <wx/bmpbndl.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <vector>

#include "ToolBarArt.h"
#include "app/CommandTable.h"

namespace velmora {

namespace {

wxString FromUtf8(const std::string& text) {
  return wxString::FromUTF8(text.c_str());
}

// Declared ahead because AppendEntries and BuildMenu call each other for nested submenus.
void AppendEntries(wxMenu& menu, const std::vector<MenuEntry>& entries);

wxMenu* BuildMenu(const std::vector<MenuEntry>& entries) {
  auto* menu = new wxMenu;
  AppendEntries(*menu, entries);
  return menu;
}

void AppendEntries(wxMenu& menu, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& entry : entries) {
    switch (entry.kind) {
      case MenuEntry::Kind::Separator:
        menu.AppendSeparator();
        break;
      case MenuEntry::Kind::Submenu:
        menu.AppendSubMenu(BuildMenu(entry.children), MenuLabel(entry.caption));
        break;
      case MenuEntry::Kind::Item:
        // A command with a check mark becomes a check item, so a later update event can set or
        // clear its mark.
        menu.Append(ToWxId(entry.id), MenuLabel(entry.caption), FromUtf8(PromptOf(entry)),
                    HasCheckMark(entry.id) ? wxITEM_CHECK : wxITEM_NORMAL);
        break;
    }
  }
}

}  // namespace

wxString MenuLabel(const std::string& caption) {
#ifdef __WXMSW__
  return FromUtf8(caption);  // Windows draws the text after the tab as it stands
#else
  return FromUtf8(MnemonicBeforeKeyText(caption));
#endif
}

std::string PromptOf(const MenuEntry& item) {
  return item.prompt.empty() ? CommandTextOf(item.id).prompt : item.prompt;
}

void ReplaceMenuItems(wxMenu& menu, const std::vector<MenuEntry>& entries) {
  while (menu.GetMenuItemCount() > 0) menu.Destroy(menu.FindItemByPosition(0));
  AppendEntries(menu, entries);
}

wxMenuBar* BuildMenuBar() {
  auto* bar = new wxMenuBar;
  for (const MenuEntry& top : MainMenu()) {
    bar->Append(BuildMenu(top.children), MenuLabel(top.caption));
  }
  return bar;
}

bool LoadToolBar(wxToolBar& bar) {
  bar.SetToolBitmapSize(wxSize(16, 15));
  for (int id : ToolBarLayout()) {
    if (id == kToolSeparator) {
      bar.AddSeparator();
      continue;
    }
    const CommandText text = CommandTextOf(id);
    const wxBitmapBundle image = ToolImage(id);
    // One missing image makes LoadToolBar return false before Realize, and CreateBars then fails.
    if (!image.IsOk()) return false;
    bar.AddTool(ToWxId(id), wxEmptyString, image, wxBitmapBundle(),
                HasCheckMark(id) ? wxITEM_CHECK : wxITEM_NORMAL, FromUtf8(text.toolTip),
                FromUtf8(text.prompt));
  }
  return bar.Realize();
}

wxAcceleratorTable BuildAccelerators() {
  std::vector<wxAcceleratorEntry> entries;
  for (const Accelerator& a : Accelerators()) {
    entries.emplace_back(a.ctrl ? wxACCEL_CTRL : wxACCEL_NORMAL, a.key == ' ' ? WXK_SPACE : a.key,
                         ToWxId(a.id));
  }
  return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

}  // namespace velmora
