/*
 * Tests the comparer that decides whether two files hold the same bytes, and the worker that wraps
 * it. The tests cover the text for each status code, the outcome each pair of files gives and how
 * many bytes that costs, and opening through held folder handles or by full path. They also cover
 * open and read failures, cancelling during a pause, and answering from the compare cache. Most
 * cases read through a counting platform wrapper, so its Reads, Opens and BytesRead show what one
 * comparison did.
 */
#include "core/duplicates/FileCompare.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "core/duplicates/CompareCache.h"
#include "core/model/JobRunner.h"
#include "support/ContentReadPlatform.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TContentReadPlatform;
using testing::TTempDir;

// One read block per file. The first-byte case expects 2 * kBlock read, one block from each side,
// when the difference lies in the first block.
constexpr int64_t kBlock = 4194304;

TEST(FileCompareTest, StatusTexts) {
  // The values are ints rather than the enum so that codes with high bits set can be listed. 0xC0
  // keeps 0x40 after masking, which has no text of its own.
  const std::pair<int, const char*> cases[] = {
      {FC_EMPTY, ""},
      {FC_IDENTICAL, "IDENTICAL"},
      {FC_LOOSE_COPY, "loose copy"},
      {FC_SIZE_DIFFERENT, "size is different"},
      {FC_ACCESS_VIOLATION, "access violation"},
      {FC_RIGHT_MISSING, "right-file not found"},
      {FC_CANCELLED, ""},
      {FC_DELETED, "<deleted>"},
      {FC_CACHE_MISS, "<unknown>"},
      {FC_FILE_MISSING, "<unknown>"},
      {0x81, "IDENTICAL"},  // only the low seven bits count
      {0xC0, "<unknown>"},
  };
  // The value is streamed on failure so that the failing case is named.
  for (const auto& [value, text] : cases)
    EXPECT_EQ(CompareStatusToString(static_cast<uint8_t>(value)), text) << value;
}

TEST(FileCompareTest, OutcomesAndWhatIsRead) {
  TTempDir dir;
  const std::string a = dir.File("a", 3 * kBlock + 100);
  const std::string same = dir.File("same", 3 * kBlock + 100);
  // This file differs only at its final byte, offset 3 * kBlock + 99, so every block of both files
  // must be read before the difference shows.
  const std::string lastByte = dir.File("last", 3 * kBlock + 100);
  testing::OverwriteByte(lastByte, 3 * kBlock + 99, 'y');
  const std::string firstByte = dir.File("first", 3 * kBlock + 100);
  testing::OverwriteByte(firstByte, 0, 'y');
  // One byte longer, so the size check settles the pair before any read.
  const std::string longer = dir.File("longer", 3 * kBlock + 101);
  const std::string block = dir.File("block", kBlock);
  const std::string blockCopy = dir.File("blockCopy", kBlock);
  const std::string empty1 = dir.File("e1", 0);
  const std::string empty2 = dir.File("e2", 0);
  // A FIFO, which the comparer must refuse at once; opening it for reading would otherwise block.
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string file1, file2;
    TFileCompareResult expected;
    int64_t bytesRead;  // over both files
  };
  // Both files read in full: 2 * (3 * 4194304 + 100) = 25166024 bytes.
  const int64_t whole = 2 * (3 * kBlock + 100);
  const Case cases[] = {
      {a, same, FC_IDENTICAL, whole},
      {a, lastByte, FC_LOOSE_COPY, whole},       // found in the last block
      {a, firstByte, FC_LOOSE_COPY, 2 * kBlock},  // the first differing block ends it
      {a, longer, FC_SIZE_DIFFERENT, 0},         // lengths differ: nothing is read
      {empty1, empty2, FC_IDENTICAL, 0},         // two empty files: nothing is read
      {block, blockCopy, FC_IDENTICAL, 2 * kBlock},
      {a, dir / "missing", FC_FILE_MISSING, 0},
      {fifo, a, FC_ACCESS_VIOLATION, 0},         // a pipe is refused, not waited on
  };
  for (const Case& c : cases) {
    // A fresh platform for each case, so the counters start at zero.
    TContentReadPlatform platform;
    TScanControl control;
    TContentComparer comparer(platform, control);
    int64_t lastProgress = -1;
    EXPECT_EQ(comparer.CompareContents(c.file1, c.file2,
                                       [&](int64_t done, int64_t) { lastProgress = done; }),
              c.expected)
        << c.file1 << " " << c.file2;
    EXPECT_EQ(platform.BytesRead, c.bytesRead) << c.file2;
    // Zero bytes must also mean no read call was made, not merely reads that returned nothing.
    if (c.bytesRead == 0) {
      EXPECT_EQ(platform.Reads, 0) << c.file2;
    }
    // For an identical pair the last progress report equals the size of one file, so progress
    // counts one side's bytes, not both.
    if (c.expected == FC_IDENTICAL && c.bytesRead > 0) {
      TFileState state;
      ASSERT_TRUE(platform.GetFileState(c.file1, &state).ok());
      EXPECT_EQ(lastProgress, state.Size);
    }
  }
}

