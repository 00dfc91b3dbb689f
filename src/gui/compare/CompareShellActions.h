// What the context menu of the compare lists asks of the desktop for a path.
#pragma once

#include <QString>

namespace tarnfox {

// A file URL of the folder holding `path`. Without a file manager that can select an item,
// its folder is the next best thing to show.
QString ContainingFolderUrl(const QString& path);

// Starts the user's terminal in `folder`: $TERMINAL, else the first of x-terminal-emulator,
// gnome-terminal, konsole, xfce4-terminal and xterm on the PATH. False when there is none.
bool OpenTerminalIn(const QString& folder);

}  // namespace tarnfox
