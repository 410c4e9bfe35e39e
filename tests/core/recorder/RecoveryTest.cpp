// The recovery files: the writer's file is a valid WAV that ends up holding the whole take and
// saying where the take belongs, files held by a running program are not offered, only the
// program's own files in a folder of the user's own are ever offered or touched, files without
// frames go quietly, thousands of files are looked at a few at a time, the takes' files go as
// soon as the takes are saved or released, and a take whose file could not be written says so.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "document/VelmoraDoc.h"
#include "io/LittleEndian.h"
#include "recorder/RecoveryFiles.h"
#include "recorder/RecoveryWriter.h"
#include "seams/CommandIds.h"
#include "seams/ControlIds.h"
#include "support/DocumentFixture.h"
#include "support/SameChannel.h"
#include "support/StudioRig.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, because
// both iterators then start at end of stream.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is flushed and closed at the end of the full expression, before the
// permissions change. The file is then set to owner read and write only, the same 0600 mode the
// writer's own files get.
void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// A 16-bit mono WAV of `frames` frames whose samples do not repeat soon, as the writer makes it.
std::vector<uint8_t> TakeWav(uint32_t frames) {
  // At 16 bits and one channel a frame is 2 bytes, so `frames * 2` is both the header's data count
  // and the number of bytes that follow. The `i / 251` term shifts the pattern every 251 bytes.
  // For example, byte 251 is 251*7+1 = 1758, which is 222 mod 256, not 221. A cut or shifted copy
  // of the data therefore never matches the original.
  std::vector<uint8_t> file = MakeWavHeader(44100, 16, 1, frames * 2);
  for (uint32_t i = 0; i < frames * 2; ++i) file.push_back(static_cast<uint8_t>(i * 7 + i / 251));
  return file;
}

// Returns the sample bytes after the header. The input must be at least kWavHeaderBytes long.
std::vector<uint8_t> DataOf(const std::vector<uint8_t>& wav) {
  return {wav.begin() + kWavHeaderBytes, wav.end()};
}

// Copies the slot's samples into a plain byte vector, so gtest can compare and print them.
std::vector<uint8_t> SlotBytes(const ChannelSlot& slot) {
  return {slot.data.data(), slot.data.data() + slot.data.size()};
}

// lstat reports a link itself rather than its target. The 07777 mask keeps the permission and
// special bits and drops the file type, so the result compares directly with 0700 or 0600. If
// lstat fails, the zeroed struct makes this return 0.
unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Passes the document's updates on to the recovery files, as the view does.
class UpdatesTo : public DocumentListener {
 public:
  // Keeps a reference only, so the RecoveryTakes must outlive this listener.
  explicit UpdatesTo(RecoveryTakes& takes) : takes_(takes) {}
  // Only update notices matter to the recovery files; title changes are ignored.
  void OnUpdateAllViews(const DocumentNotice& notice) override { takes_.OnUpdate(notice); }
  void OnTitleChanged(const std::string&) override {}

 private:
  RecoveryTakes& takes_;
};

// Everything used unqualified below (doc, ui, panel, recorder, transport, timers, backend, view,
// form) comes from the rig. The fixture adds only the per-test folder.
class RecoveryTest : public ::testing::Test, protected test::StudioRig {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and different tests out of each other's
    // folders. The folder is removed but not created, so each test decides whether the writer, the
    // offer or the test itself makes it.
    dir = (fs::temp_directory_path() /
           ("velmora-recovery-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name()))
              .string();
    fs::remove_all(dir);
  }
  // Removes whatever the test left, including take files that were deliberately never removed.
  void TearDown() override { fs::remove_all(dir); }
  // Full paths sorted by name, so expected lists can be compared in order. A missing folder gives
  // an empty list instead of throwing.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
  }
  void ClearDocument() {
    // Empties every channel through test access, so each case starts with channel 0 as the first
    // free one.
    for (int i = 0; i < kChannelCount; ++i) test::DocumentAccess::slot(doc, i).Clear();
  }

  std::string dir;
};

