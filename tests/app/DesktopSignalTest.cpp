// The desktop program, killed by SIGTERM or SIGINT, ends as if its window had been closed.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/Fixture.h"

extern char** environ;

namespace tarnfox {
namespace {

namespace fs = std::filesystem;
using testing::TTempDir;

std::vector<std::string> TempSnapshots(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".temp_snapshot") found.push_back(entry.path().string());
  return found;
}

TEST(DesktopSignalTest, TerminatedWindowDeletesItsTemporarySnapshot) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TTempDir dir;
    dir.File("data/a", 100);
    // The program keeps its settings and temporary snapshots beside itself when it is not
    // installed: a link in the test's folder keeps them there.
    const std::string program = dir.Dir("bin") + "/tarnfox-gui";
    const std::string built = fs::path(TARNFOX_EXECUTABLE).parent_path() / "tarnfox-gui";
    std::error_code linked;
    fs::create_hard_link(built, program, linked);
    if (linked) fs::copy_file(built, program);

    const std::string data = dir / "data", home = "HOME=" + dir.Path();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(data.c_str()),
                            nullptr};
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", home};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);

    // The window scans its folder at start and keeps the scan as a temporary snapshot.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (TempSnapshots(dir / "bin").empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(TempSnapshots(dir / "bin").size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the start-up

    ASSERT_EQ(kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(TempSnapshots(dir / "bin").empty());
  }
}

}  // namespace
}  // namespace tarnfox
