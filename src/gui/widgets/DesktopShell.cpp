/*
 * Carries out desktop actions for a path. Showing an item or its properties first asks the
 * freedesktop FileManager1 service on the session bus. If no file manager answers, the code falls
 * back to opening the containing folder, or to a message box built from ItemPropertiesText.
 * Terminals and other programs are started detached through QProcess, with their arguments as a
 * list.
 */
#include "gui/widgets/DesktopShell.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace tarnfox {

namespace {

// Calls one method of the desktop's file manager; false when none answered.
bool AskFileManager(const char* method, const QString& path) {
  // Without a session bus, return false so the caller falls back.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusInterface manager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", bus);
  if (!manager.isValid()) return false;
  // Limits the wait for a hung file manager to three seconds; a timeout comes back as an error
  // reply, so the result is false.
  manager.setTimeout(3000);
  // The method takes a list of file URIs and a startup id, which is left empty here.
  const QDBusMessage reply = manager.call(method, QStringList{QUrl::fromLocalFile(path).toString()},
                                          QString());
  return reply.type() == QDBusMessage::ReplyMessage;
}

// Nine letters for owner, group and other in that order; for example, owner read-write, group and
// other read-only gives "rw-r--r--".
QString PermissionsText(QFileDevice::Permissions p) {
  const struct {
    QFileDevice::Permission Bit;
    char Letter;
  } bits[] = {{QFileDevice::ReadOwner, 'r'}, {QFileDevice::WriteOwner, 'w'},
              {QFileDevice::ExeOwner, 'x'},  {QFileDevice::ReadGroup, 'r'},
              {QFileDevice::WriteGroup, 'w'}, {QFileDevice::ExeGroup, 'x'},
              {QFileDevice::ReadOther, 'r'}, {QFileDevice::WriteOther, 'w'},
              {QFileDevice::ExeOther, 'x'}};
  QString text;
  for (const auto& bit : bits) text += p.testFlag(bit.Bit) ? QChar(bit.Letter) : QChar('-');
  return text;
}

}  // namespace

QString ContainingFolderUrl(const QString& path) {
  return QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString();
}

void OpenWithDesktop(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void ShowInFileManager(const QString& path) {
  // The fallback opens the folder without selecting the item.
  if (!AskFileManager("ShowItems", path)) QDesktopServices::openUrl(QUrl(ContainingFolderUrl(path)));
}

QString ItemPropertiesText(const QString& path) {
  const QFileInfo info(path);
  // exists() follows links, so a dangling link fails it; the isSymLink test still gives that link
  // the full report.
  if (!info.exists() && !info.isSymLink()) return "Path: " + path + "\nType: (no longer there)";
  // The link test comes first because isDir and isFile follow the link.
  const QString type = info.isSymLink() ? "link to " + info.symLinkTarget()
                       : info.isDir()   ? "folder"
                       : info.isFile()  ? "file"
                                        : "special file";
  // The default locale groups the digits of the size; in English, 1234567 shows as "1,234,567".
  const QLocale locale;
  const auto when = [](const QDateTime& t) {
    // An invalid time, such as a birth time the file system does not record, shows as "unknown".
    return t.isValid() ? t.toString("yyyy-MM-dd hh:mm:ss") : QString("unknown");
  };
  return "Path: " + path + "\nType: " + type + "\nSize: " + locale.toString(info.size()) +
         " bytes\nModified: " + when(info.lastModified()) + "\nCreated: " +
         when(info.birthTime()) + "\nOwner: " + info.owner() + "\nGroup: " + info.group() +
         "\nPermissions: " + PermissionsText(info.permissions());
}

void ShowItemProperties(QWidget* parent, const QString& path) {
  if (AskFileManager("ShowItemProperties", path)) return;
  QMessageBox::information(parent, "Properties", ItemPropertiesText(path));
}

// Tries TERMINAL first, then the candidates in order, stopping at the first that is found.
// Example: with TERMINAL unset and only konsole installed, the first two lookups give empty
// strings and the third gives konsole's path.
bool OpenTerminalIn(const QString& folder) {
  QString terminal = qEnvironmentVariable("TERMINAL");
  for (const char* candidate :
       {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}) {
    if (!terminal.isEmpty()) break;
    terminal = QStandardPaths::findExecutable(candidate);
  }
  if (terminal.isEmpty()) return false;
  // No arguments; the folder becomes the working directory.
  return QProcess::startDetached(terminal, {}, folder);
}

bool StartProgram(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

}  // namespace tarnfox
