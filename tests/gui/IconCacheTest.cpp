#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QThread>
#include <QtTest>
#include <chrono>
#include <memory>
#include <thread>

#include "gui/widgets/IconCache.h"
#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::TTempDir;
using testing::WriteFileBytes;

QImage Image(const QPixmap& pm) { return pm.toImage().convertToFormat(QImage::Format_ARGB32); }

QImage StyleFileIcon() {
  return Image(QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(QSize(16, 16), 1.0));
}

class IconCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Icons = std::make_unique<TThreadIcons>([this] {
      ++Callbacks;
      CallbackOnGuiThread = QThread::currentThread() == qApp->thread();
    });
    // Let the worker find its queue empty and go to sleep, so that the names asked for next
    // all land in one batch.
    QTest::qWait(20);
  }

  bool WaitForCallback() {
    return QTest::qWaitFor([this] { return Callbacks > 0; }, 3000);
  }

  std::unique_ptr<TThreadIcons> Icons;
  int Callbacks = 0;
  bool CallbackOnGuiThread = false;
};

TEST_F(IconCacheTest, UnknownTypesAreQueuedThenResolvedInOneBatch) {
  const QString pdf = "/no/such/dir/Report.PDF";
  const QString txt1 = "/no/such/dir/notes.txt";
  const QString txt2 = "/elsewhere/OTHER.TXT";
  EXPECT_TRUE(Icons->GetIconForFile(pdf, false).isNull());
  EXPECT_TRUE(Icons->GetIconForFile(txt1, false).isNull());
  EXPECT_TRUE(Icons->GetIconForFile(txt2, false).isNull());
  EXPECT_TRUE(Icons->GetIconForFile(txt1, false).isNull());  // asked again while waiting

  ASSERT_TRUE(WaitForCallback());
  QTest::qWait(300);  // room for a stray second callback
  EXPECT_EQ(Callbacks, 1);
  EXPECT_TRUE(CallbackOnGuiThread);
  EXPECT_EQ(Icons->DictionaryKeys(), (QStringList{".pdf", ".txt"}));

  const QPixmap pdfIcon = Icons->GetIconForFile(pdf, false);
  const QPixmap txtIcon = Icons->GetIconForFile(txt1, false);
  ASSERT_FALSE(pdfIcon.isNull());
  EXPECT_EQ(pdfIcon.size(), QSize(16, 16));
  EXPECT_EQ(txtIcon.size(), QSize(16, 16));
  // One pixmap per type, shared by every name of that type, including ones never asked for.
  EXPECT_EQ(Icons->GetIconForFile(txt2, false).cacheKey(), txtIcon.cacheKey());
  EXPECT_EQ(Icons->GetIconForFile("/x/y/z/new.Txt", false).cacheKey(), txtIcon.cacheKey());

  // Served from the cache: nothing is queued again.
  QTest::qWait(250);
  EXPECT_EQ(Callbacks, 1);
  EXPECT_EQ(Icons->DictionaryKeys(), (QStringList{".pdf", ".txt"}));
}

TEST_F(IconCacheTest, KeysComeFromTheNameNeverFromTheDisk) {
  TTempDir dir;
  // A folder named like a picture, and a file without extension whose contents look like PDF.
  const QString folderLikeFile = QString::fromStdString(dir.Dir("holiday.jpg"));
  const QString pdfContents = QString::fromStdString(dir / "README");
  WriteFileBytes(pdfContents.toStdString(), "%PDF-1.4\n");
  QFile::setPermissions(pdfContents, QFileDevice::Permissions());  // unreadable

  EXPECT_TRUE(Icons->GetIconForFile(folderLikeFile, false).isNull());
  EXPECT_TRUE(Icons->GetIconForFile(pdfContents, false).isNull());
  EXPECT_TRUE(Icons->GetIconForFile("/no/such/file", false).isNull());
  ASSERT_TRUE(WaitForCallback());
  EXPECT_EQ(Icons->DictionaryKeys(), (QStringList{"", ".jpg"}));

  const QPixmap folder = Icons->FolderIcon();
  ASSERT_FALSE(folder.isNull());
  EXPECT_EQ(folder.size(), QSize(16, 16));
  EXPECT_NE(Image(Icons->GetIconForFile(folderLikeFile, false)), Image(folder));
  EXPECT_EQ(Image(Icons->GetIconForFile(pdfContents, false)), StyleFileIcon());
  EXPECT_EQ(Icons->GetIconForFile("/no/such/file", false).cacheKey(),
            Icons->GetIconForFile(pdfContents, false).cacheKey());
}

