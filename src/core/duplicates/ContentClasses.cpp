#include "core/duplicates/ContentClasses.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace tarnfox {

namespace {

constexpr size_t kMaxBlock = size_t{4} << 20;
constexpr size_t kMinBlock = 4096;
constexpr size_t kMinRoundPiece = 512;
// Descriptors left to the rest of the program (settings, the cache, other workers).
constexpr int kSpareDescriptors = 64;

// Fills the buffer unless the file ends first.
TStatus ReadFull(TReadableFile& file, unsigned char* buffer, size_t size, size_t* count) {
  *count = 0;
  while (*count < size) {
    size_t got = 0;
    if (TStatus s = file.Read(buffer + *count, size - *count, &got); !s.ok()) return s;
    if (got == 0) break;
    *count += got;
  }
  return TStatus::Ok();
}

bool SameState(const TFileState& a, const TFileState& b) {
  return a.Identity == b.Identity && a.Size == b.Size &&
         a.LastWriteTime.Seconds == b.LastWriteTime.Seconds &&
         a.LastWriteTime.Nanoseconds == b.LastWriteTime.Nanoseconds;
}

}  // namespace

TContentClasses::TContentClasses(TPlatform& platform, TScanControl& control)
    : MaxOpenFiles(std::clamp(platform.OpenFileLimit() - kSpareDescriptors, 2, 16384)),
      Platform(platform),
      Control(control) {}

bool TContentClasses::Classify(const std::vector<TFile>& files, int64_t size,
                               std::vector<std::vector<int>>* classes) {
  classes->clear();
  Files = &files;
  Size = size;
  Work.clear();
  Done.clear();
  Failed.clear();
  Read = 0;
  Cancelled = false;
  if (files.size() >= 2) {
    TClass all;
    all.Members.resize(files.size());
    std::iota(all.Members.begin(), all.Members.end(), 0);
    Work.push_back(std::move(all));
  }
  while (!Work.empty() && !Cancelled) {
    const TClass c = std::move(Work.back());
    Work.pop_back();
    if (static_cast<int>(c.Members.size()) > std::max(MaxOpenFiles, 2)) {
      ReadInRounds(c);
    } else {
      ReadInStep(c);
    }
  }
  if (Cancelled) {
    Done.clear();
    return false;
  }
  std::sort(Failed.begin(), Failed.end());
  Read = static_cast<int>(files.size() - Failed.size());
  for (std::vector<int>& members : Done) std::sort(members.begin(), members.end());
  std::sort(Done.begin(), Done.end());
  *classes = std::move(Done);
  return true;
}

TStatus TContentClasses::Open(int index, std::unique_ptr<TSequentialFile>* file) {
  const TFile& f = (*Files)[static_cast<size_t>(index)];
  TFileState opened;
  if (TStatus s = Platform.OpenForSequentialRead(f.Path, file, &opened); !s.ok()) return s;
  if (!SameState(opened, f.Expected)) {
    file->reset();
    return TStatus::Error(f.Path + " changed since it was listed");
  }
  return TStatus::Ok();
}

void TContentClasses::ReadInStep(const TClass& c) {
  const size_t n = c.Members.size();
  const size_t block = std::clamp(MemoryBudget / std::max<size_t>(n, 1), kMinBlock, kMaxBlock);
  std::vector<std::unique_ptr<TSequentialFile>> open(n);
  std::vector<int> slotOf(Files->size(), -1);
  std::vector<int> opened;
  for (size_t i = 0; i < n; ++i) {
    const int m = c.Members[i];
    if (!Open(m, &open[i]).ok() || (c.Offset > 0 && !open[i]->SeekTo(c.Offset).ok())) {
      open[i].reset();
      Fail(m);
      continue;
    }
    slotOf[static_cast<size_t>(m)] = static_cast<int>(i);
    opened.push_back(m);
  }
  std::vector<std::vector<int>> parts;
  if (opened.size() >= 2) parts.push_back(std::move(opened));
  std::vector<unsigned char> slots(n * block);
  int64_t offset = c.Offset;
  while (!parts.empty() && offset < Size) {
    if (Control.WaitWhilePaused()) {
      Cancelled = true;
      return;
    }
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block),
                                                              Size - offset));
    std::vector<std::vector<int>> next;
    std::vector<int> readSlots;
    for (std::vector<int>& part : parts) {
      // The slots are indexed by a member's place in the class; the split works on those.
      std::vector<int> readable;
      for (const int m : part) {
        const int slot = slotOf[static_cast<size_t>(m)];
        const size_t at = static_cast<size_t>(slot);
        size_t got = 0;
        const TStatus s = ReadFull(*open[at], slots.data() + at * block, want, &got);
        BytesRead += static_cast<int64_t>(got);
        if (!s.ok() || got != want) {
          open[at].reset();
          Fail(m);
          continue;
        }
        readable.push_back(slot);
      }
      readSlots.insert(readSlots.end(), readable.begin(), readable.end());
      for (std::vector<int>& same : SplitByBytes(readable, slots.data(), block, want))
        next.push_back(std::move(same));
    }
    // Files left alone are closed now: no descriptor is held for a file already decided.
    std::vector<bool> keep(n, false);
    for (const std::vector<int>& same : next)
      for (const int slot : same) keep[static_cast<size_t>(slot)] = true;
    for (const int slot : readSlots)
      if (!keep[static_cast<size_t>(slot)]) open[static_cast<size_t>(slot)].reset();
    for (std::vector<int>& same : next)
      for (int& slot : same) slot = c.Members[static_cast<size_t>(slot)];
    offset += static_cast<int64_t>(want);
    parts = std::move(next);
    if (OnProgress) OnProgress(BytesRead);
  }
  open.clear();
  for (std::vector<int>& part : parts) Finish(std::move(part));
}

