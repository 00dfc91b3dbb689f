// The desktop's Trash, as the freedesktop.org Trash specification 1.0 lays it out, so that the
// file managers list, restore and empty what Tarnfox puts there:
//
//   TRASH/files/NAME              the item itself, moved there by one rename
//   TRASH/info/NAME.trashinfo     "[Trash Info]" LF "Path=" PATH LF "DeletionDate=" DATE LF
//
// TRASH is the home trash, $XDG_DATA_HOME/Trash (~/.local/share/Trash when unset), for items
// on the file system of the home trash; for an item on another file system it is
// TOP/.Trash/UID when TOP/.Trash is a real folder with the sticky bit, else TOP/.Trash-UID,
// TOP being the mount point of that file system. An item never leaves its file system: when
// no trash folder can be made there, nothing is moved and the failure says so.
//
// PATH is the item's original path, absolute in the home trash and relative to TOP in the
// others, with every byte but the unreserved characters of RFC 2396 and "/" percent-encoded.
// DATE is the local time "YYYY-MM-DDThh:mm:ss". NAME is the item's own name, or that name with
// a number added (".2", ".3", … before the extension) when it is taken; the info file is
// created first, exclusively, so two programs trashing at once never share a name.
#pragma once

#include <string>
#include <string_view>

#include "core/platform/Platform.h"

namespace tarnfox {

struct TTrashedItem {
  std::string TrashFolder;  // the folder holding files/ and info/
  std::string Name;         // the item's name in files/
};

// Moves a file, a folder (with everything in it) or a link (not what it points to) to the
// Trash. On failure the item stays where it was, and no info file is left behind.
TStatus MoveToTrash(TPlatform& platform, const std::string& path, TTrashedItem* trashed = nullptr);

// The value of "Path=" for a path.
std::string EncodeTrashInfoPath(std::string_view path);
// The whole info file for a path (already encoded) and a moment.
std::string TrashInfoText(std::string_view encodedPath, TFileTime deletionTime);

}  // namespace tarnfox
