/*
 * Implements the Linux side of TPlatform, whose Default returns a single LinuxPlatform, along with
 * status formatting and whole-file helpers. Open folders are held as descriptors, so a nested
 * folder is opened relative to its parent without following any link, through openat2 or one item
 * at a time. A listing reads raw records with getdents64 and runs statx on each entry to build
 * attributes, sizes, times and identity. Files are written in one of two ways: in place, or as a
 * hidden temporary beside the target that Close renames over it. ReadFilePrefix sizes its string
 * from the file's state before reading chunks.
 */
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <linux/stat.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/platform/Platform.h"

namespace tarnfox {

// An error code of 0 is stored as -1, so the stored code is never 0. Example text: "open /a/b: No
// such file or directory".
TStatus TStatus::FromErrno(int error, std::string_view operation, std::string_view path) {
  TStatus s;
  s.Errno = error == 0 ? -1 : error;
  s.Text = std::string(operation) + " " + std::string(path) + ": " + std::strerror(error);
  return s;
}

TStatus TStatus::Error(std::string message, int error) {
  TStatus s;
  s.Errno = error == 0 ? -1 : error;
  s.Text = std::move(message);
  return s;
}

// The reason is appended only when it is a failure with a message, e.g. "cannot load: open /x:
// Permission denied".
std::string WithReason(std::string_view message, const TStatus& reason) {
  std::string text(message);
  if (!reason.ok() && !reason.Message().empty()) text.append(": ").append(reason.Message());
  return text;
}

namespace {

// The layout of one kernel getdents64 record. d_reclen, which includes padding, is the distance to
// the next record.
struct linux_dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : Fd(fd) {}
  ~FileDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return Fd; }
  // Gives up ownership, so the destructor no longer closes the descriptor.
  int release() {
    int fd = Fd;
    Fd = -1;
    return fd;
  }

 private:
  int Fd;
};

TFileTime ToFileTime(const struct statx_timestamp& t) {
  return TFileTime{t.tv_sec, t.tv_nsec};
}

bool IsDevice(const struct statx& a, uint32_t major, uint32_t minor) {
  return a.stx_dev_major == major && a.stx_dev_minor == minor;
}

// Builds the attribute word of one item from its statx record. `dirfd`/`name` are used only
// to find out whether a symbolic link points to a folder.
uint32_t AttributesOf(const struct statx& st, std::string_view name, int dirfd, const char* cname,
                      uint32_t parentMajor, uint32_t parentMinor, bool checkMount) {
  // A link is marked as a folder or a file by following it (fstatat without a flag), and always as
  // faReparsePoint. A folder on another device than its parent, a mount point, is marked
  // faReparsePoint too. A missing owner write bit adds faReadOnly, and a leading dot adds
  // faHidden.
  uint32_t attributes = 0;
  const mode_t mode = st.stx_mode;
  if (S_ISLNK(mode)) {
    struct stat target;
    bool toFolder = ::fstatat(dirfd, cname, &target, 0) == 0 && S_ISDIR(target.st_mode);
    attributes = (toFolder ? faDirectory : faArchive) | faReparsePoint;
  } else if (S_ISDIR(mode)) {
    attributes = faDirectory;
    if (checkMount && !IsDevice(st, parentMajor, parentMinor)) attributes |= faReparsePoint;
  } else {
    attributes = faArchive;
  }
  if ((mode & S_IWUSR) == 0) attributes |= faReadOnly;
  if (!name.empty() && name[0] == '.') attributes |= faHidden;
  return attributes;
}

// Not every file system supplies STATX_BTIME, so FillTimes checks stx_mask for it.
constexpr unsigned kStatxMask =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO | STATX_BLOCKS |
    STATX_NLINK;

// Without a birth time the creation time falls back to the last write time.
void FillTimes(const struct statx& st, TListingItem* item) {
  item->LastWriteTime = ToFileTime(st.stx_mtime);
  item->CreationTime =
      (st.stx_mask & STATX_BTIME) ? ToFileTime(st.stx_btime) : item->LastWriteTime;
}

