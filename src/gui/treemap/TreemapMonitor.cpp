/*
 * Runs a change watcher on the scanned root and applies its batches to the tree on the GUI thread.
 * The watcher's handler only forwards each batch as a queued call, tagged with the generation that
 * was current when that watcher started. StopWatcher raises the generation, so batches queued by a
 * dropped watcher are ignored when they arrive. Applied changes request a relayout through a
 * single-shot timer that spaces relayouts at least kRelayoutMilliseconds apart.
 */
#include "gui/treemap/TreemapMonitor.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <algorithm>

#include "core/model/Core.h"
#include "gui/ViewHost.h"

namespace tarnfox {

TTreemapMonitor::TTreemapMonitor(IViewHost& host, QObject* parent)
    : QObject(parent), Host(host), Changes(host.Core().Platform, host.Core().Tree) {
  // Forwarded as a signal so that whatever holds tree pointers, such as a selection cleared
  // through ForgetRemovedEntry, can let go before the entry is freed.
  Changes.BeforeRemove = [this](TDiskTreeMapEntry* entry) { emit entryRemoving(entry); };
  RelayoutTimer.setSingleShot(true);
  connect(&RelayoutTimer, &QTimer::timeout, this, &TTreemapMonitor::RelayoutNow);
}

TTreemapMonitor::~TTreemapMonitor() { StopWatcher(); }

void TTreemapMonitor::ScanStarting() {
  StopWatcher();
  RelayoutTimer.stop();
  Root.clear();
  // The old tree's folder index is dropped here, and ScanEnded drops it again for the new tree.
  Changes.Forget();
}

void TTreemapMonitor::ScanEnded(const std::string& root) {
  Root = root;
  Changes.Forget();
  if (Active) StartWatcher();
}

void TTreemapMonitor::SetActive(bool active) {
  Active = active;
  if (!active)
    StopWatcher();
  else if (!Watcher && !Root.empty())
    StartWatcher();
}

int32_t TTreemapMonitor::WatchCount() const { return Watcher ? Watcher->WatchCount() : 0; }

void TTreemapMonitor::StartWatcher() {
  const uint64_t generation = Generation;
  // The handler runs on the watcher's thread, which StopWatcher (and so the destructor) joins
  // before this object goes: the batch travels to the GUI thread as an event of this object.
  Watcher = std::make_unique<TChangeMonitor>(
      Host.Core().Platform, Root, [this, generation](TChangeBatch&& batch) {
        // The batch is moved, not copied, into shared storage held by the queued lambda.
        auto shared = std::make_shared<TChangeBatch>(std::move(batch));
        QMetaObject::invokeMethod(
            this, [this, shared, generation] { Apply(*shared, generation); }, Qt::QueuedConnection);
      });
}

void TTreemapMonitor::StopWatcher() {
  ++Generation;
  Watcher.reset();
}

void TTreemapMonitor::Apply(const TChangeBatch& batch, uint64_t generation) {
  // A batch is also ignored when no watcher runs, even if its generation matches.
  if (generation != Generation || !Watcher) return;
  for (const std::string& line : batch.Messages) Host.AddErrorLine(QString::fromStdString(line));
  QElapsedTimer timer;
  timer.start();
  const bool changed = Changes.Apply(batch);
  // Converts nanoseconds to milliseconds: 2,500,000 ns is recorded as 2.5.
  LongestApplyMs = std::max(LongestApplyMs, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  if (changed) RequestRelayout();
}

void ForgetRemovedEntry(TTreemapSelection& selection, const TDiskTreeMapEntry* removed) {
  const auto below = [removed](const TDiskTreeMapEntry* e) {
    // Returns true when `e` is `removed` or lies below it. A null pointer gives false and is left
    // as it is.
    for (; e; e = e->ParentNodeIdx)
      if (e == removed) return true;
    return false;
  };
  for (TDiskTreeMapEntry** p :
       {&selection.HoverNode, &selection.CurrentNode, &selection.SelectedFile,
        &selection.SelectedFolder, &selection.ZoomTargetNode})
    if (below(*p)) *p = nullptr;
}

void TTreemapMonitor::SyncExistingFolder(const std::string& path) {
  // While a watcher runs, its batches bring the change. Before any scan has ended, there is
  // nothing to sync.
  if (Watcher || Root.empty()) return;
  if (Changes.SyncExistingFolder(path)) RequestRelayout();
}

void TTreemapMonitor::RequestRelayout() {
  if (RelayoutTimer.isActive()) return;
  // Never in the same turn of the event loop as the batch: the window gets a tick between
  // applying and drawing.
  const qint64 since = SinceRelayout.isValid() ? SinceRelayout.elapsed() : kRelayoutMilliseconds;
  // The delay is 300 minus the time since the last relayout, never below 0. A relayout 100 ms ago
  // gives 200; one 500 ms ago, or none yet, gives 0, which still goes through the timer.
  RelayoutTimer.start(static_cast<int>(std::max<qint64>(0, kRelayoutMilliseconds - since)));
}

void TTreemapMonitor::RelayoutNow() {
  // The clock restarts before the relayout, so the spacing counts from the start of this one.
  SinceRelayout.start();
  if (Relayout) Relayout();
  emit treeChangedByMonitor();
}

}  // namespace tarnfox
