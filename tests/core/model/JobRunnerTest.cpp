/*
 * Checks TJobRunner: Start runs a body on a worker thread, and RunToEnd polls until the body
 * returns, passing the control's thread status to an optional tick callback. The tests check that
 * Start clears leftover cancel and pause flags, and that RunToEnd returns as soon as the body ends
 * rather than at the next tick. They also check that a thrown exception's text stays in Failure()
 * until the next good run, and that a closing application ends the polling with false while the
 * worker is still joined.
 */
#include "core/model/JobRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarnfox {
namespace {

TEST(JobRunnerTest, StartClearsTheFlagsAndRunToEndReportsTicksUntilTheBodyReturns) {
  TScanControl control;
  control.CancelRequested = true;  // left over from an earlier job
  control.PauseRequested = true;
  TJobRunner runner(control);
  std::atomic<bool> release{false};
  runner.Start([&] {
    control.SetThreadStatusA("working");
    while (!release) std::this_thread::yield();
  });
  EXPECT_FALSE(control.CancelRequested);
  EXPECT_FALSE(control.PauseRequested);
  std::vector<std::string> ticks;
  const bool ended = runner.RunToEnd(1, [&](const std::string& status) {
    ticks.push_back(status);
    // Releasing only at the third tick makes at least three ticks certain, and the last one must
    // carry the status the body set.
    if (ticks.size() == 3) release = true;
  });
  EXPECT_TRUE(ended);
  EXPECT_FALSE(runner.Running());
  ASSERT_GE(ticks.size(), 3u);
  EXPECT_EQ(ticks.back(), "working");
}

TEST(JobRunnerTest, RunToEndReturnsWhenTheBodyDoesNotAtTheNextTick) {
  TScanControl control;
  TJobRunner runner(control);
  std::atomic<bool> release{false};
  runner.Start([&] {
    while (!release) std::this_thread::yield();
  });
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
  });
  const auto start = std::chrono::steady_clock::now();
  // A return tied to the next tick would come far later; finishing within 30 seconds shows the
  // wait ends with the body, which is released after 20 ms.
  EXPECT_TRUE(runner.RunToEnd(60000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  releaser.join();
}

TEST(JobRunnerTest, ABodyThatThrowsEndsTheJobWithItsText) {
  TScanControl control;
  TJobRunner runner(control);
  runner.Start([] { throw std::runtime_error("disk on fire"); });
  EXPECT_TRUE(runner.RunToEnd(1));
  EXPECT_EQ(runner.Failure(), "disk on fire");
  // The runner can be used again, and a good run forgets the old failure.
  runner.Start([] {});
  runner.RunToEnd(1);
  EXPECT_EQ(runner.Failure(), "");
}

TEST(JobRunnerTest, ClosingTheProgramEndsThePollingAndStillJoinsTheWorker) {
  TScanControl control;
  TJobRunner runner(control);
  std::atomic<bool> stopped{false};
  runner.Start([&] {
    while (!control.StopRequested()) std::this_thread::yield();
    stopped = true;
  });
  // The body waits only on StopRequested, so that must turn true from ApplicationClosing alone;
  // RunToEnd then reports false.
  control.ApplicationClosing = true;
  EXPECT_FALSE(runner.RunToEnd(1));
  EXPECT_TRUE(stopped);  // joined: the body has returned
  EXPECT_FALSE(runner.Running());
}

}  // namespace
}  // namespace tarnfox