class LinuxReadableFile final : public TReadableFile {
 public:
  explicit LinuxReadableFile(int fd) : Fd(fd) {}
  TStatus Read(void* buffer, size_t size, size_t* bytesRead) override {
    for (;;) {
      ssize_t n = ::read(Fd.get(), buffer, size);
      if (n >= 0) {
        *bytesRead = static_cast<size_t>(n);
        return TStatus::Ok();
      }
      if (errno != EINTR) {
        *bytesRead = 0;
        return TStatus::FromErrno(errno, "read", "");
      }
    }
  }

 private:
  FileDescriptor Fd;
};

TStatus WriteAll(int fd, const void* data, size_t size, std::string_view path) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return TStatus::FromErrno(errno, "write", path);
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return TStatus::Ok();
}

class LinuxWritableFile final : public TWritableFile {
 public:
  LinuxWritableFile(int fd, std::string path) : Fd(fd), Path(std::move(path)) {}
  ~LinuxWritableFile() override {
    if (Fd >= 0) ::close(Fd);
  }
  TStatus Write(const void* data, size_t size) override {
    if (Fd < 0) return TStatus::Error("write after close: " + Path);
    return WriteAll(Fd, data, size, Path);
  }
  // Fd is set to -1 before close, so a failing close is neither tried again nor repeated by the
  // destructor, and a second Close returns Ok.
  TStatus Close() override {
    if (Fd < 0) return TStatus::Ok();
    int fd = Fd;
    Fd = -1;
    if (::close(fd) != 0) return TStatus::FromErrno(errno, "close", Path);
    return TStatus::Ok();
  }

 private:
  int Fd;
  std::string Path;
};

// Examples: "a/b" gives "a", "/a" gives "/", and "a" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Replacing a symbolic link would cut it off from the file it names; that file is replaced.
std::string ReplacementTarget(const std::string& path) {
  struct stat st;
  // If realpath fails, as it does for a link to a missing file, the link itself becomes the
  // target.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

// A hidden, unique name beside `target`. The file name part is shortened (at a character
// boundary) so that the temporary name stays within the 255-byte limit of a name.
std::string TemporaryNameBeside(const std::string& target, uint64_t serial) {
  const size_t slash = target.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Example: "/d/file.txt", pid 0x1a2b and serial 3 give "/d/.file.txt.tarnfox-1a2b-3". The suffix
  // is at most 34 bytes, so a 200-byte cap keeps the whole name within 255.
  size_t nameLength = std::min<size_t>(target.size() - nameStart, 200);
  // Backs up while the byte at the cut is a UTF-8 continuation byte (10xxxxxx), so a multi-byte
  // character is never split.
  while (nameLength > 0 &&
         (static_cast<unsigned char>(target[nameStart + nameLength]) & 0xC0) == 0x80)
    --nameLength;
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".tarnfox-%x-%llx", static_cast<unsigned>(::getpid()),
                static_cast<unsigned long long>(serial));
  return target.substr(0, nameStart) + "." + target.substr(nameStart, nameLength) + suffix;
}