TEST_F(RecoveryTest, WriterMakesAValidWavHoldingEverythingAppended) {
  std::vector<uint8_t> data;
  {
    RecoveryWriter writer;
    // 22050 Hz, 16 bits, one channel.
    ASSERT_TRUE(writer.Start(dir, 22050, 16, 1));
    const std::vector<uint8_t> header = ReadAll(writer.path());
    // Right after Start the file is already a complete WAV with a zero data count, so a crash
    // before the first block still leaves a readable file.
    EXPECT_EQ(header, MakeWavHeader(22050, 16, 1, 0)) << "valid from the start";
    // 50 blocks of 1000 bytes, each filled with its own index, give 50000 bytes.
    for (int i = 0; i < 50; ++i) {
      std::vector<uint8_t> block(1000, static_cast<uint8_t>(i));
      writer.Append(block.data(), block.size());
      data.insert(data.end(), block.begin(), block.end());
    }
    // A null pointer with a length appends that many zero bytes, mirrored here by growing `data`
    // with six zeros.
    writer.Append(nullptr, 6);
    data.resize(data.size() + 6, 0);
    writer.Finish();
    EXPECT_FALSE(writer.failed());
    // 50000 + 6 = 50006 bytes counted.
    EXPECT_EQ(writer.writtenBytes(), data.size());
    const std::vector<uint8_t> file = ReadAll(writer.path());
    ASSERT_EQ(file.size(), kWavHeaderBytes + data.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + kWavHeaderBytes),
              MakeWavHeader(22050, 16, 1, static_cast<uint32_t>(data.size())));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + kWavHeaderBytes, file.end()), data);
    // While the writer object is alive, its file counts as held and is not reported.
    EXPECT_TRUE(FindUnheldTakes(dir).empty()) << "held while the writer has it";
  }
  // The writer went out of scope without Remove, so its file stays and is now unheld.
  std::vector<UnheldTake> left = FindUnheldTakes(dir);
  ASSERT_EQ(left.size(), 1u) << "let go, it is a left take";
  EXPECT_EQ(left[0].rate, 22050u);
  // 50006 bytes at 2 bytes per frame give 25003 frames.
  EXPECT_EQ(left[0].frames, data.size() / 2);
}

TEST_F(RecoveryTest, LeftTakesAreOfferedAndYesLoadsThemAsUnsavedTakes) {
  std::vector<uint8_t> data(4000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  {
    RecoveryWriter writer;
    // Stereo 16-bit: the 4000 bytes are 1000 frames.
    ASSERT_TRUE(writer.Start(dir, 44100, 16, 2));
    writer.Append(data.data(), data.size());
    writer.Finish();
  }
  // A crash leaves the header behind the data: the data to the end of the file count.
  const std::string path = Files().at(0);
  {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    // Offset 40 holds the header's data byte count, the same field read back with le::U32 below.
    // Zeroing it makes the header claim no data.
    f.seekp(40);
    const char zero[4] = {};
    f.write(zero, 4);
  }
  // Channel 0 is occupied, so the recovered take must land in channel 1, the first empty one.
  test::PutSilence(doc, 0, {}, 10);
  {
    RecoveryTakes takes(doc, ui, panel, dir);
    // One No answer: the offer is shown once and changes nothing.
    ui.answers = {Answer::No};
    takes.OfferLeftTakes();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kRecoveryOffer});
    EXPECT_FALSE(doc.slot(1).HasData());
    EXPECT_EQ(Files().size(), 1u) << "No deletes nothing";

    ui.answers = {Answer::Yes};
    takes.OfferLeftTakes();
    const ChannelSlot& slot = doc.slot(1);
    ASSERT_TRUE(slot.HasData());
    // All 4000 bytes come back even though the header said 0, so the size is taken from the file's
    // length.
    EXPECT_EQ(std::vector<uint8_t>(slot.data.data(), slot.data.data() + slot.data.size()), data);
    test::ExpectPeaksOfItsSamples(slot);
    // An empty path marks the take as unsaved; the recovery file is not its home.
    EXPECT_TRUE(slot.path.empty());
    EXPECT_TRUE(slot.inUse && slot.selected);
    EXPECT_TRUE(doc.IsModified());
    // Loading rewrites the data count to the real 4000 bytes.
    EXPECT_EQ(le::U32(ReadAll(path).data() + 40), data.size()) << "the header made whole";
    EXPECT_TRUE(FindUnheldTakes(dir).empty()) << "now held by this document";
  }
  // Destroying the RecoveryTakes removes the files of the takes it held.
  EXPECT_TRUE(Files().empty()) << "the document closed";
}

