// The one seam between Tarnfox and the operating system. Nothing outside
// src/core/platform calls the OS directly; everything goes through TPlatform,
// so that a test can wrap the real implementation and make one call fail.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnfox {

// Result of a platform call. Errors are values, never exceptions.
class TStatus {
 public:
  TStatus() = default;
  static TStatus Ok() { return TStatus(); }
  // Error from an errno value; the message names the failed operation and path.
  static TStatus FromErrno(int error, std::string_view operation, std::string_view path);
  static TStatus Error(std::string message, int error = -1);

  bool ok() const { return Errno == 0; }
  int ErrorNumber() const { return Errno; }
  const std::string& Message() const { return Text; }

 private:
  int Errno = 0;
  std::string Text;
};

// "message: reason" for a failure the user is told about; the message alone when `reason` is
// no failure or says nothing.
std::string WithReason(std::string_view message, const TStatus& reason);

// A moment as the file system stores it: seconds and nanoseconds since the Unix epoch (UTC).
struct TFileTime {
  int64_t Seconds = 0;
  uint32_t Nanoseconds = 0;
};

// The attribute word of a listing item, with the bit values of the Windows original so that
// snapshot files keep their meaning on both systems.
enum : uint32_t {
  faReadOnly = 0x01,      // the owner has no write permission
  faHidden = 0x02,        // the name begins with "."
  faDirectory = 0x10,
  faArchive = 0x20,       // anything that is not a folder
  faReparsePoint = 0x400  // a symbolic link, or a folder on another file system (mount point)
};

struct TListingItem {
  std::string_view Name;  // valid only during the callback
  uint32_t Attributes = 0;
  int64_t Size = 0;            // apparent size of the item itself; links are never followed
  TFileTime CreationTime;      // birth time where the file system has one, else LastWriteTime
  TFileTime LastWriteTime;
  uint64_t Device = 0;  // of the item itself, as TFileIdentity counts it (0 where not known)
  uint64_t Inode = 0;
  // 512-byte units allocated on the disk (a sparse file has fewer than its size); -1 where the
  // file system does not say.
  int64_t Blocks = -1;
  uint32_t LinkCount = 1;  // names of the item's inode (hard links)
};

// What the file system says of a path itself, a final link not followed.
struct TItemStat {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint32_t Mode = 0;  // file type and permission bits, as st_mode
  uint32_t OwnerId = 0;
  int64_t Size = 0;
  int64_t Blocks = 0;  // 512-byte units allocated on the disk
  uint32_t LinkCount = 1;
};

// Which file a path names, following links: two paths name the same file (or folder) exactly
// when their identities are equal, whatever their texts.
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// What a path names, links followed: the content comparisons judge the file a name opens.
struct TFileState {
  TFileIdentity Identity;
  bool IsRegularFile = false;
  bool IsDirectory = false;
  int64_t Size = 0;
  TFileTime LastWriteTime;
};

// Bits of TChangeRecord::Mask, with the values of Linux inotify.
enum : uint32_t {
  chModified = 0x2,       // the item's bytes were written
  chAttributes = 0x4,     // times, permissions or links changed
  chClosedWritten = 0x8,  // a file opened for writing was closed
  chMovedFrom = 0x40,     // the item left the folder (the first half of a move)
  chMovedTo = 0x80,       // the item arrived in the folder (the second half)
  chCreated = 0x100,
  chDeleted = 0x200,
  chSelfDeleted = 0x400,  // the watched folder itself was deleted
  chSelfMoved = 0x800,    // the watched folder itself was moved
  chOverflow = 0x4000,    // the kernel's queue overflowed: records were lost (Watch is -1)
  chIgnored = 0x8000,     // the watch has ended (its folder is gone, or it was removed)
  chIsFolder = 0x40000000,
};

// One change in a watched folder (TChangeQueue).
struct TChangeRecord {
  int32_t Watch = -1;   // the watched folder it happened in; -1 for chOverflow
  uint32_t Mask = 0;
  uint32_t Cookie = 0;  // the same for both halves of one move
  std::string Name;     // the item within the folder; empty when it is the folder itself
};