TEST_F(IconCacheTest, ResetQueueDropsWaitingNames) {
  EXPECT_TRUE(Icons->GetIconForFile("/no/such/a.odt", false).isNull());
  Icons->ResetQueue();
  QTest::qWait(300);
  EXPECT_EQ(Callbacks, 0);
  EXPECT_TRUE(Icons->DictionaryKeys().isEmpty());
  EXPECT_TRUE(Icons->GetIconForFile("/no/such/a.odt", false).isNull());
}

TEST_F(IconCacheTest, NoCallbackAfterDestruction) {
  EXPECT_TRUE(Icons->threadRunning);
  EXPECT_TRUE(Icons->GetIconForFile("/no/such/a.mp3", false).isNull());
  // Without processing events, so the worker's callback is still pending at destruction.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  Icons.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  QTest::qWait(100);
  EXPECT_EQ(Callbacks, 0);
}

// Icons follow the MIME type's icon in the theme, then its generic icon, then the style's.
class IconCacheThemeTest : public IconCacheTest {
 protected:
  void SetUp() override {
    SavedName = QIcon::themeName();
    SavedPaths = QIcon::themeSearchPaths();
    const QString root = QString::fromStdString(Theme.Path());
    QDir().mkpath(root + "/tarnfoxtest");
    WriteFileBytes(Theme / "tarnfoxtest/index.theme",
                   "[Icon Theme]\nName=tarnfoxtest\nDirectories=16x16/mimetypes,48x48/mimetypes\n\n"
                   "[16x16/mimetypes]\nSize=16\nContext=MimeTypes\nType=Fixed\n\n"
                   "[48x48/mimetypes]\nSize=48\nContext=MimeTypes\nType=Fixed\n");
    SaveSolid(root + "/tarnfoxtest/16x16/mimetypes/text-plain.png", 16, Qt::red);
    // Only a large size: the cache must still hand out 16 x 16.
    SaveSolid(root + "/tarnfoxtest/48x48/mimetypes/text-x-generic.png", 48, Qt::blue);
    QIcon::setThemeSearchPaths({root});
    QIcon::setThemeName("tarnfoxtest");
    IconCacheTest::SetUp();
  }
  void TearDown() override {
    Icons.reset();
    QIcon::setThemeName(SavedName);
    QIcon::setThemeSearchPaths(SavedPaths);
  }

  static void SaveSolid(const QString& path, int size, QColor color) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path));
  }

  static QColor Centre(const QPixmap& pm) { return Image(pm).pixelColor(8, 8); }

  TTempDir Theme;
  QString SavedName;
  QStringList SavedPaths;
};

TEST_F(IconCacheThemeTest, ForcedLookupResolvesThroughTheMimeType) {
  const QPixmap txt = Icons->GetIconForFile("/no/such/notes.txt", true);
  const QPixmap c = Icons->GetIconForFile("/no/such/main.c", true);
  const QPixmap unknown = Icons->GetIconForFile("/no/such/file.zzqx", true);
  ASSERT_FALSE(txt.isNull());
  ASSERT_FALSE(c.isNull());
  EXPECT_EQ(Centre(txt), QColor(Qt::red));
  EXPECT_EQ(c.size(), QSize(16, 16));
  EXPECT_EQ(Centre(c), QColor(Qt::blue));  // text/x-csrc has no icon of its own here
  EXPECT_EQ(Image(unknown), StyleFileIcon());
  EXPECT_EQ(Icons->DictionaryKeys(), (QStringList{".c", ".txt", ".zzqx"}));
  QTest::qWait(200);
  EXPECT_EQ(Callbacks, 0);  // resolved in place, nothing went through the worker
}

TEST_F(IconCacheThemeTest, WorkerResolvesThroughTheMimeType) {
  EXPECT_TRUE(Icons->GetIconForFile("/no/such/notes.txt", false).isNull());
  ASSERT_TRUE(WaitForCallback());
  EXPECT_EQ(Centre(Icons->GetIconForFile("/no/such/notes.txt", false)), QColor(Qt::red));
}

}  // namespace
}  // namespace tarnfox