TEST_F(RecoveryTest, ATakesFileGoesAsSoonAsTheTakeIsSavedOrReleased) {
  RecoveryTakes takes(doc, ui, panel, dir);
  UpdatesTo updates(takes);
  // Without this listener the takes would never learn that a channel was saved or released.
  doc.SetListener(&updates);
  recorder.options.simultaneousPlayback = false;
  // The recorder gets its writer from the takes, and hands it back with the channel once the take
  // is stored. That is how each file becomes tied to a channel.
  recorder.openRecovery = [&](uint32_t rate, uint16_t bits, uint16_t channels) {
    return takes.OpenWriter(rate, bits, channels);
  };
  recorder.takeStored = [&](int slot, std::unique_ptr<RecoveryWriter> writer) {
    takes.Adopt(slot, std::move(writer));
  };
  timers.SetHandler([&](int id) { recorder.OnTimer(id); });
  // Each 1024-byte block below is 256 frames of 16-bit stereo.
  view.recordBlockFrames = 256;

  // Two takes of three blocks each. The first is stored in channel 0 and the second in channel 1,
  // as the PathOf calls assume.
  for (int take = 0; take < 2; ++take) {
    recorder.Record();
    for (int b = 0; b < 3; ++b) {
      backend.AdvanceInput(std::vector<uint8_t>(1024, static_cast<uint8_t>(b + take)));
      timers.Fire(timer::kRecording);
    }
    transport.Stop();
  }
  const std::string first = takes.PathOf(0);
  const std::string second = takes.PathOf(1);
  ASSERT_FALSE(first.empty());
  const std::vector<uint8_t> file = ReadAll(first);
  const ChannelSlot& slot = doc.slot(0);
  // The file is exactly the header plus the stored take, with nothing more and nothing less.
  ASSERT_EQ(file.size(), kWavHeaderBytes + slot.data.size());
  EXPECT_TRUE(std::equal(slot.data.data(), slot.data.data() + slot.data.size(),
                         file.begin() + kWavHeaderBytes));
  EXPECT_EQ(Files().size(), 2u);

  // Saved alone ("単独で保存"): only a file written gives the take a home.
  const fs::path saved = dir + "-saved.wav";
  struct Case {
    const char* name;
    std::optional<std::string> choice;  // none: the file chooser is cancelled
    bool written;
  };
  // A cancelled chooser and a path in a folder that does not exist both leave the recovery file in
  // place. Only a successful write removes it.
  const Case cases[] = {
      {"cancelled", std::nullopt, false},
      {"the save fails", dir + "-missing/take.wav", false},
      {"saved", saved.string(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.saveChoices = {c.choice};
    EXPECT_EQ(doc.SaveChannel(0), c.written);
    EXPECT_EQ(fs::exists(first), !c.written);
  }
  // The saved copy has the same size as the take's recovery file, header included.
  EXPECT_EQ(ReadAll(saved.string()).size(), file.size());
  // The saved file lies beside the test folder, not in it, so TearDown would not remove it.
  fs::remove(saved);

  ui.answers = {Answer::No};  // release it unsaved
  // The release command's id is the base id plus the channel index, here channel 1.
  panel.OnCommand(cmd::kReleaseChannel + 1);
  EXPECT_FALSE(doc.slot(1).HasData());
  // Releasing the unsaved take also removes its file, leaving the folder empty.
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(Files().empty());
  // Unhooks the local listener before it is destroyed, so the document keeps no pointer to it.
  doc.SetListener(nullptr);
}

// The recorder tells the take's file where the take goes: from its first frames on (by the
// latency the sound system states) and at Stop (as stored), so a crash at any moment recovers it
// in its channel at its offset.
TEST_F(RecoveryTest, TheRecorderKeepsTheTakesPlaceInItsFile) {
  RecoveryTakes takes(doc, ui, panel, dir);
  recorder.openRecovery = [&](uint32_t rate, uint16_t bits, uint16_t channels) {
    return takes.OpenWriter(rate, bits, channels);
  };
  std::string storedPath;
  recorder.takeStored = [&](int slot, std::unique_ptr<RecoveryWriter> writer) {
    storedPath = writer->path();
    takes.Adopt(slot, std::move(writer));
  };
  // Playback runs during the take, so both the transport and the recorder must see every timer
  // tick.
  timers.SetHandler([&](int id) {
    transport.OnTimer(id);
    recorder.OnTimer(id);
  });
  // A no-op wait keeps the mix from blocking the recording.
  transport.waitForMix = [] {};
  view.blockFrames = view.recordBlockFrames = 256;
  // 30 ms out plus 10 ms in gives the 40 ms the take is moved back by.
  backend.outputLatency = 0.030;
  backend.inputLatency = 0.010;
  test::PutSilence(doc, 0, {}, 200000);
  test::PutMix(doc, 200000);
  doc.SetEndMark(200000 - 1);
  form.SetRange(ctl::kPositionSlider, 0, 200000);
  // At 44100 Hz, position 44100 is exactly one second in.
  form.SetPosition(ctl::kPositionSlider, 44100);
  doc.SetPosition(44100);
  recorder.options.simultaneousPlayback = true;

  recorder.Record();
  for (int b = 0; b < 4; ++b) {
    // Four blocks of 256 frames are enough for the recorder to have written the take's place into
    // the name.
    backend.AdvanceInput(std::vector<uint8_t>(1024, 0));
    timers.Fire(timer::kRecording);
  }
  // A crash now: the file says channel 2 (index 1), one second in less the stated 40 ms.
  EXPECT_TRUE(FindUnheldTakes(dir).empty()) << "held while recording";
  std::vector<std::string> names;
  // Only the file name carries the placement, so the name is what gets read back.
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  ASSERT_EQ(names.size(), 1u);
  TakePlacement during;
  ASSERT_TRUE(ReadTakeFileName(names[0], during));
  EXPECT_EQ(during.channel, 1);
  // 1000 ms minus 40 ms is 960.
  EXPECT_EQ(during.offsetMs, 960);

  transport.Stop();
  ASSERT_FALSE(storedPath.empty());
  TakePlacement stored;
  ASSERT_TRUE(ReadTakeFileName(fs::path(storedPath).filename(), stored));
  EXPECT_EQ(stored.channel, 1);
  // The name at Stop agrees with the offset the document actually stored.
  EXPECT_EQ(stored.offsetMs, doc.slot(1).offset);
  EXPECT_EQ(stored.offsetMs, 960);
}

TEST_F(RecoveryTest, ATakeGoesBackToItsChannelAtItsOffset) {
  constexpr uint32_t kFrames = 3000;
  struct Case {
    const char* name;
    // Brace order is channel, offset in ms, latency in ms, cut frames, as the cases and the field
    // checks below show.
    std::optional<TakePlacement> atRecord;
    std::optional<TakePlacement> atStop;
    bool stopAfterFinish;
    int taken;  // a channel that holds another file at the next start; -1: none
    int channel;
    int32_t offsetMs;
    uint32_t cutFrames;
  };
  // The cases cover several outcomes. A cut of 441 frames drops the take's first 441 frames when
  // loaded. A taken channel 0 moves the take to channel 1 with its offset kept. An unknown channel
  // (-1) or no placement falls back to the first empty channel, with offset 250 or 0.
  const Case cases[] = {
      {"placed at Record, then the program died", TakePlacement{2, 480, 37.4, 0}, std::nullopt,
       false, -1, 2, 480, 0},
      {"placed again at Stop, after Finish, with a cut", TakePlacement{1, 0, 20, 0},
       TakePlacement{1, 0, 37.4, 441}, true, -1, 1, 0, 441},
      {"placed again at Stop, before Finish", TakePlacement{3, 100, 20, 0},
       TakePlacement{3, 1234, 12.5, 0}, false, -1, 3, 1234, 0},
      {"its channel is taken", TakePlacement{0, 700, 5, 0}, std::nullopt, false, 0, 1, 700, 0},
      {"its channel is not known", TakePlacement{-1, 250, 0, 0}, std::nullopt, false, -1, 0, 250,
       0},
      {"never placed (an older file)", std::nullopt, std::nullopt, false, -1, 0, 0, 0},
  };
  // 3000 frames of 16-bit mono are 6000 bytes of data.
  const std::vector<uint8_t> wav = TakeWav(kFrames);
  const std::vector<uint8_t> data = DataOf(wav);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder and an empty document.
    fs::remove_all(dir);
    ClearDocument();
    {
      RecoveryWriter writer;
      ASSERT_TRUE(writer.Start(dir, 44100, 16, 1));
      // The steps follow the recorder's own order: placement at Record, the data, then optionally
      // Finish before the placement at Stop.
      if (c.atRecord) writer.SetPlacement(*c.atRecord);
      writer.Append(data.data(), data.size());
      if (c.stopAfterFinish) writer.Finish();
      if (c.atStop) writer.SetPlacement(*c.atStop);
      // What a crash at this moment would leave: the name says where the take belongs.
      TakePlacement named;
      ASSERT_TRUE(ReadTakeFileName(fs::path(writer.path()).filename().string(), named));
      // With no placement at all, the name must read as a default TakePlacement.
      const TakePlacement& last = c.atStop ? *c.atStop : c.atRecord.value_or(TakePlacement{});
      EXPECT_EQ(named.channel, last.channel);
      EXPECT_EQ(named.offsetMs, last.offsetMs);
      EXPECT_EQ(named.cutFrames, last.cutFrames);
      EXPECT_DOUBLE_EQ(named.latencyMs, last.latencyMs);
      // SetPlacement renames the one file in place rather than writing a second one.
      ASSERT_EQ(Files().size(), 1u) << "renamed, never copied";
    }
    // The channel is filled only after the writer is gone, just before the offer, as at a new
    // start.
    if (c.taken >= 0) test::PutSilence(doc, c.taken, {44100, 1, 16}, 10);

    RecoveryTakes takes(doc, ui, panel, dir);
    ui.answers = {Answer::Yes};
    takes.OfferLeftTakes();
    const ChannelSlot& slot = doc.slot(c.channel);
    ASSERT_TRUE(slot.HasData());
    EXPECT_EQ(slot.offset, c.offsetMs);
    // 2 bytes per 16-bit mono frame, so 441 cut frames skip 882 bytes.
    const auto cutBytes = static_cast<std::ptrdiff_t>(c.cutFrames) * 2;
    EXPECT_EQ(SlotBytes(slot), std::vector<uint8_t>(data.begin() + cutBytes, data.end()));
    EXPECT_TRUE(slot.path.empty());
    // The cut applies only to what is loaded; the header still counts all 6000 bytes.
    EXPECT_EQ(le::U32(ReadAll(Files().at(0)).data() + 40), data.size()) << "the whole file kept";
  }

  // An older take placed nowhere leaves a later take its own channel.
  fs::remove_all(dir);
  ClearDocument();
  {
    // Started first, never placed, and 1000 frames long. The later take is placed in channel 0 and
    // is 2000 frames long.
    RecoveryWriter older;
    RecoveryWriter later;
    ASSERT_TRUE(older.Start(dir, 44100, 16, 1));
    ASSERT_TRUE(later.Start(dir, 44100, 16, 1));
    later.SetPlacement(TakePlacement{0, 0, 0, 0});
    older.Append(data.data(), 2000);
    later.Append(data.data(), 4000);
  }
  RecoveryTakes takes(doc, ui, panel, dir);
  ui.answers = {Answer::Yes};
  takes.OfferLeftTakes();
  // The placed take gets channel 0; the unplaced one takes the next free channel, 1.
  EXPECT_EQ(doc.slot(0).frames, 2000u);
  EXPECT_EQ(doc.slot(1).frames, 1000u);
}

TEST(TakeFileNameTest, OnlyNamesThisProgramGivesAreRead) {
  TakePlacement placement;
  const char* const ours[] = {
      "take-20261210-170501-12345-1.wav",
      "take-20261210-170501-1-1234567-ch2-at1500ms-cut1632-lat37400us.wav",
      "take-20261210-170501-12345-1-chx-at0ms-cut0-lat0us.wav",
  };
  // One `placement` is reused across the loop, so only the last accepted name's result is checked.
  for (const char* name : ours) EXPECT_TRUE(ReadTakeFileName(name, placement)) << name;
  // The last accepted name has "chx", which reads as an unknown channel, -1.
  EXPECT_EQ(placement.channel, -1);
  // Rejected shapes: another name, an uppercase extension, a trailing suffix, a short time field,
  // a partial placement, a two-digit channel, a negative offset, an offset one past the int32
  // maximum, a doubled extension and an empty field.
  const char* const others[] = {
      "song.wav",
      "take-1.wav",
      "take-20261210-170501-12345-1.WAV",
      "take-20261210-170501-12345-1.wav.bak",
      "take-20261210-17050-12345-1.wav",
      "take-20261210-170501-12345-1-ch2.wav",
      "take-20261210-170501-12345-1-ch12-at0ms-cut0-lat0us.wav",
      "take-20261210-170501-12345-1-ch2-at-5ms-cut0-lat0us.wav",
      "take-20261210-170501-12345-1-ch2-at2147483648ms-cut0-lat0us.wav",
      "take-20261210-170501-12345-1-ch2-at0ms-cut0-lat0us.wav.wav",
      "take-20261210-170501--1.wav",
  };
  for (const char* name : others) EXPECT_FALSE(ReadTakeFileName(name, placement)) << name;
}

// Every entry under `root` as lstat sees it (kind, permissions, owner, links), with a file's bytes
// or a link's target.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  // Each path maps to its mode, owner and link count, then its bytes or link target. A deletion,
  // rewrite, chmod, chown or extra hard link therefore all change the map.
  std::map<std::string, std::string> seen;
  const auto note = [&](const fs::path& path) {
    struct stat info {};
    // Entries that vanish between listing and lstat are skipped.
    if (::lstat(path.c_str(), &info) != 0) return;
    std::string what = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
                       std::to_string(info.st_nlink) + " ";
    if (S_ISREG(info.st_mode)) {
      const std::vector<uint8_t> bytes = ReadAll(path.string());
      what.append(bytes.begin(), bytes.end());
    } else if (S_ISLNK(info.st_mode)) {
      what += fs::read_symlink(path).string();
    }
    seen[path.string()] = what;
  };
  // The root itself is noted too, so a change to its own mode is caught.
  note(root);
  // The iterator does not follow directory links by default. A linked folder is noted as a link,
  // and its target is noted through the music path instead.
  for (const auto& entry : fs::recursive_directory_iterator(root)) note(entry.path());
  return seen;
}

