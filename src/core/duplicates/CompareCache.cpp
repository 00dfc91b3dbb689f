#include "core/duplicates/CompareCache.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/support/Compare.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"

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
  if (!HoldsAnyOf(path, '%', '|', '\r', '\n')) {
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

void AppendLine(std::string& out, std::string_view file1, std::string_view time1,
                std::string_view file2, std::string_view time2) {
  out.reserve(out.size() + file1.size() + file2.size() + 2 * kNoTime.size() + 3);
  AppendPath(out, file1);
  out.append("|").append(time1).append("|");
  AppendPath(out, file2);
  out.append("|").append(time2);
}

// Makes `line` the cache line of the pair, keeping its memory.
void AssignLine(std::string& line, std::string_view file1, std::string_view time1,
                std::string_view file2, std::string_view time2) {
  line.clear();
  AppendLine(line, file1, time1, file2, time2);
}

std::string Line(std::string_view file1, std::string_view time1, std::string_view file2,
                 std::string_view time2) {
  std::string line;
  AssignLine(line, file1, time1, file2, time2);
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

void AssignTimeText(std::string& text, const TCacheTime& time) {
  text.clear();
  AppendTime(text, time);
}

}  // namespace

namespace {

uint64_t Mix(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

uint64_t Read8(const char* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

uint64_t Read4(const char* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The lines' table hashes every line read and every line looked up, some 200 bytes each: 16
// bytes a step, each one multiplication (the mixing of wyhash). Equal lines are still told
// by their bytes; the hash only picks the slot.
uint64_t LineHash(std::string_view line) {
  constexpr uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull,
                     k2 = 0x8ebc6af09c88c6e3ull;
  const char* p = line.data();
  size_t n = line.size();
  uint64_t seed = k0 ^ n;
  uint64_t a = 0, b = 0;
  if (n >= 16) {
    for (; n > 16; p += 16, n -= 16) seed = Mix(Read8(p) ^ k1, Read8(p + 8) ^ seed);
    a = Read8(line.data() + line.size() - 16);
    b = Read8(line.data() + line.size() - 8);
  } else if (n >= 8) {
    a = Read8(p);
    b = Read8(p + n - 8);
  } else if (n >= 4) {
    a = Read4(p);
    b = Read4(p + n - 4);
  } else if (n > 0) {
    a = static_cast<uint64_t>(static_cast<unsigned char>(p[0])) << 16 |
        static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
        static_cast<unsigned char>(p[n - 1]);
  }
  return Mix(k2 ^ line.size(), Mix(a ^ k1, b ^ seed));
}

}  // namespace

const uint64_t* TCompareCache::TLineSet::Find(std::string_view line, uint64_t hash,
                                              const std::vector<std::string_view>& lines) const {
  const size_t mask = Slots.size() - 1;
  const uint64_t upper = hash >> 32 << 32;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint64_t slot = Slots[at];
    if (slot == 0) return &Slots[at];
    if ((slot >> 32 << 32) == upper && lines[(slot & 0xFFFFFFFFu) - 1] == line) return &Slots[at];
  }
}

bool TCompareCache::TLineSet::Contains(std::string_view line,
                                       const std::vector<std::string_view>& lines) const {
  return !Slots.empty() && *Find(line, LineHash(line), lines) != 0;
}

void TCompareCache::TLineSet::ContainsMany(std::span<const std::string_view> queries,
                                           std::span<const uint64_t> hashes,
                                           const std::vector<std::string_view>& lines,
                                           bool* found) const {
  if (Slots.empty()) {
    std::fill(found, found + queries.size(), false);
    return;
  }
  const size_t mask = Slots.size() - 1;
  // A hit reads its slot, the line's place in `lines`, then the line: one step for all the
  // queries, then the next, each fetching what the next step reads. Only the first slot of
  // each probe is fetched ahead, as at most half the slots are used.
  for (const uint64_t hash : hashes) __builtin_prefetch(&Slots[hash & mask]);
  auto candidate = [&](size_t i) -> const std::string_view* {
    const uint64_t slot = Slots[hashes[i] & mask];
    if (slot == 0 || (slot >> 32 << 32) != (hashes[i] >> 32 << 32)) return nullptr;
    return &lines[(slot & 0xFFFFFFFFu) - 1];
  };
  for (size_t i = 0; i < queries.size(); ++i)
    if (const std::string_view* line = candidate(i)) __builtin_prefetch(line);
  for (size_t i = 0; i < queries.size(); ++i) {
    const std::string_view* line = candidate(i);
    if (!line || line->size() != queries[i].size()) continue;
    for (size_t at = 0; at < line->size(); at += 64) __builtin_prefetch(line->data() + at);
  }
  for (size_t i = 0; i < queries.size(); ++i)
    found[i] = *Find(queries[i], hashes[i], lines) != 0;
}

void TCompareCache::TLineSet::Reserve(size_t count, const std::vector<std::string_view>& lines) {
  // At most half the slots are used, so that a probe ends soon.
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  if (size <= Slots.size()) return;
  std::vector<uint64_t> old = std::move(Slots);
  Slots.assign(size, 0);
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    const uint64_t hash = LineHash(lines[(slot & 0xFFFFFFFFu) - 1]);
    size_t at = hash & (size - 1);
    while (Slots[at] != 0) at = (at + 1) & (size - 1);
    Slots[at] = slot;
  }
}

void TCompareCache::TLineSet::Insert(uint32_t position,
                                     const std::vector<std::string_view>& lines) {
  if (2 * (Used + 1) > Slots.size()) Reserve(Used + 1, lines);
  const std::string_view line = lines[position];
  const uint64_t hash = LineHash(line);
  uint64_t* slot = const_cast<uint64_t*>(Find(line, hash, lines));
  if (*slot != 0) return;
  *slot = (hash >> 32 << 32) | (static_cast<uint64_t>(position) + 1);
  ++Used;
}

void TCompareCache::TLineSet::Clear() {
  Slots.clear();
  Used = 0;
}

void TCompareCache::TList::Add(std::string line) {
  Lines.push_back(AddedText.emplace_back(std::move(line)));
  Index.Insert(static_cast<uint32_t>(Lines.size() - 1), Lines);
}

void TCompareCache::TList::Clear() {
  Index.Clear();
  Lines.clear();
  AddedText.clear();
  Text.clear();
  Text.shrink_to_fit();
  InOrder = 0;
}

std::vector<std::string_view> TCompareCache::TList::Sorted() const {
  std::vector<std::string_view> all = Lines;
  const auto added = all.begin() + static_cast<ptrdiff_t>(InOrder);
  // A file this cache wrote is in order already; one edited by hand or by another program may
  // not be. All steps are stable: equal added lines keep the order they were added in, and
  // follow the equal lines that were there before them.
  if (!std::is_sorted(all.begin(), added, TLineLess())) std::stable_sort(all.begin(), added, TLineLess());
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
  TWriterLock lock(Mutex);
  Identical.Path = MakeFn(settingsFolder, kCompareCacheIdenticalName);
  Loose.Path = MakeFn(settingsFolder, kCompareCacheLooseName);
  IsLoaded = false;
  Ready.store(false, std::memory_order_release);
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
  LoadUnlessLoaded();
  TReaderLock lock(Mutex);
  const std::vector<std::string_view>& lines = list == FC_IDENTICAL ? Identical.Lines : Loose.Lines;
  for (const std::string_view line : lines) {
    // Paths hold no "|" (it is escaped), so the second "|" ends the first half.
    const size_t first = line.find('|');
    const size_t second = first == std::string::npos ? first : line.find('|', first + 1);
    if (second == std::string::npos) continue;
    onPair(line.substr(0, second), line.substr(second + 1));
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
  // Every pair of a folder comparison is asked here: its texts are made in memory that each
  // thread keeps from one pair to the next.
  thread_local std::string text1, text2;
  AssignTimeText(text1, time1);
  if (SameTime(time1, time2)) return Lookup(file1, text1, file2, text1);
  AssignTimeText(text2, time2);
  return Lookup(file1, text1, file2, text2);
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

void TCompareCache::CompareManyFromCache(std::span<TQuestion> questions) {
  // The questions' lines end to end, in memory that each thread keeps.
  thread_local std::string text, time1, time2;
  thread_local std::vector<size_t> ends;
  thread_local std::vector<std::string_view> lines;
  thread_local std::vector<uint64_t> hashes;
  thread_local std::unique_ptr<bool[]> found;
  thread_local size_t foundSize = 0;
  text.clear();
  ends.clear();
  for (const TQuestion& q : questions) {
    AssignTimeText(time1, q.Time1);
    if (!SameTime(q.Time1, q.Time2)) AssignTimeText(time2, q.Time2);
    AppendLine(text, q.File1, time1, q.File2, SameTime(q.Time1, q.Time2) ? time1 : time2);
    ends.push_back(text.size());
  }
  lines.clear();
  hashes.clear();
  for (size_t i = 0, begin = 0; i < ends.size(); begin = ends[i++]) {
    lines.push_back(std::string_view(text).substr(begin, ends[i] - begin));
    hashes.push_back(LineHash(lines.back()));
  }
  if (foundSize < questions.size()) {
    found = std::make_unique<bool[]>(questions.size());
    foundSize = questions.size();
  }
  LoadUnlessLoaded();
  TReaderLock lock(Mutex);
  Identical.Index.ContainsMany(lines, hashes, Identical.Lines, found.get());
  for (size_t i = 0; i < questions.size(); ++i) {
    TQuestion& q = questions[i];
    if (found[i]) {
      q.Answer = FC_IDENTICAL;
      continue;
    }
    AssignTimeText(time1, q.Time1);
    AssignTimeText(time2, q.Time2);
    q.Answer = LookupNotIdentical(lines[i], q.File1, time1, q.File2, time2);
  }
}

TFileCompareResult TCompareCache::Lookup(std::string_view file1, std::string_view time1,
                                         std::string_view file2, std::string_view time2) {
  thread_local std::string line12;
  AssignLine(line12, file1, time1, file2, time2);
  LoadUnlessLoaded();
  TReaderLock lock(Mutex);
  if (Identical.Contains(line12)) return FC_IDENTICAL;
  return LookupNotIdentical(line12, file1, time1, file2, time2);
}

TFileCompareResult TCompareCache::LookupNotIdentical(std::string_view line12,
                                                     std::string_view file1,
                                                     std::string_view time1,
                                                     std::string_view file2,
                                                     std::string_view time2) {
  // A pair is mostly asked in the order it was recorded in, and an identical pair outranks a
  // loose one: the line in the other order is built only when the first one is not identical.
  thread_local std::string line21;
  AssignLine(line21, file2, time2, file1, time1);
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
  TWriterLock lock(Mutex);
  if (!IsLoaded) (void)LoadLocked();
  TList& list = outcome == FC_IDENTICAL ? Identical : Loose;
  list.Add(std::move(line));
  list.Changed = true;
}

void TCompareCache::AddCacheLines(TFileCompareResult outcome, std::vector<std::string> lines) {
  if ((outcome != FC_IDENTICAL && outcome != FC_LOOSE_COPY) || lines.empty()) return;
  TWriterLock lock(Mutex);
  if (!IsLoaded) (void)LoadLocked();
  TList& list = outcome == FC_IDENTICAL ? Identical : Loose;
  for (std::string& line : lines) list.Add(std::move(line));
  list.Changed = true;
}

TStatus TCompareCache::LoadCompareCache() {
  TWriterLock lock(Mutex);
  return LoadLocked();
}

TStatus TCompareCache::EnsureLoaded() {
  TWriterLock lock(Mutex);
  return IsLoaded ? TStatus::Ok() : LoadLocked();
}

void TCompareCache::LoadUnlessLoaded() {
  // Every lookup passes here: once loaded, a flag answers instead of a turn at the lock.
  if (Ready.load(std::memory_order_acquire)) return;
  TWriterLock lock(Mutex);
  if (!IsLoaded) (void)LoadLocked();
}

TStatus TCompareCache::LoadLocked() {
  TStatus identical = LoadList(Identical);
  TStatus loose = LoadList(Loose);
  IsLoaded = true;
  Ready.store(true, std::memory_order_release);
  return identical.ok() ? loose : identical;
}

TStatus TCompareCache::LoadList(TList& list) {
  list.Clear();
  list.Unreadable = false;
  if (!Platform.FileExists(list.Path)) return TStatus::Ok();
  if (TStatus s = ReadWholeFile(Platform, list.Path, &list.Text); !s.ok()) {
    list.Text.clear();
    list.Unreadable = true;
    return s;
  }
  std::string_view rest = list.Text;
  if (rest.starts_with(kBom)) rest.remove_prefix(kBom.size());
  // Lines of some 200 bytes: the count is a guess that saves growing the table many times.
  list.Lines.reserve(rest.size() / 128);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) list.Lines.push_back(line);
  }
  list.Index.Reserve(list.Lines.size(), list.Lines);
  for (size_t k = 0; k < list.Lines.size(); ++k) list.Index.Insert(static_cast<uint32_t>(k), list.Lines);
  list.InOrder = list.Lines.size();
  return TStatus::Ok();
}

TStatus TCompareCache::SaveCompareCache() {
  TWriterLock lock(Mutex);
  TStatus identical = Identical.Changed ? SaveList(Identical) : TStatus::Ok();
  TStatus loose = Loose.Changed ? SaveList(Loose) : TStatus::Ok();
  return identical.ok() ? loose : identical;
}

TStatus TCompareCache::SaveList(TList& list) {
  if (list.Unreadable)
    return TStatus::Error("The comparison cache " + list.Path +
                          " could not be read, so it is not replaced");
  // Written a piece at a time: the whole text of a cache of a million lines would add tens of
  // megabytes to the program's memory at its end.
  std::unique_ptr<TWritableFile> file;
  if (TStatus s = Platform.OpenForReplace(list.Path, &file); !s.ok()) return s;
  constexpr size_t kPiece = size_t{1} << 20;
  std::string text(kBom);
  for (const std::string_view line : list.Sorted()) {
    text.append(line).append("\r\n");
    if (text.size() < kPiece) continue;
    if (TStatus s = file->Write(text.data(), text.size()); !s.ok()) return s;
    text.clear();
  }
  if (TStatus s = file->Write(text.data(), text.size()); !s.ok()) return s;
  TStatus s = file->Close();
  if (s.ok()) list.Changed = false;
  return s;
}

void TCompareCache::ClearCompareCache(IUserInterface& ui) {
  {
    TWriterLock lock(Mutex);
    for (TList* list : {&Identical, &Loose}) {
      (void)Platform.DeleteFile(list->Path);
      list->Clear();
      list->Changed = false;
      list->Unreadable = false;
    }
    IsLoaded = false;
    Ready.store(false, std::memory_order_release);
  }
  ui.ShowMessage("Cache cleared");
}

bool TCompareCache::Loaded() const { return Ready.load(std::memory_order_acquire); }

int TCompareCache::IdenticalCount() const {
  TReaderLock lock(Mutex);
  return static_cast<int>(Identical.Lines.size());
}

int TCompareCache::LooseCount() const {
  TReaderLock lock(Mutex);
  return static_cast<int>(Loose.Lines.size());
}

std::string TCompareCache::IdenticalPath() const {
  TReaderLock lock(Mutex);
  return Identical.Path;
}

std::string TCompareCache::LoosePath() const {
  TReaderLock lock(Mutex);
  return Loose.Path;
}

}  // namespace tarnfox
