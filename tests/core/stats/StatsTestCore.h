// A core of its own for the statistics tests, with a folder of the fixture scanned into it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/model/ScanJob.h"
#include "support/Fixture.h"

namespace tarnfox::testing {

struct TStatsTestCore {
  explicit TStatsTestCore(const TTempDir& dir)
      : Core(TPlatform::Default(), UI, dir.Path() + "/settings/", dir.Path() + "/temp/") {
    TPlatform::Default().CreateDirectories(dir.Path() + "/settings");
    TPlatform::Default().CreateDirectories(dir.Path() + "/temp");
  }
  // Scans `folder` to the end; the tree is then ready for the statistics views.
  void Scan(const std::string& folder) {
    const TScanJobResult result = RunScanJob(Core, folder, {}, 5);
    ASSERT_TRUE(result.Started && result.FolderScan && !result.Cancelled) << folder;
  }
  TRecordingUserInterface UI;
  TTarnfoxCore Core;
};

}  // namespace tarnfox::testing
