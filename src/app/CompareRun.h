// `tarnfox --compare-files FILE1 FILE2` and `tarnfox --compare-folders LEFT RIGHT`: the
// comparisons without a window, for scripts. No display, no Qt.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/compare/DirectoryCompareRows.h"
#include "core/platform/Platform.h"

namespace tarnfox {

// Compares two files byte by byte (without the comparison cache, as the two-file page does)
// and prints the verdict ("IDENTICAL", "loose copy", "size is different", "access violation")
// on a line of `out`. Exit code as `cmp -s`: 0 identical, 1 different, 2 when the files could
// not be compared (a missing file, the same file twice, a failed read; the reason on `err`).
int RunCompareFiles(TPlatform& platform, const std::string& file1, const std::string& file2,
                    std::FILE* out, std::FILE* err);

struct TCompareFoldersOptions {
  std::string Left, Right;
  std::string Include = "*";  // every file
  std::string Exclude;
  std::string SettingsFolder;  // where the comparison cache lives
  int Workers = 1;  // threads that compare pairs (TThreadCompareX::Workers)
  // The process ends right after the run (see LeaveToExit).
  bool ProcessEndsAfter = false;
};

// Gives up `owned` without freeing it when `processEndsAfter`: the system takes a process's
// memory back at once, where freeing tens of thousands of entries one by one costs a good part of
// a run answered from the comparison cache.
template <class T>
void LeaveToExit(std::unique_ptr<T>& owned, bool processEndsAfter) {
  if (processEndsAfter) (void)owned.release();
}

// An option of a headless run, given as "--NAME VALUE" or "--NAME=VALUE".
struct THeadlessOption {
  const char* Name;   // with its "--"
  std::string* Value;
  const char* Wants;  // what the value is, for "--NAME needs ..."
};

// Stores the values of `options` and appends every other argument that does not begin with
// "--" to *plain. False with a message in *error for an option without its value or an option
// not in `options`.
bool ParseHeadlessArguments(const std::vector<std::string>& arguments,
                            std::initializer_list<THeadlessOption> options,
                            std::vector<std::string>* plain, std::string* error);

// Parses "LEFT RIGHT [--include MASK] [--exclude MASK]" (also --include=MASK). False with a
// message in *error for anything else.
bool ParseCompareFoldersArguments(const std::vector<std::string>& arguments,
                                  TCompareFoldersOptions* options, std::string* error);

// Lists LEFT recursively, compares each file with the one at the same relative path under RIGHT
// (through the comparison cache, which is loaded first and saved at the end) and prints one line
// per left file, "OUTCOME<TAB>RELATIVE PATH", in the scanner's order. In a name "\" is printed
// "\\", and newline, CR and tab as "\n", "\r" and "\t". Exit code 0 when every file is
// identical, 1 otherwise, 2 when the folders could not be compared.
int RunCompareFolders(TPlatform& platform, const TCompareFoldersOptions& options, std::FILE* out,
                      std::FILE* err);


}  // namespace tarnfox
