/*
 * Wraps a C stdio stream opened from a UTF-8 path, with separate POSIX and Windows branches. On
 * POSIX a read opens the path without blocking and checks that it is a regular file before the
 * descriptor becomes blocking and is wrapped in a stream; on Windows the path's status is checked
 * before opening. ReadAt and ReadAtDescriptor read at explicit offsets through pread or overlapped
 * ReadFile, so threads can read at once, while Read, Skip, Size and Tell move the stream's own
 * position. Stamps record device, inode, size and times, together with a wall-clock moment taken
 * before the look.
 */
#include "io/File.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

std::filesystem::path FromUtf8(const std::string& utf8Path) {
  // u8path is deprecated in C++20 but is the portable way in C++17 to give Windows a UTF-8 name.
  return std::filesystem::u8path(utf8Path);
}

std::error_code LastSystemError() {
  // When a call fails without setting errno, EIO is used so that the code is never 0, which
  // std::error_code treats as no error.
  return {errno != 0 ? errno : EIO, std::generic_category()};
}

// The program's own category: every code in it reads as "not a regular file", and FileFailure
// gives it no system code because it is neither generic nor system.
class FileErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "velmora.file"; }
  std::string message(int) const override { return "not a regular file"; }
};

#ifndef _WIN32
// The reason for refusing what `info` describes.
std::error_code NotRegularReason(const struct stat& info) {
  // A directory gets the system's is_a_directory reason; a pipe, device or socket gets the
  // program's own.
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  return NotARegularFileError();
}

// Opened without waiting, so that a pipe with no writer or a device cannot hold the caller; what
// was opened is checked before anything is read.
std::FILE* OpenRegularForReading(const std::filesystem::path& path, std::error_code& why) {
  // Cleared so that LastSystemError sees only what open sets.
  errno = 0;
  // O_NONBLOCK lets a FIFO with no writer open at once instead of waiting; O_CLOEXEC keeps the
  // descriptor out of child processes.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    why = LastSystemError();
    return nullptr;
  }
  struct stat info {};
  errno = 0;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    // A failed fstat sets errno, which then gives the reason; a successful one on a non-regular
    // file leaves errno 0, and the file's kind chooses the reason.
    why = errno != 0 ? LastSystemError() : NotRegularReason(info);
    ::close(descriptor);
    return nullptr;
  }
  // Reading a regular file never waits; blocking reads keep the stream's usual behaviour.
  const int flags = ::fcntl(descriptor, F_GETFL);
  // If F_GETFL fails the flags are left as they are, and the open still goes on.
  if (flags != -1) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  errno = 0;
  // On success the stream owns the descriptor; on failure the descriptor is closed here and
  // nullptr is returned.
  std::FILE* stream = ::fdopen(descriptor, "rb");
  if (stream == nullptr) {
    why = LastSystemError();
    ::close(descriptor);
  }
  return stream;
}

// Taken before the look at the file, so that the file's times are compared with a moment no later
// than the look.
int64_t WallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

FileStamp StampOf(const struct stat& info, int64_t takenNs) {
  constexpr int64_t kNs = 1000000000;
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<uint64_t>(info.st_size);
  // Seconds and nanoseconds become one count: tv_sec 2 with tv_nsec 500 gives 2000000500.
  stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * kNs + info.st_mtim.tv_nsec;
  stamp.changedNs = static_cast<int64_t>(info.st_ctim.tv_sec) * kNs + info.st_ctim.tv_nsec;
  stamp.takenNs = takenNs;
  return stamp;
}
#else
// The few reasons a new file is refused, as errno would give them.
int ErrnoOf(DWORD error) {
  // Windows error codes not listed here become EIO.
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// Shared for deleting, so that the handler of Ctrl+C can remove a temporary file still open.
std::FILE* CreateNewStream(const std::filesystem::path& path) {
  // CREATE_NEW fails when the path exists, and ErrnoOf maps that to EEXIST.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(::GetLastError());
    return nullptr;
  }
  const int descriptor =
      ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  // The handle passes to a CRT descriptor only on success; otherwise it is closed and the file
  // just created is deleted, so no empty file is left behind.
  if (descriptor < 0) {
    ::CloseHandle(handle);
    ::DeleteFileW(path.c_str());
    return nullptr;
  }
  std::FILE* stream = ::_fdopen(descriptor, "wb");
  if (stream == nullptr) {
    // Saved because closing and deleting may change errno, and the caller reads the fdopen reason
    // from it.
    const int error = errno;
    ::_close(descriptor);
    ::DeleteFileW(path.c_str());
    errno = error;
  }
  return stream;
}
#endif

}  // namespace