TEST_F(RecoveryTest, OnlyTheProgramsOwnFilesInItsOwnFolderAreOfferedOrTouched) {
  const fs::path base = dir;
  const fs::path music = base / "music";
  const fs::path folder = base / "recovery";
  const std::vector<uint8_t> song = TakeWav(2000);
  // A header alone, the shape of a frameless take that would otherwise be removed quietly.
  const std::vector<uint8_t> silent = TakeWav(0);  // as a take without frames
  // One name without placement and one with placement, both in the program's own format.
  const std::string full = "take-20250101-120000-1-1.wav";
  const std::string empty = "take-20250101-120000-1-2-ch1-at0ms-cut0-lat0us.wav";
  // Any uid other than the test's own serves.
  constexpr uid_t kOtherUser = 12345;
  const auto makeFolder = [&] {
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
  };
  // Real files with the program's names, in a folder that is the owner's alone, so only ownership
  // differs from a usable case.
  const auto copies = [&] {
    makeFolder();
    WriteAll(folder / full, song);
    WriteAll(folder / empty, silent);
  };
  struct Case {
    const char* name;
    bool needsRoot;  // chown
    bool folderUsable;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"the folder is a link to a music folder", false, false,
       [&] { fs::create_directory_symlink(music, folder); }},
      {"take names are links to the user's files", false, true,
       [&] {
         makeFolder();
         fs::create_symlink(music / "song.wav", folder / full);
         fs::create_symlink(music / "silent.wav", folder / empty);
       }},
      {"take names are second names of the user's files", false, true,
       [&] {
         makeFolder();
         // Hard links raise the link count, so quietly removing the frameless name would delete a
         // name of the user's file, and the snapshot would show it.
         fs::create_hard_link(music / "song.wav", folder / full);
         fs::create_hard_link(music / "silent.wav", folder / empty);
       }},
      {"take names on a folder and a pipe", false, true,
       [&] {
         makeFolder();
         fs::create_directory(folder / full);
         // A pipe under a take's name. The offer must not block opening it or treat it as a take.
         ASSERT_EQ(::mkfifo((folder / empty).c_str(), 0600), 0);
       }},
      {"names this program does not give", false, true,
       [&] {
         makeFolder();
         for (const char* name :
              {"song.wav", "take-1.wav", "take-20250101-120000-1-1.WAV",
               "take-20250101-120000-1-1.wav.bak", "take-20250101-120000-1-1-ch2.wav"}) {
           WriteAll(folder / name, song);
         }
         WriteAll(folder / "take-2.wav", silent);
       }},
      {"files of another user", true, true,
       [&] {
         copies();
         ASSERT_EQ(::chown((folder / full).c_str(), kOtherUser, kOtherUser), 0);
         ASSERT_EQ(::chown((folder / empty).c_str(), kOtherUser, kOtherUser), 0);
       }},
      {"a folder of another user", true, false,
       [&] {
         copies();
         ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root gives files away
    fs::remove_all(base);
    ClearDocument();
    // The music folder holds the user's files, including copies under take names. Any touch there
    // shows in the snapshot.
    fs::create_directories(music);
    WriteAll(music / "song.wav", song);
    WriteAll(music / "silent.wav", silent);
    WriteAll(music / full, song);
    WriteAll(music / empty, silent);
    c.make();
    // Taken after the case's setup and before the program looks at anything.
    const std::map<std::string, std::string> before = Snapshot(base);

    ui.messages.clear();
    {
      RecoveryTakes takes(doc, ui, panel, folder.string());
      ui.answers = {Answer::Yes};
      takes.OfferLeftTakes();
      EXPECT_TRUE(ui.messages.empty()) << "nothing offered";
      EXPECT_LT(doc.FirstEmptySlot(), 1) << "nothing loaded";
    }  // the program quits
    // Even after the takes are destroyed, nothing in the folder counts as an unheld take.
    EXPECT_TRUE(FindUnheldTakes(folder.string()).empty());
    // A folder that is a link, or owned by another user, must not receive new files either.
    if (!c.folderUsable) {
      RecoveryWriter writer;
      EXPECT_FALSE(writer.Start(folder.string(), 44100, 16, 1)) << "no file made there";
    }
    EXPECT_EQ(Snapshot(base), before) << "nothing deleted, rewritten or opened up";
  }
}

TEST_F(RecoveryTest, TheRecoveryFolderIsOpenToItsOwnerOnly) {
  const fs::path parent = fs::path(dir) / "state";
  const fs::path folder = parent / "recovery";
  // Made by the writer, with the parent it lacked.
  {
    RecoveryWriter writer;
    // Start creates both the missing parent and the folder, each 0700, and a 0600 file.
    ASSERT_TRUE(writer.Start(folder.string(), 44100, 16, 1));
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(parent), 0700u);
    EXPECT_EQ(ModeOf(writer.path()), 0600u);
    // Removes the file, so only the folder is left for the next steps.
    writer.Remove();
  }
  // Found open to others: closed to them by the writer or by the offer, whichever comes first.
  for (const bool byWriter : {true, false}) {
    SCOPED_TRACE(byWriter ? "by the writer" : "by the offer");
    // Opens the folder to group and others as 0775.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                fs::perms::others_exec);
    if (byWriter) {
      RecoveryWriter writer;
      ASSERT_TRUE(writer.Start(folder.string(), 44100, 16, 1));
      writer.Remove();
    } else {
      // The temporary RecoveryTakes is destroyed at the end of the statement, after its offer.
      RecoveryTakes(doc, ui, panel, folder.string()).OfferLeftTakes();
    }
    EXPECT_EQ(ModeOf(folder), 0700u);
  }
}