// Creates the temporary file with the permissions a new file would get (or the target's own);
// returns its descriptor, or -1 with errno set.
int CreateTemporaryBeside(const std::string& target, std::string* temporary) {
  // One counter is shared by every thread, so concurrent calls try different names. EEXIST moves
  // on to the next serial, for up to 100 attempts.
  static std::atomic<uint64_t> serial{0};
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    *temporary = TemporaryNameBeside(target, serial++);
    fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  struct stat st;
  // When the target exists, its permission bits replace the 0666-minus-umask of a new file.
  if (::stat(target.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
  return fd;
}

// The folder entry of a renamed file reaches the disk with the folder, not with the file.
// Best effort: the new file is in place whether or not this succeeds.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Writes go to a temporary file beside the target. Close flushes it, closes it and renames it over
// the target, so the target holds either its old contents or the complete new ones. A destructor
// that runs before a successful Close removes the temporary.
class LinuxReplacingFile final : public TWritableFile {
 public:
  LinuxReplacingFile(int fd, std::string temporary, std::string target, std::string shownPath)
      : Fd(fd),
        Temporary(std::move(temporary)),
        Target(std::move(target)),
        ShownPath(std::move(shownPath)) {}
  ~LinuxReplacingFile() override { Discard(); }

  TStatus Write(const void* data, size_t size) override {
    if (Fd < 0) return TStatus::Error("write after close: " + ShownPath);
    return WriteAll(Fd, data, size, ShownPath);
  }

  TStatus Close() override {
    if (Fd < 0) {
      // After a successful replace, Close again returns Ok, and after a failed one it returns an
      // error.
      return Replaced ? TStatus::Ok() : TStatus::Error("write after close: " + ShownPath);
    }
    if (::fsync(Fd) != 0) return Fail("write", errno);
    const int fd = Fd;
    Fd = -1;
    if (::close(fd) != 0) return Fail("write", errno);
    // The temporary is in the target's folder, so the rename stays within one file system and
    // replaces the target in a single step.
    if (::rename(Temporary.c_str(), Target.c_str()) != 0) return Fail("replace", errno);
    Replaced = true;
    SyncFolder(FolderOf(Target));
    return TStatus::Ok();
  }

 private:
  TStatus Fail(std::string_view operation, int error) {
    Discard();
    return TStatus::FromErrno(error, operation, ShownPath);
  }
  void Discard() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
    // After the rename the temporary name belongs to nothing this object made, so it is unlinked
    // only when no replace happened.
    if (!Replaced && !Temporary.empty()) (void)::unlink(Temporary.c_str());
    Temporary.clear();
  }

  int Fd;
  std::string Temporary;
  const std::string Target;
  const std::string ShownPath;  // as the caller named it, for messages
  bool Replaced = false;
};

// A scratch file with no name: write it, Rewind, then Read it back.
class LinuxSpoolFile final : public TSpoolFile {
 public:
  explicit LinuxSpoolFile(int fd) : Fd(fd) {}
  TStatus Write(const void* data, size_t size) override {
    return WriteAll(Fd.get(), data, size, "spool file");
  }
  TStatus Rewind() override {
    if (::lseek(Fd.get(), 0, SEEK_SET) < 0) return TStatus::FromErrno(errno, "seek", "spool file");
    return TStatus::Ok();
  }
  TStatus Read(void* buffer, size_t size, size_t* bytesRead) override {
    ssize_t n;
    do {
      n = ::read(Fd.get(), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      *bytesRead = 0;
      return TStatus::FromErrno(errno, "read", "spool file");
    }
    *bytesRead = static_cast<size_t>(n);
    return TStatus::Ok();
  }

 private:
  FileDescriptor Fd;
};

class LinuxOpenFolder final : public TOpenFolder {
 public:
  LinuxOpenFolder(int fd, std::string fullPath) : TOpenFolder(std::move(fullPath)), Descriptor(fd) {}
  int Fd() const { return Descriptor.get(); }
  // getdents64 continues from the descriptor's position, so a second listing must first seek back
  // to the start.
  bool Listed = false;  // the position has moved past the start

 private:
  FileDescriptor Descriptor;
};

// O_NOFOLLOW makes a final item that is a link fail to open.
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// Opens `relative` below the folder `parent` one item at a time, none of them through a link:
// the way for paths longer than the kernel takes in one call, and for kernels without openat2.
// The items on the way are opened for the walk only (O_PATH), which needs no read permission.
int OpenItemByItem(int parent, const std::string& relative) {
  // Example "a/b/c": a and b are opened with O_PATH, and c with the full flags. Each step's
  // descriptor is closed once the next one is open. errno is saved around that close so the caller
  // sees the openat error.
  int at = parent;
  size_t start = 0;
  for (;;) {
    const size_t end = relative.find('/', start);
    const bool last = end == std::string::npos;
    const std::string item = relative.substr(start, last ? std::string::npos : end - start);
    const int fd = ::openat(at, item.c_str(), last ? kFolderOpenFlags : kFolderOpenFlags | O_PATH);
    const int error = errno;
    if (at != parent) ::close(at);
    errno = error;
    if (fd < 0 || last) return fd;
    at = fd;
    start = end + 1;
  }
}

// Opens the folder `relative` (one item, or several separated by "/") below `parent` without
// following a link anywhere on the way.
int OpenFolderBelow(int parent, const std::string& relative) {
  // A single item needs only one openat, and O_NOFOLLOW refuses a link.
  if (relative.find('/') == std::string::npos) return ::openat(parent, relative.c_str(), kFolderOpenFlags);
  // Remembered for the whole process after ENOSYS or EPERM, so later calls go straight to the
  // item-by-item walk.
  static std::atomic<bool> noOpenat2{false};
  // Paths of PATH_MAX bytes or more are too long for one call, so they go item by item.
  if (relative.size() < PATH_MAX && !noOpenat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<uint64_t>(kFolderOpenFlags);
    // RESOLVE_BENEATH makes any step outside `parent`, such as ".." or an absolute path, fail.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    // EAGAIN is retried up to four times, after which the item-by-item walk is used.
    for (int attempt = 0; attempt < 4; ++attempt) {
      const long fd = ::syscall(SYS_openat2, parent, relative.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      // EAGAIN: a rename or mount raced with the walk; ENOSYS or EPERM: no openat2 here
      // (older kernels, container filters).
      if (errno == ENOSYS || errno == EPERM) {
        noOpenat2 = true;
        break;
      }
      if (errno != EAGAIN) return -1;
    }
  }
  return OpenItemByItem(parent, relative);
}

class LinuxPlatform final : public TPlatform {
 public:
  // The folder must have come from this platform's OpenFolder, since the cast relies on it.
  int FolderDescriptor(const TOpenFolder& folder) override {
    return static_cast<const LinuxOpenFolder&>(folder).Fd();
  }
  // Without a parent, `name` is opened as an ordinary path, following links. With one, it is
  // opened below the parent's descriptor with no link followed. fullPath serves only for messages
  // and FullPath().
  TStatus OpenFolder(const TOpenFolder* parent, std::string_view name, std::string fullPath,
                     std::unique_ptr<TOpenFolder>* folder) override {
    folder->reset();
    const std::string cname(name);
    const int fd = parent ? OpenFolderBelow(static_cast<const LinuxOpenFolder*>(parent)->Fd(), cname)
                          : ::open(cname.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return TStatus::FromErrno(errno, "open folder", fullPath);
    *folder = std::make_unique<LinuxOpenFolder>(fd, std::move(fullPath));
    return TStatus::Ok();
  }

  TStatus ListOpenFolder(TOpenFolder& folder, const TListingCallback& onItem) override {
    auto& open = static_cast<LinuxOpenFolder&>(folder);
    const int dir = open.Fd();
    const std::string& path = folder.FullPath();
    if (open.Listed && ::lseek(dir, 0, SEEK_SET) < 0)
      return TStatus::FromErrno(errno, "list folder", path);
    open.Listed = true;

    // Mount points are the subfolders on another device than this folder's. Its device is
    // looked up at its first subfolder: most folders have none.
    struct statx self {};
    bool selfKnown = false;

    // One buffer per thread: a scan lists millions of folders, one at a time.
    thread_local std::vector<char> buffer(64 * 1024);
    for (;;) {
      // Fills the buffer with whole records and returns 0 at the end of the folder.
      long n = ::syscall(SYS_getdents64, dir, buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return TStatus::FromErrno(errno, "list folder", path);
      }
      if (n == 0) break;
      for (long offset = 0; offset < n;) {
        auto* entry = reinterpret_cast<linux_dirent64*>(buffer.data() + offset);
        // The offset is advanced before any skip, so every continue still moves on to the next
        // record.
        offset += entry->d_reclen;
        const char* cname = entry->d_name;
        if (cname[0] == '.' && (cname[1] == 0 || (cname[1] == '.' && cname[2] == 0))) continue;

        struct statx st;
        // AT_NO_AUTOMOUNT keeps an automount point from being mounted just by being listed.
        if (::statx(dir, cname, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &st) != 0)
          continue;  // vanished since it was listed
        // The folder's own device is fetched only once a subfolder appears. Only folders are
        // compared against it, so zeroed device numbers do no harm for other items.
        if (S_ISDIR(st.stx_mode) && !selfKnown) {
          if (::statx(dir, "", AT_EMPTY_PATH, STATX_TYPE, &self) != 0)
            return TStatus::FromErrno(errno, "stat folder", path);
          selfKnown = true;
        }
        TListingItem item;
        item.Name = std::string_view(cname);
        item.Attributes = AttributesOf(st, item.Name, dir, cname, self.stx_dev_major,
                                       self.stx_dev_minor, true);
        item.Size = static_cast<int64_t>(st.stx_size);
        FillTimes(st, &item);
        item.Device = static_cast<uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
        item.Inode = st.stx_ino;
        if (st.stx_mask & STATX_BLOCKS) item.Blocks = static_cast<int64_t>(st.stx_blocks);
        item.LinkCount = st.stx_nlink;
        // A false return from onItem ends the listing with Ok.
        if (!onItem(item)) return TStatus::Ok();
      }
    }
    return TStatus::Ok();
  }

  // Each output pointer is optional, and a null one is skipped. With checkMount false, a folder
  // never gets faReparsePoint for being a mount point here.
  TStatus GetItemInfo(const std::string& path, uint32_t* attributes, int64_t* size,
                      TFileTime* creation, TFileTime* lastWrite) override {
    struct statx st;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &st) !=
        0)
      return TStatus::FromErrno(errno, "stat", path);
    std::string_view name = path;
    if (auto slash = name.find_last_of('/'); slash != std::string_view::npos)
      name = name.substr(slash + 1);
    TListingItem item;
    FillTimes(st, &item);
    if (attributes)
      *attributes = AttributesOf(st, name, AT_FDCWD, path.c_str(), 0, 0, /*checkMount=*/false);
    if (size) *size = static_cast<int64_t>(st.stx_size);
    if (creation) *creation = item.CreationTime;
    if (lastWrite) *lastWrite = item.LastWriteTime;
    return TStatus::Ok();
  }

  // A link to a folder counts as a folder and gives false, while a link to nothing counts as a
  // file.
  bool FileExists(const std::string& path) override {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return false;
    if (S_ISLNK(st.st_mode)) return !DirectoryExists(path);
    return true;
  }

  bool DirectoryExists(const std::string& path) override {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  // Example: for "/", "/.." is the same inode, so the result is true.
  bool IsMountPoint(const std::string& path) override {
    struct stat self, parent;
    if (path.empty() || ::stat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    if (::stat((path + "/..").c_str(), &parent) != 0) return false;
    // Another device above, or the same inode (the root is its own parent).
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
  }

  // Creates each prefix that ends before a slash, then the whole path. Example "/a/b": the search
  // starts at index 1, giving "/a" and then "/a/b". EEXIST is tolerated for a concurrent creator,
  // and the final check catches a file in the way.
  TStatus CreateDirectories(const std::string& path) override {
    if (path.empty()) return TStatus::Error("cannot create a folder with an empty name", EINVAL);
    if (DirectoryExists(path)) return TStatus::Ok();
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
      pos = path.find('/', pos + 1);
      partial = path.substr(0, pos);
      if (partial.empty() || DirectoryExists(partial)) continue;
      if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
        return TStatus::FromErrno(errno, "create folder", partial);
    }
    return DirectoryExists(path) ? TStatus::Ok()
                                 : TStatus::Error("could not create folder " + path, ENOTDIR);
  }

  TStatus DeleteFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return TStatus::FromErrno(errno, "delete", path);
    return TStatus::Ok();
  }

  // Where RENAME_NOREPLACE gives EINVAL or ENOSYS, link fails with EEXIST if `to` exists, so
  // neither route overwrites.
  TStatus RenameNoReplace(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return TStatus::Ok();
    if (errno != EINVAL && errno != ENOSYS) return TStatus::FromErrno(errno, "rename", from);
    // File systems without RENAME_NOREPLACE: link + unlink never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return TStatus::FromErrno(errno, "rename", from);
    if (::unlink(from.c_str()) != 0) return TStatus::FromErrno(errno, "rename", from);
    return TStatus::Ok();
  }

  TStatus OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>* file) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return TStatus::FromErrno(errno, "open", path);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return TStatus::FromErrno(EISDIR, "open", path);
    }
    *file = std::make_unique<LinuxReadableFile>(fd);
    return TStatus::Ok();
  }

  TStatus OpenForWrite(const std::string& path, std::unique_ptr<TWritableFile>* file) override {
    // O_TRUNC rewrites an existing file in place, unlike OpenForReplace.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return TStatus::FromErrno(errno, "create", path);
    *file = std::make_unique<LinuxWritableFile>(fd, path);
    return TStatus::Ok();
  }

  TStatus OpenForReplace(const std::string& path, std::unique_ptr<TWritableFile>* file) override {
    const std::string target = ReplacementTarget(path);
    if (DirectoryExists(target)) return TStatus::FromErrno(EISDIR, "create", path);
    std::string temporary;
    const int fd = CreateTemporaryBeside(target, &temporary);
    if (fd < 0) return TStatus::FromErrno(errno, "create", path);
    *file = std::make_unique<LinuxReplacingFile>(fd, std::move(temporary), target, path);
    return TStatus::Ok();
  }

  TStatus OpenSpoolFile(const std::string& folder, std::unique_ptr<TSpoolFile>* file) override {
    // O_TMPFILE makes an unnamed file in `folder` that disappears when closed. mkostemp replaces
    // the XXXXXX with a unique name.
    int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd < 0) {
      // File systems without O_TMPFILE: create a unique file and unlink it at once.
      std::string name = folder + "/.tarnfox-spool-XXXXXX";
      fd = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd < 0) return TStatus::FromErrno(errno, "create scratch file in", folder);
      ::unlink(name.c_str());
    }
    *file = std::make_unique<LinuxSpoolFile>(fd);
    return TStatus::Ok();
  }

  std::optional<int64_t> FreeBytes(const std::string& path) override {
    struct statvfs sv;
    if (::statvfs(path.c_str(), &sv) != 0) return std::nullopt;
    // f_bfree also counts blocks reserved for the superuser. Example: 1000 free blocks of 4096
    // bytes give 4096000.
    return static_cast<int64_t>(sv.f_bfree) * static_cast<int64_t>(sv.f_frsize);
  }

  TFileTime Now() override {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return TFileTime{ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec)};
  }

  std::string GetEnv(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
  }

  std::string HomeDirectory() override {
    std::string home = GetEnv("HOME");
    if (!home.empty()) return home;
    // Without HOME, the home folder from the user's passwd entry is used.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
  }

  std::string ExecutablePath() override {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return {};
    // readlink adds no terminator, so the string is cut to the n bytes it wrote.
    path.resize(static_cast<size_t>(n));
    return path;
  }

  std::string CurrentDirectory() override {
    std::string path(4096, '\0');
    if (!::getcwd(path.data(), path.size())) return "/";
    path.resize(std::strlen(path.c_str()));
    return path;
  }

  void LowerCurrentThreadPriority() override {
    // On Linux the nice value is per thread; raising it needs no privilege.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
  }

  // execv returns only on failure, so reaching the last line means the program did not start.
  // argv[0] is the program path.
  TStatus ExecReplace(const std::string& program, const std::vector<std::string>& arguments) override {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return TStatus::FromErrno(errno, "start", program);
  }

  bool StandardErrorIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }

  bool IsFolderWritableByUser(const std::string& folder) override {
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
  }

  // Counts /proc entries whose exe link ends in the given base name. Processes whose link cannot
  // be read are skipped. If /proc cannot be opened, the count is 1.
  int RunningProcessCount(const std::string& executableBaseName) override {
    DIR* proc = ::opendir("/proc");
    if (!proc) return 1;
    int count = 0;
    while (const dirent* entry = ::readdir(proc)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      std::string link = std::string("/proc/") + entry->d_name + "/exe";
      char target[4096];
      ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      std::string_view exe(target, static_cast<size_t>(n));
      // The kernel appends " (deleted)", 10 characters, when the executable file has been removed.
      if (exe.ends_with(" (deleted)")) exe.remove_suffix(10);
      if (auto slash = exe.find_last_of('/'); slash != std::string_view::npos)
        exe = exe.substr(slash + 1);
      if (exe == executableBaseName) ++count;
    }
    ::closedir(proc);
    return count;
  }

  TStatus StatItem(const std::string& path, TItemStat* stat) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return TStatus::FromErrno(errno, "stat", path);
    stat->Device = st.st_dev;
    stat->Inode = st.st_ino;
    stat->Mode = st.st_mode;
    stat->OwnerId = st.st_uid;
    stat->Size = st.st_size;
    stat->Blocks = st.st_blocks;
    stat->LinkCount = static_cast<uint32_t>(st.st_nlink);
    return TStatus::Ok();
  }

  // O_EXCL and O_NOFOLLOW: the file must be new and not reached through a link. A failed write or
  // fsync removes it, and fsync runs before Ok is returned.
  TStatus CreateNewFile(const std::string& path, std::string_view contents) override {
    FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) return TStatus::FromErrno(errno, "create", path);
    for (size_t written = 0; written < contents.size();) {
      const ssize_t n = ::write(file.get(), contents.data() + written, contents.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return RemoveAfterFailure(path, n < 0 ? errno : ENOSPC, "write");
      written += static_cast<size_t>(n);
    }
    if (::fsync(file.get()) != 0) return RemoveAfterFailure(path, errno, "write");
    return TStatus::Ok();
  }

  TStatus CreatePrivateFolder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0700) != 0) return TStatus::FromErrno(errno, "create folder", path);
    return TStatus::Ok();
  }

  uint32_t UserId() override { return ::getuid(); }

 private:
  static TStatus RemoveAfterFailure(const std::string& path, int error, std::string_view what) {
    ::unlink(path.c_str());
    return TStatus::FromErrno(error, what, path);
  }
};

}  // namespace

