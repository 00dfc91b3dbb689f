/*
 * Keeps one header record per snapshot file state, keyed by the lower-cased file name and the
 * file's modification time, and fills a record on a miss by reading the file's header. FileTime
 * queries the file outside the lock, and FindLocked searches linearly under it. GetSnapshotDetails
 * reads the header with no lock held, then searches again before appending, so two threads reading
 * the same file store one record. Files dated before the header format keep placeholder text and
 * their file time.
 */
#include "core/snapshot/SnapshotCatalogue.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotNames.h"
#include "core/support/Compare.h"

namespace tarnfox {

namespace {

// A header value as a number; 0 when it is not one.
template <class T>
T NumberOr0(const std::string& text) {
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars must consume the whole text: "12kB", " 12" or an out-of-range value all give 0.
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

bool SameDates(TDateTime a, TDateTime b) {
  // Example: times 0.4 ms apart give 0.0004 seconds, a match; 1 ms apart gives 0.001, no match.
  return std::fabs(a - b) * kSecondsPerDay < 0.0005;  // within half a millisecond
}

// Linux roots begin with "/"; anything else ("C:\data", "\\server\share") was taken on Windows.
std::string WithTrailingSeparator(std::string path) {
  // An empty path stays empty, since no separator can be chosen for it.
  if (path.empty()) return path;
  const char separator = path.front() == '/' ? '/' : '\\';
  // Example: "/home/me" becomes "/home/me/"; "C:\data\" is left as it is.
  if (path.back() != separator) path.push_back(separator);
  return path;
}

}  // namespace

TDateTime TSnapshotCatalogue::FileTime(const std::string& snapshotFn) {
  uint32_t attributes = 0;
  int64_t size = 0;
  TFileTime creation, lastWrite;
  // A file that cannot be queried gets time 0, and its record is then keyed by time 0.
  if (!Platform.GetItemInfo(snapshotFn, &attributes, &size, &creation, &lastWrite).ok()) return 0;
  return FileTimeToDateTime(lastWrite);
}

int TSnapshotCatalogue::FindLocked(const std::string& lowerFn, TDateTime fileTime) const {
  for (int i = 0; i < Items.Count(); ++i) {
    const TSnapshotDetails* d = Items[i];
    // The date is compared first, so the name is lower-cased only for records with a matching
    // time.
    if (SameDates(d->SnapshotFnDt, fileTime) && LowerCaseUtf8(d->SnapshotFn) == lowerFn) return i;
  }
  return -1;
}

int TSnapshotCatalogue::GetSnapshotCachedIdx(const std::string& snapshotFn) {
  const TDateTime fileTime = FileTime(snapshotFn);
  std::lock_guard lock(Mutex);
  return FindLocked(LowerCaseUtf8(snapshotFn), fileTime);
}

int TSnapshotCatalogue::Count() {
  std::lock_guard lock(Mutex);
  return Items.Count();
}

const TSnapshotDetails* TSnapshotCatalogue::operator[](int index) {
  std::lock_guard lock(Mutex);
  // An out-of-range index gives nullptr rather than failing.
  return index >= 0 && index < Items.Count() ? Items[index] : nullptr;
}

const TSnapshotDetails* TSnapshotCatalogue::GetSnapshotDetails(const std::string& snapshotFn) {
  const TDateTime fileTime = FileTime(snapshotFn);
  const std::string lowerFn = LowerCaseUtf8(snapshotFn);
  {
    std::lock_guard lock(Mutex);
    if (const int idx = FindLocked(lowerFn, fileTime); idx >= 0) return Items[idx];
  }

  auto details = std::make_unique<TSnapshotDetails>();
  details->SnapshotFn = snapshotFn;
  details->SnapshotFnDt = details->SnapshotCreatedDt = fileTime;
  // The placeholders stay for files without a header and for blank headers.
  details->RootPath = details->Description = std::string(kPreHeaderSnapshotText);

  TDateTime headerEra = 0;
  EncodeDateTime(TDateParts{2007, 5, 13, 0, 0, 0, 0}, &headerEra);
  // Files last written before the header era are taken as having no header and are not opened.
  if (fileTime >= headerEra) {
    const std::string header = ExtendedVolume_ReadHeader(Platform, UI, snapshotFn);
    // A blank header still produces a cached record, so the message appears once per file state.
    if (header.find_first_not_of(" \t\r\n") == std::string::npos) {
      UI.ShowMessage("Corrupt snapshot (2): " + snapshotFn);
    } else {
      TDateTime created = 0;
      if (!StrToDateTimeX(HeaderValue(header, "|created|"), &created)) created = 0;
      // A created value of 10 or less, including an unreadable one, keeps the file time as the
      // creation date.
      if (created > 10.0) {
        details->SnapshotCreatedDt = created;
      } else {
        UI.ShowMessage("Corrupt snapshot (3): " + snapshotFn);
      }
      details->RootPath =
          WithTrailingSeparator(UnescapeSnapshotName(HeaderValue(header, "|root_path|")));
      details->Description = HeaderValue(header, "|description|");
      // Missing or unreadable counts become 0 silently; only an absent size is reported, and a
      // non-numeric size also becomes 0.
      details->FilesCount = NumberOr0<int32_t>(HeaderValue(header, "|files_count|"));
      details->FoldersCount = NumberOr0<int32_t>(HeaderValue(header, "|folders_count|"));
      const std::string size = HeaderValue(header, "|size|");
      if (size.empty()) UI.ShowMessage("Corrupt snapshot (4): " + snapshotFn);
      details->SizeInBytes = NumberOr0<int64_t>(size);
    }
  }

  std::lock_guard lock(Mutex);
  // Another thread may have read the same file meanwhile; keep one record per state.
  if (const int idx = FindLocked(lowerFn, fileTime); idx >= 0) return Items[idx];
  TSnapshotDetails* result = details.get();
  Items.Add(std::move(details));
  return result;
}

}  // namespace tarnfox
