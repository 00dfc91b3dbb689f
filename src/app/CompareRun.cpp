/*
 * Runs the file and folder comparisons without a window and writes plain text results for scripts.
 * RunCompareFiles checks that both files exist and are not one location, asks TContentComparer
 * once and maps its verdict to an exit code. RunCompareFolders checks the folders, lists the left
 * one through TScan and lets TThreadCompareX compare each file with its partner on the right
 * through the comparison cache. It then prints one line per entry and saves the cache.
 * ParseHeadlessArguments is the option reader that ParseCompareFoldersArguments and the duplicates
 * run build on.
 */
#include "app/CompareRun.h"

#include <array>

#include "core/compare/DirectoryCompare.h"
#include "core/compare/FileListScanner.h"
#include "core/duplicates/CompareCache.h"
#include "core/duplicates/FileCompare.h"
#include "core/support/FileNames.h"

namespace tarnfox {

int RunCompareFiles(TPlatform& platform, const std::string& file1, const std::string& file2,
                    std::FILE* out, std::FILE* err) {
  // Both files are checked before anything is read; the first missing one is reported and ends the
  // run with 2.
  for (const std::string& file : {file1, file2}) {
    if (!platform.FileExists(file)) {
      std::fprintf(err, "file: %s not found\n", file.c_str());
      return 2;
    }
  }
  // Compared with itself a file is identical, and a script would take that as leave to delete
  // one of "the two".
  if (IsSameLocation(platform, file1, file2)) {
    std::fputs("File 1 and 2, both refer to the same file.\n", err);
    return 2;
  }
  TScanControl control;
  TContentComparer comparer(platform, control);
  const TFileCompareResult result = comparer.CompareContents(file1, file2);
  std::fprintf(out, "%s\n", CompareStatusToString(result).c_str());
  // A loose copy and a size difference both mean "different" (1). Every other verdict means the
  // comparison itself failed (2), with the comparer's failure written to err when it has one.
  switch (result) {
    case FC_IDENTICAL:
      return 0;
    case FC_LOOSE_COPY:
    case FC_SIZE_DIFFERENT:
      return 1;
    default:
      if (!comparer.LastFailure().ok())
        std::fprintf(err, "tarnfox: %s\n", comparer.LastFailure().Message().c_str());
      return 2;
  }
}

bool ParseHeadlessArguments(const std::vector<std::string>& arguments,
                            std::initializer_list<THeadlessOption> options,
                            std::vector<std::string>* plain, std::string* error) {
  // Each argument is tried against every option. An exact name takes the following argument as its
  // value; "name=value" takes the text after the '='.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    const THeadlessOption* matched = nullptr;
    for (const THeadlessOption& option : options) {
      const std::string_view name = option.Name;
      if (a == name) {
        // A name given as the last argument has no value to take and fails.
        if (i + 1 >= arguments.size()) {
          *error = a + " needs " + option.Wants;
          return false;
        }
        *option.Value = arguments[++i];
        matched = &option;
      } else if (a.starts_with(name) && a.size() > name.size() && a[name.size()] == '=') {
        *option.Value = a.substr(name.size() + 1);
        matched = &option;
      }
    }
    if (matched) continue;
    // Anything else starting with "--" is refused. Single-dash and plain arguments go to *plain in
    // their order.
    if (a.starts_with("--")) {
      *error = "unknown option " + a;
      return false;
    }
    plain->push_back(a);
  }
  return true;
}

bool ParseCompareFoldersArguments(const std::vector<std::string>& arguments,
                                  TCompareFoldersOptions* options, std::string* error) {
  std::vector<std::string> folders;
  if (!ParseHeadlessArguments(arguments,
                              {{"--include", &options->Include, "a mask"},
                               {"--exclude", &options->Exclude, "a mask"}},
                              &folders, error))
    return false;
  // Exactly two plain arguments: the first is the left folder, the second the right.
  if (folders.size() != 2) {
    *error = "--compare-folders takes a left and a right folder";
    return false;
  }
  options->Left = folders[0];
  options->Right = folders[1];
  return true;
}

