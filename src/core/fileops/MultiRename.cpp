/*
 * Turns two edited lists of names into a rename queue and carries it out inside one folder.
 * BuildRenameQueue pairs the lines by index. RunRenameQueue trims each pair into a TStep, and
 * GroupOfEachStep joins steps whose new name is another step's old name. TRenamer then renames
 * each group either straight or through temporary names, with a roll-back on failure. Outcomes are
 * written back into the caller's queue items by index, so the queue must stay unchanged while the
 * steps are built and run. ListFilesForRename, ReplaceIgnoringCase and AddToLines produce and edit
 * the text the two lists come from.
 */
#include "core/fileops/MultiRename.h"

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <unordered_map>

#include "core/support/Compare.h"
#include "core/support/FileNames.h"
#include "core/support/Wildcard.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

// Splits at '\n' and drops one '\r' before it, so CRLF text gives the same lines. A final line
// break adds no empty line: "a\nb\n" gives "a" and "b", while "a\n\nb" keeps the empty middle
// line. Empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Only blank lines at the end go, each list on its own; blank lines between others keep their
// place, since line i must stay paired with line i.
void DropTrailingBlankLines(std::vector<std::string_view>& lines) {
  while (!lines.empty() && TrimBlanks(lines.back()).empty()) lines.pop_back();
}

// Joins owned lines with '\n' and puts no break after the last, the reverse of SplitLines.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// One rename of the queue, with its names trimmed.
struct TStep {
  // Index of the item in the caller's queue whose outcome this step sets.
  size_t Item;
  std::string Old, New;
  // Full path; it stays empty until ToTemporary succeeds, and RollBack only moves back the steps
  // that have one.
  std::string Temporary;  // while the step's group goes through temporary names
  // True while the file sits under New; RollBack uses it to know which files must first return to
  // their temporary name.
  bool AtNew = false;
};

class TRenamer {
 public:
  // Folder always ends in one "/" so names can be appended directly; the root "/" is kept as it is
  // instead of becoming "//".
  TRenamer(TPlatform& platform, const std::string& folder, IUserInterface& ui)
      : Platform(platform), Folder(folder == "/" ? folder : folder + "/"), UI(ui) {}

  // Renames old names straight to new ones; false when the step failed.
  bool Direct(const TStep& step) {
    // A new name with a "/" puts the file into a subfolder. The folders are created first, and a
    // failure there is left to show up as the rename's own error.
    const std::string target = Folder + step.New;
    if (step.New.find('/') != std::string::npos)
      (void)Platform.CreateDirectories(ExtractFileDir(target));
    return Report(step, Platform.RenameNoReplace(Folder + step.Old, target));
  }

  // Moves every file of a group to a temporary name, then each to its new name; on any
  // failure the whole group goes back to the old names. False when it went back.
  bool ThroughTemporaryNames(std::vector<TStep*>& group) {
    // Every file leaves its old name before any takes a new one, so in a swap of "a" and "b" both
    // names are free when the second pass begins.
    for (TStep* step : group) {
      if (!ToTemporary(*step)) return RollBack(group);
    }
    for (TStep* step : group) {
      const std::string target = Folder + step->New;
      if (step->New.find('/') != std::string::npos)
        (void)Platform.CreateDirectories(ExtractFileDir(target));
      // AtNew is set only after the rename succeeded, so RollBack never moves a file this pass did
      // not place.
      if (!Report(*step, Platform.RenameNoReplace(step->Temporary, target))) return RollBack(group);
      step->AtNew = true;
    }
    return true;
  }

 private:
  bool ToTemporary(TStep& step) {
    // Counter is shared by all groups of one run, so each attempt tries a fresh name. A name that
    // already exists (EEXIST) means trying the next number, and any other error ends the step.
    // After 1000 taken names the step fails.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const std::string name = Folder + ".~tarnfox-rename-" + std::to_string(++Counter);
      const TStatus moved = Platform.RenameNoReplace(Folder + step.Old, name);
      if (moved.ok()) {
        step.Temporary = name;
        return true;
      }
      if (moved.ErrorNumber() != EEXIST) return Report(step, moved);
    }
    return Report(step, TStatus::Error("no free temporary name"));
  }

  // Undoes the group in two passes. Files already at their new names first go back to their
  // temporary names, and then every file with a temporary name returns to its old one. The order
  // matters in a cycle, where one file's new name is another's old name. A file whose move back to
  // its temporary name fails stays at its new name.
  bool RollBack(std::vector<TStep*>& group) {
    for (TStep* step : group) {
      if (step->AtNew && Platform.RenameNoReplace(Folder + step->New, step->Temporary).ok())
        step->AtNew = false;
    }
    for (TStep* step : group) {
      if (step->Temporary.empty() || step->AtNew) continue;
      const TStatus back = Platform.RenameNoReplace(step->Temporary, Folder + step->Old);
      if (!back.ok())
        UI.AddErrorLine(WithReason(Folder + step->Old + " could not get its name back; it is " +
                                       step->Temporary + " now",
                                   back));
    }
    // A group of one reports only its own failure; larger groups get one more line naming the
    // first file and counting the others.
    if (group.size() > 1) {
      UI.AddErrorLine(Folder + group.front()->Old + " and " + std::to_string(group.size() - 1) +
                      " other files that take each other's names were not renamed");
    }
    return false;
  }

  // Returns status.ok(), so callers can pass a rename's status straight through and return the
  // result.
  bool Report(const TStep& step, const TStatus& status) {
    if (!status.ok())
      UI.AddErrorLine(WithReason("Could not rename " + Folder + step.Old + " to " + step.New, status));
    return status.ok();
  }

  TPlatform& Platform;
  const std::string Folder;
  IUserInterface& UI;
  int Counter = 0;
};

