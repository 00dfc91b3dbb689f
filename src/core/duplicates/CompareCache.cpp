#include "core/duplicates/CompareCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/support/Compare.h"
#include "core/support/FileNames.h"

namespace tarnfox {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kNoTime = "1899-12-30 00:00:00.000";

// The code of each byte a path writes as a code; the rest are copied as they are. A table,
// because every cache lookup writes two paths and nearly all of their bytes need no code.
struct TPathCodes {
  const char* Code[256] = {};
  constexpr TPathCodes() {
    Code[static_cast<unsigned char>('%')] = "%25";
    Code[static_cast<unsigned char>('|')] = "%7C";
    Code[static_cast<unsigned char>('\r')] = "%0D";
    Code[static_cast<unsigned char>('\n')] = "%0A";
  }
};
constexpr TPathCodes kPathCodes;

void AppendPath(std::string& out, std::string_view path) {
  auto holds = [path](char c) { return std::memchr(path.data(), c, path.size()) != nullptr; };
  if (!holds('%') && !holds('|') && !holds('\r') && !holds('\n')) {
    out.append(path);
    return;
  }
  size_t run = 0;  // start of the bytes not yet appended
  for (size_t i = 0; i < path.size(); ++i) {
    const char* code = kPathCodes.Code[static_cast<unsigned char>(path[i])];
    if (!code) continue;
    out.append(path.substr(run, i - run)).append(code);
    run = i + 1;
  }
  out.append(path.substr(run));
}

void AppendTime(std::string& out, const TCacheTime& time) {
  if (time) {
    AppendFileTimeToStrX(out, *time);
  } else {
    out += kNoTime;
  }
}

std::string Line(std::string_view file1, std::string_view time1, std::string_view file2,
                 std::string_view time2) {
  std::string line;
  line.reserve(file1.size() + file2.size() + 2 * kNoTime.size() + 3);
  AppendPath(line, file1);
  line.append("|").append(time1).append("|");
  AppendPath(line, file2);
  line.append("|").append(time2);
  return line;
}

// A copy keeps its original's time, and the text of a time is costly to make: a line whose
// two times are equal makes it once.
bool SameTime(const TCacheTime& a, const TCacheTime& b) {
  return a && b && a->Seconds == b->Seconds && a->Nanoseconds == b->Nanoseconds;
}

std::string TimeText(const TCacheTime& time) {
  std::string text;
  AppendTime(text, time);
  return text;
}

}  // namespace

void TCompareCache::TList::Add(std::string line) {
  Index.insert(Lines.emplace_back(std::move(line)));
}

void TCompareCache::TList::Clear() {
  Index.clear();
  Lines.clear();
  InOrder = 0;
}

std::vector<std::string_view> TCompareCache::TList::Sorted() const {
  std::vector<std::string_view> all(Lines.begin(), Lines.end());
  const auto added = all.begin() + static_cast<ptrdiff_t>(InOrder);
  // Both steps are stable: equal added lines keep the order they were added in, and follow
  // the equal lines that were there before them.
  std::stable_sort(added, all.end(), TLineLess());
  std::inplace_merge(all.begin(), added, all.end(), TLineLess());
  return all;
}

bool TCompareCache::TLineLess::operator()(std::string_view a, std::string_view b) const {
  return CompareNamesCIThenBytes(a, b) < 0;
}

TCompareCache::TCompareCache(TPlatform& platform, const std::string& settingsFolder)
    : Platform(platform) {
  SelectFolder(settingsFolder);
}

void TCompareCache::SelectFolder(const std::string& settingsFolder) {
  TMutexLock lock(Mutex);
  Identical.Path = MakeFn(settingsFolder, kCompareCacheIdenticalName);
  Loose.Path = MakeFn(settingsFolder, kCompareCacheLooseName);
  IsLoaded = false;
}