void TContentClasses::ReadInRounds(const TClass& c) {
  const size_t n = c.Members.size();
  const size_t piece = static_cast<size_t>(std::min<int64_t>(
      Size - c.Offset,
      static_cast<int64_t>(std::clamp(MemoryBudget / n, kMinRoundPiece, kMaxBlock))));
  std::vector<unsigned char> slots(n * piece);
  std::vector<int> readable;
  const size_t perRound = static_cast<size_t>(std::max(MaxOpenFiles, 2));
  for (size_t first = 0; first < n; first += perRound) {
    if (Control.WaitWhilePaused()) {
      Cancelled = true;
      return;
    }
    // One file at a time would do as well for the descriptors; opening a round's files
    // together lets the system read them ahead side by side.
    const size_t last = std::min(n, first + perRound);
    std::vector<std::unique_ptr<TSequentialFile>> open(last - first);
    for (size_t i = first; i < last; ++i) {
      const int m = c.Members[i];
      std::unique_ptr<TSequentialFile>& file = open[i - first];
      size_t got = 0;
      bool ok = Open(m, &file).ok() && (c.Offset == 0 || file->SeekTo(c.Offset).ok());
      ok = ok && ReadFull(*file, slots.data() + i * piece, piece, &got).ok() && got == piece;
      BytesRead += static_cast<int64_t>(got);
      file.reset();
      if (ok) {
        readable.push_back(static_cast<int>(i));
      } else {
        Fail(m);
      }
    }
    if (OnProgress) OnProgress(BytesRead);
  }
  for (std::vector<int>& same : SplitByBytes(readable, slots.data(), piece, piece)) {
    for (int& slot : same) slot = c.Members[static_cast<size_t>(slot)];
    Continue(std::move(same), c.Offset + static_cast<int64_t>(piece));
  }
}

std::vector<std::vector<int>> TContentClasses::SplitByBytes(std::vector<int> members,
                                                            const unsigned char* slots,
                                                            size_t slotSize, size_t count) const {
  auto bytes = [&](int slot) { return slots + static_cast<size_t>(slot) * slotSize; };
  std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
    return std::memcmp(bytes(a), bytes(b), count) < 0;
  });
  std::vector<std::vector<int>> parts;
  for (size_t i = 0; i < members.size();) {
    size_t j = i + 1;
    while (j < members.size() && std::memcmp(bytes(members[i]), bytes(members[j]), count) == 0)
      ++j;
    if (j - i >= 2) parts.emplace_back(members.begin() + static_cast<ptrdiff_t>(i),
                                       members.begin() + static_cast<ptrdiff_t>(j));
    i = j;
  }
  return parts;
}

void TContentClasses::Continue(std::vector<int> members, int64_t offset) {
  if (offset >= Size) {
    Finish(std::move(members));
    return;
  }
  TClass next;
  next.Members = std::move(members);
  next.Offset = offset;
  Work.push_back(std::move(next));
}

void TContentClasses::Finish(std::vector<int> members) {
  // A file written to while it was read may have been read half old, half new: it must still
  // be the file it was when listed.
  std::vector<int> unchanged;
  for (const int m : members) {
    const TFile& f = (*Files)[static_cast<size_t>(m)];
    TFileState now;
    if (Platform.GetFileState(f.Path, &now).ok() && SameState(now, f.Expected)) {
      unchanged.push_back(m);
    } else {
      Fail(m);
    }
  }
  if (unchanged.size() >= 2) Done.push_back(std::move(unchanged));
}

}  // namespace tarnfox