// Groups of steps that take each other's names: step j joins step i's group when j's new name
// is i's old one. Union-find over the step indices.
std::vector<size_t> GroupOfEachStep(const std::vector<TStep>& steps) {
  // Each step starts as its own group; root follows parents to the group's representative and
  // halves the path as it goes.
  std::vector<size_t> parent(steps.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  const auto root = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::unordered_map<std::string_view, size_t> byOld;
  // On duplicate old names emplace keeps the first step, so later duplicates are linked only
  // through it.
  for (size_t i = 0; i < steps.size(); ++i) byOld.emplace(steps[i].Old, i);
  // Example: in steps a->b and b->a, step 0's new name "b" is step 1's old name, so the two are
  // joined and the pair goes through temporary names. A chain a->b, b->c forms a group too,
  // although it is no cycle.
  for (size_t j = 0; j < steps.size(); ++j) {
    if (const auto taken = byOld.find(steps[j].New); taken != byOld.end())
      parent[root(j)] = root(taken->second);
  }
  std::vector<size_t> group(steps.size());
  // Resolved to roots again after all unions, so every step of one group gets the same number.
  for (size_t i = 0; i < steps.size(); ++i) group[i] = root(i);
  return group;
}

}  // namespace

std::vector<std::string> ListFilesForRename(TPlatform& platform, const std::string& folder,
                                            const std::string& mask, TRenameSort sort) {
  struct TFile {
    std::string Name;
    TFileTime Written;
  };
  // The masks were written for a system on which "*.*" means every file, dot or none.
  const bool everyFile = mask.empty() || mask == "*.*";
  const TWildcardMask wanted(mask);
  std::vector<TFile> files;
  (void)platform.ListDirectory(folder, [&](const TListingItem& item) {
    // Folders are left out; an item marked both as a directory and as a reparse point is listed
    // like a file.
    const bool isFolder = (item.Attributes & faDirectory) && !(item.Attributes & faReparsePoint);
    if (!isFolder && (everyFile || wanted.Matches(item.Name)))
      files.push_back({std::string(item.Name), item.LastWriteTime});
    return true;
  });
  // Names that differ only in letter case are ordered by their bytes, so the order is the same on
  // every run.
  const auto byName = [](const TFile& a, const TFile& b) {
    return CompareNamesCIThenBytes(a.Name, b.Name) < 0;
  };
  switch (sort) {
    case TRenameSort::Alphabetic:
      std::sort(files.begin(), files.end(), byName);
      break;
    case TRenameSort::Natural:
      std::sort(files.begin(), files.end(), [](const TFile& a, const TFile& b) {
        // Names that StrCmpLogicalW_101 rates equal fall back to byName's order, which keeps the
        // sort total.
        const int c = StrCmpLogicalW_101(a.Name, b.Name);
        return c != 0 ? c < 0 : CompareNamesCIThenBytes(a.Name, b.Name) < 0;
      });
      break;
    case TRenameSort::DateModified:
      std::sort(files.begin(), files.end(), [&byName](const TFile& a, const TFile& b) {
        // Compares seconds first, then nanoseconds; equal times fall back to byName.
        if (a.Written.Seconds != b.Written.Seconds) return a.Written.Seconds < b.Written.Seconds;
        if (a.Written.Nanoseconds != b.Written.Nanoseconds)
          return a.Written.Nanoseconds < b.Written.Nanoseconds;
        return byName(a, b);
      });
      break;
  }
  std::vector<std::string> names;
  for (TFile& file : files) names.push_back(std::move(file.Name));
  return names;
}

