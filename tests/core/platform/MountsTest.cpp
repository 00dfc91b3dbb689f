/*
 * Checks that the mountinfo parser keeps only the mount points a user would see, in input order,
 * and decodes octal escapes such as \040 in paths and device names. It also checks that the
 * platform-level listing reads the current process's mount table and falls back to the root when
 * that read fails. The first test parses a fixed text, then maps each kept mount point to its
 * device and type, so that every expected presence or absence can be checked by name. A platform
 * wrapper records each path it is asked to open and can be switched to fail every open.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/platform/Mounts.h"

namespace tarnfox {
namespace {

// Lines as a desktop system writes them, with the odd ones a parser trips over.
constexpr std::string_view kMountInfo =
    "22 28 0:21 / /proc rw,relatime shared:5 - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime shared:6 - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw,relatime shared:2 - devtmpfs udev rw,size=100k\n"
    "26 24 0:24 / /dev/shm rw shared:3 - tmpfs tmpfs rw\n"
    "27 24 0:25 / /dev/pts rw - devpts devpts rw,mode=600\n"
    "28 1 254:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "29 28 0:26 / /run rw,nosuid shared:7 - tmpfs tmpfs rw\n"
    "30 29 0:27 / /run/user/1000 rw shared:8 - tmpfs tmpfs rw\n"
    "31 23 0:29 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "32 28 0:30 / /tmp rw shared:9 - tmpfs tmpfs rw\n"
    "33 28 254:2 / /home rw,relatime shared:10 master:1 propagate_from:2 - ext4 /dev/sda2 rw\n"
    "34 28 7:1 / /snap/core/123 ro shared:11 - squashfs /dev/loop1 ro\n"
    "35 28 7:2 / /opt/image ro - squashfs /dev/loop2 ro\n"
    "36 28 8:17 / /media/me/USB\\040Stick rw - vfat /dev/sdb1 rw\n"
    "37 28 0:40 / /mnt/back\\134slash\\011tab rw - nfs4 server:/export\\040x rw\n"
    "38 28 0:41 / /var/lib/docker/overlay2/merged rw - overlay overlay rw\n"
    "39 28 0:42 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw\n"
    "40 28 0:43 / /mnt/old rw - ext4 /dev/sdc1 rw\n"
    "41 28 0:44 / /mnt/old rw - xfs /dev/sdd1 rw\n"
    "42 28 0:45 / /mnt/hidden rw - ext4 /dev/sde1 rw\n"
    "43 28 0:46 / /mnt/hidden rw - autofs systemd-1 rw\n"
    "malformed line without a separator\n"
    "44 28 0:47 / /mnt/short rw -\n"
    "45 28 0:48 / /mnt/ramdisk rw - tmpfs tmpfs rw\n"
    "46 28 0:49 / /mnt/trailing\\04 rw - ext4 /dev/sdf1 rw";  // no final newline

TEST(MountsTest, ParsesUserVisibleMountsAndSkipsPseudoOnes) {
  // Each entry carries MountPoint, Device and FileSystemType; the tests look only at these three
  // fields.
  const std::vector<TMountedFileSystem> mounts = ParseMountInfo(kMountInfo);
  std::map<std::string, std::pair<std::string, std::string>> byPoint;
  std::vector<std::string> order;
  for (const TMountedFileSystem& m : mounts) {
    order.push_back(m.MountPoint);
    // A mount point listed twice would overwrite its earlier entry here, so only the separate
    // order vector can show that the parser emits each point once.
    byPoint[m.MountPoint] = {m.Device, m.FileSystemType};
  }
  // The order follows the input lines after filtering. /mnt/old appears once, with the later
  // mount's fields, and /mnt/hidden is gone because autofs sits on top of it. The last line is
  // kept even though it has no final newline.
  EXPECT_EQ(order,
            (std::vector<std::string>{"/", "/tmp", "/home", "/opt/image", "/media/me/USB Stick",
                                      "/mnt/back\\slash\ttab", "/var/lib/docker/overlay2/merged",
                                      "/mnt/old", "/mnt/ramdisk", "/mnt/trailing\\04"}));

  // A null Device marks a mount point that must be absent; Type is then not read.
  struct TCase {
    const char* MountPoint;
    const char* Device;  // nullptr: must be left out
    const char* Type;
  };
  const TCase cases[] = {
      {"/", "/dev/sda1", "ext4"},
      {"/home", "/dev/sda2", "ext4"},  // optional fields before "-" skipped
      {"/tmp", "tmpfs", "tmpfs"},      // tmpfs outside the system folders stays
      {"/mnt/ramdisk", "tmpfs", "tmpfs"},
      {"/opt/image", "/dev/loop2", "squashfs"},  // only snap images are hidden
      {"/media/me/USB Stick", "/dev/sdb1", "vfat"},
      {"/mnt/back\\slash\ttab", "server:/export x", "nfs4"},
      {"/var/lib/docker/overlay2/merged", "overlay", "overlay"},
      {"/mnt/old", "/dev/sdd1", "xfs"},            // mounted over: the visible (last) mount
      {"/mnt/trailing\\04", "/dev/sdf1", "ext4"},  // an incomplete escape stays as written
      {"/proc", nullptr, nullptr},
      {"/sys", nullptr, nullptr},
      {"/dev", nullptr, nullptr},
      {"/dev/shm", nullptr, nullptr},
      {"/dev/pts", nullptr, nullptr},
      {"/run", nullptr, nullptr},
      {"/run/user/1000", nullptr, nullptr},
      {"/sys/fs/cgroup", nullptr, nullptr},
      {"/snap/core/123", nullptr, nullptr},
      {"/proc/sys/fs/binfmt_misc", nullptr, nullptr},
      {"/mnt/hidden", nullptr, nullptr},  // hidden by an autofs mount on top
      {"/mnt/short", nullptr, nullptr},   // fields missing after "-"
  };
  for (const TCase& c : cases) {
    // Puts the mount point into any failure message from this iteration.
    SCOPED_TRACE(c.MountPoint);
    const auto it = byPoint.find(c.MountPoint);
    if (!c.Device) {
      // Only absence is checked for pseudo, hidden and broken lines, not why they were dropped.
      EXPECT_EQ(it, byPoint.end());
      continue;
    }
    // ASSERT ends the whole test on failure, because the lines below would dereference the end
    // iterator.
    ASSERT_NE(it, byPoint.end());
    EXPECT_EQ(it->second.first, c.Device);
    EXPECT_EQ(it->second.second, c.Type);
  }
}

TEST(MountsTest, EmptyOrGarbageTextGivesNoMounts) {
  // Empty input yields an empty list rather than an error.
  EXPECT_TRUE(ParseMountInfo("").empty());
  // Blank lines, a line of dashes only, and a line whose mount point is relative (no leading
  // slash) all produce nothing.
  EXPECT_TRUE(ParseMountInfo("\n\n- - -\n1 2 3 4 relative/point rw - ext4 /dev/x rw\n").empty());
}

// Reads through the platform, and never leaves a drive list empty.
class TMountInfoPlatform : public TPlatformWrapper {
 public:
  // Wraps the default platform, so the real file system answers every open unless Fail is set.
  TMountInfoPlatform() : TPlatformWrapper(TPlatform::Default()) {}
  TStatus OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>* file) override {
    // The path is recorded before failing, so the test also sees attempts that fail.
    Opened.push_back(path);
    // Fails with error number 2 and the text "no such file", without touching the real file.
    if (Fail) return TStatus::Error("no such file", 2);
    return Target.OpenForRead(path, file);
  }
  bool Fail = false;
  std::vector<std::string> Opened;
};

TEST(MountsTest, ListsTheProcessMountsWithTheRootAsFallback) {
  TMountInfoPlatform platform;
  const std::vector<TMountedFileSystem> live = ListMountedFileSystems(platform);
  // Exactly one file is opened: the mountinfo of the calling process itself.
  EXPECT_EQ(platform.Opened, std::vector<std::string>{"/proc/self/mountinfo"});
  // A live Linux system always has a mount at the root, so the real listing is non-empty and
  // contains "/".
  ASSERT_FALSE(live.empty());
  EXPECT_NE(std::find_if(live.begin(), live.end(), [](auto& m) { return m.MountPoint == "/"; }),
            live.end());

  // With every open failing, the listing returns a single root entry instead of an empty list.
  platform.Fail = true;
  const std::vector<TMountedFileSystem> fallback = ListMountedFileSystems(platform);
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0].MountPoint, "/");
}

}  // namespace
}  // namespace tarnfox
