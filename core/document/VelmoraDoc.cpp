/*
 * Implements the document's life cycle and bookkeeping: waiting for the mixdown worker, counting
 * changes so the mix knows when it is stale, slot and sample-rate queries, the output header's
 * format, the reset for New, the save prompts, and the title passed to the listener. The order
 * inside OnNewDocument matters: the worker is stopped before the mix buffers are freed, and the
 * views hear of released channels only after the whole document is reset. Two free helpers split a
 * path into its file name and its upper-cased last three characters.
 */
#include "document/VelmoraDoc.h"

#include <algorithm>
#include <cstdlib>

#include "io/Format.h"
#include "seams/Ui.h"

namespace velmora {

CVelmoraDoc::CVelmoraDoc(Ui& ui) : ui_(ui) {}

CVelmoraDoc::~CVelmoraDoc() {
  // Stop rather than Wait: a build still running would otherwise write into buffers that are about
  // to be destroyed.
  WaitForWorker(true);
}

void CVelmoraDoc::WaitForWorker(bool askToStop) {
  if (askToStop) {
    worker_.Stop();
  } else {
    worker_.Wait();
  }
}

// Stale bumps changeCount_, and current copies it into builtCount_. With both at 5, a change makes
// changeCount_ 6, and mixStale() stays true until a build from generation 6, or this call with
// false, stores 6 into builtCount_.
void CVelmoraDoc::SetMixStale(bool stale) {
  if (stale) {
    changeCount_.fetch_add(1, std::memory_order_acq_rel);
  } else {
    builtCount_.store(changeCount_.load(std::memory_order_relaxed), std::memory_order_release);
  }
}

bool CVelmoraDoc::HasAnyChannel() const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [](const ChannelSlot& s) { return s.HasData(); });
}

int CVelmoraDoc::FirstEmptySlot() const {
  for (int i = 0; i < kChannelCount; ++i) {
    if (!slots_[i].HasData()) return i;
  }
  return -1;
}

bool CVelmoraDoc::IsRateCompatible(int32_t rate) const {
  // Slots without data keep their value-initialized entry, so only the rates of loaded slots take
  // part in the check.
  LoadedRates loaded{};
  for (int i = 0; i < kChannelCount; ++i) {
    if (slots_[i].HasData()) loaded[i] = slots_[i].header.samplesPerSec;
  }
  return IsRateCompatibleWith(rate, loaded);
}

void CVelmoraDoc::UpdateOutputFormat() {
  const MixFormat format = OutputFormatOf(MixChannelsOf(slots_));
  outHeader_.riff.samplesPerSec = static_cast<int32_t>(format.rate);
  outHeader_.riff.bitsPerSample = static_cast<int16_t>(format.bits);
  // The output is always stereo whatever the channels are; only rate and bits come from the loaded
  // channels' mix.
  outHeader_.riff.channels = 2;
}

void CVelmoraDoc::ResetMix() {
  mixBuffer_.Reset();
  blockPeaks_.Reset();
  // The corrections belong to the mix: none may be listed once it is gone.
  std::vector<MixCorrection>().swap(corrections_);
  mixFrames_ = 0;
  mixFormat_ = MixFormat{};
}

bool CVelmoraDoc::OnNewDocument() {
  // The framework's New clears the path name and the modified flag.
  WaitForWorker(true);
  pathName_.clear();
  modified_ = false;
  std::vector<int> emptied;
  for (int i = 0; i < kChannelCount; ++i) {
    // The indexes are noted before Clear, so only slots that held data get a Released notice.
    if (slots_[i].HasData()) emptied.push_back(i);
    slots_[i].Clear();
  }
  ResetMix();
  outputPath_.clear();
  startMark_ = endMark_ = position_ = 0;
  outHeader_ = OutHeader{};
  // With both counts equal, the emptied document is not stale.
  SetMixStale(false);
  fadeIn_.fill(FadeSetting{});
  fadeOut_.fill(FadeSetting{});
  SetTitle(msg::kUntitled);
  history_.Clear();
  endMarkRestored_ = false;
  // The notices go out last, so the views see a document that is already fully reset.
  for (const int i : emptied) UpdateAllViews(DocumentNotice::Content(i, ChannelEvent::Released));
  return true;
}

bool CVelmoraDoc::SaveModified() {
  for (int i = 0; i < kChannelCount; ++i) {
    // Only channels that hold data with no file behind them are asked about. No moves on to the
    // next channel, while Cancel or a failed save keeps the program open.
    if (!slots_[i].HasData() || !slots_[i].path.empty()) continue;
    const Answer answer = ui_.ShowMessage(Format(msg::kUnsavedChannel, i + 1), MessageIcon::Warning,
                                          MessageButtons::YesNoCancel);
    if (answer == Answer::Cancel) return false;
    if (answer == Answer::Yes && !SaveChannel(i)) return false;
  }
  if (!IsModified()) return true;
  const Answer answer = ui_.ShowMessage(Format(msg::kSaveChanges, title_.c_str()),
                                        MessageIcon::Warning, MessageButtons::YesNoCancel);
  if (answer == Answer::Cancel) return false;
  if (answer == Answer::Yes) {
    // A Save As that did not save (cancelled, refused or failed) keeps the work and the program.
    SaveMixAs();
    // SaveMixAs reports nothing back, so the modified flag is what tells whether it saved.
    return !IsModified();
  }
  return true;
}

void CVelmoraDoc::SetTitle(const std::string& title) {
  title_ = title;
  if (listener_ != nullptr) listener_->OnTitleChanged(WindowTitle());
}

void CVelmoraDoc::SetProjectTitle(const std::string& name, bool modified) {
  // When the name and flag are unchanged, the listener is not told again.
  if (name == projectName_ && modified == projectModified_) return;
  projectName_ = name;
  projectModified_ = modified;
  if (listener_ != nullptr) listener_->OnTitleChanged(WindowTitle());
}

std::string CVelmoraDoc::WindowTitle() const {
  // For example, a modified project named Mix shows "*Mix"; with no project name, the document's
  // title is shown instead.
  return (projectModified_ ? "*" : "") + (projectName_.empty() ? title_ : projectName_);
}

void CVelmoraDoc::SetPathName(const std::string& path) {
  pathName_ = path;
  SetTitle(FileNameOf(path));
}

void CVelmoraDoc::UpdateAllViews(const DocumentNotice& notice) {
  if (listener_ != nullptr) listener_->OnUpdateAllViews(notice);
}

std::string UpperExtension3(const std::string& path) {
  // Walk back three UTF-8 characters, so that a name ending in kana is not cut mid-character.
  std::size_t start = path.size();
  // Each step back skips UTF-8 continuation bytes (10xxxxxx), so a three-byte character counts as
  // one. A path of fewer than three characters is returned whole, upper-cased.
  for (int chars = 0; chars < 3 && start > 0; ++chars) {
    do {
      --start;
    } while (start > 0 && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80);
  }
  std::string tail = path.substr(start);
  for (char& c : tail) {
    // The bytes of multibyte characters lie outside 'a'..'z', so they stay unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail;
}

std::string FileNameOf(const std::string& path) {
  // Both separators count. With neither, the whole path is the name, and a path ending in a
  // separator gives an empty name.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace velmora