// A function-local static, built on first use, with initialisation that is thread-safe in C++11.
TPlatform& TPlatform::Default() {
  static LinuxPlatform platform;
  return platform;
}

TStatus TPlatform::ListDirectory(const std::string& path, const TListingCallback& onItem) {
  std::unique_ptr<TOpenFolder> folder;
  if (TStatus s = OpenFolder(nullptr, path, path, &folder); !s.ok()) return s;
  return ListOpenFolder(*folder, onItem);
}

namespace {

// Gives fresh memory of megabytes its pages in one call instead of a fault for each page as it
// is first written (a fault costs microseconds in a virtual machine). Best effort: kernels
// before 5.14 do not know the call.
void PrefaultWritable(char* data, size_t size) {
  if (size < (size_t{1} << 20)) return;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Only whole pages inside the buffer are touched. Example: with 4096-byte pages, data at 0x1010
  // and size 0x200000 give the range 0x2000 to 0x201000.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (end > first) (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace

TStatus ReadFilePrefix(TPlatform& platform, const std::string& path, size_t limit,
                       std::string* contents) {
  contents->clear();
  std::unique_ptr<TReadableFile> file;
  if (TStatus s = platform.OpenForRead(path, &file); !s.ok()) return s;
  // Room for the whole file at once, so that a file of megabytes (the comparison cache is read
  // at the start of every comparison) is not copied again each time the string would grow.
  if (TFileState state; platform.GetFileState(path, &state).ok() && state.Size > 0) {
    // The +1 leaves room for the read that finds the end. Example: for a 10-byte file, 11 bytes
    // are reserved, the first read gets 10, and the next asks for 1 byte and gets 0.
    contents->reserve(std::min(limit, static_cast<size_t>(state.Size) + 1));
    PrefaultWritable(contents->data(), contents->capacity());
  }
  constexpr size_t kChunk = 1 << 20;
  while (contents->size() < limit) {
    size_t old = contents->size();
    size_t want = std::min(kChunk, limit - old);
    // Within that room while it lasts: a chunk past its end would move the whole text. Its
    // last byte is for the read that finds the end of the file.
    if (const size_t room = contents->capacity() - old; room > 0 && room < want) want = room;
    contents->resize(old + want);
    size_t got = 0;
    TStatus s = file->Read(contents->data() + old, want, &got);
    // Keeps only the bytes actually read, so a short read leaves no stale tail.
    contents->resize(old + got);
    if (!s.ok()) return s;
    if (got == 0) break;
  }
  return TStatus::Ok();
}

// SIZE_MAX serves as no limit, and the reservation then follows the file's size.
TStatus ReadWholeFile(TPlatform& platform, const std::string& path, std::string* contents) {
  return ReadFilePrefix(platform, path, SIZE_MAX, contents);
}

TStatus WriteWholeFile(TPlatform& platform, const std::string& path, std::string_view contents) {
  std::unique_ptr<TWritableFile> file;
  if (TStatus s = platform.OpenForWrite(path, &file); !s.ok()) return s;
  if (TStatus s = file->Write(contents.data(), contents.size()); !s.ok()) return s;
  return file->Close();
}

// Unlike WriteWholeFile, the target keeps its old contents until Close renames the temporary over
// it. On a failed write the file's destructor removes the temporary.
TStatus ReplaceWholeFile(TPlatform& platform, const std::string& path, std::string_view contents) {
  std::unique_ptr<TWritableFile> file;
  if (TStatus s = platform.OpenForReplace(path, &file); !s.ok()) return s;
  if (TStatus s = file->Write(contents.data(), contents.size()); !s.ok()) return s;
  return file->Close();
}

}  // namespace tarnfox
