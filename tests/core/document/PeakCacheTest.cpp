// The peak cache: an input's level taken from its kept peak only for the very file it was kept
// for, damaged or hostile entries ignored and replaced, the window's load and velmora-mix's scan
// keeping what the other finds.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/DocumentParts.h"
#include "document/PeakCache.h"
#include "document/StreamingMix.h"
#include "io/FileStamp.h"
#include "io/LockedFile.h"
#include "support/FakeUi.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets the file's modification time `age` before now: a file written just now is not kept yet.
void Age(const std::string& path, std::chrono::seconds age) {
  // Uses the filesystem's own clock for "now", so the offset is measured on the same clock that
  // the stamps read.
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// Builds interleaved stereo 16-bit PCM. The left channel is a sine of the given amplitude and the
// right is an inverted sine at a third of it, so the left sets the peak. With amplitude 12000 no
// sample exceeds 12000, far from the 32768 a false peak claims.
std::vector<uint8_t> Tone(uint32_t frames, double amplitude) {
  std::vector<int16_t> samples;
  for (uint32_t f = 0; f < frames; ++f) {
    samples.push_back(static_cast<int16_t>(amplitude * std::sin(f * 0.03)));
    samples.push_back(static_cast<int16_t>(-amplitude / 3 * std::sin(f * 0.05)));
  }
  return test::Pcm16(samples);
}

class PeakCacheTest : public testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Returning from SetUp here skips the test body too, so the fixtures below are never written
    // on this platform.
    GTEST_SKIP() << "files have no stamp (device, inode, times) here, so no peak is kept";
#endif
    // Both takes have the same length and format but different amplitudes, so their samples and
    // peaks differ while a shared PeakFormat fits either.
    input_ = test::WriteWav(dir_, "take.wav", test::WavSpec{}, Tone(20000, 12000));
    other_ = test::WriteWav(dir_, "other.wav", test::WavSpec{}, Tone(20000, 9000));
    // Both are aged so the cache treats them as settled and will keep peaks for them.
    Age(input_, 1h);
    Age(other_, 1h);
  }

  // The level velmora-mix's load gives the input with the cache.
  int32_t StreamedLevel(const std::string& path) {
    // A new mix per call shares nothing with earlier loads except the cache, so the level comes
    // from the cache or a fresh scan.
    StreamingMix mix(ui_, nullptr);
    mix.UsePeakCache(&cache_);
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot return from a function
    // that returns a value.
    EXPECT_TRUE(mix.LoadChannel(0, path));
    return mix.slot(0).autoLevel;
  }

  // A full-scale peak kept for the file as it is now: a load that uses it gets level 100.
  void KeepFalsePeak(const std::string& path) {
    const std::optional<FileStamp> stamp = StampOfPath(path);
    ASSERT_TRUE(stamp);
    // The same stamp is passed as before and after, so Keep sees the file as unchanged while read.
    // format_ must match what a load reports for the fixtures, or Find would miss.
    cache_.Keep(*stamp, *stamp, format_, 32768);
  }

  std::string EntryOf(const std::string& path) const {
    // The entry's place is derived from the file's current stamp, so it names the entry a load of
    // the file as it is now looks up.
    return cache_.folder() + "/" + PeakCache::EntryName(*StampOfPath(path));
  }

  test::TempDir dir_;
  std::string input_;
  std::string other_;
  // Declared after dir_, so the temporary folder exists before the cache is built on a path inside
  // it.
  PeakCache cache_{dir_.File("cache")};
  PeakFormat format_{2, 16, 44100, 20000};
  test::FakeUi ui_;
};

