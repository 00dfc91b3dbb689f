/*
 * Test fixture helpers. TTempDir makes a unique folder with mkdtemp and creates files, folders and
 * symlinks under it, adding any missing parent folders. Its destructor deletes the whole tree. The
 * free functions read, write, patch and list files so tests can check results.
 */
#include "support/Fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tarnfox::testing {

// The default base is $TMPDIR when it is set and non-empty, otherwise /tmp.
TTempDir::TTempDir() : TTempDir([] {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp");
}()) {}

TTempDir::TTempDir(const std::string& base) {
  std::string pattern = base + "/tarnfox-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern holds the created path afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  Root = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Folders made unreadable by a test must be opened again before they can be removed.
  for (auto it = fs::recursive_directory_iterator(Root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks are skipped because chmod follows them and would change folders outside Root.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  // Errors go into ec so the destructor never throws.
  fs::remove_all(Root, ec);
}

std::string TTempDir::File(const std::string& relative, int64_t size, int64_t mtime, char fill) {
  std::string path = *this / relative;
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block(64 * 1024, fill);
  // The file is written in 64 KiB blocks: a size of 100000 writes 65536 bytes, then 34464.
  for (int64_t left = size; left > 0; left -= static_cast<int64_t>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(left, block.size())));
  out.close();
  // An mtime of 0 keeps the time the write left; otherwise both access and modification times are
  // set.
  if (mtime != 0) {
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  return path;
}

std::string TTempDir::Dir(const std::string& relative) {
  std::string path = *this / relative;
  fs::create_directories(path);
  return path;
}

std::string TTempDir::Symlink(const std::string& relative, const std::string& target) {
  std::string path = *this / relative;
  fs::create_directories(fs::path(path).parent_path());
  // The target is stored as given, so it may be relative or point nowhere; an existing entry at
  // path throws.
  if (::symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink failed");
  return path;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorting makes the result independent of directory iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

void OverwriteByte(const std::string& path, int64_t offset, char value) {
  // Opening for both input and output keeps the file from being truncated, so only the one byte
  // changes.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.put(value);
}

}  // namespace tarnfox::testing
