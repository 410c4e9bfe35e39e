// The program's message boxes and file choosers as wx shows them: errors with the stop icon and
// questions with the warning icon, the Japanese buttons with their mnemonics under a non-UTF-8
// locale, the answer of each button, and the titles of the Open and Save As choosers; under the
// same locale the toolkit's own texts (the choosers' buttons, the help window's tabs and buttons)
// are Japanese too.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/wx.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DialogLayout.h"
#include "GuiTestMain.h"
#include "MainFrame.h"
#include "ShellFixture.h"
#include "WxUi.h"
#include "seams/CommandIds.h"

namespace velmora {
namespace {

using test::U;

// Compares two bitmaps by their RGB bytes only, since wxImage keeps alpha apart from GetData. A
// bitmap that is not OK, or one of another size, never matches; for a 32x32 icon the comparison
// covers 32*32*3 = 3072 bytes.
bool SameImage(const wxBitmap& a, const wxBitmap& b) {
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
  const wxImage left = a.ConvertToImage();
  const wxImage right = b.ConvertToImage();
  const size_t bytes = static_cast<size_t>(left.GetWidth()) * left.GetHeight() * 3;
  return std::equal(left.GetData(), left.GetData() + bytes, right.GetData());
}

// A locale whose encoding is not UTF-8, as an English desktop without UTF-8 has, while it lives.
class CLocale {
 public:
  // The full LC_ALL setting is saved before the switch to "C" so that the destructor can restore
  // it; a null answer from the query falls back to "C".
  CLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current != nullptr ? current : "C";
    std::setlocale(LC_ALL, "C");
  }
  ~CLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  // Copying is deleted so that only one object restores the saved setting.
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  std::string saved_;
};

class MessageBoxWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::WxReady()) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    // The locale switches only after the display check, so a skipped test leaves the process
    // locale as it was. TearDown destroys the object, which restores the locale before the next
    // test.
    locale_ = std::make_unique<CLocale>();
  }
  void TearDown() override { locale_.reset(); }

  WxUi ui_;

 private:
  std::unique_ptr<CLocale> locale_;
};

// Every window under `window`, itself included.
void CollectWindows(wxWindow& window, std::vector<wxWindow*>& all) {
  // Depth-first, with the parent pushed before its children, so all[0] is always `window`.
  all.push_back(&window);
  for (wxWindow* child : window.GetChildren()) CollectWindows(*child, all);
}