bool BuildRenameQueue(std::string_view original, std::string_view modified,
                      std::vector<TRenameItem>* queue) {
  // Cleared first, so a false return leaves an empty queue.
  queue->clear();
  std::vector<std::string_view> before = SplitLines(original), after = SplitLines(modified);
  DropTrailingBlankLines(before);
  DropTrailingBlankLines(after);
  // Example: "a\nb\n" against "A\nb\n\n" gives two lines each once the trailing blanks go, and a
  // queue holding only "a" -> "A", since "b" is unchanged.
  if (before.size() != after.size()) return false;
  for (size_t i = 0; i < before.size(); ++i) {
    // A blank original has no file to rename, whatever its new line says.
    if (TrimBlanks(before[i]).empty() || TrimBlanks(before[i]) == TrimBlanks(after[i])) continue;
    // The lines are stored untrimmed so RenameQueueLine shows them as written; RunRenameQueue
    // trims them later.
    queue->push_back({std::string(before[i]), std::string(after[i]), TRenameItem::TOutcome::Pending});
  }
  return true;
}

std::string RenameQueueLine(std::string_view folderText, const TRenameItem& item) {
  std::string line = std::string(folderText) + " | " + item.OldLine + " -> " + item.NewLine;
  if (item.Outcome == TRenameItem::TOutcome::Renamed) line += " | [OK]";
  if (item.Outcome == TRenameItem::TOutcome::Skipped) line += " | [skipped]";
  return line;
}

std::string ReplaceIgnoringCase(std::string_view text, std::string_view find,
                                std::string_view replacement) {
  // An empty search string leaves the text as it is apart from the trim.
  if (find.empty()) return std::string(TrimBlanks(text));
  std::string lowerText = LowerCaseUtf8(text);
  std::string lowerFind = LowerCaseUtf8(find);
  // The matching below uses positions in the lowered text as positions in the original. That holds
  // only when lowering kept every byte length, so otherwise only ASCII letters are folded, which
  // never changes the length.
  if (lowerText.size() != text.size() || lowerFind.size() != find.size()) {
    // A letter whose lower case has another length: match ASCII letters only.
    const auto asciiLower = [](std::string_view s) {
      std::string out(s);
      for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return out;
    };
    lowerText = asciiLower(text);
    lowerFind = asciiLower(find);
  }
  std::string out;
  size_t from = 0;
  // The search resumes after each replaced occurrence, so a replacement that contains the search
  // text is not matched again. Example: "AbcAbc" with find "B" and replacement "x" gives "AxcAxc".
  for (size_t at; (at = lowerText.find(lowerFind, from)) != std::string::npos;
       from = at + find.size()) {
    out.append(text.substr(from, at - from)).append(replacement);
  }
  out.append(text.substr(from));
  return std::string(TrimBlanks(out));
}

std::string AddToLines(std::string_view text, std::string_view addition, bool atStart) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitLines(text)) {
    // Blank lines are kept as they are, so the line count and the pairing with the other list stay
    // the same.
    if (TrimBlanks(line).empty()) {
      lines.emplace_back(line);
    } else {
      lines.push_back(atStart ? std::string(addition) + std::string(line)
                              : std::string(line) + std::string(addition));
    }
  }
  return std::string(TrimBlanks(JoinLines(lines)));
}

int RunRenameQueue(TPlatform& platform, const std::string& folder, std::vector<TRenameItem>& queue,
                   IUserInterface& ui) {
  std::vector<TStep> steps;
  for (size_t i = 0; i < queue.size(); ++i) {
    TRenameItem& item = queue[i];
    const std::string_view oldName = TrimBlanks(item.OldLine), newName = TrimBlanks(item.NewLine);
    // An empty or unchanged new name is marked Skipped and gets no step.
    if (newName.empty() || newName == oldName) {
      item.Outcome = TRenameItem::TOutcome::Skipped;
      continue;
    }
    steps.push_back({i, std::string(oldName), std::string(newName), {}, false});
  }
  const std::vector<size_t> group = GroupOfEachStep(steps);
  std::unordered_map<size_t, std::vector<TStep*>> groups;
  // Pointers into steps stay valid because steps is not resized after this.
  for (size_t i = 0; i < steps.size(); ++i) groups[group[i]].push_back(&steps[i]);

  TRenamer renamer(platform, folder, ui);
  int renamed = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    // Groups are handled in the order of their first step. Each group is emptied once it is done,
    // so its later steps are passed over.
    std::vector<TStep*>& members = groups[group[i]];
    if (members.empty()) continue;  // done with its group
    const TStep& first = *members.front();
    // A rename that only changes letter case goes through a temporary name even on its own, since
    // on a file system that ignores case the new name counts as taken by the file itself.
    const bool caseOnly = LowerCaseUtf8(first.Old) == LowerCaseUtf8(first.New);
    const bool ok = members.size() == 1 && !caseOnly ? renamer.Direct(first)
                                                     : renamer.ThroughTemporaryNames(members);
    // A group counts as a whole: every member is Renamed or Failed with it, and renamed grows by
    // the group's size.
    for (const TStep* step : members) {
      queue[step->Item].Outcome = ok ? TRenameItem::TOutcome::Renamed : TRenameItem::TOutcome::Failed;
      renamed += ok;
    }
    members.clear();
  }
  return renamed;
}

}  // namespace tarnfox
