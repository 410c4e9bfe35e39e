// Saves that fail for real: a folder that cannot be written, a full file system, a file-size
// limit, a full device, a name that is a folder. A failed save shows the program's message,
// leaves the previous file exactly as it was and no temporary file behind, and does not count
// as saved.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "SaveSupport.h"
#include "document/WavWriter.h"
#include "io/File.h"
#include "io/ReplacingFile.h"
#include "support/Fifo.h"

#ifdef __linux__
#include <sys/mount.h>
#endif
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::Spec;

// Bytes of the older file that each environment leaves in place. ExpectNothingLost compares
// against them byte for byte, and the "parent is a regular file" case reuses them as that file's
// contents.
const std::vector<uint8_t> kPrevious = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

// A small tmpfs mounted on a new folder, unmounted on destruction; only where the process may
// mount (root with the capability to, as in the CI containers).
class ScratchMount {
 public:
  // Creates the folder first, then mounts on it. mounted_ is true only when mount returns 0, so a
  // process that may not mount leaves it false and the environment sets a skip reason. Off Linux
  // the folder is not even created.
  ScratchMount(const std::string& folder, const std::string& options) : folder_(folder) {
#ifdef __linux__
    fs::create_directory(folder_);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
#else
    (void)options;
#endif
  }
  ~ScratchMount() {
#ifdef __linux__
    // MNT_DETACH detaches the file system even if something still has a file open in it. Nothing
    // is unmounted unless the mount succeeded.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
#endif
  }
  // Copying is forbidden because two copies would unmount the same folder. FailingTarget shares
  // one instance through shared_ptr instead, so returning a target from its maker keeps the mount
  // alive.
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool mounted() const {
    return mounted_;
  }
  // Remounts the same tmpfs read-only. Files already written, such as the previous file, stay
  // readable, but nothing new can be created. Returns false if the first mount failed or the
  // remount is refused.
  bool MakeReadOnly() {
#ifdef __linux__
    return mounted_ &&
           ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
#else
    return false;
#endif
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Lowers the file-size limit so that writes beyond it fail (SIGXFSZ ignored), until destroyed.
class FileSizeLimit {
 public:
  // Saves the current limits before lowering anything, and lowers only the soft limit rlim_cur.
  // SIGXFSZ is ignored first because its default action ends the process: an oversized write then
  // fails with an error the save code can report. ok_ is true only if both getrlimit and setrlimit
  // succeed.
  explicit FileSizeLimit(uint64_t bytes) {
#ifndef _WIN32
    ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
#else
    (void)bytes;
#endif
  }
  // Puts back the saved limits and the earlier SIGXFSZ handler. It runs when the last shared owner
  // lets go; the tests reset that owner right after the save.
  ~FileSizeLimit() {
#ifndef _WIN32
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
#endif
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const {
    return ok_;
  }

 private:
  bool ok_ = false;
#ifndef _WIN32
  // The limits in force before construction, reapplied by the destructor.
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
#endif
};

// Where a save must fail. `previous` names an older file that must survive unchanged;
// `folder` must hold nothing but it afterwards. `skip` says why the environment cannot give it.
struct FailingTarget {
  // The name handed to the save.
  std::string path;
  // Empty when there is no older file whose bytes must be checked.
  std::string previous;
  // Empty when the folder's listing is not checked.
  std::string folder;
  // Non-empty when this environment cannot be set up here; the tests print it and go on to the
  // next environment.
  std::string skip;
  // Held here so the mount lasts until the target is destroyed at the end of the loop iteration.
  std::shared_ptr<ScratchMount> mount;
  std::shared_ptr<FileSizeLimit> limit;  // set last, just before the save
};

// The older file is the save target itself, so the save must replace it on success and leave it
// untouched on failure.
void WritePrevious(FailingTarget& t) {
  t.previous = t.path;
  test::WriteBytes(t.previous, kPrevious);
}

// Effective user id 0; permission bits do not apply to it. Always false on Windows.
bool RunningAsRoot() {
#ifndef _WIN32
  return ::geteuid() == 0;
#else
  return false;
#endif
}

using TargetMaker = std::function<FailingTarget(const test::TempDir&)>;

struct Environment {
  const char* name;
  TargetMaker make;
};

// Each maker builds its failing target inside the test's TempDir. Both failing-save tests run
// every environment in this order, each with a fresh document and folder.
const Environment kEnvironments[] = {
    {"parent is a regular file",
     [](const test::TempDir& dir) {
       FailingTarget t;
       // "plain" is a regular file, so nothing can be created under "plain/". previous and folder
       // stay empty, so only the message and the unsaved state are checked.
       test::WriteBytes(dir.File("plain"), kPrevious);
       t.path = dir.File("plain/out.wav");
       return t;
     }},
    {"read-only folder",
     [](const test::TempDir& dir) {
       FailingTarget t;
       t.folder = dir.File("locked");
#ifdef _WIN32
       t.skip = "a folder's read-only flag does not keep files out on Windows";
       return t;
#endif
       // Not root: the folder gets read and search permission but no write permission. The
       // previous file is written before the permissions are narrowed, so it exists and stays
       // readable, while no new or temporary file can be created beside it.
       if (!RunningAsRoot()) {
         fs::create_directory(t.folder);
         t.path = t.folder + "/out.wav";
         WritePrevious(t);
         fs::permissions(t.folder, fs::perms::owner_read | fs::perms::owner_exec);
         return t;
       }
       // Permission bits do not stop root; a read-only mount does.
       t.mount = std::make_shared<ScratchMount>(t.folder, "size=1m");
       if (!t.mount->mounted()) {
         t.skip = "cannot mount a read-only file system here";
         return t;
       }
       t.path = t.folder + "/out.wav";
       WritePrevious(t);
       if (!t.mount->MakeReadOnly()) t.skip = "cannot remount read-only here";
       return t;
     }},
    {"full file system",
     [](const test::TempDir& dir) {
       FailingTarget t;
       t.folder = dir.File("tiny");
       // 64 KiB holds the 8-byte previous file but not the 200 kB mix, so the write runs out of
       // space partway.
       t.mount = std::make_shared<ScratchMount>(t.folder, "size=64k");
       if (!t.mount->mounted()) {
         t.skip = "cannot mount a small file system here";
         return t;
       }
       t.path = t.folder + "/out.wav";
       WritePrevious(t);
       return t;
     }},
    {"file-size limit reached mid-way",
     [](const test::TempDir& dir) {
       FailingTarget t;
       t.folder = dir.File("limited");
       fs::create_directory(t.folder);
       t.path = t.folder + "/out.wav";
       WritePrevious(t);
       // A 4096-byte limit is lowered only after the previous file is written. Any write past 4096
       // bytes then fails, so a save of about 200 kB stops partway through. The limit is
       // process-wide until the test resets t.limit.
       t.limit = std::make_shared<FileSizeLimit>(4096);
       if (!t.limit->ok()) t.skip = "cannot lower the file-size limit";
       return t;
     }},
    {"full device",
     [](const test::TempDir&) {
       FailingTarget t;
       // Every write to this device fails with no space left. With no previous file and no folder,
       // only the report and the unsaved state are checked.
       t.path = "/dev/full";
       if (!fs::exists(t.path)) t.skip = "no /dev/full";
       return t;
     }},
    {"name of a folder",
     [](const test::TempDir& dir) {
       FailingTarget t;
       t.path = dir.File("folder.wav");
       // The target name is an existing folder holding one file. The save must not replace the
       // folder, and previous checks that the file inside survives.
       fs::create_directory(t.path);
       t.previous = t.path + "/inside";
       test::WriteBytes(t.previous, kPrevious);
       return t;
     }},
};

// Checks that the previous file has its old bytes and, when a folder is given, that the folder
// lists exactly that one path. directory_iterator yields folder + "/" + name, which matches how
// the makers build t.path, so any leftover temporary file makes the sets differ.
void ExpectNothingLost(const FailingTarget& t) {
  if (!t.previous.empty()) {
    EXPECT_EQ(ReadBytes(t.previous), kPrevious);
  }
  if (t.folder.empty()) return;
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(t.folder)) {
    names.insert(entry.path().string());
  }
  const std::set<std::string> expected = {t.previous};
  EXPECT_EQ(names, expected) << "a temporary file was left behind";
}

// 50000 stereo 16-bit frames: 200 kB, more than the tiny file system and the size limit take.
constexpr uint32_t kFrames = 50000;

// LoadUnsaved gives channel 0 no path, so SaveChannel takes its name from saveChoices. Each
// environment gets a fresh DocWithFiles, so messages from one environment never reach the next.
TEST(SaveFailure, FailedChannelSaveKeepsThePreviousFileAndTheChannelUnsaved) {
  for (const Environment& env : kEnvironments) {
    SCOPED_TRACE(env.name);
    test::DocWithFiles f;
    f.LoadUnsaved(0, Spec(2, 44100, 16), test::StereoRamp16(kFrames));
    FailingTarget t = env.make(f.dir);
    // The skipped environment is reported in gtest's own style and the loop continues, so the
    // remaining environments still run.
    if (!t.skip.empty()) {
      std::printf("[ skipped ] %s: %s\n", env.name, t.skip.c_str());
      continue;
    }
    f.ui.saveChoices.push_back(t.path);

    EXPECT_FALSE(f.doc.SaveChannel(0));
    // The lowered file-size limit is dropped right after the save, so the checks below read files
    // under the normal limit.
    t.limit.reset();

    // The only message is the save failure, shown with the Stop icon. waitDepth 0 means every wait
    // started for the save was ended on the failure path too.
    EXPECT_EQ(f.ui.Texts(), std::vector<std::string>{msg::kSaveFailed});
    EXPECT_EQ(f.ui.messages.at(0).icon, MessageIcon::Stop);
    EXPECT_EQ(f.ui.waitDepth, 0);
    // Still unsaved, so that closing asks about it again.
    EXPECT_TRUE(f.doc.slot(0).path.empty());
    ExpectNothingLost(t);
  }
}

// Load gives the channel a path, and the modified flag is set by hand. The output path is written
// directly through DocumentAccess, so OnFileSave saves there without asking.
TEST(SaveFailure, FailedSaveOfTheMixRaisesTheFileErrorAndStaysModified) {
  for (const Environment& env : kEnvironments) {
    SCOPED_TRACE(env.name);
    test::DocWithFiles f;
    f.Load(0, Spec(2, 44100, 16), test::StereoRamp16(kFrames));
    f.doc.SetModifiedFlag(true);
    FailingTarget t = env.make(f.dir);
    if (!t.skip.empty()) {
      std::printf("[ skipped ] %s: %s\n", env.name, t.skip.c_str());
      continue;
    }
    // Only a name ending in WAV gets written.
    if (UpperExtension3(t.path) != "WAV") continue;
    test::DocumentAccess::outputPath(f.doc) = t.path;
    // A known title shows that a failed save does not rename the document after the target.
    f.doc.SetTitle("before.wav");

    f.doc.OnFileSave();
    t.limit.reset();

    EXPECT_EQ(f.ui.Texts(), std::vector<std::string>{msg::kSaveFailed});
    // The mix save also reports its file error, naming the target path exactly once.
    EXPECT_EQ(f.ui.fileErrors, std::vector<std::string>{t.path});
    EXPECT_TRUE(f.doc.IsModified());
    EXPECT_EQ(f.doc.GetTitle(), "before.wav");
    EXPECT_EQ(f.ui.waitDepth, 0);
    ExpectNothingLost(t);
  }
}

// The old file is 100000 bytes of 0xAA with mode rw-r-----. A save that overwrote it in place
// without shortening it would leave it longer than the new file, so the size check catches that.
TEST(SaveFailure, SuccessfulSaveReplacesTheOldFileWholeAndKeepsItsPermissions) {
  test::DocWithFiles f;
  f.Load(0, Spec(2, 44100, 16), test::StereoRamp16(1000));
  const std::string path = f.dir.File("mix.wav");
  test::WriteBytes(path, std::vector<uint8_t>(100000, 0xAA));  // longer than the new file
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  test::DocumentAccess::outputPath(f.doc) = path;

  f.doc.OnFileSave();

  EXPECT_TRUE(f.ui.messages.empty());
  // 44 bytes of header plus 1000 stereo 16-bit frames at 4 bytes each.
  EXPECT_EQ(ReadBytes(path).size(), 44u + 4000u);
#ifndef _WIN32  // Windows keeps a read-only flag, not these
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  // A temporary file left beside the saved one would raise the count to 3.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.dir.path()), fs::directory_iterator()), 2)
      << "only in0.wav and mix.wav";
}

// Opening a named pipe for writing blocks until a reader opens it. The save must therefore refuse
// the name before opening it, or the test would hang.
TEST(SaveFailure, APipeIsRefusedWithoutWaitingForAReader) {
  test::DocWithFiles f;
  f.LoadUnsaved(0, Spec(2, 44100, 16), test::StereoRamp16(1000));
  const test::Fifo fifo(f.dir.File("pipe.wav"));
#ifdef _WIN32
  // The Fifo is constructed before the skip. On other systems ASSERT_TRUE stops the test if the
  // pipe could not be made.
  GTEST_SKIP() << "Windows folders hold no named pipes";
#endif
  ASSERT_TRUE(fifo.made());
  f.ui.saveChoices.push_back(fifo.path());

  EXPECT_FALSE(fifo.ReturnsWithoutWaiting([&] { return f.doc.SaveChannel(0); }));

  EXPECT_EQ(f.ui.Texts(), std::vector<std::string>{msg::kSaveFailed});
  // The reason shown names the pipe and says it is not a regular file.
  EXPECT_EQ(f.ui.reasons, std::vector<std::string>{fifo.path() + ": not a regular file"});
  EXPECT_TRUE(f.doc.slot(0).path.empty());
  Result written;
  // WriteWholeFile is called directly with one span, to check the Result it gives: the program's
  // own WriteFailed, the pipe's path, no system code, and NotARegularFileError's message.
  EXPECT_FALSE(fifo.ReturnsWithoutWaiting([&] {
    written = WriteWholeFile(fifo.path(), {{kPrevious.data(), kPrevious.size()}});
    return written.ok();
  }));
  ASSERT_EQ(written.what(), FailureKind::WriteFailed);
  EXPECT_EQ(written.failure().where, fifo.path());
  EXPECT_EQ(written.failure().systemCode, 0) << "the program's own reason, no system's code";
  EXPECT_EQ(written.failure().reason, NotARegularFileError().message());
  // The pipe is still a pipe, not replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(fifo.path()));
}

// 255 bytes is the name limit of common file systems, so any longer temporary name would be
// refused.
TEST(SaveFailure, EveryNameTheFolderTakesCanBeSavedTo) {
  // The temporary file's name is longer than the target's unless it is cut to fit.
  const std::vector<std::string> names = {
      std::string(200, 'a') + ".wav",
      std::string(230, 'b') + ".wav",  // 234 bytes
      std::string(251, 'c') + ".wav",  // 255 bytes
      [] {
        std::string kana;
        // "あ" takes three bytes in UTF-8: 83 × 3 = 249, plus "xx.wav" gives 255, so a byte-wise
        // cut of such a name can land inside a character.
        for (int i = 0; i < 83; ++i) kana += "あ";
        return kana + "xx.wav";  // 255 bytes of three-byte characters and ASCII
      }(),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    test::DocWithFiles f;
    f.LoadUnsaved(0, Spec(2, 44100, 16), test::StereoRamp16(1000));
    const std::string path = f.dir.File(name);
    f.ui.saveChoices.push_back(path);

    EXPECT_TRUE(f.doc.SaveChannel(0));

    EXPECT_TRUE(f.ui.messages.empty());
    EXPECT_EQ(ReadBytes(path).size(), 44u + 4000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dir.path()), fs::directory_iterator()), 2)
        << "only in0.wav and the saved file";
  }
}

