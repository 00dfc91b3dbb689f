// The Linux side of the file operations: copying one file, link or folder's attributes, and
// removing empty folders. Copies go through copy_file_range, which lets the kernel share or copy
// the blocks without passing them through the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/platform/Platform.h"

namespace tarnfox {

namespace {

// Owns one descriptor and closes it when it leaves scope. Close lets a caller see the result of
// close, where delayed write errors can appear, and it marks the descriptor as gone so that the
// destructor does not close it again.
class TDescriptor {
 public:
  explicit TDescriptor(int fd) : Fd(fd) {}
  ~TDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int get() const { return Fd; }
  int Close() {
    const int rc = ::close(Fd);
    Fd = -1;
    return rc;
  }

 private:
  int Fd;
};

// The most bytes one copy_file_range call asks for, so onProgress is called at least once for
// every 8 MiB copied.
constexpr size_t kCopyPiece = size_t{8} << 20;

// Copies the bytes from the current offsets; false with errno set on failure.
bool CopyBytes(int from, int to, const std::function<bool(int64_t)>& onProgress) {
  int64_t copied = 0;
  bool kernelCopy = true;
  std::vector<char> buffer;
  for (;;) {
    ssize_t n;
    if (kernelCopy) {
      n = ::copy_file_range(from, nullptr, to, nullptr, kCopyPiece, 0);
      // The fallback to read and write is chosen only before any byte is copied. The same errors
      // after that point fail the copy.
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) &&
          copied == 0) {
        kernelCopy = false;  // file systems or kernels that cannot: plain reads and writes
        continue;
      }
    } else {
      buffer.resize(1 << 20);
      n = ::read(from, buffer.data(), buffer.size());
      // Writes until the whole chunk is out. A write that returns 0 is reported as ENOSPC.
      for (ssize_t written = 0; n > 0 && written < n;) {
        const ssize_t w = ::write(to, buffer.data() + written, static_cast<size_t>(n - written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          if (w == 0) errno = ENOSPC;
          return false;
        }
        written += w;
      }
    }
    // EINTR from either copy_file_range or read repeats the step.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // `copied` is the running total, e.g. 8 MiB, then 16 MiB, then the last partial piece added. A
    // false return from onProgress ends the copy with ECANCELED.
    copied += n;
    if (onProgress && !onProgress(copied)) {
      errno = ECANCELED;
      return false;
    }
  }
}

// Opens for appending; a missing file is created, and only then is *created set.
int OpenForAppend(const std::string& path, bool* created) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  // The first open has no O_CREAT, so `created` stays false for a file that already exists. O_EXCL
  // on the second open means `created` is set only when this call made the file; if another
  // process creates it in between, that open fails with EEXIST.
  if (fd >= 0 || errno != ENOENT) return fd;
  const int made =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  *created = made >= 0;
  return made;
}

TStatus Failed(int error, std::string_view what, const std::string& path) {
  return TStatus::FromErrno(error, what, path);
}

}  // namespace

TStatus TPlatform::CopyFileContents(const std::string& source, const std::string& target,
                                    const std::function<bool(int64_t)>& onProgress,
                                    bool durable) {
  // O_NOFOLLOW: a source that is a symbolic link fails to open.
  TDescriptor from(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (from.get() < 0) return Failed(errno, "open", source);
  struct stat st;
  if (::fstat(from.get(), &st) != 0) return Failed(errno, "stat", source);
  if (!S_ISREG(st.st_mode)) return Failed(EINVAL, "copy (not a regular file)", source);
  // O_EXCL: an existing target makes the copy fail and is never overwritten. Mode 0600 holds only
  // until fchmod applies the source's bits.
  TDescriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600));
  if (to.get() < 0) return Failed(errno, "create", target);
  (void)::posix_fadvise(from.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  // Removes the partly written target. It is used only after the target was created by this call.
  const auto fail = [&](int error, std::string_view what, const std::string& path) {
    ::unlink(target.c_str());
    return Failed(error, what, path);
  };
  if (!CopyBytes(from.get(), to.get(), onProgress)) {
    const int error = errno;
    return fail(error, error == ECANCELED ? "copy (cancelled)" : "copy to", target);
  }
  // The dates are set after the contents because writing changes the modification time. The order
  // is contents, permissions, dates, the optional fsync, then close.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::fchmod(to.get(), st.st_mode & 07777) != 0) return fail(errno, "set permissions of", target);
  if (::futimens(to.get(), times) != 0) return fail(errno, "set dates of", target);
  if (durable && ::fsync(to.get()) != 0) return fail(errno, "write", target);
  // The close result counts, since a write error can first show up here.
  if (to.Close() != 0) return fail(errno, "write", target);
  return TStatus::Ok();
}

TStatus TPlatform::CopySymlink(const std::string& source, const std::string& target) {
  // readlink neither adds a terminator nor reports truncation, so a result that fills the buffer
  // is tried again with twice the room. Example: a 4096-byte link text gives n == 4096, and the
  // next try uses 8192.
  std::vector<char> text(4096);
  for (;;) {
    const ssize_t n = ::readlink(source.c_str(), text.data(), text.size());
    if (n < 0) return Failed(errno, "read link", source);
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      break;
    }
    text.resize(text.size() * 2);
  }
  text.push_back('\0');
  if (::symlink(text.data(), target.c_str()) != 0) return Failed(errno, "create link", target);
  return TStatus::Ok();
}

// The source is read with lstat and chmod follows links on the target, while the dates are set
// with AT_SYMLINK_NOFOLLOW.
TStatus TPlatform::CopyFolderAttributes(const std::string& source, const std::string& target) {
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return Failed(errno, "stat", source);
  if (::chmod(target.c_str(), st.st_mode & 07777) != 0)
    return Failed(errno, "set permissions of", target);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return Failed(errno, "set dates of", target);
  return TStatus::Ok();
}

TStatus TPlatform::RemoveFolder(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return Failed(errno, "remove folder", path);
  return TStatus::Ok();
}

// Adds read, write and search for the owner only when one of them is missing, keeping all other
// bits. Example: 0555 becomes 0755.
TStatus TPlatform::AllowOwnerToChange(const std::string& folder) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) return Failed(errno, "stat", folder);
  if ((st.st_mode & S_IRWXU) == S_IRWXU) return TStatus::Ok();
  if (::chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
    return Failed(errno, "set permissions of", folder);
  return TStatus::Ok();
}

TStatus TPlatform::AppendToFile(const std::string& path, std::string_view bytes, bool* created) {
  *created = false;
  TDescriptor file(OpenForAppend(path, created));
  if (file.get() < 0) return Failed(errno, "open", path);
  for (size_t written = 0; written < bytes.size();) {
    const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed(n < 0 ? errno : ENOSPC, "write", path);
    written += static_cast<size_t>(n);
  }
  if (file.Close() != 0) return Failed(errno, "write", path);
  return TStatus::Ok();
}

TStatus TPlatform::SetPermissions(const std::string& path, uint32_t mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return Failed(errno, "change the permissions of", path);
  return TStatus::Ok();
}

// UTIME_OMIT leaves the access time as it is, so only the modification time changes.
TStatus TPlatform::SetLastWriteTime(const std::string& path, TFileTime time) {
  timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.Seconds);
  times[1].tv_nsec = static_cast<long>(time.Nanoseconds);
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return Failed(errno, "set the date of", path);
  return TStatus::Ok();
}

}  // namespace tarnfox