TEST_F(MessageBoxWindowTest, IconsButtonsAndAnswers) {
  // Each case holds the icon and buttons passed to ShowMessage, the wx icon style whose art the
  // box must show, the labels expected in any order, the id of the button to press and the answer
  // that press must give. Exclamation is expected to show the same art as Warning.
  const struct {
    const char* name;
    MessageIcon icon;
    MessageButtons buttons;
    long iconStyle;
    std::vector<const char*> labels;
    int press;
    Answer answer;
  } cases[] = {
      {"error", MessageIcon::Stop, MessageButtons::Ok, wxICON_ERROR, {"OK"}, wxID_OK, Answer::Ok},
      {"question",
       MessageIcon::Warning,
       MessageButtons::YesNo,
       wxICON_WARNING,
       {"はい(&Y)", "いいえ(&N)"},
       wxID_YES,
       Answer::Yes},
      {"question-no",
       MessageIcon::Warning,
       MessageButtons::YesNo,
       wxICON_WARNING,
       {"はい(&Y)", "いいえ(&N)"},
       wxID_NO,
       Answer::No},
      {"save-question",
       MessageIcon::Warning,
       MessageButtons::YesNoCancel,
       wxICON_WARNING,
       {"はい(&Y)", "いいえ(&N)", "キャンセル"},
       wxID_CANCEL,
       Answer::Cancel},
      {"validation",
       MessageIcon::Exclamation,
       MessageButtons::Ok,
       wxICON_WARNING,
       {"OK"},
       wxID_OK,
       Answer::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name is appended so that each box differs, while the text check below looks only
    // for the phrase that every case shares.
    const std::string text = std::string("チャンネル1のデータは保存されていません。\n") + c.name;
    std::optional<Answer> answer;
    test::WithModalDialog(
        [&] { answer = ui_.ShowMessage(text, c.icon, c.buttons); },
        [&](wxDialog& dialog) {
          EXPECT_EQ(dialog.GetTitle(), "Velmora");
          EXPECT_TRUE(dialog.HasFlag(wxSTAY_ON_TOP));
          std::vector<wxString> labels;
          wxButton* press = nullptr;
          const wxStaticBitmap* icon = nullptr;
          bool textShown = false;
          // Only the dialog's children and their children are searched, so the buttons, the icon
          // and the text must each sit within two levels of the dialog.
          for (wxWindowList::compatibility_iterator node = dialog.GetChildren().GetFirst();
               node != nullptr; node = node->GetNext()) {
            wxWindow* child = node->GetData();
            std::vector<wxWindow*> all{child};
            for (wxWindow* grand : child->GetChildren()) all.push_back(grand);
            for (wxWindow* w : all) {
              if (auto* button = dynamic_cast<wxButton*>(w)) {
                labels.push_back(button->GetLabel());
                if (button->GetId() == c.press) press = button;
              }
              // When there is more than one static bitmap, the last one found is the one checked.
              if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(w)) icon = bitmap;
              if (auto* label = dynamic_cast<wxStaticText*>(w)) {
                textShown = textShown || label->GetLabel().Contains(U("保存されていません"));
              }
            }
          }
          EXPECT_TRUE(textShown);
          ASSERT_NE(icon, nullptr) << "the box shows an icon";
          EXPECT_TRUE(SameImage(icon->GetBitmap(), wxArtProvider::GetMessageBoxIcon(c.iconStyle)))
              << "the icon of its kind";
          std::vector<wxString> expected;
          for (const char* label : c.labels) expected.push_back(U(label));
          // Both lists are sorted, so the order in which the toolkit places the buttons does not
          // matter.
          std::sort(labels.begin(), labels.end());
          std::sort(expected.begin(), expected.end());
          EXPECT_EQ(labels, expected);
          test::ExpectNothingOverlapsOrIsClipped(dialog);
          // The two YesNo cases differ only in the button pressed, so neither saves a screenshot.
          // The other three cases each save one, named after the case.
          if (c.buttons != MessageButtons::YesNo) {
            test::SaveScreenshot(dialog, std::string("message-") + c.name);
          }
          // The click answers the box, so it comes after every look at its windows.
          ASSERT_NE(press, nullptr);
          test::Click(*press);
        });
    // An empty optional, as when ShowMessage never returned, fails this comparison.
    EXPECT_EQ(answer, c.answer);
  }
}