TEST_F(RecoveryTest, ATakeFileHoldingNoFramesIsRemovedQuietly) {
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  std::string begun;
  {
    // Destroyed without a single Append, so only the header is left.
    RecoveryWriter writer;  // its take never began: the header alone
    ASSERT_TRUE(writer.Start(dir, 44100, 16, 2));
    begun = writer.path();
  }
  // Two bytes past the header are less than one 4-byte stereo frame, so this still holds no
  // frames.
  std::vector<uint8_t> partFrame = MakeWavHeader(44100, 16, 2, 0);
  partFrame.resize(partFrame.size() + 2);
  WriteAll(fs::path(dir) / "take-20250101-120000-1-7.wav", {});  // made, nothing written yet
  WriteAll(fs::path(dir) / "take-20250101-120000-1-8-ch1-at0ms-cut0-lat0us.wav", partFrame);
  const fs::path odd = fs::path(dir) / "take-20250101-120000-1-9.wav";  // no take's header
  WriteAll(odd, std::vector<uint8_t>(100, 'x'));
  // Still alive until the end of the test, so its file stays held and must survive the offer.
  RecoveryWriter running;  // a take being recorded now
  ASSERT_TRUE(running.Start(dir, 44100, 16, 2));

  RecoveryTakes takes(doc, ui, panel, dir);
  ui.answers = {Answer::Yes};
  takes.OfferLeftTakes();
  EXPECT_TRUE(ui.messages.empty()) << "nothing to offer";
  // All three frameless files are removed without a message. Only the headerless file and the
  // running take's file remain.
  EXPECT_FALSE(fs::exists(begun));
  EXPECT_EQ(Files(), (std::vector<std::string>{odd.string(), running.path()}));
}