#ifndef _WIN32
// Each case sets the umask just around OnFileSave. A new name gets 0666 masked by the umask: 022
// gives rw-r--r-- and 027 gives rw-r-----. An existing file keeps its own mode, so umask 077 still
// yields rw-rw----.
TEST(SaveFailure, TheSavedFileHasTheTargetsModeOrANewFilesMode) {
  struct Case {
    const char* name;
    std::optional<fs::perms> existing;
    mode_t umask;
    fs::perms saved;
  };
  using P = fs::perms;
  const std::vector<Case> cases = {
      {"new name, umask 022", std::nullopt, 022,
       P::owner_read | P::owner_write | P::group_read | P::others_read},
      {"new name, umask 027", std::nullopt, 027, P::owner_read | P::owner_write | P::group_read},
      {"private file", P::owner_read | P::owner_write, 022, P::owner_read | P::owner_write},
      {"group-writable file", P::owner_read | P::owner_write | P::group_read | P::group_write, 077,
       P::owner_read | P::owner_write | P::group_read | P::group_write},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::DocWithFiles f;
    f.Load(0, Spec(2, 44100, 16), test::StereoRamp16(100));
    const std::string path = f.dir.File("mix.wav");
    if (c.existing) {
      test::WriteBytes(path, kPrevious);
      fs::permissions(path, *c.existing);
    }
    test::DocumentAccess::outputPath(f.doc) = path;
    // The umask is process-wide, so the old value is put back straight after the save, before the
    // checks and the next case.
    const mode_t before = ::umask(c.umask);
    f.doc.OnFileSave();
    ::umask(before);
    EXPECT_TRUE(f.ui.messages.empty());
    EXPECT_EQ(fs::status(path).permissions(), c.saved);
  }
}
#endif

// The save goes through link.wav. The link must still be a link afterwards, and real.wav must hold
// the new 4044-byte file.
TEST(SaveFailure, SymbolicLinkStaysALinkToTheSavedFile) {
  test::DocWithFiles f;
  f.Load(0, Spec(2, 44100, 16), test::StereoRamp16(1000));
  const std::string real = f.dir.File("real.wav");
  const std::string link = f.dir.File("link.wav");
  test::WriteBytes(real, kPrevious);
  std::error_code error;
  // The error_code form does not throw, so a system without symbolic link rights skips the test
  // instead of failing.
  fs::create_symlink(real, link, error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  test::DocumentAccess::outputPath(f.doc) = link;

  f.doc.OnFileSave();

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(real).size(), 44u + 4000u);
}

}  // namespace
}  // namespace velmora
