// Times the snapshot comparison against loading the same two snapshots into the tree.
// From SNAPSHOT it makes a second snapshot in which every 100th file has grown by one byte
// (1 % of the files changed), then compares the two and loads each.
//
//   build/bench/compare_snapshots SNAPSHOT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/compare/SnapshotCompare.h"
#include "core/model/Core.h"
#include "core/model/ScanJob.h"
#include "core/snapshot/ExtendedVolume.h"
#include "core/snapshot/SnapshotLine.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The body of `from` with every 100th file line's size raised by one, written as `to`.
bool WriteChangedCopy(tarnfox::TPlatform& platform, tarnfox::IUserInterface& ui,
                      const std::string& from, const std::string& to) {
  tarnfox::TSnapshotText text;
  if (!tarnfox::LoadExtendedVolume(platform, ui, &text, from).ok()) return false;
  std::vector<std::string> lines;
  std::string_view line;
  int files = 0;
  while (text.ReadLine(&line)) {
    std::string copy(line);
    if (!copy.empty() && copy[0] != '|' && ++files % 100 == 0) {
      tarnfox::TSnapshotFileLine parsed;
      std::string error;
      if (tarnfox::ParseSnapshotFileLine(line, &parsed, &error)) {
        const size_t first = copy.find('|'), second = copy.find('|', first + 1);
        copy = copy.substr(0, first + 1) + std::to_string(parsed.Size + 1) + copy.substr(second);
      }
    }
    lines.push_back(std::move(copy));
  }
  const std::string header = tarnfox::ExtendedVolume_ReadHeader(platform, ui, from);
  return tarnfox::SaveExtendedVolume(platform, to, header, [&](tarnfox::TWritableFile& out) {
           return tarnfox::CompressBodyLines(lines, out);
         }).ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: compare_snapshots SNAPSHOT\n");
    return 2;
  }
  tarnfox::TPlatform& platform = tarnfox::TPlatform::Default();
  tarnfox::TRecordingUserInterface ui;
  const std::string older = argv[1];
  const std::string newer = "/tmp/tarnfox-compare-bench.snapshot";
  if (!WriteChangedCopy(platform, ui, older, newer)) {
    std::fprintf(stderr, "cannot read %s\n", older.c_str());
    return 1;
  }

  auto start = std::chrono::steady_clock::now();
  for (const std::string& file : {older, newer}) {
    tarnfox::TTarnfoxCore core(platform, ui, "/tmp/", "/tmp/");
    tarnfox::RunScanJob(core, file, {}, 5);
  }
  const double loadSeconds = Seconds(start);

  tarnfox::TScanControl control;
  tarnfox::TThreadCompareSnapshots worker(platform, ui, control);
  worker.LeftSource = older;
  worker.RightSource = newer;
  start = std::chrono::steady_clock::now();
  // The phases of the run, as its status text shows them (printed with TARNFOX_BENCH_PHASES).
  std::string lastPhase;
  const bool phases = std::getenv("TARNFOX_BENCH_PHASES") != nullptr;
  tarnfox::RunCompareSnapshots(worker, control, ui, 5, [&](const std::string& status) {
    if (!phases || status.empty() || status[0] == '>' || status == lastPhase) return;
    lastPhase = status;
    std::printf("  %.3f s  %s\n", Seconds(start), status.c_str());
  });
  const double compareSeconds = Seconds(start);
  size_t changed = 0;
  for (const auto& file : worker.MergedFiles) changed += file.Status != tarnfox::Status_Same;
  (void)platform.DeleteFile(newer);

  std::printf("loading both snapshots %.3f s; comparing them %.3f s (%.2fx the loads, target <= 1); "
              "%zu files differ\n",
              loadSeconds, compareSeconds, compareSeconds / loadSeconds, changed);
  return 0;
}