// The process may have at most `count` files open; restores the limit it had.
class DescriptorLimit {
 public:
  // Lowers only the soft limit, so the destructor can raise it back.
  explicit DescriptorLimit(rlim_t count) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = count;
    setrlimit(RLIMIT_NOFILE, &limited);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  // The limits as they were, restored on destruction.
  rlimit saved_{};
};

// Counts this process's open descriptors through /proc on Linux. The iterator's own descriptor is
// included, so the count is one high.
rlim_t OpenDescriptors() {
  rlim_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST_F(RecoveryTest, AmongThousandsOfFilesARealTakeIsOfferedAndLoaded) {
  constexpr int kEmptyTakes = 2000;
  constexpr int kOtherFiles = 200;
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  const std::vector<uint8_t> header = MakeWavHeader(44100, 16, 1, 0);
  // 2000 header-only takes, all frameless, plus 200 framed files under other names that must be
  // ignored.
  for (int i = 1; i <= kEmptyTakes; ++i) {
    WriteAll(fs::path(dir) / ("take-20250101-120000-1-" + std::to_string(i) + ".wav"), header);
  }
  const std::vector<uint8_t> other = TakeWav(100);
  for (int i = 1; i <= kOtherFiles; ++i) {
    WriteAll(fs::path(dir) / ("other-" + std::to_string(i) + ".wav"), other);
  }
  const std::vector<uint8_t> real = TakeWav(5000);
  // Sorted last by name, so a scan that stopped early or ran out of descriptors would miss it.
  WriteAll(fs::path(dir) / "take-20991231-235959-1-1.wav", real);  // the last by name
  {
    // Only 12 more descriptors than are open now, so the files cannot all be open at once.
    DescriptorLimit few(OpenDescriptors() + 12);
    RecoveryTakes takes(doc, ui, panel, dir);
    ui.answers = {Answer::Yes};
    takes.OfferLeftTakes();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kRecoveryOffer});
    // Only the one real take is loaded, into the first channel.
    EXPECT_EQ(SlotBytes(doc.slot(0)), DataOf(real));
    EXPECT_FALSE(doc.slot(1).HasData());
  }
  // The frameless takes went during the offer and the real take's file went when the takes were
  // destroyed. Only the other files are left.
  EXPECT_EQ(Files().size(), static_cast<size_t>(kOtherFiles)) << "the empty takes went";
}

