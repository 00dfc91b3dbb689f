/*
 * Moves a file or folder into a freedesktop-style Trash. MoveToTrash makes the path absolute and
 * stats it. ChooseTrash then picks the home trash when the item is on the home trash's device;
 * otherwise it picks a per-user folder under the mount point's sticky .Trash, or .Trash-UID. A
 * free name is reserved by creating the .trashinfo file exclusively, and the item is renamed into
 * files/ without replacement. When that rename collides, the info file is removed and the next
 * numbered name is tried.
 */
#include "core/platform/Trash.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/support/DateTime.h"

namespace tarnfox {

namespace {

// NAME.trashinfo must fit in one file name.
constexpr size_t kLongestName = 255 - std::string_view(".trashinfo").size() - 8;
// Upper bound on numbered names tried before MoveToTrash gives up.
constexpr int kMostCandidates = 100000;

std::string ParentOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  // A path with no slash, or one directly under the root such as "/a", gets "/" as its parent.
  if (slash == std::string_view::npos || slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string BaseNameOf(std::string_view path) {
  // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
  // returned.
  return std::string(path.substr(path.find_last_of('/') + 1));
}

bool IsRealFolder(const TItemStat& stat) { return S_ISDIR(stat.Mode); }

// A folder that may hold the Trash: created when missing (only its owner may enter it), and
// refused when the name is a link or no folder, so nothing is ever moved through a link.
TStatus EnsureTrashFolder(TPlatform& platform, const std::string& folder) {
  TStatus created = platform.CreatePrivateFolder(folder);
  // An existing entry (EEXIST) is accepted here and checked by the stat below.
  if (!created.ok() && created.ErrorNumber() != EEXIST) return created;
  TItemStat stat;
  if (TStatus s = platform.StatItem(folder, &stat); !s.ok()) return s;
  if (!IsRealFolder(stat)) return TStatus::Error(folder + " is no folder");
  return TStatus::Ok();
}

TStatus EnsureTrashLayout(TPlatform& platform, const std::string& trash) {
  for (const std::string& folder : {trash, trash + "/files", trash + "/info"})
    if (TStatus s = EnsureTrashFolder(platform, folder); !s.ok()) return s;
  return TStatus::Ok();
}

// The device of the nearest part of `path` that exists.
TStatus DeviceOfNearest(TPlatform& platform, std::string path, uint64_t* device) {
  for (;;) {
    TItemStat stat;
    const TStatus s = platform.StatItem(path, &stat);
    if (s.ok()) {
      *device = stat.Device;
      return s;
    }
    // At the root the climb stops and the root's stat failure is returned.
    if (path == "/") return s;
    path = ParentOf(path);
  }
}

// The mount point of the file system holding `path`: its highest ancestor on the same device.
std::string TopFolderOf(TPlatform& platform, const std::string& path, uint64_t device) {
  std::string top = ParentOf(path);
  while (top != "/") {
    TItemStat stat;
    // Climbs while the parent is on the same device; a failed stat also ends the climb. E.g.
    // /mnt/usb/a/b on the USB device: top starts at /mnt/usb/a, moves to /mnt/usb, and stops there
    // because /mnt is on another device.
    if (!platform.StatItem(ParentOf(top), &stat).ok() || stat.Device != device) break;
    top = ParentOf(top);
  }
  return top;
}

std::string HomeTrashFolder(TPlatform& platform) {
  std::string dataHome = platform.GetEnv("XDG_DATA_HOME");
  // An empty or relative XDG_DATA_HOME falls back to HOME/.local/share.
  if (!dataHome.starts_with('/')) dataHome = platform.HomeDirectory() + "/.local/share";
  while (dataHome.size() > 1 && dataHome.back() == '/') dataHome.pop_back();
  return dataHome + "/Trash";
}

struct TTrashChoice {
  std::string Folder;
  std::string PathInInfo;  // absolute for the home trash, relative to the top folder otherwise
};

TStatus ChooseTrash(TPlatform& platform, const std::string& path, uint64_t device,
                    TTrashChoice* choice) {
  const std::string home = HomeTrashFolder(platform);
  uint64_t homeDevice = 0;
  // The home trash is used only when the nearest existing part of its parent is on the item's
  // device, so the later rename stays within one file system.
  if (DeviceOfNearest(platform, ParentOf(home), &homeDevice).ok() && homeDevice == device) {
    if (TStatus s = platform.CreateDirectories(ParentOf(home)); !s.ok()) return s;
    choice->Folder = home;
    choice->PathInInfo = path;
    return EnsureTrashLayout(platform, home);
  }
  const std::string top = TopFolderOf(platform, path, device);
  const std::string topPrefix = top == "/" ? "/" : top + "/";
  // E.g. top /mnt/usb and path /mnt/usb/a/b give PathInInfo "a/b"; with top "/" the leading slash
  // alone is removed.
  choice->PathInInfo = path.substr(topPrefix.size());
  const std::string uid = std::to_string(platform.UserId());
  TItemStat shared;
  const std::string sharedTrash = topPrefix + ".Trash";
  // The shared .Trash counts only when it is a real folder with the sticky bit. If the per-user
  // folder inside it cannot be set up, .Trash-UID is used instead.
  if (platform.StatItem(sharedTrash, &shared).ok() && IsRealFolder(shared) &&
      (shared.Mode & S_ISVTX)) {
    choice->Folder = sharedTrash + "/" + uid;
    if (EnsureTrashLayout(platform, choice->Folder).ok()) return TStatus::Ok();
  }
  choice->Folder = topPrefix + ".Trash-" + uid;
  if (TStatus s = EnsureTrashLayout(platform, choice->Folder); !s.ok()) return s;
  TItemStat own;
  if (TStatus s = platform.StatItem(choice->Folder, &own); !s.ok()) return s;
  // A .Trash-UID folder owned by another user is refused.
  if (own.OwnerId != platform.UserId())
    return TStatus::Error(choice->Folder + " belongs to another user");
  return TStatus::Ok();
}

// Cuts a name to `limit` bytes without splitting a UTF-8 sequence.
std::string_view CutName(std::string_view name, size_t limit) {
  if (name.size() <= limit) return name;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// "name", then "stem.2.ext", "stem.3.ext", …
std::string CandidateName(std::string_view name, int number) {
  if (number == 1) return std::string(CutName(name, kLongestName));
  const size_t dot = name.find_last_of('.');
  // A dot counts as an extension start only after the first character and with at most 15 bytes
  // after it. E.g. "report.tar.gz" becomes "report.tar.2.gz", while ".bashrc" becomes ".bashrc.2".
  const bool hasExtension = dot != std::string_view::npos && dot > 0 && name.size() - dot <= 16;
  const std::string_view extension = hasExtension ? name.substr(dot) : std::string_view();
  const std::string_view stem = hasExtension ? name.substr(0, dot) : name;
  const std::string suffix = "." + std::to_string(number) + std::string(extension);
  // Only the stem is shortened, so the number and extension survive and the whole name still fits
  // kLongestName.
  return std::string(CutName(stem, kLongestName - suffix.size())) + suffix;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos;
}

TStatus Failed(const std::string& path, const TStatus& why) {
  // Keeps the cause's error number, or -1 when the cause has none.
  return TStatus::Error(WithReason("Could not move " + path + " to the Trash", why),
                        why.ErrorNumber() ? why.ErrorNumber() : -1);
}

}  // namespace

// Percent-encodes every byte outside letters, digits and -_.!~*'()/ as %XX with uppercase hex.
// E.g. a space becomes %20, and each byte of a multi-byte UTF-8 character is encoded separately.
std::string EncodeTrashInfoPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string TrashInfoText(std::string_view encodedPath, TFileTime deletionTime) {
  std::string date;
  AppendFileTimeToStrX(date, deletionTime);  // local "yyyy-mm-dd hh:nn:ss.zzz"
  // Keeping 19 characters drops the milliseconds, and the space at index 10 becomes T, giving
  // yyyy-mm-ddThh:nn:ss.
  date.resize(19);
  date[10] = 'T';
  return "[Trash Info]\nPath=" + std::string(encodedPath) + "\nDeletionDate=" + date + "\n";
}

TStatus MoveToTrash(TPlatform& platform, const std::string& given, TTrashedItem* trashed) {
  // Relative paths are joined to the current directory; trailing slashes are stripped, but "." and
  // ".." parts are left as they are.
  std::string path = given.starts_with('/') ? given : platform.CurrentDirectory() + "/" + given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return Failed(given, TStatus::Error("the root folder cannot be trashed"));

  TItemStat item;
  if (TStatus s = platform.StatItem(path, &item); !s.ok()) return Failed(path, s);
  TTrashChoice trash;
  if (TStatus s = ChooseTrash(platform, path, item.Device, &trash); !s.ok())
    return Failed(path, s);

  // The info text depends only on the path and time, so it is built once and reused for every
  // candidate name.
  const std::string info = TrashInfoText(EncodeTrashInfoPath(trash.PathInInfo), platform.Now());
  const std::string name = BaseNameOf(path);
  for (int number = 1; number <= kMostCandidates; ++number) {
    const std::string candidate = CandidateName(name, number);
    const std::string infoFile = trash.Folder + "/info/" + candidate + ".trashinfo";
    // Creating the info file exclusively reserves the name; EEXIST means the name is taken, so the
    // next number is tried.
    const TStatus reserved = platform.CreateNewFile(infoFile, info);
    if (reserved.ErrorNumber() == EEXIST) continue;
    if (!reserved.ok()) return Failed(path, reserved);
    // The no-replace rename keeps an existing entry in files/ from being overwritten.
    const TStatus moved = platform.RenameNoReplace(path, trash.Folder + "/files/" + candidate);
    if (moved.ok()) {
      if (trashed) *trashed = {trash.Folder, candidate};
      return moved;
    }
    (void)platform.DeleteFile(infoFile);
    // A name left in files/ without its info file by someone else: try the next one.
    if (moved.ErrorNumber() != EEXIST) return Failed(path, moved);
  }
  return Failed(path, TStatus::Error("no free name in " + trash.Folder));
}

}  // namespace tarnfox
