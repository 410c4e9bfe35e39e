// The modal dialogs of the real program under X, each opened by its command: the fade setup
// (labels, checked curve, refused and accepted times, what OK and Cancel leave in the document),
// the properties (tabs, fields, the file name from its start, Escape) and the about box (texts,
// links drawn as links with the link cursor over them only, clicks handed to core). Each one's
// layout: nothing overlapping or clipped, Japanese faces.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <memory>
#include <string>
#include <vector>

#include "AppAbout2.h"
#include "DialogLayout.h"
#include "GuiTestMain.h"
#include "MainFrame.h"
#include "MixerForm.h"
#include "PropertyDlg.h"
#include "ShellFixture.h"
#include "VelmoraApp.h"
#include "VelmoraView.h"
#include "dialogs/AboutBox.h"
#include "dialogs/FadeSetup.h"
#include "document/VelmoraDoc.h"
#include "seams/CommandIds.h"
#include "seams/MailClient.h"
#include "seams/WebBrowser.h"
#include "support/FakeUi.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

using test::Click;
using test::WithModalDialog;

using test::Find;
using test::Pump;
using test::Send;
using test::U;

class DialogWindowTest : public test::ShellTest {
 protected:
  // Reaches the document through the app's view, so each test sees the same document the running
  // program's commands act on.
  CVelmoraDoc& doc() { return TheApp().view()->doc(); }

  // Channel 1: ten seconds of 16-bit stereo at 44100 Hz from a file deep in folders.
  void LoadChannel1() {
    // The long folder name makes the full path wider than the properties dialog's file-name field,
    // which is what lets the Properties test check that the field shows the start of the path.
    const std::string folder =
        dir_.File("録音したテイクを置いておくためのとても長い名前のフォルダ");
    ASSERT_TRUE(wxMkdir(wxString::FromUTF8(folder.c_str())));
    // 441000 frames of 16-bit stereo take 4 bytes each, giving 1764000 bytes; at 44100 Hz that is
    // ten seconds, which the Properties test reads back as 1764000 and 00:10.000.
    const std::vector<uint8_t> silence(std::size_t{441000} * 4, 0);
    const std::string path = folder + "/take.wav";
    test::WriteBytes(path, test::MakeWav(test::WavSpec{}, silence));
    // The file goes in through the mixer panel's drop handler, the same path a dropped file takes,
    // and fills slot 0, which is channel 1.
    TheApp().view()->mixer()->panel().OnFilesDropped({path});
    ASSERT_TRUE(doc().slot(0).HasData());
    // Loading marks the document modified, so the flag is cleared here; later IsModified checks
    // then reflect only what a dialog did.
    doc().SetModifiedFlag(false);
  }
};

TEST_F(DialogWindowTest, FadeOutOfTheWholeMixRefusesABadTimeAndStoresAGoodOne) {
  LoadChannel1();
  // A known curve and time are set first, so the dialog's initial check and field can be compared
  // against them and a stored change can be seen.
  doc().SetFadeOut(kWholeMix, {FadeCurve::Concave, 1200});
  // Clearing the stale flag lets the end of the test show that accepting the dialog marks the mix
  // for rebuilding.
  doc().SetMixStale(false);
  WithModalDialog(
      [&] { Send(cmd::kFadeOutWhole); },
      [&](wxDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), U("フェードアウト設定 - 全体"));
        EXPECT_EQ(Find<wxStaticText>(dialog, fadectl::kTimeLabel)->GetLabel(),
                  U("フェードアウト時間"));
        EXPECT_EQ(Find<wxStaticBox>(dialog, fadectl::kCurveGroup)->GetLabel(), U("減衰方法"));
        auto* convex = Find<wxRadioButton>(dialog, fadectl::kConvex);
        auto* concave = Find<wxRadioButton>(dialog, fadectl::kConcave);
        auto* linear = Find<wxRadioButton>(dialog, fadectl::kLinear);
        EXPECT_EQ(convex->GetLabel(), U("SIN90～180曲線"));
        EXPECT_EQ(concave->GetLabel(), U("SIN180～270曲線"));
        EXPECT_EQ(linear->GetLabel(), U("直線"));
        EXPECT_TRUE(concave->GetValue()) << "the current curve is checked";
        EXPECT_FALSE(convex->GetValue());
        auto* time = Find<wxTextCtrl>(dialog, fadectl::kTime);
        EXPECT_EQ(time->GetValue(), "1200");
        test::ExpectNothingOverlapsOrIsClipped(dialog);
        test::ExpectJapaneseFace(dialog);
        test::SaveScreenshot(dialog, "fade-setup");

        // Linear is picked before the bad times are tried; the curve still must not reach the
        // document until a valid time is accepted.
        linear->SetValue(true);
        // 100001 is one past the top of the allowed range, so OK is refused and exactly one range
        // message is recorded.
        time->SetValue("100001");
        Click(*Find<wxButton>(dialog, wxID_OK));
        EXPECT_TRUE(dialog.IsModal()) << "refused: the dialog stays open";
        ASSERT_EQ(ui_->Texts(),
                  std::vector<std::string>{"0 から 100000 までの整数を入力してください。"});
        // After a refusal, focus goes back to the time field so the user can correct it.
        EXPECT_EQ(wxWindow::FindFocus(), time);
        // A value with non-digit characters gets a different message from an out-of-range number.
        time->SetValue("10秒");
        Click(*Find<wxButton>(dialog, wxID_OK));
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_EQ(ui_->Texts().back(), "整数を入力してください。");
        EXPECT_EQ(doc().fadeOut()[kWholeMix].time, 1200) << "nothing stored yet";

        // 100000 is the inclusive upper bound, so this time OK closes the dialog.
        time->SetValue("100000");
        Click(*Find<wxButton>(dialog, wxID_OK));
        EXPECT_FALSE(dialog.IsModal());
      });
  // The checks run after WithModalDialog returns, when the dialog has closed and its values have
  // been written to the document.
  EXPECT_EQ(doc().fadeOut()[kWholeMix].curve, FadeCurve::Linear);
  EXPECT_EQ(doc().fadeOut()[kWholeMix].time, 100000);
  EXPECT_TRUE(doc().IsModified());
  EXPECT_TRUE(doc().mixStale());
}

