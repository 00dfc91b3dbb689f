/*
 * Copies or moves files, links and folders into a destination folder in two stages. PlanTransfer
 * walks the sources with TPlanner to count files and bytes and to list conflicts with existing
 * targets. The caller may set each conflict's Choice before passing the plan to RunTransfer, whose
 * TRunner walks the sources again and acts on them. Moves rename where the file system allows, and
 * otherwise copy and then delete the source. Copied files are written under a hidden partial name
 * and put in place with a rename that refuses a taken name.
 */
#include "core/fileops/Transfer.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <unordered_map>

#include "core/platform/Trash.h"
#include "core/support/FileNames.h"

namespace tarnfox {

namespace {

enum class TItemKind { Missing, File, Link, Folder, Other };

// Any StatItem failure counts as Missing. When stat is given, the stat is written there, so
// callers get size, device and inode from the same call.
TItemKind KindOf(TPlatform& platform, const std::string& path, TItemStat* stat = nullptr) {
  TItemStat local;
  TItemStat& st = stat ? *stat : local;
  if (!platform.StatItem(path, &st).ok()) return TItemKind::Missing;
  if (S_ISDIR(st.Mode)) return TItemKind::Folder;
  if (S_ISREG(st.Mode)) return TItemKind::File;
  if (S_ISLNK(st.Mode)) return TItemKind::Link;
  return TItemKind::Other;
}

// Example: "/a/b//" becomes "/a/b"; "/" stays, since the loop stops at one character.
std::string WithoutFinalSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Entries are appended to *names; the status returned is ListDirectory's.
TStatus ChildNames(TPlatform& platform, const std::string& folder, std::vector<std::string>* names) {
  return platform.ListDirectory(folder, [names](const TListingItem& item) {
    names->emplace_back(item.Name);
    return true;
  });
}

std::string ConflictKey(const std::string& source, const std::string& target) {
  // A NUL cannot occur in a path, so different source and target pairs never give the same key.
  return source + '\0' + target;
}

// The name a file is written under until it is complete: beside its target, hidden, and
// short enough for any file system.
std::string PartialName(const std::string& target) {
  // Example: "/d/report.pdf" gives "/d/.~report.pdf.tarnfox-partial". A name longer than 200 bytes
  // is cut to 200 before the prefix and suffix are added.
  const std::string folder = ExtractFileDir(target);
  std::string name = ExtractFileName(target);
  if (name.size() > 200) name.resize(200);
  return MakeFn(folder, ".~" + name + ".tarnfox-partial");
}

std::string TargetOf(const TTransferPlan& plan, const std::string& source) {
  // A non-empty TargetName renames the single source; when it is empty, the source keeps its own
  // name.
  return MakeFn(plan.Destination,
                plan.TargetName.empty() ? ExtractFileName(source) : plan.TargetName);
}

class TPlanner {
 public:
  TPlanner(TPlatform& platform, TTransferPlan& plan) : Platform(platform), Plan(plan) {
    TItemStat destination;
    // When the destination cannot be stat'ed, DestinationDevice stays empty and no folder is taken
    // as renamed whole.
    if (Platform.StatItem(Plan.Destination, &destination).ok()) DestinationDevice = destination.Device;
  }

  // targetMayExist is false below a folder whose target is free, since nothing can already exist
  // below a new folder; this saves a stat for each item.
  void Item(const std::string& source, const std::string& target, bool targetMayExist) {
    TItemStat st;
    const TItemKind kind = KindOf(Platform, source, &st);
    // Missing sources and special files neither count nor conflict; the runner reports them.
    if (kind == TItemKind::Missing || kind == TItemKind::Other) return;
    const TItemKind taken = targetMayExist ? KindOf(Platform, target) : TItemKind::Missing;
    const bool merge = kind == TItemKind::Folder && taken == TItemKind::Folder;
    // A folder meeting a folder merges without a conflict, and its children are then checked
    // against the existing contents.
    if (taken != TItemKind::Missing && !merge && source != target) {
      Plan.Conflicts.push_back({source, target, kind == TItemKind::Folder,
                                taken == TItemKind::Folder, TConflictChoice::Ask});
    }
    // Files and links each count as one file, with the size from their stat.
    if (kind != TItemKind::Folder) {
      ++Plan.TotalFiles;
      Plan.TotalBytes += st.Size;
      return;
    }
    // A folder moved to a free name on its own file system is renamed whole: nothing inside
    // it is copied, and nothing inside can conflict.
    if (Plan.Kind == TTransferKind::Move && taken == TItemKind::Missing && DestinationDevice &&
        st.Device == *DestinationDevice)
      return;
    std::vector<std::string> names;
    (void)ChildNames(Platform, source, &names);
    for (const std::string& name : names) Item(MakeFn(source, name), MakeFn(target, name), merge);
  }