std::optional<FileStamp> StampOfPath(const std::string& utf8Path) {
#ifdef _WIN32
  (void)utf8Path;
  // No stamp is taken on Windows.
  return std::nullopt;
#else
  const int64_t now = WallClockNs();
  struct stat info {};
  // An empty path gives nothing without calling stat; stat follows symbolic links.
  if (utf8Path.empty() || ::stat(FromUtf8(utf8Path).c_str(), &info) != 0) return std::nullopt;
  return StampOf(info, now);
#endif
}

std::optional<FileStamp> File::Stamp() const {
#ifdef _WIN32
  return std::nullopt;
#else
  const int64_t now = WallClockNs();
  struct stat info {};
  // fstat of the open descriptor describes the file actually read, even if its path has since been
  // renamed or replaced.
  if (stream_ == nullptr || ::fstat(fileno(stream_), &info) != 0) return std::nullopt;
  return StampOf(info, now);
#endif
}

std::error_code NotARegularFileError() {
  // Built once on first use; its single code, 1, is nonzero, so it counts as an error.
  static const FileErrorCategory category;
  return {1, category};
}

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close the stream it is meant to keep.
  if (this != &other) {
    Close();
    stream_ = other.stream_;
    other.stream_ = nullptr;
  }
  return *this;
}

bool File::Open(const std::string& utf8Path, Mode mode, std::error_code* why) {
  // Any stream already open is closed first, so a failed Open leaves the File closed.
  Close();
  std::error_code error;
  if (utf8Path.empty()) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
  } else {
    const std::filesystem::path path = FromUtf8(utf8Path);
    errno = 0;
#ifdef _WIN32
    if (mode == Mode::Read) {
      // A failed status lookup, such as a missing file, is reported from here and nothing is
      // opened.
      const std::filesystem::file_status status = std::filesystem::status(path, error);
      if (!error && !std::filesystem::is_regular_file(status)) {
        error = std::filesystem::is_directory(status)
                    ? std::make_error_code(std::errc::is_a_directory)
                    : NotARegularFileError();
      }
    }
    if (!error) {
      stream_ = _wfopen(path.c_str(), mode == Mode::Read ? L"rb" : L"wb");
      if (stream_ == nullptr) error = LastSystemError();
    }
#else
    if (mode == Mode::Read) {
      stream_ = OpenRegularForReading(path, error);
    } else {
      // Write mode uses plain fopen, so it makes no regular-file check and creates or truncates.
      stream_ = std::fopen(path.c_str(), "wb");
      if (stream_ == nullptr) error = LastSystemError();
    }
#endif
  }
  // Set on success too, to a clear code.
  if (why != nullptr) *why = error;
  return stream_ != nullptr;
}

bool File::CreateNew(const std::string& utf8Path, std::error_code* why) {
  Close();
  if (utf8Path.empty()) {
    if (why != nullptr) *why = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  const std::filesystem::path path = FromUtf8(utf8Path);
  errno = 0;
#ifdef _WIN32
  stream_ = CreateNewStream(path);
#else
  // O_EXCL makes the open fail when the path exists, even as a symbolic link; the 0600 mode is
  // still narrowed by the umask.
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (descriptor >= 0) {
    stream_ = ::fdopen(descriptor, "wb");
    if (stream_ == nullptr) {
      const int error = errno;
      ::close(descriptor);
      ::unlink(path.c_str());
      errno = error;
    }
  }
#endif
  // Unlike Open, why is left untouched on success.
  if (stream_ == nullptr && why != nullptr) *why = LastSystemError();
  return stream_ != nullptr;
}

std::size_t File::Read(void* buffer, std::size_t size) {
  if (stream_ == nullptr || size == 0) return 0;
  return std::fread(buffer, 1, size, stream_);
}

bool File::Write(const void* buffer, std::size_t size) {
  if (stream_ == nullptr) return false;
  // A zero-byte write counts as success without calling fwrite.
  return size == 0 || std::fwrite(buffer, 1, size, stream_) == size;
}

bool File::Skip(uint64_t count) {
  if (stream_ == nullptr) return false;
  // Size seeks to the end and back, so the position is taken on its own here. With here 10, total
  // 100 and count 95, the stream moves to the end and Skip returns false.
  const int64_t here = Tell();
  const int64_t total = Size();
  if (here < 0 || total < 0) return false;
  if (count > static_cast<uint64_t>(total - here)) {
    Seek(0, SEEK_END);
    return false;
  }
  return Seek(here + static_cast<int64_t>(count), SEEK_SET);
}

int64_t File::Size() {
  if (stream_ == nullptr) return -1;
  const int64_t here = Tell();
  if (here < 0 || !Seek(0, SEEK_END)) return -1;
  const int64_t end = Tell();
  // The position is restored, but a failure of this seek is not reported.
  Seek(here, SEEK_SET);
  return end;
}

int64_t File::Tell() {
  if (stream_ == nullptr) return -1;
#ifdef _WIN32
  return _ftelli64(stream_);
#else
  return static_cast<int64_t>(ftello(stream_));
#endif
}

std::size_t File::ReadAt(void* buffer, std::size_t size, int64_t offset) {
  if (stream_ == nullptr || offset < 0) return 0;
#ifdef _WIN32
  // A read at an offset of its own: threads reading the one handle at once share no position.
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream_)));
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const uint64_t at = static_cast<uint64_t>(offset) + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    // ReadFile counts in a DWORD, so reads go in pieces of at most 1 GiB. A failed or zero-byte
    // read ends the loop and returns what was read so far.
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(handle, bytes + done, piece, &got, &where) || got == 0) break;
    done += got;
  }
  return done;
