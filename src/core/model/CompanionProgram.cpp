/*
 * Locates the Kolvex program file, trying the maker folder first and then the folder named by the
 * installation record. Each failed step returns empty with its own message.
 */
#include "core/model/CompanionProgram.h"

#include <string_view>

#include "core/snapshot/SnapshotText.h"
#include "core/support/FileNames.h"
#include "core/support/Text.h"

namespace tarnfox {

namespace {

// The non-empty lines after "[installation_path]" up to the next section, joined and trimmed.
std::string InstallationPath(const std::string& record) {
  const std::vector<std::string> lines = SplitTextLines(record);
  std::string path;
  bool inSection = false;
  for (const std::string& line : lines) {
    // The header test comes before the append, so a following section ends the path: the lines
    // "[installation_path]", "/a", "", "[x]" give "/a".
    if (inSection && line.starts_with('[')) break;
    if (inSection && !line.empty()) path += (path.empty() ? "" : "\n") + line;
    if (line == "[installation_path]") inSection = true;
  }
  return std::string(TrimBlanks(path));
}

}  // namespace

std::string FindKolvexProgram(TPlatform& platform, const std::string& appSettingsPath,
                              std::string* message, const std::string& makerFolder) {
  std::string folder = makerFolder;
  if (!platform.DirectoryExists(folder)) {
    const std::string recordFile = MakeFn(appSettingsPath, "tavlin software/kolvex.install.ini");
    std::string record;
    if (!platform.FileExists(recordFile) || !ReadWholeFile(platform, recordFile, &record).ok()) {
      *message = "Kolvex is not installed";
      return {};
    }
    folder = InstallationPath(record);
    if (folder.empty()) {
      *message = "Kolvex is not installed (2)";
      return {};
    }
  }
  // Checked again because the folder read from the record may not exist.
  if (!platform.DirectoryExists(folder)) {
    *message = "Kolvex not found";
    return {};
  }
  const std::string program = MakeFn(folder, "kolvex");
  if (!platform.FileExists(program)) {
    *message = "Kolvex not found (2)";
    return {};
  }
  // Cleared on success, so a caller can tell that an empty message means the program was found.
  message->clear();
  return program;
}

}  // namespace tarnfox
