/*
 * Checks that OpenTerminalIn starts the program named by the TERMINAL environment variable with
 * the given folder as its working directory. The test writes an executable shell script that
 * records its working directory, points TERMINAL at it, and then waits for that record to appear.
 * TTerminalVariable sets the variable for the length of the test and restores its earlier state in
 * its destructor.
 */
#include "gui/widgets/DesktopShell.h"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>

#include "support/Fixture.h"

namespace tarnfox {
namespace {

using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

// Puts TERMINAL back as it was, so that other tests see the user's choice.
struct TTerminalVariable {
  // Had and Old are taken before qputenv, so that the destructor can tell an unset variable from
  // one that was set, possibly to an empty value.
  explicit TTerminalVariable(const std::string& value)
      : Had(qEnvironmentVariableIsSet("TERMINAL")), Old(qgetenv("TERMINAL")) {
    qputenv("TERMINAL", QByteArray::fromStdString(value));
  }
  ~TTerminalVariable() {
    if (Had)
      qputenv("TERMINAL", Old);
    else
      qunsetenv("TERMINAL");
  }
  bool Had;
  QByteArray Old;
};

TEST(DesktopShellTest, TheTerminalOfTheEnvironmentStartsInTheFolder) {
  TTempDir dir;
  const std::string folder = dir.Dir("work here");
  const std::string record = dir / "started-in";
  const std::string terminal = dir / "terminal.sh";
  // The script writes to a ".part" file and renames it, so the record appears only when complete
  // and the wait below never sees a half-written line.
  WriteFileBytes(terminal, "#!/bin/sh\npwd > '" + record + ".part' && mv '" + record +
                               ".part' '" + record + "'\n");
  fs::permissions(terminal, fs::perms::owner_all);
  TTerminalVariable variable(terminal);

  ASSERT_TRUE(OpenTerminalIn(QString::fromStdString(folder)));
  // OpenTerminalIn returns before the script has run, so the test polls for the record for up to
  // 10 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(record); }, 10000));
  EXPECT_EQ(ReadFileBytes(record), folder + "\n");
}

}  // namespace
}  // namespace tarnfox
