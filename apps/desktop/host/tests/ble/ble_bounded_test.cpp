/*
 * Runs bounded_raw, which puts a time limit on a callback-style BLE call, on a real Runtime and
 * checks both ways it can end. A start function receives a callback: an answer within the limit
 * becomes the coroutine's result, otherwise the result is empty and a later answer goes to the
 * late handler. The first two tests make one call at a time through run_bounded, the last one
 * awaits from several coroutines at once.
 */
#include "ble/ble_bounded.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/runtime.hpp"

namespace velandro::testing {
namespace {

using namespace std::chrono_literals;
using Answer = std::optional<BleAnswer<int>>;

Answer run_bounded(Runtime& runtime, std::chrono::milliseconds limit, BleStart<int> start,
                   LateAnswer<int> late = {}) {
  // The future blocks the test thread, so the coroutine has to make progress on the runtime's own
  // workers.
  return boost::asio::co_spawn(runtime.executor(),
                               bounded_raw<int>(limit, std::move(start), std::move(late)),
                               boost::asio::use_future)
      .get();
}

TEST(BleBounded, AnswersWhatThePlatformSaidWithinTheBoundAndNothingAfterIt) {
  struct Case {
    std::string name;
    std::chrono::milliseconds limit;
    BleStart<int> start;
    std::optional<int> value;
  };
  const Case cases[] = {
      {"answered inline", 10s, [](BleCallback<int> cb) { cb(BleAnswer<int>(7)); }, 7},
      {"answered from the platform's thread", 10s,
       [](BleCallback<int> cb) {
         std::thread([cb = std::move(cb)] {
           std::this_thread::sleep_for(5ms);
           cb(BleAnswer<int>(8));
         }).detach();
       },
       8},
      {"never answered", 20ms, [](BleCallback<int>) {}, std::nullopt},
  };
  Runtime runtime;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = run_bounded(runtime, c.limit, c.start);
    ASSERT_EQ(answer.has_value(), c.value.has_value());
    if (c.value) {
      EXPECT_EQ(answer->value(), *c.value);
    }
  }
}

TEST(BleBounded, AnAnswerAfterTheBoundGoesToTheLateHandlerOnce) {
  Runtime runtime;
  BleCallback<int> held;
  std::promise<int> late;
  // The callback is kept past the end of the call, so both answers below arrive after the bound
  // has already produced the empty result.
  auto answer = run_bounded(
      runtime, 5ms, [&](BleCallback<int> cb) { held = std::move(cb); },
      [&](BleAnswer<int> a) { late.set_value(a.value()); });
  EXPECT_FALSE(answer.has_value());
  held(BleAnswer<int>(9));
  held(BleAnswer<int>(10));  // a second answer is dropped, not a second late call
  // A promise accepts one value, so a second late call would throw instead of passing unnoticed.
  EXPECT_EQ(late.get_future().get(), 9);
}

// The answer and the bound end together, over and over, from every worker at once: whichever
// wait ends first cancels the other while it may be completing on another worker. Under the
// address sanitizer a cancellation that reaches a finished wait is a use after free.
TEST(BleBounded, ManyCallsWhoseAnswerMeetsTheBoundEndCleanlyOnTheProductsWorkers) {
  Runtime runtime;
  constexpr int kTasks = 8;
  constexpr int kCallsPerTask = 1500;
  std::atomic<int> answered{0};
  std::atomic<int> ended{0};
  std::vector<std::future<void>> tasks;
  for (int t = 0; t < kTasks; ++t) {
    tasks.push_back(boost::asio::co_spawn(
        runtime.executor(),
        [&, t]() -> boost::asio::awaitable<void> {
          for (int i = 0; i < kCallsPerTask; ++i) {
            BleStart<int> start = [i, t](BleCallback<int> cb) {
              // Neighbouring tasks cover all four pairings: for t = 0, even i answers inline
              // against 0 ms and odd i from a thread against 1 ms; for t = 1 it is the reverse.
              if ((i + t) % 2 == 0) {
                cb(BleAnswer<int>(i));
              } else {
                std::thread([cb = std::move(cb), i] { cb(BleAnswer<int>(i)); }).detach();
              }
            };
            auto answer =
                co_await bounded_raw<int>(std::chrono::milliseconds(i % 2), std::move(start));
            if (answer) {
              EXPECT_EQ(answer->value(), i);
              ++answered;
            }
            ++ended;
          }
        },
        boost::asio::use_future));
  }
  for (auto& task : tasks) task.get();
  EXPECT_EQ(ended.load(), kTasks * kCallsPerTask);
  // Timing decides how many answers beat the bound, so no exact count can be expected here.
  EXPECT_GT(answered.load(), 0);
}

}  // namespace
}  // namespace velandro::testing