TCacheTime TCompareCache::CurrentTime(TPlatform& platform, const std::string& file) {
  TFileState state;
  if (!platform.GetFileState(file, &state).ok()) return std::nullopt;
  return state.LastWriteTime;
}

std::string TCompareCache::CacheLine(std::string_view file1, const TCacheTime& time1,
                                     std::string_view file2, const TCacheTime& time2) {
  const std::string text1 = TimeText(time1);
  return Line(file1, text1, file2, SameTime(time1, time2) ? text1 : TimeText(time2));
}

std::string TCompareCache::CachePart(std::string_view file, const TCacheTime& time) {
  std::string part;
  AppendPath(part, file);
  part += '|';
  AppendTime(part, time);
  return part;
}

void TCompareCache::ForEachPair(
    TFileCompareResult list,
    const std::function<void(std::string_view, std::string_view)>& onPair) {
  TMutexLock lock(Mutex);
  if (!IsLoaded) (void)LoadLocked();
  const std::deque<std::string>& lines = list == FC_IDENTICAL ? Identical.Lines : Loose.Lines;
  for (const std::string& line : lines) {
    // Paths hold no "|" (it is escaped), so the second "|" ends the first half.
    const size_t first = line.find('|');
    const size_t second = first == std::string::npos ? first : line.find('|', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view whole = line;
    onPair(whole.substr(0, second), whole.substr(second + 1));
  }
}

TFileCompareResult TCompareCache::CompareFilesFromCache(const std::string& file1,
                                                        const std::string& file2) {
  return CompareFilesFromCache(file1, file2, CurrentTime(Platform, file1),
                               CurrentTime(Platform, file2));
}

TFileCompareResult TCompareCache::CompareFilesFromCache(const std::string& file1,
                                                        const std::string& file2,
                                                        const TCacheTime& time1,
                                                        const TCacheTime& time2) {
  const std::string text1 = TimeText(time1);
  return Lookup(file1, text1, file2, SameTime(time1, time2) ? text1 : TimeText(time2));
}

TFileCompareResult TCompareCache::CompareFilesFromCache(const std::string& file1,
                                                        const std::string& file2,
                                                        TDateTime time1, TDateTime time2) {
  auto text = [&](const std::string& file, TDateTime time) {
    if (time < 100) return TimeText(CurrentTime(Platform, file));
    return DateTimeToStrX(time);
  };
  return Lookup(file1, text(file1, time1), file2, text(file2, time2));
}

TFileCompareResult TCompareCache::Lookup(std::string_view file1, std::string_view time1,
                                         std::string_view file2, std::string_view time2) {
  // A pair is mostly asked in the order it was recorded in, and an identical pair outranks a
  // loose one: the line in the other order is built only when the first one is not identical.
  const std::string line12 = Line(file1, time1, file2, time2);
  TMutexLock lock(Mutex);
  if (!IsLoaded) (void)LoadLocked();
  if (Identical.Contains(line12)) return FC_IDENTICAL;
  const std::string line21 = Line(file2, time2, file1, time1);
  if (Identical.Contains(line21)) return FC_IDENTICAL;
  if (Loose.Contains(line12) || Loose.Contains(line21)) return FC_LOOSE_COPY;
  return FC_CACHE_MISS;
}

void TCompareCache::AddCompareCacheLine(const std::string& file1, const std::string& file2,
                                        TFileCompareResult outcome) {
  AddCompareCacheLine(file1, file2, outcome, CurrentTime(Platform, file1),
                      CurrentTime(Platform, file2));
}

void TCompareCache::AddCompareCacheLine(const std::string& file1, const std::string& file2,
                                        TFileCompareResult outcome, const TCacheTime& time1,
                                        const TCacheTime& time2) {
  if (outcome != FC_IDENTICAL && outcome != FC_LOOSE_COPY) return;
  std::string line = CacheLine(file1, time1, file2, time2);
  TMutexLock lock(Mutex);
  if (!IsLoaded) (void)LoadLocked();
  TList& list = outcome == FC_IDENTICAL ? Identical : Loose;
  list.Add(std::move(line));
  list.Changed = true;
}

void TCompareCache::AddCacheLines(TFileCompareResult outcome, std::vector<std::string> lines) {
  if ((outcome != FC_IDENTICAL && outcome != FC_LOOSE_COPY) || lines.empty()) return;
  TMutexLock lock(Mutex);
  if (!IsLoaded) (void)LoadLocked();
  TList& list = outcome == FC_IDENTICAL ? Identical : Loose;
  for (std::string& line : lines) list.Add(std::move(line));
  list.Changed = true;
}

TStatus TCompareCache::LoadCompareCache() {
  TMutexLock lock(Mutex);
  return LoadLocked();
}

TStatus TCompareCache::EnsureLoaded() {
  TMutexLock lock(Mutex);
  return IsLoaded ? TStatus::Ok() : LoadLocked();
}

TStatus TCompareCache::LoadLocked() {
  TStatus identical = LoadList(Identical);
  TStatus loose = LoadList(Loose);
  IsLoaded = true;
  return identical.ok() ? loose : identical;
}

TStatus TCompareCache::LoadList(TList& list) {
  list.Clear();
  list.Unreadable = false;
  if (!Platform.FileExists(list.Path)) return TStatus::Ok();
  std::string text;
  if (TStatus s = ReadWholeFile(Platform, list.Path, &text); !s.ok()) {
    list.Unreadable = true;
    return s;
  }
  std::string_view rest = text;
  if (rest.starts_with(kBom)) rest.remove_prefix(kBom.size());
  std::vector<std::string> lines;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
  }
  // A file this cache wrote is in order already; one edited by hand or by another program
  // may not be.
  const TLineLess less;
  if (!std::is_sorted(lines.begin(), lines.end(), less))
    std::stable_sort(lines.begin(), lines.end(), less);
  list.Index.reserve(lines.size());
  for (std::string& line : lines) list.Add(std::move(line));
  list.InOrder = list.Lines.size();
  return TStatus::Ok();
}