// Change notification for single folders (inotify). A watch covers the items directly inside
// one folder, not its subfolders. AddWatch, RemoveWatch and Read belong to one thread; Wake
// may be called from any.
class TChangeQueue {
 public:
  virtual ~TChangeQueue() = default;
  // Starts watching a folder (never through a link) and stores the watch number. ENOSPC when
  // the per-user limit of watches is reached. Watching a folder again gives its number again.
  virtual TStatus AddWatch(const std::string& folder, int32_t* watch) = 0;
  virtual void RemoveWatch(int32_t watch) = 0;
  // Waits up to `timeoutMilliseconds` (-1: no limit) for records and appends all that are
  // queued. Returns with none appended on a timeout or after Wake.
  virtual TStatus Read(int timeoutMilliseconds, std::vector<TChangeRecord>* records) = 0;
  // Makes a waiting (or the next) Read return at once.
  virtual void Wake() = 0;
};

// Returns false to stop the listing early.
using TListingCallback = std::function<bool(const TListingItem&)>;

class TReadableFile {
 public:
  virtual ~TReadableFile() = default;
  // Reads up to `size` bytes; stores the count read (0 at the end of the file).
  virtual TStatus Read(void* buffer, size_t size, size_t* bytesRead) = 0;
};

// A file opened for one read from start to end (TPlatform::OpenForSequentialRead).
class TSequentialFile : public TReadableFile {
 public:
  // What the open file is now (it may have been changed since it was opened).
  virtual TStatus GetState(TFileState* state) = 0;
  // Moves the read position to `offset` bytes from the start, so that a file read in several
  // openings is still read only once. This fallback reads and drops the bytes before it.
  virtual TStatus SeekTo(int64_t offset);
};

class TWritableFile {
 public:
  virtual ~TWritableFile() = default;
  virtual TStatus Write(const void* data, size_t size) = 0;
  // Flushes and closes; a failure here (for example a full disk) means the file is incomplete.
  virtual TStatus Close() = 0;
};

// A scratch file that vanishes when closed: written once, then read back from the start.
class TSpoolFile {
 public:
  virtual ~TSpoolFile() = default;
  virtual TStatus Write(const void* data, size_t size) = 0;
  virtual TStatus Rewind() = 0;
  virtual TStatus Read(void* buffer, size_t size, size_t* bytesRead) = 0;
};

// A folder opened for listing (TPlatform::OpenFolder); closed when destroyed. The Linux
// implementation holds its file descriptor.
class TOpenFolder {
 public:
  virtual ~TOpenFolder() = default;
  TOpenFolder(const TOpenFolder&) = delete;
  TOpenFolder& operator=(const TOpenFolder&) = delete;

  // The folder's full path as the caller gave it: for messages, and for a test platform that
  // picks out one folder. Never used to reach the folder.
  const std::string& FullPath() const { return Path; }

 protected:
  explicit TOpenFolder(std::string fullPath) : Path(std::move(fullPath)) {}

 private:
  std::string Path;
};

class TPlatform {
 public:
  virtual ~TPlatform() = default;

  // The real implementation for this system; lives for the whole process.
  static TPlatform& Default();

  // Opens a folder for ListOpenFolder. With a `parent`, `name` is one item of it, or a path of
  // items below it separated by "/", opened relative to the parent's handle and never through
  // a link on the way: neither the length nor the depth of the full path matters. Without a parent,
  // `name` is a path and a final link is followed. `fullPath` is kept as FullPath(). On
  // success stores the folder in *folder; on failure stores nullptr and returns the error
  // with its errno: ENOENT or ENOTDIR when the item has gone or is no folder any more, ELOOP
  // when the item of a parent is now a link, EACCES when the user may not read it.
  virtual TStatus OpenFolder(const TOpenFolder* parent, std::string_view name, std::string fullPath,
                             std::unique_ptr<TOpenFolder>* folder) = 0;
  // Lists an open folder from the start, without following links. "." and ".." are not
  // reported. Items arrive in the order the file system returns them; items that vanish
  // between listing and inspection are left out. A failure part way keeps what was reported.
  // `folder` must come from OpenFolder of this platform (or of the one a wrapper forwards to).
  virtual TStatus ListOpenFolder(TOpenFolder& folder, const TListingCallback& onItem) = 0;
  // Opens the folder at `path` (following a final link) and lists it: OpenFolder without a
  // parent, then ListOpenFolder, so that a wrapper changes both ways of listing at once.
  // Fails, and reports nothing, when it cannot be opened.
  TStatus ListDirectory(const std::string& path, const TListingCallback& onItem);

  // Attributes, size and times of one path, without following a final link.
  virtual TStatus GetItemInfo(const std::string& path, uint32_t* attributes, int64_t* size,
                              TFileTime* creation, TFileTime* lastWrite) = 0;

