// Splits files of one size into classes of byte-identical contents without comparing them in
// pairs. All files of a class are read block by block in step (a small first block, then
// doubling ones); after each block the class is split by the blocks' bytes (memcmp, no hash),
// and a file left alone in its part is dropped at once and read no further. Every byte of every file is read at most once, so a set
// of k files of one size costs k reads, not k²/2 comparisons.
//
// At most MaxOpenFiles files are open at a time. A class larger than that is split in rounds:
// the next piece of each file is read by opening the files a few at a time, the pieces are kept
// in memory and sorted, and each part goes on from the end of the piece (a file's read position
// is moved there, nothing is read twice).
//
// Threads: one Classify at a time; the control's pause and cancel are read between blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/duplicates/FolderShortcuts.h"
#include "core/model/ScanControl.h"
#include "core/platform/Platform.h"

namespace tarnfox {

class TContentClasses {
 public:
  TContentClasses(TPlatform& platform, TScanControl& control);

  // One file to classify: its name and what it was when the caller looked (identity, size and
  // last-write time). A file whose opening or reading fails, or that is no longer that file of
  // that size and time when it is opened or when it has been read, is in no class.
  struct TFile {
    std::string Path;
    TFileState Expected;
  };

  // Classes of two or more files (indexes into `files`, ascending; classes ordered by their
  // first index) whose `size` bytes are equal. REQUIRES: size > 0, distinct identities.
  // False when cancelled (*classes then holds nothing).
  bool Classify(const std::vector<TFile>& files, int64_t size,
                std::vector<std::vector<int>>* classes);

  // Indexes of the last Classify's files that could not be read (or changed), ascending.
  const std::vector<int>& Unreadable() const { return Failed; }
  // Indexes of the last Classify's files that were read to a verdict.
  int ReadCount() const { return Read; }

  int MaxOpenFiles;                        // from the platform's descriptor limit
  // Folders held open to open the files through (null: each by its whole path).
  const TFolderShortcuts* Shortcuts = nullptr;
  size_t MemoryBudget = size_t{64} << 20;  // for all blocks held at once
  int64_t BytesRead = 0;                   // over every Classify
  // After every block (or round of pieces), with BytesRead.
  std::function<void(int64_t bytesRead)> OnProgress;

 private:
  struct TClass {
    std::vector<int> Members;
    int64_t Offset = 0;  // every member agrees on the bytes before it
  };
  void ReadInStep(const TClass& c);
  void ReadInRounds(const TClass& c);
  // Splits `members` by the bytes of their slots; parts of one file are dropped.
  std::vector<std::vector<int>> SplitByBytes(std::vector<int> members, const unsigned char* slots,
                                             size_t slotSize, size_t count) const;
  // Goes on with a part that agrees up to `offset`: finished at the end of the files.
  void Continue(std::vector<int> members, int64_t offset);
  // Keeps the members that are still the files they were; `states` (one per member, from the
  // open files) spares looking them up by name.
  void Finish(std::vector<int> members, const std::vector<TFileState>* states = nullptr);
  TStatus Open(int index, std::unique_ptr<TSequentialFile>* file);
  void Fail(int index) { Failed.push_back(index); }
  // The blocks' memory, kept from one class to the next: `size` bytes, contents undefined.
  unsigned char* Scratch(size_t size);

  TPlatform& Platform;
  TScanControl& Control;
  const std::vector<TFile>* Files = nullptr;
  int64_t Size = 0;
  std::vector<TClass> Work;
  std::vector<std::vector<int>> Done;
  std::vector<int> Failed;
  int Read = 0;
  bool Cancelled = false;
  std::unique_ptr<unsigned char[]> ScratchBuffer;
  size_t ScratchSize = 0;
};

}  // namespace tarnfox
