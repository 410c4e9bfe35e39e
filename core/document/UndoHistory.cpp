/*
 * Keeps the undo and redo lists of steps, along with a running count of the sample and peak bytes
 * they hold. Record adds a new user step and clears the redo list, unless the step continues the
 * newest one under the same merge key, in which case it is dropped. TakeUndo and TakeRedo pop the
 * newest step from either list, and PushUndo and PushRedo put one back without touching the other
 * list. Every addition ends in DropOldestOverLimits, which trims by step count and then by a byte
 * limit derived from free memory, so heldBytes_ must be adjusted at every push and pop.
 */
#include "document/UndoHistory.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "io/AvailableMemory.h"

namespace velmora {

namespace {

// Counts only the storage the peak blocks use, not any spare capacity of the vector.
uint64_t HeldBytesOf(const ChannelPeaks& peaks) {
  return peaks.blocks.size() * sizeof(BlockPeak);
}

// Only content and trim changes carry sample bytes; every other kind counts as 0, so a step of
// settings alone never pushes the history over its byte limit.
uint64_t HeldBytesOf(const DocumentChange& change) {
  if (const auto* content = std::get_if<ChannelContentChange>(&change)) {
    return content->content.data.size() + HeldBytesOf(content->content.peaks);
  }
  if (const auto* trim = std::get_if<TrimChange>(&change)) {
    return trim->head.size() + trim->tail.size() + HeldBytesOf(trim->peaks);
  }
  return 0;
}

const std::string kNoName;

}  // namespace

uint64_t HeldBytesOf(const UndoStep& step) {
  uint64_t bytes = 0;
  for (const DocumentChange& change : step.changes) bytes += HeldBytesOf(change);
  return bytes;
}

void UndoHistory::Record(UndoStep step, std::optional<int> mergeKey) {
  // A new step makes everything that could be redone unreachable. The bytes leave the count before
  // the list goes, and this happens even when the new step is then merged.
  for (const UndoStep& dropped : redo_) heldBytes_ -= HeldBytesOf(dropped);
  redo_.clear();
  // A repeat of the open key is dropped, not stored: the kept step is the one from the first move,
  // so undoing it restores the value from before all the moves. An empty undo list, with
  // everything trimmed, forces a fresh step.
  if (mergeKey && openMergeKey_ == mergeKey && !undo_.empty()) {
    // The newest step already takes the setting back to where the moves started.
    openMergeKey_ = mergeKey;
    return;
  }
  openMergeKey_ = mergeKey;
  heldBytes_ += HeldBytesOf(step);
  undo_.push_back(std::move(step));
  DropOldestOverLimits();
}

std::optional<UndoStep> UndoHistory::TakeUndo() {
  return TakeNewest(undo_);
}

std::optional<UndoStep> UndoHistory::TakeRedo() {
  return TakeNewest(redo_);
}

// Clears the merge key even when the list is empty, so a merge never spans an undo or redo.
std::optional<UndoStep> UndoHistory::TakeNewest(std::deque<UndoStep>& steps) {
  // Whatever comes next starts a step of its own.
  openMergeKey_.reset();
  if (steps.empty()) return std::nullopt;
  UndoStep step = std::move(steps.back());
  steps.pop_back();
  heldBytes_ -= HeldBytesOf(step);
  return step;
}

// Unlike Record, this leaves the redo list and merge key as they are, which lets a step move
// between the lists; the trim afterwards may still drop the oldest steps of either list.
void UndoHistory::PushUndo(UndoStep step) {
  heldBytes_ += HeldBytesOf(step);
  undo_.push_back(std::move(step));
  DropOldestOverLimits();
}

void UndoHistory::PushRedo(UndoStep step) {
  heldBytes_ += HeldBytesOf(step);
  redo_.push_back(std::move(step));
  DropOldestOverLimits();
}

void UndoHistory::Clear() {
  undo_.clear();
  redo_.clear();
  heldBytes_ = 0;
  openMergeKey_.reset();
}

const std::string& UndoHistory::UndoName() const {
  // kNoName lives at namespace scope, so the reference returned for an empty list stays valid
  // after the call.
  return undo_.empty() ? kNoName : undo_.back().name;
}

const std::string& UndoHistory::RedoName() const {
  return redo_.empty() ? kNoName : redo_.back().name;
}

namespace {

// Looks at the newest step only: true when any of its changes swaps a channel's content.
bool ReplacesAChannel(const std::deque<UndoStep>& steps) {
  if (steps.empty()) return false;
  const std::vector<DocumentChange>& changes = steps.back().changes;
  return std::any_of(changes.begin(), changes.end(), [](const DocumentChange& change) {
    return std::holds_alternative<ChannelContentChange>(change);
  });
}

}  // namespace

bool UndoHistory::UndoReplacesAChannel() const {
  return ReplacesAChannel(undo_);
}

bool UndoHistory::RedoReplacesAChannel() const {
  return ReplacesAChannel(redo_);
}

uint64_t UndoHistory::ByteLimit() const {
  // Without a reading of free memory the limit is lifted. Otherwise the history may hold a quarter
  // of free plus held memory, counting its own bytes as usable: with 600 MB free and 200 MB held,
  // the limit is 200 MB.
  const std::optional<uint64_t> available = AvailableMemory();
  if (!available) return std::numeric_limits<uint64_t>::max();
  return (*available + heldBytes_) / 4;
}

void UndoHistory::DropOldestOverLimits() {
  // The oldest steps go first, undo before redo (the redo list's oldest is its far end). The
  // newest step stays whatever it holds: its samples were the document's a moment ago.
  const auto drop = [this](std::deque<UndoStep>& steps) {
    heldBytes_ -= HeldBytesOf(steps.front());
    steps.pop_front();
  };
  while (undo_.size() + redo_.size() > kStepLimit) {
    drop(undo_.empty() ? redo_ : undo_);
  }
  // With nothing held no byte limit can be passed, and AvailableMemory is not asked.
  if (heldBytes_ == 0) return;
  const uint64_t limit = ByteLimit();
  // At least one step always stays. While undo has two or more steps, its oldest goes first. Once
  // it is down to one or none, the far end of redo goes instead, and the last undo step goes only
  // when redo is empty.
  while (heldBytes_ > limit && undo_.size() + redo_.size() > 1) {
    drop(undo_.size() > 1 || redo_.empty() ? undo_ : redo_);
  }
}

}  // namespace velmora