// Files of this process may grow to `bytes` and no further, as on a disk that is full; a write
// beyond fails instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Restores the limit first, then the handler, so no write in between can raise the signal
  // unhandled.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(RecoveryTest, ATakeWhoseFileCouldNotBeWrittenIsKeptAndTheUserTold) {
  constexpr size_t kBlockBytes = 1024;  // 256 frames, 16-bit stereo
  struct Case {
    const char* name;
    bool folderIsAFile;  // the folder cannot be made: no file at all
    rlim_t fileLimit;    // 0: none; else the disk fills when the file reaches it
  };
  // The third case's limit lets the header and exactly two blocks reach the file.
  const Case cases[] = {
      {"written whole", false, 0},
      {"no folder for the file", true, 0},
      {"disk full after two blocks", false, kWavHeaderBytes + 2 * kBlockBytes},
  };
  recorder.options.simultaneousPlayback = false;
  std::string lastStatus;
  // Keeps only the latest status text, checked after Record.
  recorder.showStatus = [&](const std::string& text) { lastStatus = text; };
  timers.SetHandler([&](int id) { recorder.OnTimer(id); });
  view.recordBlockFrames = 256;

  // The document is not cleared between cases, so each case's take lands in the next channel, and
  // the checks index by that count.
  int channel = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    // A plain file at the folder's path makes creating the folder, and so any take file,
    // impossible.
    if (c.folderIsAFile) std::ofstream(dir) << "not a folder";
    RecoveryTakes takes(doc, ui, panel, dir);
    // Rebound on every case, so the recorder reaches this case's RecoveryTakes.
    recorder.openRecovery = [&](uint32_t rate, uint16_t bits, uint16_t channels) {
      return takes.OpenWriter(rate, bits, channels);
    };
    recorder.takeStored = [&](int slot, std::unique_ptr<RecoveryWriter> writer) {
      takes.Adopt(slot, std::move(writer));
    };
    ui.messages.clear();
    std::vector<uint8_t> fed;
    {
      // The size limit lasts only while recording. It is lifted before the file is read back.
      std::unique_ptr<FileSizeLimit> full;
      if (c.fileLimit != 0) full = std::make_unique<FileSizeLimit>(c.fileLimit);
      recorder.Record();
      // Checks that the status text ends with the failure text. Only a failure at Start ends the
      // status that way.
      const bool lostAtStart =
          lastStatus.size() >= std::strlen(msg::kRecoveryFailedStatus) &&
          lastStatus.compare(lastStatus.size() - std::strlen(msg::kRecoveryFailedStatus),
                             std::string::npos, msg::kRecoveryFailedStatus) == 0;
      EXPECT_EQ(lostAtStart, c.folderIsAFile) << lastStatus;
      for (int b = 0; b < 5; ++b) {
        // The byte value marks both the case and the block, so misplaced data would show.
        const std::vector<uint8_t> block(kBlockBytes, static_cast<uint8_t>(10 * channel + b));
        fed.insert(fed.end(), block.begin(), block.end());
        backend.AdvanceInput(block);
        timers.Fire(timer::kRecording);
      }
      transport.Stop();
    }

    const ChannelSlot& slot = doc.slot(channel);
    // The take is whole in memory whatever happened to its file.
    ASSERT_TRUE(slot.HasData());
    EXPECT_EQ(std::vector<uint8_t>(slot.data.data(), slot.data.data() + slot.data.size()), fed)
        << "the take is whole in its channel";
    // Only the last message is checked, so the failure notice must come after anything else the
    // take showed.
    const bool told = !ui.messages.empty() && ui.messages.back().text == msg::kRecoveryFailed;
    EXPECT_EQ(told, c.folderIsAFile || c.fileLimit != 0) << ::testing::PrintToString(ui.Texts());
    if (c.fileLimit != 0) {
      const std::vector<uint8_t> file = ReadAll(takes.PathOf(channel));
      ASSERT_GE(file.size(), kWavHeaderBytes);
      // Offset 40 is the header's data byte count.
      const uint32_t dataBytes = le::U32(&file[40]);
      EXPECT_LE(kWavHeaderBytes + dataBytes, file.size()) << "the header counts written data only";
      // The bytes the header counts must be exactly the first bytes fed, with nothing skipped or
      // reordered.
      EXPECT_TRUE(std::equal(file.begin() + kWavHeaderBytes,
                             file.begin() + kWavHeaderBytes + dataBytes, fed.begin()))
          << "what reached the file is the take's start";
    }
    ++channel;
  }
}

TEST(RecoveryDirectoryTest, FollowsXdgStateHomeElseHome) {
  const char* oldState = std::getenv("XDG_STATE_HOME");
  // Copied because a later setenv may invalidate the pointer getenv returned.
  const std::string keep = oldState != nullptr ? oldState : "";
  ::setenv("XDG_STATE_HOME", "/x/state", 1);
  // XDG_STATE_HOME, when set, is used as it stands, followed by the program's own subfolders.
  EXPECT_EQ(RecoveryDirectory(), "/x/state/Velmora/recovery");
  ::unsetenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  // HOME may be unset in some environments, and then there is nothing to compare.
  if (home != nullptr) {
    EXPECT_EQ(RecoveryDirectory(), std::string(home) + "/.local/state/Velmora/recovery");
  }
  // A variable that was unset before stays unset, since it was unset above.
  if (oldState != nullptr) ::setenv("XDG_STATE_HOME", keep.c_str(), 1);
}

}  // namespace
}  // namespace velmora
