// The treemap page's change monitoring: owns the watcher of the scanned folder while the box
// "Monitor changes (experimental)" is checked, brings its batches over to the GUI thread,
// applies each under one hold of the tree lock and relays the picture out at most every
// kRelayoutMilliseconds while changes keep coming.
//
// The watcher lives from the end of a folder scan to the start of the next; checking the box
// in between starts one at once, unchecking drops it at once (batches already on their way are
// dropped with it).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/monitor/TreeChanges.h"
#include "core/treemap/TreemapView.h"

namespace tarnfox {

class IViewHost;
class TDiskTreeMapEntry;

// Clears every pointer of the selection into `removed` or below it.
void ForgetRemovedEntry(TTreemapSelection& selection, const TDiskTreeMapEntry* removed);

class TTreemapMonitor : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRelayoutMilliseconds = 300;

  TTreemapMonitor(IViewHost& host, QObject* parent = nullptr);
  ~TTreemapMonitor() override;

  // A scan or load is about to reset the tree: no watcher until ScanEnded.
  void ScanStarting();
  // A folder scan of `root` has ended: the tree is watched from now on while Active.
  void ScanEnded(const std::string& root);
  // The check box.
  void SetActive(bool active);
  bool Monitoring() const { return Watcher != nullptr; }
  // Blocks until the folders of the tree are watched (changes made before are missed); at
  // once while no watcher runs. For tests and benchmarks.
  void WaitUntilWatching() {
    if (Watcher) Watcher->WaitUntilWatching();
  }
  // The folder index of the tree (see TTreeChanges).
  size_t IndexedFolders() const { return Changes.IndexedFolders(); }
  size_t IndexBytes() const { return Changes.IndexBytes(); }
  size_t WatchBytes() const { return Watcher ? Watcher->WatchBytes() : 0; }
  // Folders watched now (0 while none).
  int32_t WatchCount() const;

  // For the file operations: re-lists one folder into the tree when no watcher runs (one that
  // runs sees the changes itself). Relays the picture out when the tree changed.
  void SyncExistingFolder(const std::string& path);

  // The longest time one batch took to apply, in milliseconds (for the benchmark).
  double LongestApplyMs = 0;

  // Relays out and redraws the tree; set by the page. Called with no lock held.
  std::function<void()> Relayout;

 signals:
  // An entry and everything below it is about to be freed (the tree lock is held): whoever
  // points into the tree lets go now. Connect directly.
  void entryRemoving(tarnfox::TDiskTreeMapEntry* entry);
  // The monitor changed the tree and the picture was relaid out; at most every
  // kRelayoutMilliseconds. A search re-runs here.
  void treeChangedByMonitor();

 private:
  void StartWatcher();
  void StopWatcher();
  void Apply(const TChangeBatch& batch, uint64_t generation);
  void RequestRelayout();
  void RelayoutNow();

  IViewHost& Host;
  TTreeChanges Changes;
  std::unique_ptr<TChangeMonitor> Watcher;
  std::string Root;  // empty while no folder scan has ended
  bool Active = false;
  // Raised whenever a watcher is dropped: batches of an older one are not applied.
  uint64_t Generation = 0;
  QTimer RelayoutTimer;
  QElapsedTimer SinceRelayout;
};

}  // namespace tarnfox
