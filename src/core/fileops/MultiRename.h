// Renaming many files of one folder by editing their names as text: the list of original
// names and the edited list, line by line, give a rename queue, which is then carried out.
//
// Carrying out a queue never replaces a file, and marks a line "[OK]" only when that rename
// really happened. Names that other lines of the queue free up can be taken: swaps ("a" to "b"
// and "b" to "a") and cycles go through temporary names, and when any rename of such a group
// fails, every file of the group goes back to its old name. Changes of letter case alone also
// go through a temporary name, so they work on file systems that ignore case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/platform/Platform.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

struct TRenameItem {
  enum class TOutcome { Pending, Renamed, Skipped, Failed };
  std::string OldLine;  // the lines as they stand in the two lists
  std::string NewLine;
  TOutcome Outcome = TOutcome::Pending;
};

enum class TRenameSort { Alphabetic, Natural, DateModified };

// The files (not folders) directly in `folder` whose names match `mask` ("" and "*.*" match
// every file), in the given order: Alphabetic by name, letter case ignored (the order the
// folder lists them in differs from one file system to the next); Natural with runs of digits
// by value ("file2" before "file10"); DateModified oldest first, equal dates by name. Empty for
// a missing folder.
std::vector<std::string> ListFilesForRename(TPlatform& platform, const std::string& folder,
                                            const std::string& mask, TRenameSort sort);

// The queue of two lists' texts: line i of `modified` is the new name of line i of
// `original`. Trailing lines that are blank in both are dropped; lines whose original is blank
// or whose two sides are equal (blanks trimmed, letter case counting) are left out. False, with
// an empty queue, when the line counts differ.
bool BuildRenameQueue(std::string_view original, std::string_view modified,
                      std::vector<TRenameItem>* queue);

// "FOLDER | OLD -> NEW", with " | [OK]" or " | [skipped]" after a rename attempt.
std::string RenameQueueLine(std::string_view folderText, const TRenameItem& item);

// Replaces every occurrence of `find` (letter case ignored) and trims the result of blanks and
// line breaks at both ends.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view find,
                                std::string_view replacement);
// Puts `addition` before (atStart) or after every line that is not blank; trimmed as above.
std::string AddToLines(std::string_view text, std::string_view addition, bool atStart);

// Renames the queue's files inside `folder` and sets each item's outcome: Skipped for an
// empty new name or one equal to the old, Renamed when done, Failed otherwise (the reason goes
// to ui.AddErrorLine). Names are trimmed of blanks as they are read from the lines. Returns
// the number renamed.
int RunRenameQueue(TPlatform& platform, const std::string& folder, std::vector<TRenameItem>& queue,
                   IUserInterface& ui);

}  // namespace tarnfox
