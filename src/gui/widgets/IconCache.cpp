#include "gui/widgets/IconCache.h"

#include <QApplication>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>
#include <QThread>
#include <chrono>

namespace tarnfox {

namespace {

constexpr auto kIdleSleep = std::chrono::milliseconds(100);

bool OnGuiThread(const QObject* object) { return QThread::currentThread() == object->thread(); }

QStringList MimeIconNames(const QString& key) {
  if (key.isEmpty()) return {};
  // The key alone decides, not the name that first asked for it, so every name sharing the key
  // gets the same icon. MatchExtension keeps QMimeDatabase away from the file's contents.
  static const QMimeDatabase mimeDb;  // thread-safe; the database is loaded once per process
  const QMimeType mime =
      mimeDb.mimeTypeForFile(QStringLiteral("x") + key, QMimeDatabase::MatchExtension);
  // The default type ("application/octet-stream") means "unknown": show it as a plain file,
  // like a name without extension.
  if (!mime.isValid() || mime.isDefault()) return {};
  return {mime.iconName(), mime.genericIconName()};
}

}  // namespace

TThreadIcons::TThreadIcons(std::function<void()> callback, QObject* parent)
    : QObject(parent), callbackProc(std::move(callback)) {
  // QStyle belongs to the GUI thread, so the fallbacks are taken here once.
  QStyle* style = QApplication::style();
  fileIcon = style->standardIcon(QStyle::SP_FileIcon);
  folderIcon = QIcon::fromTheme(QStringLiteral("folder"), style->standardIcon(QStyle::SP_DirIcon));
  folderPixmap = ToPixmap(folderIcon);
  // Set before the thread starts so that a shutdown waiting for it to turn false cannot see
  // false before the worker ever ran.
  threadRunning = true;
  worker = std::thread([this] { Execute(); });
}

TThreadIcons::~TThreadIcons() {
  {
    std::lock_guard lock(csQ);
    closing = true;
  }
  wakeQ.notify_all();
  if (worker.joinable()) worker.join();
  // Callbacks the worker posted before stopping are dropped with this object by ~QObject.
}

QString TThreadIcons::IconKey(const QString& fileName) {
  const qsizetype nameStart = fileName.lastIndexOf(QLatin1Char('/')) + 1;
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < nameStart) return QString();
  return fileName.mid(dot).toLower();
}

QString TThreadIcons::KeyFor(const QString& fn, bool force) {
  {
    std::lock_guard lock(csL);
    const auto it = linkTargets.constFind(fn);
    if (it != linkTargets.constEnd()) return *it;
  }
  const QString key = IconKey(fn);
  // Recording costs memory per name, so drawing passes (heuristic lookups) skip it.
  if (force || !EnableHeuristics) {
    std::lock_guard lock(csL);
    linkTargets.insert(fn, key);
  }
  return key;
}

std::optional<TThreadIcons::TIconNames> TThreadIcons::KnownNames(const QString& key) const {
  std::lock_guard lock(csD);
  const auto it = iconsDict.constFind(key);
  if (it == iconsDict.constEnd()) return std::nullopt;
  return *it;
}

TThreadIcons::TIconNames TThreadIcons::ResolveNames(const QString& key) {
  if (std::optional<TIconNames> known = KnownNames(key)) return *known;
  const TIconNames names = MimeIconNames(key);
  std::lock_guard lock(csD);
  // Another thread may have resolved the same key meanwhile; both found the same names.
  return *iconsDict.insert(key, names);
}

QIcon TThreadIcons::ThemeIcon(const TIconNames& names) const {
  Q_ASSERT(OnGuiThread(this));
  if (names.isEmpty()) return fileIcon;
  return QIcon::fromTheme(names[0], QIcon::fromTheme(names[1], fileIcon));
}

QPixmap TThreadIcons::ToPixmap(const QIcon& icon) const {
  const QSize size(kIconSize, kIconSize);
  // A device pixel ratio of 1: the pixmap is painted onto off-screen pictures in device pixels.
  QPixmap pm = icon.pixmap(size, 1.0);
  if (pm.isNull() && icon.cacheKey() != fileIcon.cacheKey()) pm = fileIcon.pixmap(size, 1.0);
  if (pm.isNull() || pm.size() == size) return pm;
  // Themes may lack a 16-pixel size; callers lay icons out on a fixed 16-pixel grid.
  QPixmap fitted(size);
  fitted.fill(Qt::transparent);
  const QPixmap scaled =
      pm.size().boundedTo(size) == pm.size()
          ? pm
          : pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter painter(&fitted);
  painter.drawPixmap((kIconSize - scaled.width()) / 2, (kIconSize - scaled.height()) / 2, scaled);
  return fitted;
}

QPixmap TThreadIcons::GetIconForFile(const QString& fileName, bool force) {
  Q_ASSERT(OnGuiThread(this));
  if (closing) return {};
  if (EnableHeuristics) {
    // The common case while drawing: skip the locks entirely.
    const auto cached = pixmaps.constFind(IconKey(fileName));
    if (cached != pixmaps.constEnd()) return *cached;
  }
  const QString key = KeyFor(fileName, force);
  if (const auto cached = pixmaps.constFind(key); cached != pixmaps.constEnd()) return *cached;
  std::optional<TIconNames> names = KnownNames(key);
  if (!names && !force) {
    std::lock_guard lock(csQ);
    iconsQueue.insert(fileName);
    return {};
  }
  if (!names) names = ResolveNames(key);
  return *pixmaps.insert(key, ToPixmap(ThemeIcon(*names)));
}

QPixmap TThreadIcons::FolderIcon() {
  Q_ASSERT(OnGuiThread(this));
  return folderPixmap;
}

void TThreadIcons::ResetQueue() {
  std::lock_guard lock(csQ);
  iconsQueue.clear();
}

QStringList TThreadIcons::DictionaryKeys() const {
  QStringList keys;
  {
    std::lock_guard lock(csD);
    keys = iconsDict.keys();
  }
  keys.sort();
  return keys;
}

void TThreadIcons::Execute() {
  while (!closing) {
    bool resolvedAny = false;
    for (;;) {
      QString name;
      {
        std::lock_guard lock(csQ);
        if (closing || iconsQueue.empty()) break;
        name = *iconsQueue.begin();
        iconsQueue.erase(iconsQueue.begin());
      }
      ResolveNames(KeyFor(name, true));
      resolvedAny = true;
    }
    if (resolvedAny && !closing) {
      // Queued to this object: it lives on the GUI thread, and a call still pending when the
      // object dies is discarded with it.
      QMetaObject::invokeMethod(
          this, [this] {
            if (callbackProc && !closing) callbackProc();
          },
          Qt::QueuedConnection);
      continue;
    }
    // Polling rather than waking on every queued name lets one drawing pass collect all its
    // unknown types into one batch, hence one redraw.
    std::unique_lock lock(csQ);
    wakeQ.wait_for(lock, kIdleSleep, [this] { return closing.load(); });
  }
  threadRunning = false;
}

}  // namespace tarnfox
