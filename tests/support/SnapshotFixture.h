// Snapshot files for tests, written by the real container writer around chosen body lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/snapshot/ExtendedVolume.h"

namespace tarnfox::testing {

// Writes `path` with a fixed header and `body` as its lines ("|files.v2|" first, as a rule).
inline void WriteSnapshotFile(const std::string& path, const std::vector<std::string>& body) {
  const std::string header = HeaderLinesToText(GenerateHeader(
      "C:\\", "2014-01-01 00:00:00.000", ">x", 0, 0, 0, "1 build:0", "2014-01-01 00:00:00.000"));
  EXPECT_TRUE(SaveExtendedVolume(TPlatform::Default(), path, header, [&](TWritableFile& out) {
                return CompressBodyLines(body, out);
              }).ok());
}

}  // namespace tarnfox::testing