TEST_F(DialogWindowTest, CancelInAChannelFadeInKeepsTheSetting) {
  LoadChannel1();
  doc().SetFadeIn(0, {FadeCurve::Convex, 300});
  doc().SetMixStale(false);
  WithModalDialog(
      [&] { Send(cmd::kFadeIn[0]); },
      [&](wxDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), U("フェードイン設定 - チャンネル1"));
        EXPECT_EQ(Find<wxStaticText>(dialog, fadectl::kTimeLabel)->GetLabel(),
                  U("フェードイン時間"));
        EXPECT_EQ(Find<wxStaticBox>(dialog, fadectl::kCurveGroup)->GetLabel(), U("増幅方法"));
        EXPECT_EQ(Find<wxRadioButton>(dialog, fadectl::kConvex)->GetLabel(), U("SIN0～90曲線"));
        EXPECT_EQ(Find<wxRadioButton>(dialog, fadectl::kConcave)->GetLabel(), U("SIN270～360曲線"));
        EXPECT_TRUE(Find<wxRadioButton>(dialog, fadectl::kConvex)->GetValue());
        // Both the curve and the time are changed before Cancel, so the checks below prove that
        // neither one leaks into the document.
        Find<wxRadioButton>(dialog, fadectl::kConcave)->SetValue(true);
        Find<wxTextCtrl>(dialog, fadectl::kTime)->SetValue("5000");
        test::ExpectNothingOverlapsOrIsClipped(dialog);
        Click(*Find<wxButton>(dialog, wxID_CANCEL));
      });
  EXPECT_EQ(doc().fadeIn()[0].curve, FadeCurve::Convex);
  EXPECT_EQ(doc().fadeIn()[0].time, 300);
  EXPECT_FALSE(doc().IsModified());
  EXPECT_FALSE(doc().mixStale());
  // Cancel must show no message box at all, not even a validation message.
  EXPECT_TRUE(ui_->messages.empty());
}

