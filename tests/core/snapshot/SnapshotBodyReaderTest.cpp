/*
 * Feeds malformed snapshot bodies through FeedFromSnapshotBody. Each one must fail with the exact
 * message naming its line, and the files accepted before that line must still reach the sink. Each
 * case builds its own text, control, sink and feed, so nothing carries over between cases.
 */
#include "core/snapshot/SnapshotBodyReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tarnfox {
namespace {

// Counts what reaches the sink.
struct TCountingSink : ITreeSink {
  // Only counts are kept, because the cases check how far the read got, not what was read.
  void OpenFolder(const TSinkFolder&, int32_t) override { ++Folders; }
  void AddFile(const TSinkFile&) override { ++Files; }
  void CloseFolder(const TFolderTotals&) override {}
  int Folders = 0, Files = 0;
};

// This is the common tail of a file line after its name and size, so only the name or the size
// decides whether a line is rejected.
const std::string kTimes = "|2014-01-01 10:00:00.000|2014-01-01 10:00:00.000|32";

// Hostile bodies end the read with a message naming the line; what came before stays.
TEST(SnapshotBodyReaderTest, HostileLinesStopTheReadNamingTheLine) {
  const struct {
    std::string Body;
    std::string Error;
    int FilesBefore;
  } cases[] = {
      {"|/r/\nok|1" + kTimes + "\nneg|-5" + kTimes + "\n", "line 3: the size \"-5\" is negative", 1},
      {"|/r/\nbig|9223372036854775000" + kTimes + "\nmore|1000" + kTimes + "\n",
       "line 3: the sizes add up to more than 9223372036854775807 bytes", 1},
      {"|/r/\n|/r/../etc/\n", "line 2: a folder path with a \".\" or \"..\" component", 0},
      {"|/r/./\n", "line 1: a folder path with a \".\" or \"..\" component", 0},
      {"|/r/\n..|1" + kTimes + "\n", "line 2: a file named \"..\"", 0},
      {"|/r/\nok|1" + kTimes + "\n|/rx/\n", "line 3: a folder outside the snapshot's root folder", 1},
      {"|/r/\n" + std::string((1 << 20) + 1, 'x') + "|1\n", "line 2: the line is longer than 1 MiB", 0},
      {"|/r/\n|/r/a/\n|/r/a/\n", "line 3: a folder listed twice", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    TSnapshotText lines;
    lines.Assign(c.Body);
    TScanControl control;
    TCountingSink sink;
    TTreeFeed feed(sink);
    std::string error;
    EXPECT_FALSE(FeedFromSnapshotBody(lines, control, feed, &error));
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(sink.Files, c.FilesBefore);
  }
}

}  // namespace
}  // namespace tarnfox
