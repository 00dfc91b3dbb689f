/*
 * Tests TSnapshotCatalogue, which reads a snapshot file's header into a TSnapshotDetails record
 * and caches it for the file's current state. A changed modification time counts as a new state.
 * Snapshots are written through SaveExtendedVolume with a minimal compressed body, and their
 * modification time is then forced to control when the cache matches. The tests check one read per
 * state and a new record on rewrite, with the old record kept. They also check that old,
 * headerless or corrupt files give fallback values and exactly one message per state.
 */
#include "core/snapshot/SnapshotCatalogue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/snapshot/ExtendedVolume.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;

constexpr int64_t kRecent = 1500000000;  // 2017
constexpr int64_t kOld = 1150000000;     // 2006, before the header format

// Sets both the access and modification times to whole seconds, since the tests tell file states
// apart only by that time.
void SetModified(const std::string& path, int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The body is just a format tag and one folder line, because these tests only look at the header.
void WriteSnapshot(const std::string& path, const std::vector<std::string>& headerLines,
                   int64_t modified) {
  ASSERT_TRUE(SaveExtendedVolume(TPlatform::Default(), path, HeaderLinesToText(headerLines),
                                 [](TWritableFile& out) {
                                   return CompressBodyLines({"|files.v2|", "|/srv/"}, out);
                                 })
                  .ok());
  SetModified(path, modified);
}

// Converts seconds the way the catalogue is expected to convert a file's time, so the double
// comparisons are exact.
TDateTime FileDate(int64_t seconds) { return FileTimeToDateTime(TFileTime{seconds, 0}); }

TEST(SnapshotCatalogueTest, ReadsTheHeaderOncePerFileState) {
  TTempDir dir;
  const std::string fn = dir / "home.snapshot";
  WriteSnapshot(fn, GenerateHeader("/srv/a|b c", "2014-12-05 15:30:12.123", "trip", 3, 7,
                                   12345, "1.0.0 build:1", "2014-12-05 15:31:00.000"),
                kRecent);
  TRecordingUserInterface ui;
  TSnapshotCatalogue catalogue(TPlatform::Default(), ui);
  // -1 means no record is cached for this path yet.
  EXPECT_EQ(catalogue.GetSnapshotCachedIdx(fn), -1);

  const TSnapshotDetails* d = catalogue.GetSnapshotDetails(fn);
  // The root was given with a pipe, a space and no trailing slash; reading it back adds the slash.
  EXPECT_EQ(d->RootPath, "/srv/a|b c/");  // stored escaped, read back plain
  TDateTime created = 0;
  EncodeDateTime({2014, 12, 5, 15, 30, 12, 0}, &created);
  EXPECT_DOUBLE_EQ(d->SnapshotCreatedDt, created);
  EXPECT_DOUBLE_EQ(d->SnapshotFnDt, FileDate(kRecent));
  EXPECT_EQ(d->SnapshotFn, fn);
  // A leading '>' is added to the description text given to GenerateHeader.
  EXPECT_EQ(d->Description, ">trip");
  EXPECT_EQ(d->FoldersCount, 3);
  EXPECT_EQ(d->FilesCount, 7);
  EXPECT_EQ(d->SizeInBytes, 12345);
  EXPECT_TRUE(ui.TakeMessages().empty());
  EXPECT_EQ(catalogue.GetSnapshotCachedIdx(fn), 0);
  // The same pointer on a second lookup shows the record is served from the cache, not reread.
  EXPECT_EQ(catalogue.GetSnapshotDetails(fn), d);

  // Rewritten in place: a second record; the first stays but is never matched again.
  WriteSnapshot(fn, GenerateHeader("/srv", "2015-01-01 00:00:00.000", "", 1, 1, 9, "1.0.0 build:1",
                                   "2015-01-01 00:00:00.000"),
                kRecent + 60);
  // Same path with a newer time: the cached record no longer matches, so the file is read again.
  EXPECT_EQ(catalogue.GetSnapshotCachedIdx(fn), -1);
  const TSnapshotDetails* again = catalogue.GetSnapshotDetails(fn);
  EXPECT_NE(again, d);
  EXPECT_EQ(again->SizeInBytes, 9);
  EXPECT_EQ(again->RootPath, "/srv/");
  // The catalogue now holds two records, and the old pointer still shows the first file's values,
  // so a caller holding it is unaffected.
  EXPECT_EQ(catalogue.Count(), 2);
  EXPECT_EQ(catalogue.GetSnapshotCachedIdx(fn), 1);
  EXPECT_EQ(d->SizeInBytes, 12345);
}

TEST(SnapshotCatalogueTest, OldAndCorruptFilesGiveOneMessagePerFileState) {
  TTempDir dir;
  struct TCase {
    const char* Name;
    std::vector<std::string> Header;  // empty: a plain text file without a header
    int64_t Modified;
    const char* Message;  // "" for none
  };
  // The size line is missing and files_count is not a number, so both read as zero. The
  // Windows-style root gets a backslash rather than a slash appended.
  const std::vector<std::string> noSize = {"|created|", "2014-12-05 15:30:12.123",
                                           "|root_path|", "C:\\Data", "|files_count|", "many"};
  const std::vector<std::string> badDate = {"|created|", "05.12.2014", "|root_path|", "/x",
                                            "|size|", "77"};
  const TCase cases[] = {
      {"old", {}, kOld, ""},
      {"no header", {}, kRecent, "Corrupt snapshot (2): "},
      {"bad created", badDate, kRecent, "Corrupt snapshot (3): "},
      {"no size", noSize, kRecent, "Corrupt snapshot (4): "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string fn = dir / (std::string(c.Name) + ".snapshot");
    if (c.Header.empty()) {
      testing::WriteFileBytes(fn, "|files.v2|\r\n|/x/\r\n");
      SetModified(fn, c.Modified);
    } else {
      WriteSnapshot(fn, c.Header, c.Modified);
    }
    TRecordingUserInterface ui;
    TSnapshotCatalogue catalogue(TPlatform::Default(), ui);
    const std::vector<std::string> expected =
        *c.Message ? std::vector<std::string>{c.Message + fn} : std::vector<std::string>{};
    const TSnapshotDetails* d = catalogue.GetSnapshotDetails(fn);
    EXPECT_EQ(ui.TakeMessages(), expected);
    // A second lookup of the unchanged file must stay silent, because the message belongs to the
    // file state, not to the lookup.
    catalogue.GetSnapshotDetails(fn);
    EXPECT_TRUE(ui.TakeMessages().empty());
    SetModified(fn, c.Modified + 1);  // a new state of the file is read, and reported, again
    catalogue.GetSnapshotDetails(fn);
    EXPECT_EQ(ui.TakeMessages(), expected);

    const std::string name = c.Name;
    // Both cases fall back to placeholder root and description, zero counts and size, and the file
    // time as the creation time. Only the recent headerless file is also reported as corrupt.
    if (name == "old" || name == "no header") {
      EXPECT_EQ(d->RootPath, "pre 13/may/07");
      EXPECT_EQ(d->Description, "pre 13/may/07");
      EXPECT_EQ(d->FilesCount + d->FoldersCount, 0);
      EXPECT_EQ(d->SizeInBytes, 0);
      EXPECT_DOUBLE_EQ(d->SnapshotCreatedDt, FileDate(c.Modified));
    } else if (name == "bad created") {
      EXPECT_DOUBLE_EQ(d->SnapshotCreatedDt, FileDate(c.Modified));
      EXPECT_EQ(d->SizeInBytes, 77);
      EXPECT_EQ(d->RootPath, "/x/");
    } else {
      EXPECT_EQ(d->SizeInBytes, 0);
      EXPECT_EQ(d->FilesCount, 0);
      EXPECT_EQ(d->RootPath, "C:\\Data\\");
    }
  }
}

}  // namespace
}  // namespace tarnfox