#else
  return ReadAtDescriptor(fileno(stream_), buffer, size, static_cast<uint64_t>(offset));
#endif
}

#ifndef _WIN32
std::size_t ReadAtDescriptor(int descriptor, void* buffer, std::size_t size, uint64_t offset) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(descriptor, bytes + done, size - done,
                              static_cast<off_t>(offset + static_cast<uint64_t>(done)));
    // An interrupted call is retried; 0 (end of file) or another error stops the loop with the
    // bytes read so far.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool WriteAtDescriptor(int descriptor, const void* data, std::size_t size, uint64_t offset) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size != 0) {
    const ssize_t written = ::pwrite(descriptor, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, so the loop cannot spin without progress.
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return true;
}
#endif

bool File::Seek(int64_t offset, int origin) {
  if (stream_ == nullptr) return false;
#ifdef _WIN32
  return _fseeki64(stream_, offset, origin) == 0;
#else
  return fseeko(stream_, static_cast<off_t>(offset), origin) == 0;
#endif
}

bool File::Sync() {
  // The stdio buffer must reach the system before fsync or _commit can write it to the disk.
  if (stream_ == nullptr || std::fflush(stream_) != 0) return false;
#ifdef _WIN32
  return ::_commit(::_fileno(stream_)) == 0;
#else
  return fsync(fileno(stream_)) == 0;
#endif
}

void File::StartWriteBack() {
  if (stream_ == nullptr || std::fflush(stream_) != 0) return;
#if defined(__linux__)
  // Offset 0 with length 0 covers the whole file; the result is ignored, as befits a hint.
  sync_file_range(fileno(stream_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool File::LetGoWritten(uint64_t from, uint64_t to) {
  // An empty or reversed range leaves nothing to wait for, so it returns true.
  if (stream_ == nullptr || to <= from) return true;
  if (std::fflush(stream_) != 0) return false;
#if defined(__linux__)
  const int descriptor = fileno(stream_);
  const auto offset = static_cast<off_t>(from);
  const auto length = static_cast<off_t>(to - from);
  // Cleared so that the check below sees only the reason sync_file_range gives.
  errno = 0;
  if (sync_file_range(
          descriptor, offset, length,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
    // Not a file the request applies to (a pipe, a device), or a system without it.
    return errno == ESPIPE || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
  }
  // Only pages already on the disk are dropped; the request cannot lose data.
  posix_fadvise(descriptor, offset, length, POSIX_FADV_DONTNEED);
#endif
  return true;
}

bool File::Close() {
  if (stream_ == nullptr) return true;
  const bool ok = std::fclose(stream_) == 0;
  // Cleared even when fclose fails, so that a later Close or the destructor does not close the
  // stream twice.
  stream_ = nullptr;
  return ok;
}

bool RemoveFile(const std::string& utf8Path) {
  std::error_code error;
  // The error_code overload reports failure as false instead of throwing, and a path that did not
  // exist also gives false.
  return std::filesystem::remove(FromUtf8(utf8Path), error);
}

}  // namespace velmora