  virtual bool FileExists(const std::string& path) = 0;       // exists and is no folder
  virtual bool DirectoryExists(const std::string& path) = 0;  // a folder, or a link to one
  // The root of a mounted file system ("/", "/home" on its own partition, "/media/usb").
  virtual bool IsMountPoint(const std::string& path) = 0;

  // Creates the folder and its missing parents; succeeds when it exists already.
  virtual TStatus CreateDirectories(const std::string& path) = 0;
  virtual TStatus DeleteFile(const std::string& path) = 0;
  // Renames or moves without ever replacing an existing target; fails across file systems.
  virtual TStatus RenameNoReplace(const std::string& from, const std::string& to) = 0;

  virtual TStatus OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>* file) = 0;
  // Creates or truncates the file.
  virtual TStatus OpenForWrite(const std::string& path, std::unique_ptr<TWritableFile>* file) = 0;
  // Writes a new version of the file beside it: the bytes go to a temporary file in the same
  // folder, and only a successful Close puts it in the file's place (after it has reached the
  // disk), in one step. Destroying the writer without a successful Close, or a Close that
  // fails, removes the temporary file and leaves the file as it was (or absent), so a crash or
  // a full disk never leaves a torn file behind. A file's permissions are kept; a symbolic
  // link keeps pointing at the file it names, which is the one replaced.
  virtual TStatus OpenForReplace(const std::string& path, std::unique_ptr<TWritableFile>* file) = 0;
  // An anonymous scratch file in the given folder.
  virtual TStatus OpenSpoolFile(const std::string& folder, std::unique_ptr<TSpoolFile>* file) = 0;
  // Opens a regular file that is read once from start to end (a content comparison), following
  // links, and tells the system so that it reads ahead. Other programs may go on reading and
  // writing the file. *state is what was opened. Anything but a regular file (a pipe, a device,
  // a folder) is refused without waiting for a writer.
  virtual TStatus OpenForSequentialRead(const std::string& path,
                                        std::unique_ptr<TSequentialFile>* file, TFileState* state);
  // OpenForSequentialRead of `name` (one item, or a path of items separated by "/") below an
  // open folder (from OpenFolder), reached through the folder's handle where the platform has
  // one instead of walking the folder's path again. Otherwise, OpenForSequentialRead of
  // FullPath() and the name, so that a wrapper sees every opening by its path.
  TStatus OpenForSequentialReadIn(const TOpenFolder& folder, std::string_view name,
                                  std::unique_ptr<TSequentialFile>* file, TFileState* state);
  // Identity, kind, size and last-write time of what the path names, following links.
  virtual TStatus GetFileState(const std::string& path, TFileState* state);
  // How many files this process may hold open at once (the soft descriptor limit).
  virtual int OpenFileLimit();
  // GetFileState of one item of an open folder (from OpenFolder), reached through the folder's
  // handle where the platform has one instead of walking the folder's path again: what a look
  // at many files of one folder saves. Otherwise, GetFileState of FullPath() and the name.
  TStatus GetFileStateIn(const TOpenFolder& folder, std::string_view name, TFileState* state);
  // The handle of a folder this platform opened; -1 when it reaches folders by path alone. A
  // wrapper answers -1, so that its GetFileState sees every look at a file.
  virtual int FolderDescriptor(const TOpenFolder& folder);

  // Free bytes of the file system holding the path (all of them, not the caller's quota).
  virtual std::optional<int64_t> FreeBytes(const std::string& path) = 0;

  virtual TFileTime Now() = 0;
  virtual std::string GetEnv(const std::string& name) = 0;  // empty when unset
  virtual std::string HomeDirectory() = 0;
  virtual std::string ExecutablePath() = 0;
  virtual std::string CurrentDirectory() = 0;
  virtual bool StandardErrorIsTerminal() = 0;
  // Lets the calling thread yield to the others when the cores are busy (background work such
  // as compressing a snapshot body). Best effort; never fails.
  virtual void LowerCurrentThreadPriority() = 0;
  // Replaces the running program by another one with these arguments (the program's own name
  // excluded). Returns only on failure.
  virtual TStatus ExecReplace(const std::string& program, const std::vector<std::string>& arguments) = 0;
  // Whether the current user may create files in the folder.
  virtual bool IsFolderWritableByUser(const std::string& folder) = 0;
  // Processes whose executable has this base name, the calling one included.
  virtual int RunningProcessCount(const std::string& executableBaseName) = 0;

  // Identity, type and owner of one path, without following a final link.
  virtual TStatus StatItem(const std::string& path, TItemStat* stat) = 0;
  // Creates a file that must not exist yet (an existing name fails with EEXIST, also a
  // dangling link), readable and writable by its owner only, holding `contents` on the disk
  // when this returns. A failure leaves no file behind.
  virtual TStatus CreateNewFile(const std::string& path, std::string_view contents) = 0;
  // Creates one folder that only its owner may enter (mode 0700); EEXIST when the name exists.
  virtual TStatus CreatePrivateFolder(const std::string& path) = 0;
  virtual uint32_t UserId() = 0;

  // File operations (PlatformFileOperations.cpp). None of them follows a final link.
  //
  // Copies a regular file to `target`, which must not exist yet (EEXIST, also for a dangling
  // link): its bytes, then its permission bits and last-write time. With `durable` the copy
  // is on the disk when this returns (for a move, whose source goes next); without, it may
  // still be in the page cache, as after cp. `onProgress` gets the bytes copied so far after
  // each piece and stops the copy (ECANCELED) by returning false. Any failure removes the
  // target again.
  virtual TStatus CopyFileContents(const std::string& source, const std::string& target,
                                   const std::function<bool(int64_t)>& onProgress, bool durable);
  // Creates the link `target` with the text of the link `source`.
  virtual TStatus CopySymlink(const std::string& source, const std::string& target);
  // Gives folder `target` the permission bits and last-write time of folder `source`.
  virtual TStatus CopyFolderAttributes(const std::string& source, const std::string& target);
  // Removes an empty folder.
  virtual TStatus RemoveFolder(const std::string& path);
  // Gives the owner of a folder the right to list and change it, so that its contents can be
  // removed (a read-only folder, as package caches make them).
  virtual TStatus AllowOwnerToChange(const std::string& folder);
  // Appends to a file, creating it when missing (*created tells which).
  virtual TStatus AppendToFile(const std::string& path, std::string_view bytes, bool* created);
  // Sets the permission bits of a file (following a final link, as chmod does).
  virtual TStatus SetPermissions(const std::string& path, uint32_t mode);
  // Sets the last-write time of a file (following a final link); its other times stay.
  virtual TStatus SetLastWriteTime(const std::string& path, TFileTime time);

  // A new, empty change queue (PlatformChangeQueue.cpp).
  virtual TStatus OpenChangeQueue(std::unique_ptr<TChangeQueue>* queue);
  // The names of the folders directly inside `folder` that a scan walks into: no links, no
  // folders of other file systems. Cheaper than ListDirectory: nothing but folders is
  // inspected. Returning false from `onFolder` stops the listing.
  virtual TStatus ListSubfolders(const std::string& folder,
                                 const std::function<bool(std::string_view name)>& onFolder);
};

