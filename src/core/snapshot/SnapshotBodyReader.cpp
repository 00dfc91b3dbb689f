#include "core/snapshot/SnapshotBodyReader.h"

#include <cstdint>
#include <vector>

#include "core/snapshot/SnapshotLine.h"
#include "core/snapshot/SnapshotNames.h"

namespace tarnfox {

namespace {

std::string_view WithoutFinalSeparator(std::string_view path, char separator) {
  if (path.size() > 1 && path.back() == separator) path.remove_suffix(1);
  return path;
}

constexpr size_t kLongestLine = TSnapshotText::kLongestStreamedLine;

// Header-like lines before the body marker are few; a text without the marker is not held
// whole while it is searched for.
constexpr size_t kLongestSnapshotHead = size_t{16} << 20;

// "." and ".." name no entry of their own; a path holding them would place entries elsewhere.
bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

bool HasDotComponent(std::string_view path, char separator) {
  while (!path.empty()) {
    const size_t next = path.find(separator);
    if (IsDotName(path.substr(0, next))) return true;
    if (next == std::string_view::npos) break;
    path.remove_prefix(next + 1);
  }
  return false;
}

std::string WithFinalSeparator(std::string_view path, char separator) {
  std::string out(path);
  if (out.empty() || out.back() != separator) out.push_back(separator);
  return out;
}

class TBodyReader {
 public:
  TBodyReader(TSnapshotText& lines, TScanControl& control, TTreeFeed& feed, std::string* error)
      : Lines(lines), Control(control), Feed(feed), Error(error) {
    // A sink must not hold the tree while the text waits for the disk.
    Lines.SetBeforeReadingHook([this] { Feed.Yield(); });
  }

  ~TBodyReader() {
    Lines.SetBeforeReadingHook(nullptr);
    Feed.Yield();
  }

  bool Run() {
    std::string_view line;
    while (Lines.ReadLine(&line)) {
      if (Control.PauseRequested || Control.StopRequested()) {
        Feed.Yield();  // a sink must not hold the tree while the reader waits
        if (Control.WaitWhilePaused()) return false;
      }
      if (line.empty()) continue;
      if (line.size() > kLongestLine) return Fail("the line is longer than 1 MiB");
      const bool ok = line.front() == '|' ? FolderLine(SnapshotFolderLinePath(line)) : FileLine(line);
      if (!ok) return false;
    }
    for (; !Open.empty(); Open.pop_back()) Feed.CloseFolder();
    return true;
  }

 private:
  bool Fail(const std::string& reason) {
    *Error = "line " + std::to_string(Lines.LineNumber()) + ": " + reason;
    return false;
  }

  bool FileLine(std::string_view line) {
    if (Open.empty()) return Fail("a file line before the first folder line");
    TSnapshotFileLine parsed;
    std::string reason;
    if (!ParseSnapshotFileLine(line, &parsed, &reason)) return Fail(reason);
    // Every folder's total is at most the sum of all sizes: checking that one keeps them all
    // inside 64 bits.
    if (parsed.Size > INT64_MAX - Feed.Fed().Size)
      return Fail("the sizes add up to more than 9223372036854775807 bytes");
    const std::string name = UnescapeSnapshotName(parsed.Name);
    if (IsDotName(name)) return Fail("a file named \"" + name + "\"");
    TSinkFile file;
    file.Name = name;
    file.Size = parsed.Size;
    file.DateM = parsed.DateM;
    file.Blocks = parsed.Blocks;
    // Sums of disk usage must stay inside 64 bits as the sizes' do; blocks that would break
    // that are taken as not recorded.
    if (AllocatedBytes(file) > INT64_MAX - AllocatedFed) file.Blocks = -1;
    AllocatedFed += AllocatedBytes(file);
    if (parsed.HasLinkKey) {
      file.LinkCount = 2;
      file.Device = parsed.Device;
      file.Inode = parsed.Inode;
    }
    Feed.AddFile(file);
    return true;
  }

  bool FolderLine(std::string_view path) {
    const char separator = !Feed.RootSeen() && path.ends_with('\\') ? '\\' : Separator;
    if (HasDotComponent(path, separator))
      return Fail("a folder path with a \".\" or \"..\" component");
    if (Open.empty() && !Feed.RootSeen()) return RootLine(path);
    while (!Open.empty() && !path.starts_with(Open.back())) {
      Feed.CloseFolder();
      Open.pop_back();
    }
    if (Open.empty()) return Fail("a folder outside the snapshot's root folder");
    // A folder lies strictly below the open one: the same path again would nest it in itself.
    if (WithFinalSeparator(path, Separator) == Open.back()) return Fail("a folder listed twice");
    const std::string_view bare = WithoutFinalSeparator(path, Separator);
    const size_t last = bare.find_last_of(Separator);
    const std::string name =
        UnescapeSnapshotName(last == std::string_view::npos ? bare : bare.substr(last + 1));
    ShowProgress(bare);
    TSinkFolder folder;
    folder.Name = name;
    Feed.OpenFolder(folder);
    Open.push_back(WithFinalSeparator(path, Separator));
    return true;
  }

  bool RootLine(std::string_view path) {
    if (path.ends_with('\\')) Separator = '\\';
    const std::string_view bare = WithoutFinalSeparator(path, Separator);
    const std::string name = UnescapeSnapshotName(bare);
    ShowProgress(bare);
    TSinkFolder root;
    root.Name = name;
    root.Separator = Separator;
    Feed.OpenFolder(root);
    Open.push_back(WithFinalSeparator(path, Separator));
    return true;
  }

  void ShowProgress(std::string_view storedPath) {
    Control.SetThreadStatusA(">" + UnescapeSnapshotName(storedPath));
  }

  TSnapshotText& Lines;
  TScanControl& Control;
  TTreeFeed& Feed;
  std::string* Error;
  char Separator = '/';
  int64_t AllocatedFed = 0;
  std::vector<std::string> Open;  // stored paths of the open folders, final separator included
};

}  // namespace

void SeekSnapshotBody(TSnapshotText& lines) {
  std::string_view first;
  lines.HoldText(true);
  lines.Rewind();
  if (lines.ReadLine(&first) && !first.empty() && first.front() == '|') {
    bool found = first == kSnapshotBodyMarker;
    std::string_view line;
    while (!found && lines.Position() < kLongestSnapshotHead && lines.ReadLine(&line))
      found = line == kSnapshotBodyMarker;
    if (!found) lines.Rewind();
  } else {
    lines.Rewind();
  }
  lines.HoldText(false);
}

bool FeedFromSnapshotBody(TSnapshotText& lines, TScanControl& control, TTreeFeed& feed,
                          std::string* error) {
  error->clear();
  return TBodyReader(lines, control, feed, error).Run();
}

}  // namespace tarnfox
