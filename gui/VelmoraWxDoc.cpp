/*
 * Wraps core's document for the framework: the constructor builds the document's parts with a
 * plugin-based audio decoder, makes itself core's listener, puts the document's commands on the
 * application's router (New at application level) and keeps the frame's recent-file menu in step
 * with the list. The destructor takes each of these off again. Core's notices fan out to core's
 * update targets and then to every view. A close asks once: ConfirmClose keeps the answer, which
 * the framework's later OnSaveModified reuses.
 */
#include "VelmoraWxDoc.h"

#include "MainFrame.h"
#include "VelmoraApp.h"
#include "VelmoraView.h"
#include "app/CommandRouter.h"
#include "media/PluginAudioDecoder.h"

namespace velmora {

namespace {

void ShowRecentFiles(const RecentFiles& files) {
  if (CMainFrame* frame = TheApp().frame()) frame->ShowRecentFiles(files.paths());
}

}  // namespace

CVelmoraWxDoc::CVelmoraWxDoc()
    : decoder_(std::make_unique<PluginAudioDecoder>(DecoderPluginPath())),
      parts_(TheApp().ui(), decoder_.get(), &TheApp().recentFileStore(),
             PeakCache::DefaultFolder()) {
  core().SetListener(this);
  TheApp().router().SetDocument(&core());
  TheApp().router().Add(RouteLevel::Document, &parts_.documentCommands());
  TheApp().router().Add(RouteLevel::Document, &parts_.project());
  TheApp().router().Add(RouteLevel::Document, &parts_.recentFileCommands());
  TheApp().router().Add(RouteLevel::Application, &parts_.newCommand());
  RecentFiles& recent = parts_.recentFiles();
  // The callback holds a reference into parts_, so the destructor clears it before parts_ goes.
  recent.SetOnChange([&recent] { ShowRecentFiles(recent); });
  // Fills the menu at once rather than waiting for the list's first change.
  ShowRecentFiles(recent);
}

CVelmoraWxDoc::~CVelmoraWxDoc() {
  parts_.recentFiles().SetOnChange(nullptr);
  TheApp().router().Remove(&parts_.newCommand());
  TheApp().router().Remove(&parts_.project());
  TheApp().router().Remove(&parts_.recentFileCommands());
  TheApp().router().Remove(&parts_.documentCommands());
  TheApp().router().SetDocument(nullptr);
  core().SetListener(nullptr);
}

bool CVelmoraWxDoc::OnNewDocument() {
  // Marks the new document as never saved, as far as the framework's own save bookkeeping goes.
  SetDocumentSaved(false);
  return core().OnNewDocument();
}

bool CVelmoraWxDoc::OnSaveModified() {
  // After ConfirmClose has said yes, this returns true without asking again; after a no, or
  // without ConfirmClose, core asks.
  return closeConfirmed_ || project().ConfirmLeave();
}

bool CVelmoraWxDoc::IsModified() const {
  return core().IsModified();
}

void CVelmoraWxDoc::Modify(bool modified) {
  core().SetModifiedFlag(modified);
}

bool CVelmoraWxDoc::ConfirmClose() {
  closeConfirmed_ = project().ConfirmLeave();
  return closeConfirmed_;
}

void CVelmoraWxDoc::OnUpdateAllViews(const DocumentNotice& notice) {
  for (ViewUpdateTarget* target : parts_.updateTargets()) target->OnUpdate(notice);
  // The cast holds because the template creates only CVelmoraView views.
  for (wxView* view : GetViewsVector()) static_cast<CVelmoraView*>(view)->NotifyUpdate(notice);
}

void CVelmoraWxDoc::OnTitleChanged(const std::string& title) {
  SetTitle(wxString::FromUTF8(title.c_str()));
  if (CMainFrame* frame = TheApp().frame()) frame->ShowDocumentTitle(title);
}

CVelmoraTemplate::CVelmoraTemplate(wxDocManager* manager)
    : wxDocTemplate(manager, wxString::FromUTF8("Velmora ﾌｧｲﾙ(*.wav)"), "*.wav", wxEmptyString,
                    "wav", "Velmora.Document", "Velmora.Document", nullptr, nullptr) {}

wxDocument* CVelmoraTemplate::DoCreateDocument() {
  return new CVelmoraWxDoc;
}

wxView* CVelmoraTemplate::DoCreateView() {
  return new CVelmoraView;
}

}  // namespace velmora
