// The small files an OwnFolder keeps (a cache's entries): read, replaced and removed through the
// folder's handle, never through a link.

#include <atomic>
#include <cerrno>
#include <string>

#include "io/File.h"
#include "io/LockedFile.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {

#ifndef _WIN32

namespace {

bool IsEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A name no other writer uses: this process's id and a count, made with O_EXCL besides.
std::string TemporaryNameFor(const std::string& name) {
  static std::atomic<unsigned> count{0};
  return "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(count++) + ".tmp";
}

}  // namespace

bool OwnFolder::ReadExactFile(const std::string& name, void* into, std::size_t size) const {
  if (handle_ < 0 || !IsEntryName(name)) return false;
  const auto fits = [size](const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1 &&
           static_cast<uint64_t>(info.st_size) == size;
  };
  // Looked at before it is opened, since opening a device can have effects of its own; then
  // again on what was opened, in case the name changed meanwhile.
  struct stat seen {};
  if (::fstatat(handle_, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !fits(seen)) {
    return false;
  }
  const int handle =
      ::openat(handle_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) return false;
  struct stat info {};
  const bool read =
      ::fstat(handle, &info) == 0 && fits(info) && ReadAtDescriptor(handle, into, size, 0) == size;
  ::close(handle);
  return read;
}

bool OwnFolder::ReplaceFile(const std::string& name, const void* data, std::size_t size) const {
  if (handle_ < 0 || !IsEntryName(name)) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string temporary = TemporaryNameFor(name);
    const int handle =
        ::openat(handle_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 S_IRUSR | S_IWUSR);
    if (handle < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = WriteAtDescriptor(handle, data, size, 0);
    const bool closed = ::close(handle) == 0;
    // A rename replaces a link named `name` itself, never what it leads to.
    if (written && closed && ::renameat(handle_, temporary.c_str(), handle_, name.c_str()) == 0) {
      return true;
    }
    ::unlinkat(handle_, temporary.c_str(), 0);
    return false;
  }
  return false;
}

bool OwnFolder::RemoveEntry(const std::string& name) const {
  return handle_ >= 0 && IsEntryName(name) && ::unlinkat(handle_, name.c_str(), 0) == 0;
}

std::optional<int64_t> OwnFolder::ModifiedNsOf(const std::string& name) const {
  struct stat info {};
  if (handle_ < 0 || !IsEntryName(name) ||
      ::fstatat(handle_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

#else

bool OwnFolder::ReadExactFile(const std::string&, void*, std::size_t) const {
  return false;
}
bool OwnFolder::ReplaceFile(const std::string&, const void*, std::size_t) const {
  return false;
}
bool OwnFolder::RemoveEntry(const std::string&) const {
  return false;
}
std::optional<int64_t> OwnFolder::ModifiedNsOf(const std::string&) const {
  return std::nullopt;
}

#endif

}  // namespace velmora