 private:
  TPlatform& Platform;
  TTransferPlan& Plan;
  std::optional<uint64_t> DestinationDevice;
};

class TRunner {
 public:
  TRunner(TPlatform& platform, const TTransferPlan& plan, TScanControl& control,
          TTransferProgress& progress, IUserInterface& ui, TDeletedFilesLog* log)
      : Platform(platform), Plan(plan), Control(control), Progress(progress), UI(ui), Log(log),
        Verb(plan.Kind == TTransferKind::Move ? "move" : "copy"),
        Done(plan.Kind == TTransferKind::Move ? "moved" : "copied") {
    // Keyed by source and target, so Resolve finds the user's answer for each pair.
    for (const TTransferConflict& c : plan.Conflicts)
      Answers[ConflictKey(c.Source, c.Target)] = c.Choice;
    // The destination's device and inode let Item refuse a source folder that is the destination
    // itself under another path.
    Platform.StatItem(plan.Destination, &DestinationStat);
  }

  TTransferResult Run() {
    // Without a destination folder nothing is tried, and every source counts as failed.
    if (KindOf(Platform, Plan.Destination) != TItemKind::Folder) {
      UI.AddErrorLine("Directory " + Plan.Destination + " not found");
      Result.Failed = static_cast<int64_t>(Plan.Sources.size());
      return Result;
    }
    for (const std::string& given : Plan.Sources) {
      const std::string source = WithoutFinalSlash(given);
      // Checked on the text alone: the destination equals the source or lies below it.
      if (Plan.Destination == source || Plan.Destination.starts_with(source + "/")) {
        Fail(source, TStatus::Error("the destination lies inside it"));
        continue;
      }
      Item(source, TargetOf(Plan, source));
      if (Result.Cancelled) break;
    }
    return Result;
  }

 private:
  bool Stopped() {
    // A true return from WaitWhilePaused marks the run cancelled. The mark stays, so every later
    // Item returns at once.
    if (!Result.Cancelled && Control.WaitWhilePaused()) Result.Cancelled = true;
    return Result.Cancelled;
  }

  void Fail(const std::string& item, const TStatus& why) {
    UI.AddErrorLine(WithReason("Could not " + Verb + " " + item, why));
    ++Result.Failed;
  }

  void Finished(int64_t bytes) {
    ++Result.Transferred;
    Progress.FilesDone.fetch_add(1);
    // BytesBefore sums the sizes of finished files, so progress is that sum plus the current
    // file's bytes. Example: after a 100-byte file, a copy that has reached 30 bytes shows 130.
    Progress.BytesDone.store(BytesBefore + bytes);
    BytesBefore += bytes;
  }

  void Item(const std::string& source, const std::string& target) {
    if (Stopped()) return;
    TItemStat st;
    const TItemKind kind = KindOf(Platform, source, &st);
    Control.SetThreadStatusA(source);
    // Happens when the destination is the source's own folder and the name is unchanged; it counts
    // as skipped, not failed.
    if (source == target) {
      UI.AddErrorLine("Not " + Done + ": " + source + " is already there");
      ++Result.Skipped;
      return;
    }
    switch (kind) {
      case TItemKind::Missing:
        Fail(source, TStatus::Error("it no longer exists"));
        return;
      case TItemKind::Other:
        UI.AddErrorLine("Not " + Done + ": " + source + " is no file, folder or link");
        ++Result.Skipped;
        return;
      case TItemKind::Folder:
        if (st.Device == DestinationStat.Device && st.Inode == DestinationStat.Inode) {
          Fail(source, TStatus::Error("the destination lies inside it"));
          return;
        }
        FolderItem(source, target);
        return;
      case TItemKind::File:
      case TItemKind::Link:
        FileItem(source, target, kind == TItemKind::Link, st.Size);
        return;
    }
  }

