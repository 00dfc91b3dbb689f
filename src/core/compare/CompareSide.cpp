/*
 * Resets a side and fills it from a tree feed, which must nest OpenFolder and CloseFolder calls in
 * pairs with the files in between. The sink tracks the innermost open folder, which becomes the
 * parent of each new folder and the owner of each file.
 */
#include "core/compare/CompareSide.h"

namespace tarnfox {

void TCompareSide::Clear() {
  Folders.Clear();
  Files.clear();
  FileStore.clear();
  KeyPaths.clear();
  Separator = '/';
}

void TCompareSideSink::OpenFolder(const TSinkFolder& folder, int32_t level) {
  if (level == 0) Side.Separator = folder.Separator;
  TDirectoryEntry* record = Side.Folders.Add(folder.Name);
  record->ParentIdx = Current;
  // The key path is built here, while the parent chain up to the root is complete.
  Side.KeyPaths.push_back(record->CalcPath('/'));
  Current = record;
}

void TCompareSideSink::AddFile(const TSinkFile& file) {
  TFileEntry& entry = Side.FileStore.emplace_back();
  entry.FileName = std::string(file.Name);
  entry.OwnerFolder = Current;
  entry.Size = file.Size;
  entry.DateM = file.DateM;
  Side.Files.push_back(&entry);
}

void TCompareSideSink::CloseFolder(const TFolderTotals& totals) {
  StoreFolderTotals(Current, totals);
  Current = Current->ParentIdx;
}

}  // namespace tarnfox
