/*
 * Asks the desktop for a path's folder as a file URL and starts a terminal in a folder.
 */
#include "gui/compare/CompareShellActions.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace tarnfox {

QString ContainingFolderUrl(const QString& path) {
  return QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString();
}

bool OpenTerminalIn(const QString& folder) {
  QString terminal = qEnvironmentVariable("TERMINAL");
  for (const char* candidate :
       {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}) {
    // $TERMINAL is tried first; the candidates are searched only while no terminal is known.
    if (!terminal.isEmpty()) break;
    terminal = QStandardPaths::findExecutable(candidate);
  }
  if (terminal.isEmpty()) return false;
  // The folder is the working directory; true means a program was found.
  QProcess::startDetached(terminal, {}, folder);
  return true;
}

}  // namespace tarnfox