// Forwards every call to another platform; tests derive from it and override the one call that
// must fail (as in "the disk is full" or "this folder cannot be read").
class TPlatformWrapper : public TPlatform {
 public:
  explicit TPlatformWrapper(TPlatform& target) : Target(target) {}

  TStatus OpenFolder(const TOpenFolder* parent, std::string_view name, std::string fullPath,
                     std::unique_ptr<TOpenFolder>* folder) override {
    return Target.OpenFolder(parent, name, std::move(fullPath), folder);
  }
  TStatus ListOpenFolder(TOpenFolder& folder, const TListingCallback& onItem) override {
    return Target.ListOpenFolder(folder, onItem);
  }
  TStatus GetItemInfo(const std::string& path, uint32_t* attributes, int64_t* size,
                      TFileTime* creation, TFileTime* lastWrite) override {
    return Target.GetItemInfo(path, attributes, size, creation, lastWrite);
  }
  bool FileExists(const std::string& path) override { return Target.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return Target.DirectoryExists(path); }
  bool IsMountPoint(const std::string& path) override { return Target.IsMountPoint(path); }
  TStatus CreateDirectories(const std::string& path) override {
    return Target.CreateDirectories(path);
  }
  TStatus DeleteFile(const std::string& path) override { return Target.DeleteFile(path); }
  TStatus RenameNoReplace(const std::string& from, const std::string& to) override {
    return Target.RenameNoReplace(from, to);
  }
  TStatus OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>* file) override {
    return Target.OpenForRead(path, file);
  }
  TStatus OpenForWrite(const std::string& path, std::unique_ptr<TWritableFile>* file) override {
    return Target.OpenForWrite(path, file);
  }
  TStatus OpenForReplace(const std::string& path, std::unique_ptr<TWritableFile>* file) override {
    return Target.OpenForReplace(path, file);
  }
  TStatus OpenSpoolFile(const std::string& folder, std::unique_ptr<TSpoolFile>* file) override {
    return Target.OpenSpoolFile(folder, file);
  }
  TStatus OpenForSequentialRead(const std::string& path, std::unique_ptr<TSequentialFile>* file,
                                TFileState* state) override {
    return Target.OpenForSequentialRead(path, file, state);
  }
  TStatus GetFileState(const std::string& path, TFileState* state) override {
    return Target.GetFileState(path, state);
  }
  int OpenFileLimit() override { return Target.OpenFileLimit(); }
  std::optional<int64_t> FreeBytes(const std::string& path) override {
    return Target.FreeBytes(path);
  }
  TFileTime Now() override { return Target.Now(); }
  std::string GetEnv(const std::string& name) override { return Target.GetEnv(name); }
  std::string HomeDirectory() override { return Target.HomeDirectory(); }
  std::string ExecutablePath() override { return Target.ExecutablePath(); }
  std::string CurrentDirectory() override { return Target.CurrentDirectory(); }
  bool StandardErrorIsTerminal() override { return Target.StandardErrorIsTerminal(); }
  void LowerCurrentThreadPriority() override { Target.LowerCurrentThreadPriority(); }
  TStatus ExecReplace(const std::string& program, const std::vector<std::string>& arguments) override {
    return Target.ExecReplace(program, arguments);
  }
  bool IsFolderWritableByUser(const std::string& folder) override {
    return Target.IsFolderWritableByUser(folder);
  }
  int RunningProcessCount(const std::string& executableBaseName) override {
    return Target.RunningProcessCount(executableBaseName);
  }
  TStatus StatItem(const std::string& path, TItemStat* stat) override {
    return Target.StatItem(path, stat);
  }
  TStatus CreateNewFile(const std::string& path, std::string_view contents) override {
    return Target.CreateNewFile(path, contents);
  }
  TStatus CreatePrivateFolder(const std::string& path) override {
    return Target.CreatePrivateFolder(path);
  }
  uint32_t UserId() override { return Target.UserId(); }
  TStatus CopyFileContents(const std::string& source, const std::string& target,
                           const std::function<bool(int64_t)>& onProgress, bool durable) override {
    return Target.CopyFileContents(source, target, onProgress, durable);
  }
  TStatus CopySymlink(const std::string& source, const std::string& target) override {
    return Target.CopySymlink(source, target);
  }
  TStatus CopyFolderAttributes(const std::string& source, const std::string& target) override {
    return Target.CopyFolderAttributes(source, target);
  }
  TStatus RemoveFolder(const std::string& path) override { return Target.RemoveFolder(path); }
  TStatus AllowOwnerToChange(const std::string& folder) override {
    return Target.AllowOwnerToChange(folder);
  }
  TStatus AppendToFile(const std::string& path, std::string_view bytes, bool* created) override {
    return Target.AppendToFile(path, bytes, created);
  }
  TStatus SetPermissions(const std::string& path, uint32_t mode) override {
    return Target.SetPermissions(path, mode);
  }
  TStatus SetLastWriteTime(const std::string& path, TFileTime time) override {
    return Target.SetLastWriteTime(path, time);
  }
  TStatus OpenChangeQueue(std::unique_ptr<TChangeQueue>* queue) override {
    return Target.OpenChangeQueue(queue);
  }
  TStatus ListSubfolders(const std::string& folder,
                         const std::function<bool(std::string_view name)>& onFolder) override {
    return Target.ListSubfolders(folder, onFolder);
  }

 protected:
  TPlatform& Target;
};

// Whole-file helpers over a platform.
TStatus ReadWholeFile(TPlatform& platform, const std::string& path, std::string* contents);
// Reads at most `limit` bytes from the start of the file.
TStatus ReadFilePrefix(TPlatform& platform, const std::string& path, size_t limit,
                       std::string* contents);
TStatus WriteWholeFile(TPlatform& platform, const std::string& path, std::string_view contents);
// Like WriteWholeFile through OpenForReplace: the file holds either its old or its new bytes.
TStatus ReplaceWholeFile(TPlatform& platform, const std::string& path, std::string_view contents);

}  // namespace tarnfox