// Ending a Yes/No box with wxID_CANCEL, as Escape does, must map to No, because the box offers no
// Cancel.
TEST_F(MessageBoxWindowTest, EscapeAnswersAQuestionWithoutCancelNo) {
  std::optional<Answer> answer;
  test::WithModalDialog(
      [&] { answer = ui_.ShowMessage("?", MessageIcon::Warning, MessageButtons::YesNo); },
      [](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
  EXPECT_EQ(answer, Answer::No);
}

// The label GTK shows on the chooser's button for `response`; empty when there is none.
std::string ChooserButton(wxFileDialog& chooser, int response) {
  using ForResponse = void* (*)(void*, int);
  using GetLabel = const char* (*)(void*);
  // The GTK calls are looked up at run time in the libraries already loaded, so the test needs no
  // GTK headers. When the toolkit is not GTK, the text "(no GTK)" makes the checks fail with a
  // readable value.
  const auto forResponse =
      reinterpret_cast<ForResponse>(dlsym(RTLD_DEFAULT, "gtk_dialog_get_widget_for_response"));
  const auto getLabel = reinterpret_cast<GetLabel>(dlsym(RTLD_DEFAULT, "gtk_button_get_label"));
  if (!forResponse || !getLabel) return "(no GTK)";
  // A response with no button gives null, and the function then returns an empty string.
  void* button = forResponse(chooser.GetHandle(), response);
  const char* label = button != nullptr ? getLabel(button) : nullptr;
  return label != nullptr ? label : "";
}

TEST_F(MessageBoxWindowTest, AFileThatFailedNamesItselfAndWhyInTheTitle) {
  std::optional<wxString> title;
  test::WithModalDialog(
      [&] {
        // The title must hold only the last part of the path, a colon and the reason. The folders
        // and the error lines do not appear in it.
        ui_.ShowFileErrors({"Could not open file (hr=0xbebbb1b7).\n"}, "/music/素材/song.flac",
                           "Invalid data found when processing input");
      },
      [&](wxDialog& dialog) {
        // The title is read inside the callback, because the dialog is gone once EndModal returns.
        title = dialog.GetTitle();
        dialog.EndModal(wxID_OK);
      });
  EXPECT_EQ(title, U("song.flac: Invalid data found when processing input"));
}

TEST_F(MessageBoxWindowTest, FileChoosersCarryTheirTitlesAndJapaneseButtons) {
  // An empty title in the request must give the default Open or Save As title. A non-empty title
  // is shown exactly as given, as the third case checks.
  const struct {
    bool save;
    const char* title;
    const char* shown;
    const char* accept;  // the button that takes the file, as GTK marks its mnemonic
  } cases[] = {
      {false, "", "開く", "開く (_O)"},
      {true, "", "名前を付けて保存", "保存 (_S)"},
      {true, "マーク間のデータを保存", "マーク間のデータを保存", "保存 (_S)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    FileDialogRequest request;
    request.title = c.title;
    request.filter = "Velmora ﾌｧｲﾙ(*.wav)|*.wav||";
    // `chosen` starts with a value, so the check after the chooser passes only if the call ran and
    // returned an empty optional.
    std::optional<std::string> chosen = std::string("not asked");
    test::WithModalDialog(
        [&] { chosen = c.save ? ui_.ChooseSaveFile(request) : ui_.ChooseOpenFile(request); },
        [&](wxDialog& dialog) {
          // The modal window that is handed over must itself be the wxFileDialog.
          auto* chooser = dynamic_cast<wxFileDialog*>(&dialog);
          ASSERT_NE(chooser, nullptr);
          EXPECT_EQ(chooser->GetMessage(), U(c.shown)) << "the chooser's title";
          constexpr int kResponseCancel = -6;  // GTK_RESPONSE_CANCEL
          constexpr int kResponseAccept = -3;  // GTK_RESPONSE_ACCEPT
          EXPECT_EQ(ChooserButton(*chooser, kResponseCancel), "キャンセル (_C)");
          EXPECT_EQ(ChooserButton(*chooser, kResponseAccept), c.accept);
          dialog.EndModal(wxID_CANCEL);
        });
    EXPECT_FALSE(chosen.has_value()) << "cancelled";
  }
}

// As a member, the C locale is set after the ShellTest base is built but before SetUp runs, so the
// whole shell starts under it. It is restored only when the fixture is destroyed.
class HelpWindowTest : public test::ShellTest {
 protected:
  CLocale locale_;
};

TEST_F(HelpWindowTest, TabsAndButtonsAreJapaneseUnderTheCLocale) {
  test::Send(cmd::kHelpFinder);
  wxHtmlHelpController* help = TheApp().frame()->help();
  ASSERT_NE(help, nullptr);
  ASSERT_NE(help->GetFrame(), nullptr);
  // Pump lets the newly shown help frame create and lay out its windows before they are walked.
  test::Pump();
  std::vector<wxWindow*> all;
  CollectWindows(*help->GetFrame(), all);
  std::vector<wxString> tabs;
  std::vector<wxString> buttons;
  for (wxWindow* w : all) {
    if (auto* notebook = dynamic_cast<wxNotebook*>(w)) {
      for (size_t page = 0; page < notebook->GetPageCount(); ++page) {
        tabs.push_back(notebook->GetPageText(page));
      }
    }
    if (auto* button = dynamic_cast<wxButton*>(w)) buttons.push_back(button->GetLabel());
  }
  // The tabs are compared in their order. The buttons are only checked for presence, because the
  // frame holds other buttons too.
  EXPECT_EQ(tabs, (std::vector<wxString>{U("目次"), U("索引"), U("検索")}));
  for (const char* label : {"すべて表示", "検索"}) {
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), U(label)), buttons.end()) << label;
  }
  test::SaveScreenshot(*help->GetFrame(), "help-c-locale");
}

}  // namespace
}  // namespace velmora
