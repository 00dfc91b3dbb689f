// What the pages ask of the desktop for a path: open it with its program, show it in the file
// manager, show its properties, open a terminal in a folder, start another program. Paths and
// arguments go to the programs as argument lists, never through a shell.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tarnfox {

// A file URL of the folder holding `path`. Without a file manager that can select an item,
// its folder is the next best thing to show.
QString ContainingFolderUrl(const QString& path);

// Opens the file or folder with the desktop's program for it (xdg-open).
void OpenWithDesktop(const QString& path);

// Shows the item selected in the file manager (org.freedesktop.FileManager1 ShowItems); when
// no file manager answers on the session bus, opens the folder that holds it.
void ShowInFileManager(const QString& path);

// The file manager's properties window for the item (ShowItemProperties); when none answers,
// a window of Tarnfox's own with its path, type, size, times, owner and permissions.
void ShowItemProperties(QWidget* parent, const QString& path);

// The facts Tarnfox's own properties window shows, one "Label: value" per line.
QString ItemPropertiesText(const QString& path);

// Starts the user's terminal in `folder`: $TERMINAL, else the first of x-terminal-emulator,
// gnome-terminal, konsole, xfce4-terminal and xterm on the PATH. False when there is none.
bool OpenTerminalIn(const QString& folder);

// Starts a program with these arguments, detached. False when it could not be started.
bool StartProgram(const QString& program, const QStringList& arguments);

}  // namespace tarnfox