TStatus TCompareCache::SaveCompareCache() {
  TMutexLock lock(Mutex);
  TStatus identical = Identical.Changed ? SaveList(Identical) : TStatus::Ok();
  TStatus loose = Loose.Changed ? SaveList(Loose) : TStatus::Ok();
  return identical.ok() ? loose : identical;
}

TStatus TCompareCache::SaveList(TList& list) {
  if (list.Unreadable)
    return TStatus::Error("The comparison cache " + list.Path +
                          " could not be read, so it is not replaced");
  std::string text(kBom);
  for (const std::string_view line : list.Sorted()) text.append(line).append("\r\n");
  TStatus s = ReplaceWholeFile(Platform, list.Path, text);
  if (s.ok()) list.Changed = false;
  return s;
}

void TCompareCache::ClearCompareCache(IUserInterface& ui) {
  {
    TMutexLock lock(Mutex);
    for (TList* list : {&Identical, &Loose}) {
      (void)Platform.DeleteFile(list->Path);
      list->Clear();
      list->Changed = false;
      list->Unreadable = false;
    }
    IsLoaded = false;
  }
  ui.ShowMessage("Cache cleared");
}

bool TCompareCache::Loaded() const {
  TMutexLock lock(Mutex);
  return IsLoaded;
}

int TCompareCache::IdenticalCount() const {
  TMutexLock lock(Mutex);
  return static_cast<int>(Identical.Lines.size());
}

int TCompareCache::LooseCount() const {
  TMutexLock lock(Mutex);
  return static_cast<int>(Loose.Lines.size());
}

std::string TCompareCache::IdenticalPath() const {
  TMutexLock lock(Mutex);
  return Identical.Path;
}

std::string TCompareCache::LoosePath() const {
  TMutexLock lock(Mutex);
  return Loose.Path;
}

}  // namespace tarnfox
