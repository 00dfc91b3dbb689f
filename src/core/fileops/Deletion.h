// Deleting files and folders for the tools (file operations, folder comparison, duplicates):
// to the desktop's Trash unless the user asked for a permanent deletion, every deletion
// written to the deleted-files log first. Folders and files follow one rule.
//
// A permanent deletion of a folder removes what is inside it without following links and
// without entering another file system mounted below it; read-only folders inside are made
// writable for their owner first, so that their contents can go.
#pragma once

#include <string>
#include <vector>

#include "core/fileops/DeletedFilesLog.h"
#include "core/platform/Platform.h"
#include "core/support/UserInterface.h"

namespace tarnfox {

enum class TDeletion { ToTrash, Permanently };

// Deletes a file, a link (not what it points to) or a folder with its contents. A path that
// does not exist is no failure. On failure the reason names the path; a folder deleted
// permanently may then have lost part of its contents.
TStatus DeleteItem(TPlatform& platform, const std::string& path, TDeletion how,
                   TDeletedFilesLog* log);

// The empty folders at or below `root`, deepest first, each with a final "/". A folder that
// holds only empty folders is not empty in this pass. A missing root gives none; an empty
// root lists itself. Links and mount points are not entered.
std::vector<std::string> GetEmptyFolders(TPlatform& platform, const std::string& root);

// Removes empty folders at and below `root` pass after pass, until a pass removes none, so
// chains of empty folders go from the leaves up (the root too when it ends up empty). Each
// removal is logged; failures go to ui.AddErrorLine. Returns the number removed.
int DeleteEmptyFoldersUnder(TPlatform& platform, const std::string& root, TDeletedFilesLog* log,
                            IUserInterface& ui);

}  // namespace tarnfox