  // A move within one file system renames. Returns true when the item was moved; false leaves
  // it to the copy (*tryCopy) or reports the failure.
  bool RenamedInPlace(const std::string& source, const std::string& target, bool* tryCopy) {
    *tryCopy = true;
    // A copy never renames.
    if (Plan.Kind != TTransferKind::Move) return false;
    const TStatus renamed = Platform.RenameNoReplace(source, target);
    if (renamed.ok()) return true;
    // EXDEV (another file system) and EEXIST (the name got taken) fall back to copying, whose
    // final no-replace rename still refuses a taken name. Any other error fails the item.
    if (renamed.ErrorNumber() != EXDEV && renamed.ErrorNumber() != EEXIST) {
      Fail(source, renamed);
      *tryCopy = false;
    }
    return false;
  }

  // The name to write under when `target` is taken, by the user's answer; empty to skip.
  std::string Resolve(const std::string& source, const std::string& target, bool sourceIsFolder) {
    const TItemKind taken = KindOf(Platform, target);
    // A free target is used as it is, and a folder onto a folder merges into it.
    if (taken == TItemKind::Missing || (sourceIsFolder && taken == TItemKind::Folder))
      return target;
    const auto answer = Answers.find(ConflictKey(source, target));
    // A pair without an answer is treated as Ask: it is reported and skipped.
    switch (answer == Answers.end() ? TConflictChoice::Ask : answer->second) {
      case TConflictChoice::Ask:
        UI.AddErrorLine("Not " + Done + ": " + target + " exists");
        break;
      case TConflictChoice::Skip:
        break;
      case TConflictChoice::KeepBoth: {
        const std::string other = MakeFn(ExtractFileDir(target), DTFilename(ExtractFileName(target), Platform));
        if (KindOf(Platform, other) == TItemKind::Missing) return other;
        UI.AddErrorLine("Not " + Done + ": " + other + " exists");
        break;
      }
      case TConflictChoice::Overwrite: {
        // The existing target goes to the trash and is logged; when trashing fails, the item fails
        // and the target is left as it was.
        const TStatus trashed = MoveToTrash(Platform, target);
        if (trashed.ok()) {
          if (Log) Log->LogDeletion(target, true);
          return target;
        }
        Fail(source, trashed);
        return {};
      }
    }
    ++Result.Skipped;
    return {};
  }

  void FolderItem(const std::string& source, const std::string& target) {
    const std::string into = Resolve(source, target, true);
    if (into.empty()) return;
    // The folder still has to be created: a move may rename it whole, and otherwise a new private
    // folder is made.
    if (KindOf(Platform, into) == TItemKind::Missing) {
      bool tryCopy = true;
      if (RenamedInPlace(source, into, &tryCopy)) {
        ++Result.Transferred;
        return;
      }
      if (!tryCopy) return;
      // Only its owner may enter it until its contents are complete and its own permissions set.
      if (TStatus s = Platform.CreatePrivateFolder(into); !s.ok() && s.ErrorNumber() != EEXIST)
        return Fail(source, s);
      // EEXIST from the create is tolerated, but the name must then really be a folder.
      if (KindOf(Platform, into) != TItemKind::Folder) {
        UI.AddErrorLine("Not " + Done + ": " + into + " exists");
        ++Result.Skipped;
        return;
      }
    }
    // Each child goes through Item, so it is resolved against its own target and counted on its
    // own. A cancel returns before the folder's attributes are copied and before a moved source
    // folder is removed.
    std::vector<std::string> names;
    if (TStatus s = ChildNames(Platform, source, &names); !s.ok()) return Fail(source, s);
    for (const std::string& name : names) {
      Item(MakeFn(source, name), MakeFn(into, name));
      if (Result.Cancelled) return;
    }
    // Runs after all children are written, since writing into the folder would change the dates
    // just copied.
    if (TStatus s = Platform.CopyFolderAttributes(source, into); !s.ok())
      UI.AddErrorLine(WithReason("Could not set the dates of " + into, s));
    // Whatever was skipped or failed keeps the source folder in place.
    if (Plan.Kind == TTransferKind::Move) (void)Platform.RemoveFolder(source);
  }

