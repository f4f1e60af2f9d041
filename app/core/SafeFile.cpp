/*
 * Reads and replaces whole files through POSIX calls. ReadWholeFile checks the path with stat
 * before opening it, checks the opened descriptor again with fstat, then reads in 64 KiB chunks
 * while holding to MaxBytes. ReplaceWholeFile resolves symbolic links with FollowLinks, writes the
 * parts into a mkostemp file beside the target, fsyncs it, renames it over the target and then
 * syncs the folder. RemoveStaleTemporaries works out the same folder and TemporaryPrefix, so it
 * matches only names of the shape ReplaceWholeFile creates.
 */
#include "SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace quorvel {
namespace {

constexpr char kTemporaryMark[] = ".saving-";
// The template that ReplaceWholeFile builds and the exact name length that RemoveStaleTemporaries
// accepts both rest on this count.
constexpr std::size_t kTemporaryRandomLength = 6;  // mkstemp's XXXXXX
constexpr int kMostLinks = 40;                     // the system's own limit for one path

TFileStamp StampOf(const struct stat& Info) {
  // Seconds and nanoseconds join into one number: 3 s and 250 ns give 3000000250.
  return {static_cast<std::int64_t>(Info.st_size),
          static_cast<std::int64_t>(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec};
}

}  // namespace

bool StampOfFile(const std::string& Path, TFileStamp* Stamp) {
  struct stat info {};
  if (::stat(Path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *Stamp = StampOf(info);
  return true;
}

namespace {

std::string FolderOf(const std::string& Path) {
  const auto slash = Path.rfind('/');
  // "a.txt" gives ".", "/a.txt" gives "/", and "docs/a.txt" gives "docs".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : Path.substr(0, slash);
}

std::string NameOf(const std::string& Path) {
  const auto slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// ".<name>.saving-": the start of every temporary file of Path.
std::string TemporaryPrefix(const std::string& Path) {
  std::string prefix(1, '.');
  return prefix.append(NameOf(Path)).append(kTemporaryMark);
}

std::string TooLargeReason(std::size_t MaxBytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // 2097152 gives "2 MiB"; 1000 gives "1000 bytes".
  if (MaxBytes % kMiB == 0) return "the file is larger than " + std::to_string(MaxBytes / kMiB) + " MiB";
  return "the file is larger than " + std::to_string(MaxBytes) + " bytes";
}

bool WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t n = ::write(Fd, Bytes.data(), Bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    Bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The rename itself reaches the disk only with its folder.
void SyncFolder(const std::string& Folder) {
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file that a write of Path replaces: Path itself, or the file that its
// chain of symbolic links ends at (which need not exist yet). False with
// the system's error when a link cannot be read or the chain goes on too long.
bool FollowLinks(const std::string& Path, std::string* Target, int* Error) {
  std::string current = Path;
  // links counts the links followed so far; a chain longer than kMostLinks ends in ELOOP.
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat info {};
    // Any lstat failure, not only a missing path, ends the chain at current.
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *Target = current;  // a new file, or one that is not a link
      return true;
    }
    // A link's st_size is the length of its target; 0 falls back to 4096. The extra byte lets a
    // result that fills the buffer reveal truncation.
    std::string next(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    const ssize_t length = ::readlink(current.c_str(), next.data(), next.size());
    if (length < 0 || static_cast<std::size_t>(length) >= next.size()) {
      *Error = length < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    next.resize(static_cast<std::size_t>(length));
    // A relative target is resolved against the link's own folder: link "docs/a" pointing to "b"
    // gives "docs/b".
    current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
  }
  *Error = ELOOP;
  return false;
}

}  // namespace

TFileBytes ReadWholeFile(const std::string& Path, std::size_t MaxBytes) {
  TFileBytes file;
  const auto fail = [&](int Error) {
    // ENOENT and ENOTDIR mean Missing with no Reason; every other error is Failed with the
    // system's text.
    file.Status =
        Error == ENOENT || Error == ENOTDIR ? TFileBytes::TStatus::Missing : TFileBytes::TStatus::Failed;
    if (file.Status == TFileBytes::TStatus::Failed) file.Reason = std::strerror(Error);
    return file;
  };
  // Looked at before it is opened: opening a FIFO waits for a writer, and
  // opening a device may do something.
  struct stat info {};
  if (::stat(Path.c_str(), &info) != 0) return fail(errno);
  if (!S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) {
      // A folder keeps Status Failed and Refusal None, carrying only the EISDIR text.
      file.Reason = std::strerror(EISDIR);
    } else {
      file.Reason = "not a regular file";
      file.Refusal = TFileBytes::TRefusal::NotRegular;
    }
    return file;
  }
  // O_NONBLOCK keeps the open from waiting should the path have become a FIFO since the stat.
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  // The path may have been replaced by something else in between.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    file.Reason = "not a regular file";
    file.Refusal = TFileBytes::TRefusal::NotRegular;
    return file;
  }
  if (static_cast<std::size_t>(info.st_size) > MaxBytes) {
    ::close(fd);
    file.Reason = TooLargeReason(MaxBytes);
    file.Refusal = TFileBytes::TRefusal::TooLarge;
    return file;
  }
  file.Stamp = StampOf(info);
  file.Bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      // No partial content is returned on failure.
      file.Bytes.clear();
      return fail(error);
    }
    if (n == 0) break;
    // A file that grows while it is read is bounded all the same.
    if (file.Bytes.size() + static_cast<std::size_t>(n) > MaxBytes) {
      ::close(fd);
      file.Bytes.clear();
      file.Reason = TooLargeReason(MaxBytes);
      // Status stays Failed and Refusal stays None for a file that grew past the limit during the
      // read.
      return file;
    }
    file.Bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  file.Status = TFileBytes::TStatus::Read;
  return file;
}

std::string ReplaceWholeFile(const std::string& Path, std::string_view Bytes) {
  bool given = false;
  // The lambda yields Bytes once and then an empty view, which ends the write loop; an empty Bytes
  // therefore writes an empty file.
  return ReplaceWholeFile(Path, [&] {
    if (given) return std::string_view();
    given = true;
    return Bytes;
  });
}

std::string ReplaceWholeFile(const std::string& Path, const std::function<std::string_view()>& NextPart,
                             TFileStamp* Written) {
  std::string target;
  if (int error = 0; !FollowLinks(Path, &target, &error)) return std::strerror(error);
  const std::string folder = FolderOf(target);
  // The temporary file sits in the target's folder, so the rename stays within one filesystem.
  std::string temporary = folder + "/" + TemporaryPrefix(target) + std::string(kTemporaryRandomLength, 'X');
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat old {};
  ::fchmod(fd, ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  bool written = true;
  for (std::string_view part = NextPart(); written && !part.empty(); part = NextPart())
    written = WriteAll(fd, part);
  written = written && ::fsync(fd) == 0;
  struct stat done {};
  written = written && ::fstat(fd, &done) == 0;
  // errno is captured before close, which could overwrite it; it is used only when a write step
  // failed.
  const int writeError = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = written ? errno : writeError;
    ::unlink(temporary.c_str());
    return std::strerror(error);
  }
  // A failed folder sync is ignored; the replacement still reports success.
  SyncFolder(folder);
  // The stamp comes from the fstat taken before the rename, which the rename keeps.
  if (Written != nullptr) *Written = StampOf(done);
  return {};
}

void RemoveStaleTemporaries(const std::string& Path, std::chrono::seconds MinimumAge) {
  std::string target;
  if (int error = 0; !FollowLinks(Path, &target, &error)) return;
  const std::string folder = FolderOf(target);
  const std::string prefix = TemporaryPrefix(target);
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    // Only an exact prefix followed by exactly six characters matches, for example
    // ".num.txt.saving-Ab12Cd".
    if (name.size() != prefix.size() + kTemporaryRandomLength || name.substr(0, prefix.size()) != prefix)
      continue;
    const std::string path = folder + "/" + std::string(name);
    struct stat info {};
    // lstat leaves links, folders and other non-regular entries with a matching name alone.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Age is measured in whole seconds from st_mtime; a file stamped in the future has a negative
    // age and is kept.
    if (now - info.st_mtime >= MinimumAge.count()) ::unlink(path.c_str());
  }
  ::closedir(directory);
}

}  // namespace quorvel
