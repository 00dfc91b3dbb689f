/*
 * Checks three lists: TListX, which holds pointers it does not own; TObjectListX, which owns its
 * items through unique_ptr; and TThreadStringList, a string list guarded by a lock. TItem counts
 * its own destruction through an optional counter so the tests can see which list frees what, and
 * ByValue is the comparison all pointer sorts use. The thread tests check that LockAndAdd loses
 * nothing and that readers never see half of a SetText. They also check that LockList keeps other
 * threads out until UnlockList.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/support/Compare.h"
#include "core/support/Lists.h"

namespace tarnfox {
namespace {

struct TItem {
  // With a null counter the destructor counts nothing, as for the items the reference lists only
  // point at.
  explicit TItem(float value, int* destroyed = nullptr) : Value(value), Destroyed(destroyed) {}
  ~TItem() {
    if (Destroyed) ++*Destroyed;
  }
  float Value;
  int* Destroyed;
};

// Passes the items' values to CompareSingle, so a NaN value compares smaller from both sides.
int ByValue(const TItem* a, const TItem* b) { return CompareSingle(a->Value, b->Value); }

TEST(ListsX, ReferenceListAddsFindsDeletesAndSorts) {
  TItem a(3), b(1), c(2), stranger(0);
  TListX<TItem> list;
  // Add returns the index of the new entry.
  EXPECT_EQ(list.Add(&a), 0);
  EXPECT_EQ(list.Add(&b), 1);
  EXPECT_EQ(list.LockAndAdd(&c), 2);
  EXPECT_EQ(list.IndexOf(&c), 2);
  EXPECT_EQ(list.IndexOf(&stranger), -1);

  list.Sort(ByValue);
  EXPECT_EQ(list[0], &b);
  EXPECT_EQ(list[1], &c);
  EXPECT_EQ(list[2], &a);
  // The arguments are swapped, so this sort puts the largest value first.
  list.SortX([](const TItem* x, const TItem* y) { return ByValue(y, x); });
  EXPECT_EQ(list[0], &a);

  // Deleting from a reference list drops only the pointer; the item itself lives on the stack.
  list.Delete(0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf(&a), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(ListsX, SortSurvivesAnInconsistentComparison) {
  // CompareSingle calls a NaN smaller than everything from both sides; std::sort could then
  // walk past the vector's ends. Only the numbers need to end up in order around the NaNs.
  std::mt19937 random(7);
  std::vector<std::unique_ptr<TItem>> items;
  TListX<TItem> list;
  for (int i = 0; i < 5000; ++i) {
    // Every seventh value is a NaN.
    const float value = i % 7 == 0 ? std::nanf("") : static_cast<float>(random() % 100);
    items.push_back(std::make_unique<TItem>(value));
    list.Add(items.back().get());
  }
  list.Sort(ByValue);
  ASSERT_EQ(list.Count(), 5000);
  // With the count still 5000 and each distinct pointer found, the sort neither lost nor
  // duplicated an entry.
  for (const auto& item : items) EXPECT_NE(list.IndexOf(item.get()), -1);
}

TEST(ListsX, ObjectListDestroysWhatItOwns) {
  int destroyed = 0;
  {
    TObjectListX<TItem> list;
    for (int i = 0; i < 4; ++i)
      list.Add(std::make_unique<TItem>(static_cast<float>(4 - i), &destroyed));
    list.Sort(ByValue);
    EXPECT_EQ(list[0]->Value, 1);
    EXPECT_EQ(list.IndexOf(list[3]), 3);
    list.Delete(0);
    // Deleting from the owning list destroys the item.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(list[0]->Value, 2);
    list.Clear();
    EXPECT_EQ(destroyed, 4);
    list.LockAndAdd(std::make_unique<TItem>(9.0f, &destroyed));
  }
  // The list's destructor frees the one item added after Clear.
  EXPECT_EQ(destroyed, 5);
}

TEST(ListsX, LockAndAddFromManyThreadsLosesNothing) {
  TListX<TItem> list;
  TItem item(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) list.LockAndAdd(&item);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(list.Count(), 40000);
}

TEST(ListsThreadStringList, TextAndSetText) {
  struct Case {
    const char* In;
    std::vector<std::string> Lines;
    const char* Out;
  };
  // Line breaks may be "\n", "\r\n" or "\r", and a break at the very end adds no empty line. Text
  // joins the lines with "\n" and no final break.
  const std::vector<Case> cases = {
      {"", {}, ""},
      {"Scanning /home", {"Scanning /home"}, "Scanning /home"},
      {"a\nb\n", {"a", "b"}, "a\nb"},
      {"a\r\nb\rc", {"a", "b", "c"}, "a\nb\nc"},
      {"\n\nx", {"", "", "x"}, "\n\nx"},
      {"one line after several", {"one line after several"}, "one line after several"},
      {"\r\n", {""}, ""},
  };
  TThreadStringList list;
  for (const Case& c : cases) {
    // The same list is reused, so SetText must replace the earlier lines rather than add to them.
    list.SetText(c.In);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
    EXPECT_EQ(lines, c.Lines) << c.In;
    EXPECT_EQ(list.Text(), c.Out);
  }
}

TEST(ListsThreadStringList, LineOperationsTolerateStaleIndexes) {
  TThreadStringList list;
  list.Add("beta");
  list.Add("Alpha");
  list.Insert(0, "gamma");
  // An insert index past the end appends.
  list.Insert(99, "delta");
  EXPECT_EQ(list.Text(), "gamma\nbeta\nAlpha\ndelta");
  EXPECT_EQ(list.IndexOf("Alpha"), 2);
  // IndexOf matches case exactly.
  EXPECT_EQ(list.IndexOf("alpha"), -1);
  list.Sort();
  EXPECT_EQ(list.Text(), "Alpha\nbeta\ndelta\ngamma");
  // Out-of-range indexes are ignored by Delete, and Get returns an empty string for them.
  list.Delete(7);
  list.Delete(-1);
  EXPECT_EQ(list.Get(4), "");
  list.Delete(0);
  EXPECT_EQ(list.Get(0), "beta");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(ListsThreadStringList, ReadersSeeWholeTextsOnly) {
  TThreadStringList status;
  status.SetText("0 files\n0 folders");
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int i = 1; i <= 20000; ++i)
      status.SetText(std::to_string(i) + " files\n" + std::to_string(i) + " folders");
    done = true;
  });
  int torn = 0;
  while (!done) {
    const std::string text = status.Text();
    const size_t split = text.find(" files\n");
    // The 7 skips " files\n"; a text mixing two SetText calls would show different counts in its
    // two lines.
    if (split == std::string::npos || text.substr(split + 7) != text.substr(0, split) + " folders")
      ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(status.Text(), "20000 files\n20000 folders");
}

TEST(ListsThreadStringList, LockListHoldsOtherThreadsOff) {
  TThreadStringList list;
  std::vector<std::string>& lines = list.LockList();
  list.Add("own thread");  // the holder may still call operations
  // This Add has to wait until UnlockList, so after 20 ms the vector still holds only the holder's
  // line.
  std::thread other([&] { list.Add("other thread"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(lines.size(), 1u);
  list.UnlockList();
  other.join();
  // The other thread's line arrives only after the lock is released, so it comes second.
  EXPECT_EQ(list.Text(), "own thread\nother thread");
}

}  // namespace
}  // namespace tarnfox