// Files opened through their open folders: by the folder's handle on the system's platform, by
// the full path through a wrapper (which then sees and may fail every opening).
TEST(FileCompareTest, FilesOpenedThroughTheirFolders) {
  TTempDir dir;
  const std::string a = dir.File("l/a", kBlock + 100);
  const std::string same = dir.File("r/same", kBlock + 100);
  const std::string lastByte = dir.File("r/last", kBlock + 100);
  testing::OverwriteByte(lastByte, kBlock + 99, 'y');
  const std::string locked = dir.File("r/locked", kBlock + 100);
  const std::string fifo = dir / "r/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  dir.Symlink("r/link", a);
  struct Case {
    std::string right;
    TFileCompareResult expected, throughWrapper;
  };
  const Case cases[] = {
      {same, FC_IDENTICAL, FC_IDENTICAL},
      {lastByte, FC_LOOSE_COPY, FC_LOOSE_COPY},
      {dir / "r/link", FC_IDENTICAL, FC_IDENTICAL},  // a link is followed
      {dir / "r/missing", FC_FILE_MISSING, FC_FILE_MISSING},
      {fifo, FC_ACCESS_VIOLATION, FC_ACCESS_VIOLATION},
      {locked, FC_IDENTICAL, FC_ACCESS_VIOLATION},
  };
  TContentReadPlatform wrapper;
  wrapper.FailOpen = "locked";
  // Each case runs twice, first on the system platform and then on the wrapper, which opens by
  // full path.
  for (TPlatform* platform : {&TPlatform::Default(), static_cast<TPlatform*>(&wrapper)}) {
    std::unique_ptr<TOpenFolder> left, right;
    ASSERT_TRUE(platform->OpenFolder(nullptr, dir / "l", dir / "l", &left).ok());
    ASSERT_TRUE(platform->OpenFolder(nullptr, dir / "r", dir / "r", &right).ok());
    TScanControl control;
    TContentComparer comparer(*platform, control);
    for (const Case& c : cases) {
      const bool wrapped = platform == &wrapper;
      // The wrapper's Opens counter keeps growing across cases, so a snapshot isolates this
      // comparison.
      const int opensBefore = wrapper.Opens;
      TComparedStates states;
      EXPECT_EQ(comparer.CompareContents(a, c.right, {}, &states, left.get(), right.get()),
                wrapped ? c.throughWrapper : c.expected)
          << c.right << (wrapped ? " through the wrapper" : "");
      if (wrapped) {
        // Even with folders given, the wrapper sees at least one opening per comparison.
        EXPECT_GE(wrapper.Opens - opensBefore, 1) << c.right;
      }
      // On the system platform, the opened right file must be the one its path names; for the
      // link, that is whatever the path resolves to.
      if (c.expected == FC_IDENTICAL && !wrapped) {
        TFileState state;
        ASSERT_TRUE(TPlatform::Default().GetFileState(c.right, &state).ok());
        EXPECT_EQ(states.Opened2.Identity, state.Identity);
        EXPECT_TRUE(states.Unchanged());
      }
    }
    // The wrapper refused the last opening, of the locked file by its full path.
    if (platform == &wrapper) {
      // The locked case is the last in the list, so LastFailure still holds its message and that
      // message names the path.
      EXPECT_NE(comparer.LastFailure().Message().find(locked), std::string::npos)
          << comparer.LastFailure().Message();
    }
  }
}