TEST_F(DialogWindowTest, PropertiesShowEachTabAndCloseWithEscape) {
  LoadChannel1();
  const std::string path = doc().slot(0).path;
  // The dialog is opened twice, so closing it with Escape must leave it able to open again with
  // the same tabs and values.
  for (int round = 0; round < 2; ++round) {
    WithModalDialog(
        [&] { Send(cmd::kProperties); },
        [&](wxDialog& dialog) {
          // The concrete dialog type is needed to reach its notebook and its per-tab field lookup.
          auto* properties = dynamic_cast<CPropertyDlg*>(&dialog);
          ASSERT_NE(properties, nullptr);
          EXPECT_EQ(dialog.GetTitle(), U("プロパティ"));
          wxNotebook* tabs = properties->tabs();
          ASSERT_EQ(tabs->GetPageCount(), 5u);
          const char* names[] = {"出力ファイル", "チャンネル1", "チャンネル2", "チャンネル3",
                                 "チャンネル4"};
          for (int i = 0; i < 5; ++i) EXPECT_EQ(tabs->GetPageText(i), U(names[i]));
          EXPECT_EQ(tabs->GetSelection(), 0) << "opens on the output tab";
          // Every tab shows in the strip (GTK scrolls away the tabs that do not fit).
          std::vector<int> hit;
          // The notebook is scanned one pixel at a time along a line one character height down.
          // Each page index is recorded when it first appears after a different page, so a tab
          // that has been scrolled out of view leaves a gap in the list.
          for (int x = 0; x < tabs->GetSize().x; ++x) {
            const int page = tabs->HitTest(wxPoint(x, tabs->GetCharHeight()));
            if (page >= 0 && (hit.empty() || hit.back() != page)) hit.push_back(page);
          }
          EXPECT_EQ(hit, (std::vector<int>{0, 1, 2, 3, 4}));
          // No mix yet: the output tab's fields are empty, not zeros.
          for (int id : {propctl::kSampleRate, propctl::kTotalBytes, propctl::kPlayTime,
                         propctl::kFileName}) {
            // With no mix built yet, the output tab must show blank fields rather than zeros.
            EXPECT_EQ(properties->Field(0, id)->GetValue(), "") << id;
          }
          // The layout and font checks run only in the first round, since the second round opens
          // the same dialog again.
          if (round == 0) {
            test::ExpectNothingOverlapsOrIsClipped(dialog);
            test::ExpectJapaneseFace(dialog);
          }
          tabs->SetSelection(1);
          EXPECT_EQ(properties->Field(1, propctl::kSampleRate)->GetValue(), "44100");
          EXPECT_EQ(properties->Field(1, propctl::kBitsPerSample)->GetValue(), "16");
          EXPECT_EQ(properties->Field(1, propctl::kChannelCount)->GetValue(), "2");
          EXPECT_EQ(properties->Field(1, propctl::kTotalBytes)->GetValue(), "1764000");
          EXPECT_EQ(properties->Field(1, propctl::kPlayTime)->GetValue(), "00:10.000");
          wxTextCtrl* name = properties->Field(1, propctl::kFileName);
          EXPECT_EQ(name->GetValue().utf8_string(), path);
          // An insertion point of 0 keeps the left end of the long path in view.
          EXPECT_EQ(name->GetInsertionPoint(), 0) << "the path shows its start";
          EXPECT_TRUE(properties->Field(1, propctl::kTotalBytes)->HasFlag(wxTE_READONLY));
          if (round == 0) {
            test::ExpectNothingOverlapsOrIsClipped(dialog);
            test::SaveScreenshot(dialog, "properties");
          }
          tabs->SetSelection(3);
          // Only channel 1 has been loaded, so the tab at index 3 must show blank fields.
          EXPECT_EQ(properties->Field(3, propctl::kSampleRate)->GetValue(), "");
          EXPECT_EQ(properties->Field(3, propctl::kFileName)->GetValue(), "");

          // Escape is sent as a char-hook event to the dialog itself, which is the event a dialog
          // receives before its child controls.
          wxKeyEvent escape(wxEVT_CHAR_HOOK);
          escape.m_keyCode = WXK_ESCAPE;
          escape.SetEventObject(&dialog);
          dialog.ProcessWindowEvent(escape);
          EXPECT_FALSE(dialog.IsModal()) << "Escape closes it";
        });
  }
  // Only viewing the properties must not mark the document as changed.
  EXPECT_FALSE(doc().IsModified());
}