int RunCompareFolders(TPlatform& platform, const TCompareFoldersOptions& options, std::FILE* out,
                      std::FILE* err) {
  if (!platform.DirectoryExists(options.Left)) {
    std::fprintf(err, "Left directory not found: %s\n", options.Left.c_str());
    return 2;
  }
  if (!platform.DirectoryExists(options.Right)) {
    std::fprintf(err, "Right directory not found: %s\n", options.Right.c_str());
    return 2;
  }
  // A folder compared with itself would report every file identical, so this is refused with 2.
  if (IsSameLocation(platform, options.Left, options.Right)) {
    std::fputs("Directories point to the same location\n", err);
    return 2;
  }
  // The left root is also the prefix that RelativeFolderOf strips from each entry below.
  const std::string left = ForceTrailingBackslash(options.Left);
  const std::string right = ForceTrailingBackslash(options.Right);

  // Held by unique_ptr so LeaveToExit can release it without freeing it at the end.
  auto cache = std::make_unique<TCompareCache>(platform, options.SettingsFolder);

  TScanControl control;
  TScan scan(platform, &control);
  scan.paths = left;
  // The scan target is the single left folder, not a list of paths.
  scan.pathsIsOneFolder = true;
  scan.Workers = options.Workers;
  scan.SetInclusions(options.Include, options.Exclude);
  scan.RecordDates = false;  // the lines print no dates
  TContentComparer comparer(platform, control);
  TThreadCompareX compare(platform, control, comparer, cache.get());
  compare.Workers = options.Workers;
  auto entries = std::make_unique<TComparedEntries>();
  // Fills entries with one entry per left file in scanner order. A failed cache load is reported,
  // but the comparison has run all the same.
  compare.ListAndCompare(scan, left, right, entries.get());
  if (!compare.CacheLoad.ok())
    std::fprintf(err, "tarnfox: %s\n", compare.CacheLoad.Message().c_str());

  bool allIdentical = true;
  std::string text;
  // The texts of the outcomes, made once each rather than once a line, and the escaped folder
  // part of the lines, made once a folder (its records come together and share its name).
  std::array<std::string, 256> outcomes;
  const TSharedFolder* folder = nullptr;
  std::optional<std::string> folderText;
  for (const TFileEntryCompare* entry : *entries) {
    const TFileCompareResult status = entry->Status();
    if (status != FC_IDENTICAL) allIdentical = false;
    // Indexed by the status value: the first line with a status builds its text plus the tab, and
    // later lines reuse it.
    std::string& outcome = outcomes[status];
    if (outcome.empty()) outcome = CompareStatusToString(status).append(1, '\t');
    text.append(outcome);
    // The folder text is rebuilt only when this entry's folder differs by value from the previous
    // entry's.
    if (!folder || !(entry->Path == *folder)) {
      folder = &entry->Path;
      folderText.reset();
      // When RelativeFolderOf gives no relative folder, folderText stays empty and the line
      // carries only the outcome and its tab.
      if (const std::optional<std::string_view> relative = RelativeFolderOf(*entry, left))
        AppendEscapedListedName(folderText.emplace(), *relative);
    }
    // Escaped a part at a time: escaping works byte by byte.
    if (folderText) {
      text.append(*folderText);
      AppendEscapedListedName(text, entry->FileName);
    }
    text.append(1, '\n');
    // Output goes out in chunks of at least 64 KiB instead of line by line; whatever is left is
    // written after the loop.
    if (text.size() < 65536) continue;
    std::fwrite(text.data(), 1, text.size(), out);
    text.clear();
  }
  std::fwrite(text.data(), 1, text.size(), out);
  // The cache is saved whatever the verdicts. A failed save is reported but does not change the
  // exit code.
  if (TStatus s = cache->SaveCompareCache(); !s.ok())
    std::fprintf(err, "tarnfox: the comparison cache was not saved: %s\n", s.Message().c_str());
  LeaveToExit(cache, options.ProcessEndsAfter);
  LeaveToExit(entries, options.ProcessEndsAfter);
  // Any entry that is not identical gives 1; a left folder without files gives 0.
  return allIdentical ? 0 : 1;
}

}  // namespace tarnfox
