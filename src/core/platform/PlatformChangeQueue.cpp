// The change queue on inotify. An eventfd beside the inotify descriptor lets another thread
// wake a Read that waits in poll. And the listing of subfolders a watcher needs, from the
// folder's entries' types alone.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/platform/Platform.h"

namespace tarnfox {

namespace {

// Watches folders for changes through inotify and turns the kernel's event records into
// TChangeRecord values, and separately lists a folder's subfolders for a watcher to register.
// OpenChangeQueue makes the inotify descriptor and an eventfd, and the queue owns and closes both.
// AddWatch and RemoveWatch register folders, and Read waits on both descriptors and appends
// decoded records to the caller's vector. Wake, from another thread, ends a Read that is waiting.
// The static_assert pins the ch constants to the kernel's bits, because records carry the raw
// inotify mask and callers test it with those constants.
static_assert(chModified == IN_MODIFY && chAttributes == IN_ATTRIB &&
              chClosedWritten == IN_CLOSE_WRITE && chMovedFrom == IN_MOVED_FROM &&
              chMovedTo == IN_MOVED_TO && chCreated == IN_CREATE && chDeleted == IN_DELETE &&
              chSelfDeleted == IN_DELETE_SELF && chSelfMoved == IN_MOVE_SELF &&
              chOverflow == IN_Q_OVERFLOW && chIgnored == IN_IGNORED && chIsFolder == IN_ISDIR);

// IN_ONLYDIR makes adding a watch fail on anything but a folder, and IN_DONT_FOLLOW keeps a link
// from being followed. IN_EXCL_UNLINK stops events for a child once it has been unlinked.
constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

class LinuxChangeQueue final : public TChangeQueue {
 public:
  LinuxChangeQueue(int inotifyFd, int wakeFd) : Fd(inotifyFd), WakeFd(wakeFd) {}
  ~LinuxChangeQueue() override {
    ::close(Fd);
    ::close(WakeFd);
  }

  TStatus AddWatch(const std::string& folder, int32_t* watch) override {
    const int wd = ::inotify_add_watch(Fd, folder.c_str(), kWatchMask);
    if (wd < 0) return TStatus::FromErrno(errno, "watch", folder);
    *watch = wd;
    return TStatus::Ok();
  }

  void RemoveWatch(int32_t watch) override { ::inotify_rm_watch(Fd, watch); }

  // Appends to `records` without clearing them. A timeout, EINTR or a wake returns Ok with nothing
  // added. A wake is handled before pending events, which poll still reports on the next call
  // because readiness is level-based.
  TStatus Read(int timeoutMilliseconds, std::vector<TChangeRecord>* records) override {
    pollfd fds[2] = {{Fd, POLLIN, 0}, {WakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMilliseconds);
    if (ready < 0) return errno == EINTR ? TStatus::Ok() : TStatus::FromErrno(errno, "poll", "");
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      // Reading the eventfd resets its counter to zero, so poll stops reporting it, and several
      // Wake calls made before one Read are absorbed by this single read.
      [[maybe_unused]] ssize_t n = ::read(WakeFd, &count, sizeof count);
      return TStatus::Ok();
    }
    if (!(fds[0].revents & POLLIN)) return TStatus::Ok();
    // Each event is a fixed header followed by `len` bytes of name. The kernel returns only whole
    // events, so the loop below never meets a cut-off record.
    alignas(inotify_event) char buffer[64 * 1024];
    const ssize_t length = ::read(Fd, buffer, sizeof buffer);
    if (length < 0)
      return errno == EINTR || errno == EAGAIN ? TStatus::Ok()
                                               : TStatus::FromErrno(errno, "read", "");
    for (ssize_t at = 0; at < length;) {
      inotify_event event;
      // The header is copied out of the byte buffer rather than read in place through a cast.
      std::memcpy(&event, buffer + at, sizeof event);
      TChangeRecord& record = records->emplace_back();
      record.Watch = event.wd;
      record.Mask = event.mask;
      record.Cookie = event.cookie;
      // The name is padded with zero bytes to an aligned length.
      if (event.len > 0)
        record.Name = std::string(buffer + at + sizeof event,
                                  ::strnlen(buffer + at + sizeof event, event.len));
      // Example: the header is 16 bytes, and a name "a.txt" padded to len 16 puts the next event
      // 32 bytes further on.
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
    return TStatus::Ok();
  }

  // Adds 1 to the eventfd counter. The descriptor is non-blocking, so the write never waits, and
  // its result is ignored.
  void Wake() override {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(WakeFd, &one, sizeof one);
  }

 private:
  const int Fd;
  const int WakeFd;
};

}  // namespace

// IN_NONBLOCK makes a read with nothing pending return EAGAIN instead of waiting, and Read treats
// EAGAIN as Ok. If eventfd fails, the inotify descriptor is closed so that nothing leaks.
TStatus TPlatform::OpenChangeQueue(std::unique_ptr<TChangeQueue>* queue) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return TStatus::FromErrno(errno, "inotify_init1", "");
  const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    const int error = errno;
    ::close(fd);
    return TStatus::FromErrno(error, "eventfd", "");
  }
  *queue = std::make_unique<LinuxChangeQueue>(fd, wake);
  return TStatus::Ok();
}

// Calls onFolder once for each subfolder on the same device as `folder`, and never for links or
// for "." and "..". The listing stops early when onFolder returns false. A failure of readdir
// comes back as an error.
TStatus TPlatform::ListSubfolders(const std::string& folder,
                                  const std::function<bool(std::string_view name)>& onFolder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return TStatus::FromErrno(errno, "open folder", folder);
  struct stat self;
  if (::fstat(fd, &self) != 0) {
    const int error = errno;
    ::close(fd);
    return TStatus::FromErrno(error, "stat", folder);
  }
  // After fdopendir succeeds, the DIR owns `fd` and closedir closes it. `fd` stays usable for
  // fstatat meanwhile.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return TStatus::FromErrno(error, "list folder", folder);
  }
  // readdir returns null both at the end and on error, and only an error sets errno, so errno is
  // cleared first to tell the two apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    // Some file systems report DT_UNKNOWN, and for those entries the fstatat below decides.
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    struct stat st;
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (st.st_dev != self.st_dev) continue;  // a mount point
    if (!onFolder(name)) break;
    // The fstatat or the callback may have left errno set, which would otherwise be taken for a
    // readdir error at the end.
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  return error == 0 ? TStatus::Ok() : TStatus::FromErrno(error, "list folder", folder);
}

}  // namespace tarnfox
