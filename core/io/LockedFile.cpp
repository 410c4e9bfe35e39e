/*
 * Implements, on POSIX, a folder held open and checked to belong to this user, and files in it
 * reached only relative to that folder's descriptor and held with an exclusive non-blocking flock;
 * in the Windows branch every call fails or returns nothing. OwnFolder::Open trims the path, may
 * create it, opens it without following a link, checks ownership and closes the mode to 0700.
 * LockedFile::Create and OpenOwnUnheld then open a plain name relative to that folder, lock it and
 * check the opened file again. Each keeps its own duplicate of the folder handle, so Rename,
 * Remove and SyncName still act on that same folder after the caller's OwnFolder closes.
 */
#include "io/LockedFile.h"

#include <cerrno>
#include <filesystem>
#include <utility>

#include "io/File.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {

// Closes this folder's handle, then takes the other's and leaves -1 behind so that the other's
// destructor closes nothing; self-assignment is skipped because Close would shut the very handle
// that is to be kept.
OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

// Takes over the descriptor, the folder copy and the name; the source is left at handle -1, so its
// destructor's Close releases no lock.
LockedFile::LockedFile(LockedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)) {}

// This file's own lock is released by Close before the other's descriptor, folder copy and name
// are taken over.
LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
  }
  return *this;
}

#ifndef _WIN32

namespace {

// Made one level at a time, each open to its owner only; an existing level is left as it is.
bool MakeFolders(const std::filesystem::path& path) {
  // The full path is tried first, and only ENOENT (a missing parent) leads to the recursion: for
  // a/b/c where only a exists, it makes a/b and then a/b/c. EEXIST counts as success, even for an
  // existing non-folder, which the O_DIRECTORY open in Open then refuses.
  if (::mkdir(path.c_str(), S_IRWXU) == 0 || errno == EEXIST) return true;
  if (errno != ENOENT) return false;
  const std::filesystem::path parent = path.parent_path();
  // The recursion stops with false at "/" (its own parent) and at a relative single name (an empty
  // parent).
  if (parent.empty() || parent == path || !MakeFolders(parent)) return false;
  // Tried again once the parents exist; EEXIST here means another process made it in between.
  return ::mkdir(path.c_str(), S_IRWXU) == 0 || errno == EEXIST;
}

// One entry of the folder itself: never a path that leads elsewhere.
bool IsPlainName(const std::string& name) {
  // Refuses "", ".", ".." and "a/b", so that openat relative to the folder handle can only name an
  // entry directly inside it.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A file this user made here: a second name could be one of the user's own files elsewhere.
bool IsOwnSingleFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

// Locked without waiting: a file another process holds is simply not ours.
bool LockExclusive(int handle) {
  return ::flock(handle, LOCK_EX | LOCK_NB) == 0;
}

std::error_code LastError() {
  // When a failure leaves errno at 0, EIO is reported instead, so the caller never receives a code
  // of 0 together with a false result.
  return {errno != 0 ? errno : EIO, std::generic_category()};
}

}  // namespace

bool OwnFolder::Open(const std::string& utf8Path, bool create) {
  Close();
  std::string trimmed = utf8Path;
  // "folder/" would follow a link named "folder".
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // Only an empty input is refused here: "/" and "///" keep one slash, because the loop stops at
  // size 1.
  if (trimmed.empty()) return false;
  const std::filesystem::path path = std::filesystem::u8path(trimmed);
  // A failure to create is not checked; the open below decides whether the folder is usable.
  if (create) MakeFolders(path);
  // O_NOFOLLOW refuses a link as the last component of the path, and O_DIRECTORY refuses anything
  // that is not a folder.
  const int handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return false;
  struct stat info {};
  // The checks are made on the opened handle, not the path, so renaming the path afterwards
  // changes nothing. Group and other bits are cleared with fchmod on that handle (0755 becomes
  // 0700), and a failed fchmod refuses the folder.
  const bool own = ::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode) &&
                   info.st_uid == ::geteuid() &&
                   ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0 || ::fchmod(handle, S_IRWXU) == 0);
  if (!own) {
    ::close(handle);
    return false;
  }
  handle_ = handle;
  return true;
}

