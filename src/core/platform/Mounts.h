// The mounted file systems a user would call drives: the roots offered by the drive lists of
// the source selection. Pseudo file systems of the kernel and the system's own tmpfs mounts
// are left out; RAM disks, removable media and network mounts stay.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/platform/Platform.h"

namespace tarnfox {

struct TMountedFileSystem {
  std::string MountPoint;      // absolute, without a trailing "/" except for the root "/"
  std::string Device;          // the mount source ("/dev/sda2", "server:/export", "tmpfs")
  std::string FileSystemType;  // "ext4", "nfs4", "fuse.sshfs", …
};

// The user-visible mounts of a /proc/self/mountinfo text, in the order of the text, octal
// escapes ("\040" for a blank) decoded. A mount point mounted over again is listed once, with
// the facts of the last mount (the one that is visible). Malformed lines are skipped.
std::vector<TMountedFileSystem> ParseMountInfo(std::string_view mountinfoText);

// The mounts of the calling process. When /proc/self/mountinfo cannot be read or lists
// nothing usable, the root "/" alone, so that a drive list is never empty.
std::vector<TMountedFileSystem> ListMountedFileSystems(TPlatform& platform);

}  // namespace tarnfox
