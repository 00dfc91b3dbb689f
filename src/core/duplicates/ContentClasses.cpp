#include "core/duplicates/ContentClasses.h"

#include "core/duplicates/FileCompare.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace tarnfox {

namespace {

// Blocks of all the files of a class stay in the processor's cache between their read and their
// comparison; larger ones would make memcmp read them back from memory.
constexpr size_t kMaxBlock = size_t{256} << 10;
constexpr size_t kMinBlock = 4096;
constexpr size_t kMinRoundPiece = 512;
// The first block is small: most files of one size that differ do so near their start, and a
// file dropped after its first block has cost one small read. Later blocks double in size.
constexpr size_t kFirstBlock = 16384;
// Up to this many files are split by comparing with one member at a time, beyond by sorting.
constexpr size_t kFewMembers = 8;
// Descriptors left to the rest of the program (settings, the cache, other workers).
constexpr int kSpareDescriptors = 64;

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

unsigned char* TContentClasses::Scratch(size_t size) {
  if (size > ScratchSize) {
    ScratchBuffer = std::make_unique_for_overwrite<unsigned char[]>(size);
    ScratchSize = size;
  }
  return ScratchBuffer.get();
}

TStatus TContentClasses::Open(int index, std::unique_ptr<TSequentialFile>* file) {
  const TFile& f = (*Files)[static_cast<size_t>(index)];
  TFileState opened;
  const std::string_view path = f.Path;
  const size_t nameAt = path.rfind('/') + 1;  // 0 without a folder
  std::string_view rest;
  const TOpenFolder* held = Shortcuts ? Shortcuts->Below(path.substr(0, nameAt), &rest) : nullptr;
  const TStatus s =
      held ? Platform.OpenForSequentialReadIn(*held, path.substr(nameAt - rest.size()), file, &opened)
           : Platform.OpenForSequentialRead(f.Path, file, &opened);
  if (!s.ok()) return s;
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
  unsigned char* const slots =
      Scratch(n * static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block), Size)));
  int64_t offset = c.Offset;
  size_t step = std::min(kFirstBlock, block);
  while (!parts.empty() && offset < Size) {
    if (Control.WaitWhilePaused()) {
      Cancelled = true;
      return;
    }
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(step),
                                                              Size - offset));
    step = std::min(step * 2, block);
    std::vector<std::vector<int>> next;
    std::vector<int> readSlots;
    for (std::vector<int>& part : parts) {
      // The slots are indexed by a member's place in the class; the split works on those.
      std::vector<int> readable;
      for (const int m : part) {
        const int slot = slotOf[static_cast<size_t>(m)];
        const size_t at = static_cast<size_t>(slot);
        size_t got = 0;
        const TStatus s = ReadFull(*open[at], slots + at * want, want, &got);
        BytesRead += static_cast<int64_t>(got);
        if (!s.ok() || got != want) {
          open[at].reset();
          Fail(m);
          continue;
        }
        readable.push_back(slot);
      }
      readSlots.insert(readSlots.end(), readable.begin(), readable.end());
      for (std::vector<int>& same : SplitByBytes(readable, slots, want, want))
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
  for (std::vector<int>& part : parts) {
    std::vector<TFileState> now;
    for (const int m : part) {
      TFileState state;
      if (!open[static_cast<size_t>(slotOf[static_cast<size_t>(m)])]->GetState(&state).ok())
        state = TFileState();
      now.push_back(state);
    }
    Finish(std::move(part), &now);
  }
}

void TContentClasses::ReadInRounds(const TClass& c) {
  const size_t n = c.Members.size();
  const size_t piece = static_cast<size_t>(std::min<int64_t>(
      Size - c.Offset,
      static_cast<int64_t>(std::clamp(MemoryBudget / n, kMinRoundPiece, kMaxBlock))));
  unsigned char* const slots = Scratch(n * piece);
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
      ok = ok && ReadFull(*file, slots + i * piece, piece, &got).ok() && got == piece;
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
  for (std::vector<int>& same : SplitByBytes(readable, slots, piece, piece)) {
    for (int& slot : same) slot = c.Members[static_cast<size_t>(slot)];
    Continue(std::move(same), c.Offset + static_cast<int64_t>(piece));
  }
}

std::vector<std::vector<int>> TContentClasses::SplitByBytes(std::vector<int> members,
                                                            const unsigned char* slots,
                                                            size_t slotSize, size_t count) const {
  auto bytes = [&](int slot) { return slots + static_cast<size_t>(slot) * slotSize; };
  std::vector<std::vector<int>> parts;
  if (members.size() <= kFewMembers) {
    // Each member against the first of the rest: a class of copies costs one memcmp per
    // member, where sorting would compare each twice.
    while (members.size() >= 2) {
      std::vector<int> same{members[0]}, rest;
      for (size_t i = 1; i < members.size(); ++i)
        (std::memcmp(bytes(members[0]), bytes(members[i]), count) == 0 ? same : rest)
            .push_back(members[i]);
      if (same.size() >= 2) parts.push_back(std::move(same));
      members = std::move(rest);
    }
    return parts;
  }
  std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
    return std::memcmp(bytes(a), bytes(b), count) < 0;
  });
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

void TContentClasses::Finish(std::vector<int> members, const std::vector<TFileState>* states) {
  // A file written to while it was read may have been read half old, half new: it must still
  // be the file it was when listed.
  std::vector<int> unchanged;
  for (size_t k = 0; k < members.size(); ++k) {
    const int m = members[k];
    const TFile& f = (*Files)[static_cast<size_t>(m)];
    TFileState now;
    if (states) {
      now = (*states)[k];
    } else if (!Platform.GetFileState(f.Path, &now).ok()) {
      now = TFileState();  // matches no file
    }
    if (SameState(now, f.Expected)) {
      unchanged.push_back(m);
    } else {
      Fail(m);
    }
  }
  if (unchanged.size() >= 2) Done.push_back(std::move(unchanged));
}

}  // namespace tarnfox
