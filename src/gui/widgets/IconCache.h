// The small file-type icons shown in the treemap and the list views. Icons are chosen from the
// file NAME alone (its extension through the MIME database and the icon theme): the disk is
// never touched, so drawing a huge tree never stalls on slow or unmounted file systems.
//
// A drawing pass asks for icons without waiting: an unknown type yields a null pixmap and the
// name goes to a queue. A worker thread looks the queued names up in the MIME database (which
// Qt documents as thread-safe) and, once per batch, runs the callback on the GUI thread so that
// the caller redraws with the icons in place. The icon theme is only asked on the GUI thread:
// the worker finds the icon names of a type, and the icon and its pixmap are made from them
// and kept per key when first drawn.
#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace tarnfox {

class TThreadIcons : public QObject {
  Q_OBJECT

 public:
  static constexpr int kIconSize = 16;

  // Starts the worker. `callback`, when set, runs on the GUI thread after each batch of
  // resolved names. Must be created on the GUI thread (it fetches the style's fallback icons).
  explicit TThreadIcons(std::function<void()> callback, QObject* parent = nullptr);
  // Stops and joins the worker; no callback runs after this.
  ~TThreadIcons() override;
  TThreadIcons(const TThreadIcons&) = delete;
  TThreadIcons& operator=(const TThreadIcons&) = delete;

  // GUI thread only. The 16 x 16 icon for the type of `fileName` (a path or a bare name).
  // When the type is not resolved yet: with `force` it is resolved now, otherwise the name is
  // queued for the worker and a null pixmap is returned. Null as well while shutting down.
  QPixmap GetIconForFile(const QString& fileName, bool force);
  // GUI thread only. The 16 x 16 folder icon; always available.
  QPixmap FolderIcon();

  // Drops the names still waiting for the worker.
  void ResetQueue();

  // The keys resolved so far, sorted.
  QStringList DictionaryKeys() const;

  // The key icons are shared under: the lower-case extension of the file-name part ("" when
  // there is none), e.g. "/a/B.TXT" -> ".txt".
  static QString IconKey(const QString& fileName);

  std::atomic<bool> threadRunning{false};
  // With heuristics off, every lookup remembers its name -> key pair, as the worker's do.
  std::atomic<bool> EnableHeuristics{true};

 private:
  // The theme icon names of a key's MIME type, its own before its generic one; empty for a
  // type shown as a plain file.
  using TIconNames = QStringList;

  void Execute();
  // Any thread.
  QString KeyFor(const QString& fn, bool force);
  std::optional<TIconNames> KnownNames(const QString& key) const;
  // The key's names, from the MIME database when not known yet.
  TIconNames ResolveNames(const QString& key);
  // GUI thread only: QIcon::fromTheme is not documented as safe on other threads.
  QIcon ThemeIcon(const TIconNames& names) const;
  QPixmap ToPixmap(const QIcon& icon) const;

  std::mutex csQ;          // iconsQueue, closing wake-up
  mutable std::mutex csD;  // iconsDict
  std::mutex csL;          // linkTargets
  std::condition_variable wakeQ;

  std::set<QString> iconsQueue;          // sorted, no duplicates
  QHash<QString, TIconNames> iconsDict;  // key -> icon names
  QHash<QString, QString> linkTargets;   // name as asked -> key found for it

  // Fetched on the GUI thread at creation, read-only afterwards.
  QIcon fileIcon;
  QIcon folderIcon;

  // GUI thread only.
  QHash<QString, QPixmap> pixmaps;
  QPixmap folderPixmap;

  std::function<void()> callbackProc;
  std::atomic<bool> closing{false};
  std::thread worker;
};

}  // namespace tarnfox