TEST(FileCompareTest, OpenAndReadFailuresAreAccessViolations) {
  TTempDir dir;
  const std::string a = dir.File("a", 2 * kBlock);
  const std::string locked = dir.File("locked", 2 * kBlock);
  const std::string failing = dir.File("failing", 2 * kBlock);
  // Two rounds: one fails the opening of "locked", the other fails a read of "failing".
  for (const bool onOpen : {true, false}) {
    TContentReadPlatform platform;
    (onOpen ? platform.FailOpen : platform.FailRead) = onOpen ? "locked" : "failing";
    TScanControl control;
    TContentComparer comparer(platform, control);
    const std::string other = onOpen ? locked : failing;
    // Either side may be the one that fails.
    EXPECT_EQ(comparer.CompareContents(a, other), FC_ACCESS_VIOLATION);
    // The failure message must name the file that failed, whichever side it was on.
    EXPECT_EQ(comparer.CompareContents(other, a), FC_ACCESS_VIOLATION);
    EXPECT_NE(comparer.LastFailure().Message().find(other), std::string::npos)
        << comparer.LastFailure().Message();
    // The comparer is still good for the next pair.
    EXPECT_EQ(comparer.CompareContents(a, a), FC_IDENTICAL);
  }
}

TEST(FileCompareTest, CancelWhilePausedEndsTheComparison) {
  TTempDir dir;
  const std::string a = dir.File("a", 3 * kBlock);
  const std::string b = dir.File("b", 3 * kBlock);
  TScanControl control;
  // Short pause steps let the paused comparison check the cancel flag often.
  control.PauseStepMilliseconds = 5;
  TContentComparer comparer(TPlatform::Default(), control);
  std::thread canceller;
  int blocks = 0;
  const TFileCompareResult result = comparer.CompareContents(a, b, [&](int64_t, int64_t) {
    // Only the first progress report pauses the comparison and starts the canceller; later calls
    // would only count.
    if (++blocks > 1) return;
    control.PauseRequested = true;
    canceller = std::thread([&] { control.CancelRequested = true; });
  });
  // The join makes sure the cancelling thread has finished before its effect is checked.
  canceller.join();
  EXPECT_EQ(result, FC_CANCELLED);
  // No further block was reported after the pause, so the comparison stopped while paused.
  EXPECT_EQ(blocks, 1);
}

TEST(FileCompareTest, WorkerAnswersACachedPairWithoutOpeningEitherFile) {
  TTempDir dir;
  const std::string a = dir.File("data/a", 10);
  const std::string b = dir.File("data/b", 10);
  TContentReadPlatform platform;
  TCompareCache cache(platform, dir.Dir("settings"));
  TScanControl control;
  TContentComparer comparer(platform, control);
  TRecordingUserInterface ui;
  TJobRunner runner(control);

  TThreadCompareFile first(comparer, &cache, ui);
  first.Init(a, b, true);
  runner.Start([&] { first.Execute(); });
  // The worker runs the comparison on the runner until it finishes.
  runner.RunToEnd(1);
  EXPECT_FALSE(first.cacheHit);
  EXPECT_EQ(first.compareStatus, FC_IDENTICAL);
  EXPECT_EQ(first.ProgressStr.Text(), "processed 10b of 10b");
  // One opening for each file.
  EXPECT_EQ(platform.Opens, 2);
  // Recording is the owner's decision.
  EXPECT_EQ(cache.IdenticalCount(), 0);
  // The test records the identical result in the cache itself, as the worker does not.
  cache.AddCompareCacheLine(a, b, first.compareStatus);

  TThreadCompareFile second(comparer, &cache, ui);
  // The pair is given in reverse order, yet the cache still answers, so lookup does not depend on
  // order.
  second.Init(b, a, true);
  runner.Start([&] { second.Execute(); });
  runner.RunToEnd(1);
  EXPECT_TRUE(second.cacheHit);
  EXPECT_EQ(second.compareStatus, FC_IDENTICAL);
  // The count is still 2, so neither file was opened for the cached pair.
  EXPECT_EQ(platform.Opens, 2);

  TThreadCompareFile missing(comparer, &cache, ui);
  missing.Init(a, dir / "gone", true);
  runner.Start([&] { missing.Execute(); });
  runner.RunToEnd(1);
  EXPECT_FALSE(missing.cacheHit);
  EXPECT_EQ(missing.compareStatus, FC_FILE_MISSING);
  // A missing file sets exceptionCp to "cp7" but leaves no message for the user.
  EXPECT_EQ(missing.exceptionCp, "cp7");
  EXPECT_TRUE(ui.TakeMessages().empty());
}

}  // namespace
}  // namespace tarnfox
