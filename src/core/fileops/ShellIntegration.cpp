/*
 * Writes and removes the three menu entries that start Tarnfox on a folder, and builds their
 * texts. RegisterShellExtension takes the paths from ShellEntryFiles and the program from
 * ShellEntryProgram, renders each text and writes it through WriteEntry. WriteEntry creates the
 * folder, writes the file and sets its mode, in that order. The quoting helpers keep the program
 * path a single argument: DesktopExecArgument for the desktop entries' Exec keys, ShellQuoted for
 * the shell script.
 */
#include "core/fileops/ShellIntegration.h"

#include "core/model/Folders.h"
#include "core/support/FileNames.h"

namespace tarnfox {

namespace {

// Mode of the application entry, which only needs to be readable.
constexpr uint32_t kPlainFile = 0644;
// Dolphin runs a service menu of the user's own folder only when it is executable, and
// Nautilus lists only executable scripts.
constexpr uint32_t kRunnable = 0755;

// The file manager replaces %f with the path of the one folder chosen.
std::string DesktopExecLine(std::string_view program) {
  return DesktopExecArgument(program) + " %f";
}

// A word for /bin/sh that stays one word whatever it holds: single quotes, with each single
// quote closed, escaped and reopened.
std::string ShellQuoted(std::string_view text) {
  // Example: it's becomes 'it'\''s', which /bin/sh reads back as the single word it's.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

struct TEntry {
  // Points into the caller's TShellEntryFiles, which must outlive the entry.
  const std::string* Path;
  std::string Text;
  uint32_t Mode;
};

TStatus WriteEntry(TPlatform& platform, const TEntry& entry) {
  if (TStatus s = platform.CreateDirectories(ExtractFileDir(*entry.Path)); !s.ok()) return s;
  if (TStatus s = ReplaceWholeFile(platform, *entry.Path, entry.Text); !s.ok()) return s;
  // The mode is set after the text is written, so a file that already existed with another mode
  // gets the wanted one too.
  return platform.SetPermissions(*entry.Path, entry.Mode);
}

// Removes the file when it is there; true when it is gone afterwards.
bool RemoveEntry(TPlatform& platform, const std::string& path) {
  // An absent file counts as removed.
  if (!platform.FileExists(path)) return true;
  return platform.DeleteFile(path).ok();
}

}  // namespace

TShellEntryFiles ShellEntryFiles(TPlatform& platform) {
  const std::string data = XdgDataHome(platform);
  return {MakeFn(data, "applications/tarnfox-folder.desktop"),
          MakeFn(data, "kio/servicemenus/tarnfox.desktop"),
          MakeFn(data, "nautilus/scripts/Tarnfox")};
}

std::string ShellEntryProgram(TPlatform& platform) {
  // Derived from the running executable on every call, so the entries point to the copy that wrote
  // them.
  return MakeFn(ExtractFileDir(platform.ExecutablePath()), "tarnfox");
}

bool IsContextMenusRegistered(TPlatform& platform) {
  // Only the application entry is checked; the Dolphin and Nautilus files do not count.
  return platform.FileExists(ShellEntryFiles(platform).FolderEntry);
}

std::vector<std::string> RegisterShellExtension(TPlatform& platform, bool add) {
  const TShellEntryFiles files = ShellEntryFiles(platform);
  std::vector<std::string> messages;
  if (add) {
    const std::string program = ShellEntryProgram(platform);
    const TEntry entries[] = {
        {&files.FolderEntry, FolderEntryText(program), kPlainFile},
        {&files.DolphinServiceMenu, DolphinServiceMenuText(program), kRunnable},
        {&files.NautilusScript, NautilusScriptText(program), kRunnable},
    };
    // The entries already written stay: each is whole and usable on its own.
    for (const TEntry& entry : entries)
      if (TStatus s = WriteEntry(platform, entry); !s.ok()) {
        // The first failure ends the writing and gives the only message; the entries after it are
        // not attempted.
        messages.push_back(WithReason("Could not open registry", s));
        break;
      }
    return messages;
  }
  // Removal tries all three files whatever fails; the Dolphin and Nautilus files share one
  // message.
  if (!RemoveEntry(platform, files.FolderEntry)) messages.push_back("Could not delete key 1");
  const bool dolphinGone = RemoveEntry(platform, files.DolphinServiceMenu);
  const bool nautilusGone = RemoveEntry(platform, files.NautilusScript);
  if (!dolphinGone || !nautilusGone) messages.push_back("Could not delete key 2");
  return messages;
}

std::string DesktopExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';  // a lone % would start a field code
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

std::string FolderEntryText(std::string_view program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.4\n"
         "Name=Tarnfox\n"
         "GenericName=Disk Space Analyser\n"
         "Comment=Show where the space in this folder went\n"
         "Icon=tarnfox\n"
         "Exec=" + DesktopExecLine(program) + "\n"
         "MimeType=inode/directory;\n"
         "NoDisplay=true\n"
         "Terminal=false\n";
}

std::string DolphinServiceMenuText(std::string_view program) {
  return "[Desktop Entry]\n"
         "Type=Service\n"
         "MimeType=inode/directory;\n"
         "Actions=tarnfox;\n"
         "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
         "\n"
         "[Desktop Action tarnfox]\n"
         "Name=Tarnfox\n"
         "Icon=tarnfox\n"
         "Exec=" + DesktopExecLine(program) + "\n";
}

std::string NautilusScriptText(std::string_view program) {
  return "#!/bin/sh\n"
         "# Starts Tarnfox on the folder chosen in Nautilus, or on the folder shown when none is.\n"
         "# Nautilus passes the names chosen relative to the folder shown, the current folder.\n"
         "program=" + ShellQuoted(program) + "\n"
         "if [ \"$#\" -eq 0 ]; then exec \"$program\" \"$PWD\"; fi\n"
         "case $1 in\n"
         "  /*) exec \"$program\" \"$1\" ;;\n"
         "  *) exec \"$program\" \"$PWD/$1\" ;;\n"
         "esac\n";
}

}  // namespace tarnfox
