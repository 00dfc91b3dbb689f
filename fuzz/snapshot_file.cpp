// libFuzzer target: any bytes as a snapshot file, read as the program reads one: the container
// and its header, the body lines, and the load into the tree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/model/TreeModel.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotBodyReader.h"
#include "core/snapshot/SnapshotLoader.h"
#include "core/support/UserInterface.h"

namespace {

constexpr const char* kInputFile = "/fuzz/input.snapshot";

// The readers open files by path: this platform serves the input from memory under one name.
class TInputPlatform final : public tarnfox::TPlatformWrapper {
 public:
  TInputPlatform(const uint8_t* data, size_t size)
      : TPlatformWrapper(tarnfox::TPlatform::Default()), Data(data), Size(size) {}
  tarnfox::TStatus OpenForRead(const std::string& path,
                               std::unique_ptr<tarnfox::TReadableFile>* file) override {
    if (path != kInputFile) return TPlatformWrapper::OpenForRead(path, file);
    *file = std::make_unique<TInput>(Data, Size);
    return tarnfox::TStatus::Ok();
  }

 private:
  struct TInput final : tarnfox::TReadableFile {
    TInput(const uint8_t* data, size_t size) : Data(data), Left(size) {}
    tarnfox::TStatus Read(void* buffer, size_t size, size_t* bytesRead) override {
      *bytesRead = std::min(size, Left);
      std::memcpy(buffer, Data, *bytesRead);
      Data += *bytesRead;
      Left -= *bytesRead;
      return tarnfox::TStatus::Ok();
    }
    const uint8_t* Data;
    size_t Left;
  };
  const uint8_t* Data;
  size_t Size;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnfox;
  TInputPlatform platform(data, size);
  TRecordingUserInterface ui;
  const std::string header = ExtendedVolume_ReadHeader(platform, ui, kInputFile);
  (void)HeaderValue(header, "root_path");
  (void)HeaderTextToLines(header);

  TSnapshotText lines;
  (void)OpenExtendedVolumeBody(platform, ui, &lines, kInputFile,
                               TBodyReading::kOnTheReadersThread);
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
