// load_snapshot SNAPSHOT: loads a snapshot into the tree the way the program opens one (the
// same scan job, on its worker thread) and prints the wall time and the number of entries.
// bench/scan-vs-peers.sh times the whole process next to ncdu's import of its own export.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/model/Core.h"
#include "core/model/ScanJob.h"
#include "core/support/UserInterface.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SNAPSHOT\n", argv[0]);
    return 2;
  }
  std::error_code error;
  const std::string path = std::filesystem::absolute(argv[1], error).string();
  if (error || !std::filesystem::is_regular_file(path)) {
    std::fprintf(stderr, "load_snapshot: no such file: %s\n", argv[1]);
    return 2;
  }

  tarnfox::TRecordingUserInterface ui;
  tarnfox::TTarnfoxCore core(tarnfox::TPlatform::Default(), ui, "/tmp/", "/tmp/");

  const auto start = std::chrono::steady_clock::now();
  const tarnfox::TScanJobResult result = tarnfox::RunScanJob(core, path, {}, 1);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  if (!result.Started || result.FolderScan) {
    std::fprintf(stderr, "load_snapshot: %s was not loaded as a snapshot\n", path.c_str());
    return 1;
  }
  if (!result.LoadError.empty()) {
    std::fprintf(stderr, "load_snapshot: %s\n", result.LoadError.c_str());
    return 1;
  }
  std::printf("loaded %d entries in %.3f s\n", static_cast<int>(core.Tree.TreeMapEntries.Count()),
              elapsed.count());
  return 0;
}