TEST_F(DialogWindowTest, AboutBoxFromItsCommand) {
  WithModalDialog([&] { Send(cmd::kAbout); },
                  [&](wxDialog& dialog) {
                    // The About command must open this particular dialog class, not some generic
                    // message box.
                    ASSERT_NE(dynamic_cast<CAppAbout2*>(&dialog), nullptr);
                    EXPECT_EQ(dialog.GetTitle(), U("バージョン情報 Velmora"));
                    std::vector<wxString> texts;
                    bool icon = false;
                    for (wxWindow* child : dialog.GetChildren()) {
                      if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                        texts.push_back(text->GetLabelText());
                      }
                      if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(child)) {
                        // The icon counts only if its bitmap is valid and at least 32 pixels wide.
                        icon = bitmap->GetBitmap().IsOk() && bitmap->GetSize().x >= 32;
                      }
                    }
                    EXPECT_TRUE(icon) << "the program's icon";
                    // Exactly two static texts are expected, and the version line comes first.
                    ASSERT_EQ(texts.size(), 2u);
                    EXPECT_EQ(texts[0], std::string("Velmora Version ") + kVersion);
                    EXPECT_EQ(texts[1], U(about::kFurtherLine));
                    for (int id : {aboutctl::kWebPage, aboutctl::kSupportMail}) {
                      wxWindow* link = dialog.FindWindow(id);
                      ASSERT_NE(link, nullptr) << id;
                      EXPECT_EQ(link->GetLabel().utf8_string(), AboutBox::LinkText(id));
                      // A link is drawn as a link with a dark blue colour and an underlined font.
                      EXPECT_EQ(link->GetForegroundColour(), wxColour(0, 0, 192));
                      EXPECT_TRUE(link->GetFont().GetUnderlined());
                      // A valid cursor means the link sets a cursor of its own for the pointer.
                      EXPECT_TRUE(link->GetCursor().IsOk()) << "the link cursor over a link";
                    }
                    for (wxWindow* child : dialog.GetChildren()) {
                      if (AboutBox::IsLink(child->GetId())) continue;
                      // Every child that is not a link, and the dialog itself, must have no cursor
                      // set, so the pointer keeps the default arrow over them.
                      EXPECT_FALSE(child->GetCursor().IsOk())
                          << "the arrow over " << child->GetLabel().utf8_string();
                    }
                    EXPECT_FALSE(dialog.GetCursor().IsOk());
                    test::ExpectNothingOverlapsOrIsClipped(dialog);
                    test::ExpectJapaneseFace(dialog);
                    test::SaveScreenshot(dialog, "about");
                    Click(*Find<wxButton>(dialog, wxID_OK));
                  });
}

class RecordingBrowser : public WebBrowser {
 public:
  // Records each requested URL instead of opening a browser.
  void OpenPage(const std::string& url) override { pages.push_back(url); }
  std::vector<std::string> pages;
};

class RecordingMail : public MailClient {
 public:
  void Compose(const MailMessage& message, Done done) override {
    mails.push_back(message);
    // Reports failure code 4 at once; the About box turns this into the error text checked at the
    // end of the click test.
    done({MailOutcome::OpenerFailed, 4});
  }
  std::vector<MailMessage> mails;
};

// Sends only a left-button release, at a position relative to the window; the links react to the
// release without any press.
void LeftClickAt(wxWindow& window, wxPoint where) {
  wxMouseEvent up(wxEVT_LEFT_UP);
  up.SetPosition(where);
  up.SetEventObject(&window);
  window.ProcessWindowEvent(up);
}

TEST_F(DialogWindowTest, ClicksOnTheLinksReachTheBrowserAndTheMailProgram) {
  RecordingBrowser browser;
  RecordingMail mail;
  // The About box gets recording browser and mail objects, so clicks can be checked without
  // starting any outside program.
  AboutBox about(*ui_, browser, mail);
  auto* dialog = new CAppAbout2(TheApp().frame(), about);
  // The dialog is shown modeless, so the test can send events to it directly and then destroy it
  // itself.
  dialog->Show();
  Pump();

  for (wxWindow* child : dialog->GetChildren()) {
    // A click near the corner of each child that is not a link must reach neither the browser nor
    // the mail program.
    if (!AboutBox::IsLink(child->GetId())) LeftClickAt(*child, wxPoint(2, 2));
  }
  EXPECT_TRUE(browser.pages.empty());
  EXPECT_TRUE(mail.mails.empty());

  wxWindow* page = dialog->FindWindow(aboutctl::kWebPage);
  // A release just inside the right edge, halfway down, still counts as a click on the link.
  LeftClickAt(*page, wxPoint(page->GetSize().x - 2, page->GetSize().y / 2));
  EXPECT_EQ(browser.pages, std::vector<std::string>{"https://velmora.example.org/"});
  // A release five pixels past the right edge falls outside the link, so no second page is opened.
  LeftClickAt(*page, wxPoint(page->GetSize().x + 5, 2));
  EXPECT_EQ(browser.pages.size(), 1u) << "released beside the link: no click";

  wxWindow* support = dialog->FindWindow(aboutctl::kSupportMail);
  LeftClickAt(*support, wxPoint(2, 2));
  ASSERT_EQ(mail.mails.size(), 1u);
  EXPECT_EQ(mail.mails[0].to, "support@velmora.example.org");
  EXPECT_EQ(ui_->Texts(), std::vector<std::string>{"メッセージ送信の処理に失敗しました! : 4"});
  // Destroy only schedules deletion of the dialog, and the following pump lets that deletion take
  // place before the test ends.
  dialog->Destroy();
  Pump();
}

}  // namespace
}  // namespace velmora
