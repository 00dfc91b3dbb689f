// Fixture trees for tests: a fresh temporary folder per test, removed afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnfox::testing {

class TTempDir {
 public:
  TTempDir();  // creates a new folder under $TMPDIR or /tmp
  explicit TTempDir(const std::string& base);  // ... under `base`
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return Root; }
  // Root joined with a relative path.
  std::string operator/(const std::string& relative) const { return Root + "/" + relative; }

  // Creates a file of `size` bytes (parent folders included); with a non-zero `mtime`
  // (seconds since the Unix epoch) its last-write time is set to that moment.
  std::string File(const std::string& relative, int64_t size = 0, int64_t mtime = 0,
                   char fill = 'x');
  std::string Dir(const std::string& relative);
  std::string Symlink(const std::string& relative, const std::string& target);

 private:
  std::string Root;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Overwrites one byte of a file in place.
void OverwriteByte(const std::string& path, int64_t offset, char value);
// The names in one folder (hidden ones too), sorted.
std::vector<std::string> FolderNames(const std::string& folder);

}  // namespace tarnfox::testing
