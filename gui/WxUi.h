#pragma once
// The Ui seam on wx dialogs: message boxes kept on top and captioned "Velmora" (or, for a file
// that failed, with its name and why), the file choosers, the busy cursor and the bell.

#include "seams/Ui.h"

class wxWindow;

namespace velmora {

class WxUi : public Ui {
 public:
  Answer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
  std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void Beep() override;
  void ReportFileError(const std::string& path) override;
  void ShowFileErrors(const std::vector<std::string>& texts, const std::string& path,
                      const std::string& reason) override;

 private:
  static wxWindow* Owner();
  static Answer ShowBox(const std::string& text, const std::string& caption, MessageIcon icon,
                        MessageButtons buttons);
};

}  // namespace velmora
