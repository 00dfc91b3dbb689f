#include "core/platform/Mounts.h"

#include <algorithm>
#include <array>

namespace tarnfox {
namespace {

// Kernel interfaces and bookkeeping mounts: nothing a user stores files on.
constexpr std::array<std::string_view, 24> kPseudoTypes = {
    "proc",     "sysfs",      "cgroup",    "cgroup2",         "devpts",      "devtmpfs",
    "mqueue",   "securityfs", "debugfs",   "tracefs",         "pstore",      "bpf",
    "configfs", "fusectl",    "hugetlbfs", "autofs",          "binfmt_misc", "rpc_pipefs",
    "nsfs",     "efivarfs",   "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal", "nfsd"};

bool IsUnder(std::string_view path, std::string_view folder) {
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

bool IsPseudo(const TMountedFileSystem& mount) {
  const std::string_view type = mount.FileSystemType;
  if (std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end()) return true;
  const std::string_view point = mount.MountPoint;
  // tmpfs elsewhere (/tmp, a RAM disk under /mnt) holds the user's files and stays.
  if (type == "tmpfs") {
    return IsUnder(point, "/run") || IsUnder(point, "/dev") || IsUnder(point, "/sys") ||
           IsUnder(point, "/proc");
  }
  // Every installed snap package is a read-only image of its own under /snap.
  return type == "squashfs" && IsUnder(point, "/snap");
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The kernel writes blank, tab, newline and backslash in paths as "\ooo".
std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) &&
        IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t start = line.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    pos = end;
  }
  return fields;
}

}  // namespace

std::vector<TMountedFileSystem> ParseMountInfo(std::string_view mountinfoText) {
  std::vector<TMountedFileSystem> mounts;
  size_t pos = 0;
  while (pos < mountinfoText.size()) {
    size_t end = mountinfoText.find('\n', pos);
    if (end == std::string_view::npos) end = mountinfoText.size();
    const std::vector<std::string_view> fields = SplitFields(mountinfoText.substr(pos, end - pos));
    pos = end + 1;

    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
    // The optional fields vary in number; the lone "-" ends them.
    const auto dash = std::find(fields.begin() + std::min<size_t>(fields.size(), 6), fields.end(),
                                std::string_view("-"));
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3) continue;
    TMountedFileSystem mount{Unescape(fields[4]), Unescape(dash[2]), Unescape(dash[1])};
    if (mount.MountPoint.empty() || mount.MountPoint[0] != '/') continue;

    // A later mount on the same point hides the earlier one, even when it is a pseudo one.
    const auto same = std::find_if(mounts.begin(), mounts.end(),
                                   [&](const auto& m) { return m.MountPoint == mount.MountPoint; });
    if (IsPseudo(mount)) {
      if (same != mounts.end()) mounts.erase(same);
    } else if (same != mounts.end()) {
      *same = std::move(mount);
    } else {
      mounts.push_back(std::move(mount));
    }
  }
  return mounts;
}

std::vector<TMountedFileSystem> ListMountedFileSystems(TPlatform& platform) {
  std::string text;
  std::vector<TMountedFileSystem> mounts;
  if (ReadWholeFile(platform, "/proc/self/mountinfo", &text).ok()) mounts = ParseMountInfo(text);
  if (mounts.empty()) mounts.push_back({"/", "", ""});
  return mounts;
}

}  // namespace tarnfox
