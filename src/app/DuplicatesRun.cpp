/*
 * Parses the headless duplicate options and runs the duplicate search for scripts.
 * RunFindDuplicates checks each folder, then starts one thread that loads the comparison cache and
 * a worker that lists the files and searches them. On request the main thread polls the shared
 * control's status onto err until the worker is done. After both threads are joined it reports the
 * cache load and the messages the recording interface gathered, prints the groups from the
 * finder's rows and saves the cache.
 */
#include "app/DuplicatesRun.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <thread>

#include "app/CompareRun.h"
#include "core/duplicates/CompareCache.h"
#include "core/duplicates/DuplicateFinder.h"
#include "core/support/FileNames.h"

namespace tarnfox {

bool ParseFindDuplicatesArguments(const std::vector<std::string>& arguments,
                                  TFindDuplicatesOptions* options, std::string* error) {
  // The default stays when the option is not given; an empty value is refused below.
  std::string minSize = std::to_string(options->MinSize);
  if (!ParseHeadlessArguments(arguments,
                              {{"--include", &options->Include, "a mask"},
                               {"--exclude", &options->Exclude, "a mask"},
                               {"--min-size", &minSize, "a number of bytes"}},
                              &options->Folders, error))
    return false;
  const char* end = minSize.data() + minSize.size();
  // The whole string must be a number: "10k" stops early, an empty value fails, and a leading '-'
  // parses but is refused by the sign test.
  const auto [stop, failure] = std::from_chars(minSize.data(), end, options->MinSize);
  if (failure != std::errc() || stop != end || options->MinSize < 0) {
    *error = "--min-size takes a number of bytes, not " + minSize;
    return false;
  }
  if (options->Folders.empty()) {
    *error = "--find-duplicates takes one or more folders";
    return false;
  }
  return true;
}

namespace {

void PrintGroups(const TDuplicateFinder& finder, std::FILE* out) {
  bool inGroup = false;
  for (const TFileEntryDuplicates* row : finder.LvItems) {
    // A separator row opens a group. A newline goes before every group but the first, and the one
    // after the loop closes the last, so each group ends with an empty line.
    if (finder.IsSeparator(row)) {
      if (inGroup) std::fputc('\n', out);
      inGroup = true;
      continue;
    }
    std::fprintf(out, "%s\n", EscapeListedName(row->FullFileName()).c_str());
  }
  if (inGroup) std::fputc('\n', out);
}

}  // namespace

int RunFindDuplicates(TPlatform& platform, const TFindDuplicatesOptions& options, std::FILE* out,
                      std::FILE* err) {
  TDuplicateCollectOptions collect;
  for (const std::string& folder : options.Folders) {
    // Folders are checked in order, and the first missing one ends the run with 2 before any
    // thread starts.
    if (!platform.DirectoryExists(folder)) {
      std::fprintf(err, "Folder not found: %s\n", folder.c_str());
      return 2;
    }
    collect.Folders.push_back(ForceTrailingBackslash(folder));
  }
  collect.Include = options.Include;
  collect.Exclude = options.Exclude;
  collect.MinSize = options.MinSize;

  // The cache is read while the folders are listed; the search waits for it, the listing not.
  auto cache = std::make_unique<TCompareCache>(platform, options.SettingsFolder);
  TStatus loaded;
  // `loaded` is written only by this thread and read only after it is joined.
  std::thread loader([&cache, &loaded] { loaded = cache->EnsureLoaded(); });
  TScanControl control;
  TRecordingUserInterface ui;
  auto finder = std::make_unique<TDuplicateFinder>(platform, control, ui, cache.get());
  finder->Workers = options.Workers;

  std::atomic<bool> working{true};
  std::thread worker([&] {
    TRunningFlagGuard guard{working};
    // The search runs only when collecting the files succeeded.
    if (finder->CollectFiles(collect)) finder->FindDuplicates();
  });
  // The page's status line, rewritten in place as the unattended scan does its own.
  bool shown = false;
  // Polls every 100 ms while `working` is true; the flag is tested again after the sleep so no
  // status is drawn once the worker has finished.
  while (options.ShowProgress && working) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string status = control.GetThreadStatusA();
    if (status.empty() || !working) continue;
    // "\r\033[K" goes back to the start of the line and erases it, so each status overwrites the
    // previous one.
    std::fprintf(err, "\r\033[K%s", status.c_str());
    shown = true;
  }
  // The last status line is erased so that nothing of it stays on a terminal that err shares with
  // out.
  if (shown) std::fputs("\r\033[K", err);
  // Both threads are joined before their results are read.
  worker.join();
  loader.join();

  if (!loaded.ok()) std::fprintf(err, "tarnfox: %s\n", loaded.Message().c_str());
  for (const std::string& line : ui.TakeMessages()) std::fprintf(err, "tarnfox: %s\n", line.c_str());
  for (const std::string& line : ui.TakeErrorLines())
    std::fprintf(err, "tarnfox: %s\n", line.c_str());
  PrintGroups(*finder, out);
  if (TStatus s = cache->SaveCompareCache(); !s.ok())
    std::fprintf(err, "tarnfox: the comparison cache was not saved: %s\n", s.Message().c_str());
  LeaveToExit(finder, options.ProcessEndsAfter);
  LeaveToExit(cache, options.ProcessEndsAfter);
  // 0 also when groups were found; the printed groups carry the result.
  return 0;
}

}  // namespace tarnfox
