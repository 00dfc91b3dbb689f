// The Linux bodies of the TPlatform calls that the content comparisons use. They live in the
// base class, so every platform (and every test wrapper) has them without writing them again.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/platform/Platform.h"

namespace tarnfox {

namespace {

constexpr off_t kSequentialHintFrom = 1 << 20;

void FillState(const struct stat& st, TFileState* state) {
  state->Identity.Device = static_cast<uint64_t>(st.st_dev);
  state->Identity.Inode = static_cast<uint64_t>(st.st_ino);
  state->IsRegularFile = S_ISREG(st.st_mode);
  state->IsDirectory = S_ISDIR(st.st_mode);
  state->Size = static_cast<int64_t>(st.st_size);
  state->LastWriteTime = TFileTime{st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec)};
}

class SequentialFile final : public TSequentialFile {
 public:
  SequentialFile(int fd, std::string path) : Fd(fd), Path(std::move(path)) {}
  ~SequentialFile() override { ::close(Fd); }
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;

  TStatus Read(void* buffer, size_t size, size_t* bytesRead) override {
    for (;;) {
      const ssize_t n = ::read(Fd, buffer, size);
      if (n >= 0) {
        *bytesRead = static_cast<size_t>(n);
        return TStatus::Ok();
      }
      if (errno != EINTR) {
        *bytesRead = 0;
        return TStatus::FromErrno(errno, "read", Path);
      }
    }
  }

  TStatus SeekTo(int64_t offset) override {
    if (::lseek(Fd, static_cast<off_t>(offset), SEEK_SET) < 0)
      return TStatus::FromErrno(errno, "seek", Path);
    return TStatus::Ok();
  }

  TStatus GetState(TFileState* state) override {
    struct stat st;
    if (::fstat(Fd, &st) != 0) return TStatus::FromErrno(errno, "stat", Path);
    FillState(st, state);
    return TStatus::Ok();
  }

 private:
  const int Fd;
  const std::string Path;
};

// Opens the end of `path` from `nameAt` on relative to the folder `dir` (AT_FDCWD: all of it, a
// path), as OpenForSequentialRead does. The open file keeps `path` for its messages.
TStatus OpenSequential(int dir, std::string path, size_t nameAt,
                       std::unique_ptr<TSequentialFile>* file, TFileState* state) {
  // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer, for ever.
  const int fd = ::openat(dir, path.c_str() + nameAt, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return TStatus::FromErrno(errno, "open", path);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return TStatus::FromErrno(error, "open", path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return TStatus::FromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "open", path);
  }
  // O_NONBLOCK stays: a regular file's reads never wait anyway, so clearing it would cost a call
  // per file and change nothing.
  // A small file is read whole by the first read; the hint pays for itself only beyond the
  // read-ahead the system does anyway.
  if (st.st_size > kSequentialHintFrom) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  FillState(st, state);
  *file = std::make_unique<SequentialFile>(fd, std::move(path));
  return TStatus::Ok();
}

}  // namespace

TStatus TPlatform::OpenForSequentialRead(const std::string& path,
                                         std::unique_ptr<TSequentialFile>* file,
                                         TFileState* state) {
  return OpenSequential(AT_FDCWD, path, 0, file, state);
}

TStatus TPlatform::OpenForSequentialReadIn(const TOpenFolder& folder, std::string_view name,
                                           std::unique_ptr<TSequentialFile>* file,
                                           TFileState* state) {
  std::string path = folder.FullPath();
  if (!path.empty() && !path.ends_with('/')) path.push_back('/');
  path.append(name);
  const int fd = FolderDescriptor(folder);
  if (fd < 0 || name.empty()) return OpenForSequentialRead(path, file, state);
  const size_t nameAt = path.size() - name.size();
  return OpenSequential(fd, std::move(path), nameAt, file, state);
}

TStatus TSequentialFile::SeekTo(int64_t offset) {
  char scrap[65536];
  while (offset > 0) {
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<int64_t>(offset, sizeof scrap));
    if (TStatus s = Read(scrap, want, &got); !s.ok()) return s;
    if (got == 0) return TStatus::Ok();  // the end: the next read returns nothing
    offset -= static_cast<int64_t>(got);
  }
  return TStatus::Ok();
}

int TPlatform::OpenFileLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

int TPlatform::FolderDescriptor(const TOpenFolder&) { return -1; }

TStatus TPlatform::GetFileStateIn(const TOpenFolder& folder, std::string_view name,
                                  TFileState* state) {
  const int fd = FolderDescriptor(folder);
  if (fd < 0 || name.empty()) {
    std::string path = folder.FullPath();
    if (!path.empty() && !path.ends_with('/')) path.push_back('/');
    return GetFileState(path.append(name), state);
  }
  const std::string cname(name);
  struct stat st;
  if (::fstatat(fd, cname.c_str(), &st, 0) != 0) {
    const int error = errno;
    std::string path = folder.FullPath();
    if (!path.empty() && !path.ends_with('/')) path.push_back('/');
    return TStatus::FromErrno(error, "stat", path.append(name));
  }
  FillState(st, state);
  return TStatus::Ok();
}

TStatus TPlatform::GetFileState(const std::string& path, TFileState* state) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0)
    return TStatus::FromErrno(path.empty() ? ENOENT : errno, "stat", path);
  FillState(st, state);
  return TStatus::Ok();
}

}  // namespace tarnfox
