// libFuzzer target: any bytes as a snapshot file, read as the program reads one: the container
// and its header, the body lines, and the load into the tree.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/model/TreeModel.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotBodyReader.h"
#include "core/snapshot/SnapshotLoader.h"
#include "core/support/UserInterface.h"

namespace {

// Each run writes the input to this process's own file: the readers take paths.
const std::string& InputFile() {
  static const std::string path = "/tmp/tarnfox-fuzz-" + std::to_string(getpid()) + ".snapshot";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnfox;
  TPlatform& platform = TPlatform::Default();
  if (!WriteWholeFile(platform, InputFile(),
                      std::string_view(reinterpret_cast<const char*>(data), size))
           .ok())
    return 0;
  TRecordingUserInterface ui;
  const std::string header = ExtendedVolume_ReadHeader(platform, ui, InputFile());
  (void)HeaderValue(header, "root_path");
  (void)HeaderTextToLines(header);

  TSnapshotText lines;
  (void)LoadExtendedVolume(platform, ui, &lines, InputFile());
  SeekSnapshotBody(lines);
  TTreeModel tree;
  tree.ResetEntries();
  tree.ResetDirectories();
  TScanControl control;
  TSnapshotLoader loader(tree, control, lines);
  loader.DiskTreeMap_SearchSnapShot();
  // What was read must hold together: every entry's parent is in the tree.
  for (int32_t i = 0; i < tree.TreeMapEntries.Count(); ++i)
    if (const TDiskTreeMapEntry* e = tree.TreeMapEntries[i]; e && e->ParentNodeIdx)
      (void)e->GetNodeFullPath(tree.PathSeparator);
  return 0;
}