std::vector<std::string> OwnFolder::Names() const {
  std::vector<std::string> names;
  if (handle_ < 0) return names;
  // A handle of its own: reading moves a position the folder's handle keeps at the start.
  const int handle = ::openat(handle_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return names;
  // On success fdopendir takes over the descriptor and closedir closes it; on failure it has to be
  // closed here.
  DIR* listing = ::fdopendir(handle);
  if (listing == nullptr) {
    ::close(handle);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

OwnFolder OwnFolder::Duplicate() const {
  OwnFolder copy;
  // F_DUPFD_CLOEXEC gives the copy a descriptor of its own for the same open folder; if it fails,
  // the copy holds -1 and reports that it is not open.
  if (handle_ >= 0) copy.handle_ = ::fcntl(handle_, F_DUPFD_CLOEXEC, 0);
  return copy;
}

bool OwnFolder::Sync() const {
  return handle_ >= 0 && ::fsync(handle_) == 0;
}

void OwnFolder::Close() {
  if (handle_ >= 0) {
    ::close(handle_);
    handle_ = -1;
  }
}

bool LockedFile::Create(const OwnFolder& folder, const std::string& name, std::error_code* why) {
  Close();
  // Cleared first, so that LastError reports only an errno set during this call, or EIO when none
  // was set.
  errno = 0;
  if (!folder.IsOpen() || !IsPlainName(name)) {
    if (why != nullptr) *why = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  // The duplicate is made before the file, so failing to get one creates nothing; it becomes
  // folder_ and outlives the caller's folder.
  OwnFolder own = folder.Duplicate();
  // With O_CREAT, O_EXCL fails with EEXIST when the name already exists, even as a link, so only a
  // file this call made is opened, with mode 0600.
  const int handle =
      own.IsOpen() ? ::openat(folder.handle_, name.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR)
                   : -1;
  if (handle < 0) {
    if (why != nullptr) *why = LastError();
    return false;
  }
  // Another start may have found it unlocked and removed it (it held no frames) before the lock.
  struct stat info {};
  // A link count other than 1 means the name was removed (0) or given a second name after
  // creation; a lock held by another process fails here too. Every one of these cases reports
  // file_exists.
  if (!LockExclusive(handle) || ::fstat(handle, &info) != 0 || info.st_nlink != 1) {
    if (why != nullptr) *why = std::make_error_code(std::errc::file_exists);
    ::close(handle);
    return false;
  }
  handle_ = handle;
  folder_ = std::move(own);
  name_ = name;
  return true;
}

bool LockedFile::OpenOwnUnheld(const OwnFolder& folder, const std::string& name) {
  Close();
  if (!folder.IsOpen() || !IsPlainName(name)) return false;
  // Looked at before it is opened: opening a device or a pipe can have effects of its own.
  struct stat seen {};
  // AT_SYMLINK_NOFOLLOW describes a link itself, and IsOwnSingleFile then refuses it because it is
  // not a regular file.
  if (::fstatat(folder.handle_, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
      !IsOwnSingleFile(seen)) {
    return false;
  }
  // O_NONBLOCK and O_NOCTTY stop a FIFO or terminal put in place after the check from blocking the
  // open or becoming the controlling terminal.
  const int handle = ::openat(folder.handle_, name.c_str(),
                              O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) return false;
  // Checked again on what was opened, once locked: the name may have changed meanwhile.
  struct stat info {};
  OwnFolder own;
  // The conditions are checked in order, so the folder is duplicated only once the lock is held
  // and the opened file has passed the check again.
  if (LockExclusive(handle) && ::fstat(handle, &info) == 0 && IsOwnSingleFile(info)) {
    own = folder.Duplicate();
  }
  if (!own.IsOpen()) {
    ::close(handle);
    return false;
  }
  handle_ = handle;
  folder_ = std::move(own);
  name_ = name;
  return true;
}

bool LockedFile::Rename(const std::string& name) {
  if (handle_ < 0 || !IsPlainName(name)) return false;
  if (name == name_) return true;
  // RENAME_NOREPLACE fails when the new name already exists, so no other file is replaced; the
  // descriptor, and with it the lock, stays as it is.
  if (::renameat2(folder_.handle_, name_.c_str(), folder_.handle_, name.c_str(),
                  RENAME_NOREPLACE) != 0) {
    return false;
  }
  name_ = name;
  return true;
}

bool LockedFile::Remove() {
  bool removed = false;
  struct stat mine {};
  struct stat named {};
  // Unlinks only when the name still leads to this descriptor's device and inode; if the name now
  // leads to another file, that file is left alone and the result is false. The file is closed in
  // every case.
  if (handle_ >= 0 && ::fstat(handle_, &mine) == 0 &&
      ::fstatat(folder_.handle_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
    removed = ::unlinkat(folder_.handle_, name_.c_str(), 0) == 0;
  }
  Close();
  return removed;
}

bool LockedFile::WriteAt(const void* data, std::size_t size, uint64_t offset) {
  return WriteAtDescriptor(handle_, data, size, offset);
}

std::size_t LockedFile::ReadAt(void* data, std::size_t size, uint64_t offset) const {
  return ReadAtDescriptor(handle_, data, size, offset);
}

bool LockedFile::SyncData() {
  // fdatasync may leave metadata such as times behind, but not what is needed to read the data
  // back.
  return ::fdatasync(handle_) == 0;
}

int64_t LockedFile::Size() const {
  struct stat info {};
  if (handle_ < 0 || ::fstat(handle_, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

void LockedFile::Close() {
  if (handle_ >= 0) {
    ::close(handle_);  // drops the lock
    handle_ = -1;
  }
  // Only this file's copy of the folder handle is closed; the OwnFolder the caller passed in stays
  // open.
  folder_.Close();
  name_.clear();
}

#else

// In this branch every OwnFolder call fails or returns nothing, so no folder ever opens and every
// LockedFile operation fails too.
bool OwnFolder::Open(const std::string&, bool) {
  return false;
}
std::vector<std::string> OwnFolder::Names() const {
  return {};
}
OwnFolder OwnFolder::Duplicate() const {
  return {};
}
bool OwnFolder::Sync() const {
  return false;
}
void OwnFolder::Close() {
  handle_ = -1;
}

bool LockedFile::Create(const OwnFolder&, const std::string&, std::error_code* why) {
  // function_not_supported lets a caller tell this build apart from a refused name or an existing
  // file.
  if (why != nullptr) *why = std::make_error_code(std::errc::function_not_supported);
  return false;
}
bool LockedFile::OpenOwnUnheld(const OwnFolder&, const std::string&) {
  return false;
}
bool LockedFile::Rename(const std::string&) {
  return false;
}
bool LockedFile::Remove() {
  return false;
}
bool LockedFile::WriteAt(const void*, std::size_t, uint64_t) {
  return false;
}
std::size_t LockedFile::ReadAt(void*, std::size_t, uint64_t) const {
  return 0;
}
bool LockedFile::SyncData() {
  return false;
}
int64_t LockedFile::Size() const {
  return -1;
}
void LockedFile::Close() {
  handle_ = -1;
  name_.clear();
}

#endif

}  // namespace velmora
