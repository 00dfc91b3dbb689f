// The "Tarnfox" entry in the file managers' menus for folders. It lives in the current user's
// own files, so that no administrator is needed:
//   - an application entry for folders (`applications/tarnfox-folder.desktop`), which file
//     managers offer under "Open With"; it is what "registered" means;
//   - a Dolphin service menu (`kio/servicemenus/tarnfox.desktop`);
//   - a Nautilus script (`nautilus/scripts/Tarnfox`),
// all under $XDG_DATA_HOME (default ~/.local/share). Each starts the `tarnfox` program beside
// the running one with the folder as its only argument, never through a shell that could read
// the folder's name as code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/platform/Platform.h"

namespace tarnfox {

struct TShellEntryFiles {
  std::string FolderEntry;
  std::string DolphinServiceMenu;
  std::string NautilusScript;
};

TShellEntryFiles ShellEntryFiles(TPlatform& platform);

// The program the entries start: `tarnfox` in the folder of the running executable.
std::string ShellEntryProgram(TPlatform& platform);

bool IsContextMenusRegistered(TPlatform& platform);

// Writes (true) or removes (false) the entries. Returns the messages to show the user, none
// when everything went well; a missing entry is no failure when removing.
std::vector<std::string> RegisterShellExtension(TPlatform& platform, bool add);

// The entries' texts for a given program path.
std::string FolderEntryText(std::string_view program);
std::string DolphinServiceMenuText(std::string_view program);
std::string NautilusScriptText(std::string_view program);

// One argument of a desktop entry's Exec key: quoted, with the characters the key's rules
// reserve escaped, then escaped again as a desktop entry string value.
std::string DesktopExecArgument(std::string_view argument);

}  // namespace tarnfox