TEST_F(PeakCacheTest, AKeptPeakServesOnlyTheSameFileAndADamagedEntryIsReplacedByAScan) {
  // Kept so every case below starts from the input's exact original bytes.
  const std::vector<uint8_t> original = test::ReadBytes(input_);
  StreamingMix uncached(ui_, nullptr);
  ASSERT_TRUE(uncached.LoadChannel(0, input_));
  // The uncached scan is the baseline. It must differ from 100, or a cache hit could not be told
  // apart from a scan.
  const int32_t scanned = uncached.slot(0).autoLevel;
  ASSERT_NE(scanned, 100);

  // Writes new contents but restores the old modification time, so only size or samples differ
  // from the kept stamp.
  const auto rewrite = [this](const std::string& path, const std::vector<uint8_t>& bytes) {
    const fs::file_time_type time = fs::last_write_time(path);
    test::WriteBytes(path, bytes);
    fs::last_write_time(path, time);
  };
  struct Case {
    const char* name;
    std::function<void()> change;  // after a false peak is kept for the input
    bool fromCache;
  };
  // Only the first case leaves a matching, intact entry. Every other case alters the file or its
  // entry, and the load must fall back to a scan.
  const Case cases[] = {
      {"the entry as kept", [] {}, true},
      {"the file grew",
       [&] {
         std::vector<uint8_t> bytes = test::ReadBytes(input_);
         bytes.push_back(0);
         rewrite(input_, bytes);
       },
       false},
      {"same size, another time", [&] { Age(input_, 2h); }, false},
      {"same size and time, other samples",
       [&] { rewrite(input_, test::MakeWav(test::WavSpec{}, Tone(20000, 12001))); }, false},
      {"the entry cut short", [&] { fs::resize_file(EntryOf(input_), 40); }, false},
      {"a byte of the entry changed",
       [&] {
         std::vector<uint8_t> bytes = test::ReadBytes(EntryOf(input_));
         // Flips a single bit inside an otherwise intact entry of the right length.
         bytes[24] ^= 1;
         test::WriteBytes(EntryOf(input_), bytes);
       },
       false},
      {"garbage of an entry's size",
       [&] { test::WriteBytes(EntryOf(input_), std::vector<uint8_t>(80, 0x5A)); }, false},
      {"another file's entry under its name",
       [&] {
         // A valid entry kept for the other take is moved under the input's name. It passes as a
         // well-formed entry, so only a check of what it was kept for can refuse it.
         KeepFalsePeak(other_);
         fs::rename(EntryOf(other_), EntryOf(input_));
       },
       false},
      {"a link to a true entry elsewhere",
       [&] {
         // The input's real entry, which holds the false peak, moves out and a link to it takes
         // its place. A hit here would give 100.
         fs::rename(EntryOf(input_), dir_.File("elsewhere"));
         fs::create_symlink(dir_.File("elsewhere"), EntryOf(input_));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets cache, link target and input. Rewriting the input refreshes its time, so it is aged
    // again before the false peak is kept.
    fs::remove_all(cache_.folder());
    fs::remove(dir_.File("elsewhere"));
    test::WriteBytes(input_, original);
    Age(input_, 1h);
    KeepFalsePeak(input_);
    c.change();
    // Recorded before the load, so the check below shows that the scan's write did not go through
    // the link into its target.
    const std::vector<uint8_t> linkTarget = test::ReadBytes(dir_.File("elsewhere"));

    const int32_t level = StreamedLevel(input_);
    if (c.fromCache) {
      EXPECT_EQ(level, 100);
      continue;
    }
    // An uncached load scans the input as it now stands and gives the level a refused entry must
    // fall back to.
    StreamingMix fresh(ui_, nullptr);
    ASSERT_TRUE(fresh.LoadChannel(0, input_));
    EXPECT_EQ(level, fresh.slot(0).autoLevel);
    // The scan's peak now stands in the entry itself, and a link's target is left as it was.
    EXPECT_FALSE(fs::is_symlink(EntryOf(input_)));
    // A second cached load now returns the scanned level, which shows the bad entry was
    // overwritten with the scan's peak.
    EXPECT_EQ(StreamedLevel(input_), level);
    EXPECT_EQ(test::ReadBytes(dir_.File("elsewhere")), linkTarget);
  }
}

TEST_F(PeakCacheTest, KeepsOnlyAFileUnchangedWhileReadAndSettledBefore) {
  const FileStamp stamp = *StampOfPath(input_);
  FileStamp changed = stamp;
  // One nanosecond of difference between the stamps taken before and after the read is enough to
  // count as changed.
  changed.modifiedNs += 1;
  FileStamp fresh = stamp;
  // The file was modified half the settle interval before the stamp was taken, so it is too recent
  // to keep.
  fresh.modifiedNs = stamp.takenNs - PeakCache::kSettledNs / 2;
  struct Case {
    const char* name;
    FileStamp before, after;
    bool kept;
  };
  const Case cases[] = {{"unchanged and settled", stamp, stamp, true},
                        {"changed while read", stamp, changed, false},
                        {"written just before", fresh, fresh, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(cache_.folder());
    cache_.Keep(c.before, c.after, format_, 1000);
    // Looks up by the before stamp, which is what a later load of an unchanged file would present.
    EXPECT_EQ(cache_.Find(c.before, format_).has_value(), c.kept);
  }
  // Kept for one format only.
  PeakFormat mono = format_;
  mono.channels = 1;
  EXPECT_FALSE(cache_.Find(stamp, mono));
  // The folder is its owner's alone.
  cache_.Keep(stamp, stamp, format_, 1000);
  // Keep creates the folder with owner read, write and execute bits only, with nothing for group
  // or others.
  EXPECT_EQ(fs::status(cache_.folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(PeakCache(std::string()).Find(stamp, format_));
}

TEST_F(PeakCacheTest, HoldsAtMostItsLimitDroppingTheOldest) {
  FileStamp stamp = *StampOfPath(input_);
  std::vector<std::string> entries;
  for (int i = 0; i < PeakCache::kMaxEntries; ++i) {
    // Changing only the inode makes each stamp, and so each entry name, distinct. This fills the
    // folder to exactly kMaxEntries.
    stamp.inode = 1000 + static_cast<uint64_t>(i);
    cache_.Keep(stamp, stamp, format_, i);
    entries.push_back(cache_.folder() + "/" + PeakCache::EntryName(stamp));
    // Entry i is aged 10 × (kMaxEntries − i) seconds. The first is oldest at 10 × kMaxEntries, and
    // the last is 10 seconds old.
    Age(entries.back(), std::chrono::seconds(10 * PeakCache::kMaxEntries - 10 * i));
  }
  stamp.inode = 1;
  // One keep past the limit. The count stays at kMaxEntries, the oldest entry is the one dropped,
  // and the next oldest survives, so exactly one was removed.
  cache_.Keep(stamp, stamp, format_, 7);
  EXPECT_EQ(std::distance(fs::directory_iterator(cache_.folder()), fs::directory_iterator()),
            PeakCache::kMaxEntries);
  EXPECT_FALSE(fs::exists(entries.front()));
  EXPECT_TRUE(fs::exists(entries[1]));
  EXPECT_EQ(cache_.Find(stamp, format_), 7);
}

TEST_F(PeakCacheTest, TheWindowsLoadKeepsThePeakVelmoraMixThenUses) {
  test::WavSpec eightBit;
  eightBit.channels = 1;
  eightBit.bits = 8;
  std::vector<uint8_t> samples(5000);
  // 8-bit mono bytes 60 to 156 give a second format and a quiet peak, beside the 16-bit stereo
  // take.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(60 + i % 97);
  const std::string quiet = test::WriteWav(dir_, "quiet.wav", eightBit, samples);
  Age(quiet, 1h);

  // The window's document is given the same folder as cache_, so anything its load keeps is
  // visible to cache_.Find.
  DocumentParts parts(ui_, nullptr, nullptr, cache_.folder());
  ASSERT_TRUE(parts.doc().LoadIntoSlot(0, input_));
  ASSERT_TRUE(parts.doc().LoadIntoSlot(1, quiet));
  for (int i = 0; i < 2; ++i) {
    const ChannelSlot& loaded = parts.doc().slot(i);
    const std::optional<int32_t> kept =
        cache_.Find(*StampOfPath(loaded.path), PeakFormatOf(loaded));
    ASSERT_TRUE(kept) << loaded.path;
    EXPECT_EQ(*kept,
              PeakOfSamples(loaded.data.data(), uint64_t{loaded.frames} * loaded.header.channels,
                            loaded.header.bitsPerSample));
    // velmora-mix's cached load must then agree with the level the window's load computed.
    EXPECT_EQ(StreamedLevel(loaded.path), loaded.autoLevel);
  }
}

}  // namespace
}  // namespace velmora