  void FileItem(const std::string& source, const std::string& target, bool link, int64_t size) {
    const std::string into = Resolve(source, target, false);
    if (into.empty()) return;
    bool tryCopy = true;
    // Moved by a rename, so it counts as finished with its stat size.
    if (RenamedInPlace(source, into, &tryCopy)) return Finished(size);
    if (!tryCopy) return;

    // The partial file is written beside the target, so the final rename stays within one folder
    // and one file system.
    const std::string partial = PartialName(into);
    // Links are copied as links. For a file, the callback updates progress and returns false to
    // stop on a cancel; durable is asked for moves, whose source is deleted afterwards.
    const TStatus copied =
        link ? Platform.CopySymlink(source, partial)
             : Platform.CopyFileContents(source, partial, [this](int64_t bytes) {
                   Progress.BytesDone.store(BytesBefore + bytes);
                   return !Stopped();
                 },
                 /*durable=*/Plan.Kind == TTransferKind::Move);
    if (!copied.ok()) {
      // A copy stopped by a cancel is not reported as a failure.
      if (!Result.Cancelled) Fail(source, copied);
      return;
    }
    if (TStatus placed = Platform.RenameNoReplace(partial, into); !placed.ok()) {
      (void)Platform.DeleteFile(partial);
      if (placed.ErrorNumber() == EEXIST) {
        UI.AddErrorLine("Not " + Done + ": " + into + " exists");
        ++Result.Skipped;
      } else {
        Fail(source, placed);
      }
      return;
    }
    if (Plan.Kind == TTransferKind::Move) {
      // The source is deleted only once the copy is in place; a failed delete leaves both files
      // and counts as a failure.
      if (TStatus removed = Platform.DeleteFile(source); !removed.ok()) {
        UI.AddErrorLine(WithReason("Copied " + source + " to " + into + " but could not remove it",
                                   removed));
        ++Result.Failed;
        return;
      }
    }
    Finished(size);
  }

  TPlatform& Platform;
  const TTransferPlan& Plan;
  TScanControl& Control;
  TTransferProgress& Progress;
  IUserInterface& UI;
  TDeletedFilesLog* Log;
  const std::string Verb;
  const std::string Done;
  std::unordered_map<std::string, TConflictChoice> Answers;
  TItemStat DestinationStat;
  int64_t BytesBefore = 0;
  TTransferResult Result;
};

}  // namespace

TTransferPlan PlanTransfer(TPlatform& platform, TTransferKind kind,
                           std::vector<std::string> sources, std::string destination,
                           std::string targetName) {
  TTransferPlan plan;
  plan.Kind = kind;
  // TargetName is used only when there is a single source.
  plan.TargetName = sources.size() == 1 ? std::move(targetName) : std::string();
  // Trailing slashes are removed from every path, so the prefix checks and the targets see one
  // spelling.
  plan.Destination = WithoutFinalSlash(std::move(destination));
  for (std::string& source : sources) source = WithoutFinalSlash(std::move(source));
  plan.Sources = std::move(sources);
  TPlanner planner(platform, plan);
  // Top-level targets may already exist, so each one is stat'ed.
  for (const std::string& source : plan.Sources)
    planner.Item(source, TargetOf(plan, source), true);
  return plan;
}

TTransferResult RunTransfer(TPlatform& platform, const TTransferPlan& plan, TScanControl& control,
                            TTransferProgress& progress, IUserInterface& ui,
                            TDeletedFilesLog* log) {
  // Each call makes a fresh runner, so the answers, counters and progress base start from zero.
  return TRunner(platform, plan, control, progress, ui, log).Run();
}

}  // namespace tarnfox
