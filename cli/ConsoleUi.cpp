/*
 * Sends the Ui seam's messages to a stream as lines that start with the program name, and flushes
 * after each line so the lines keep their order among other output. ShowFailure turns a Failure
 * into one such line per message, each carrying the context and the failure's place, then adds the
 * system's reason when there is one.
 */
#include "ConsoleUi.h"

#include <vector>

#include "document/FailureMessages.h"

namespace velmora::cli {

Answer ConsoleUi::ShowMessage(const std::string& text, MessageIcon /*icon*/,
                              MessageButtons buttons) {
  Print(text);
  // Nothing is read from the terminal, so any message with buttons other than Ok answers No.
  return buttons == MessageButtons::Ok ? Answer::Ok : Answer::No;
}

void ConsoleUi::ReportFileError(const std::string& path) {
  Print("cannot write " + path);
}

void ConsoleUi::ShowSystemReason(const std::string& path, const std::string& reason) {
  std::fprintf(out_, "velmora-mix: %s: %s\n", path.c_str(), reason.c_str());
  std::fflush(out_);
}

void ConsoleUi::Print(const std::string& text) {
  std::fprintf(out_, "velmora-mix: %s\n", text.c_str());
  std::fflush(out_);
}

void ConsoleUi::ShowFailure(const Failure& failure, const std::string& context) {
  const std::vector<std::string> texts = failure.what == FailureKind::WriteFailed
                                             ? std::vector<std::string>{"cannot write"}
                                             : FailureMessages(failure);
  const std::string named = context + failure.where + ": ";
  for (const std::string& text : texts) Print(named + text);
  if (!failure.reason.empty()) ShowSystemReason(failure.where, failure.reason);
}

}  // namespace velmora::cli
