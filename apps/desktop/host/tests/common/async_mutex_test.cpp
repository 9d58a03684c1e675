/*
 * Checks a coroutine mutex on a single thread, with an io_context that the tests step by hand.
 * Coroutines wait with lock() while plain test code asks with try_lock(), so both ways in meet on
 * the same mutex. A coroutine advances just while poll() runs, which lets a test place a release
 * between two polls.
 */
#include "common/async_mutex.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <optional>
#include <string>

namespace velandro::testing {
namespace {

using Lock = AsyncMutex<int>;

// Takes the lock in a coroutine on `context` and keeps it in `held` until that is reset.
void hold_in_coroutine(boost::asio::io_context& context, Lock& lock,
                       std::optional<Lock::Guard>& held) {
  boost::asio::co_spawn(
      context,
      [&]() -> boost::asio::awaitable<void> {
        auto guard = co_await lock.lock();
        // Moving the guard out keeps the lock held after this coroutine ends; left here, it would
        // go with the frame.
        if (guard) held.emplace(std::move(*guard));
      },
      boost::asio::detached);
  context.poll();
  // poll() can leave the context stopped when it runs out of work, and a stopped context runs
  // nothing until restart().
  context.restart();
}

TEST(AsyncMutexTryLock, TakesTheLockOnlyWhenNobodyHoldsItAndItIsSound) {
  struct Case {
    std::string name;
    void (*arrange)(boost::asio::io_context&, Lock&, std::optional<Lock::Guard>&);
    bool taken;
  };
  const Case cases[] = {
      {"free", [](auto&, auto&, auto&) {}, true},
      {"held by a coroutine", hold_in_coroutine, false},
      {"released by its coroutine",
       [](auto& context, auto& lock, auto& held) {
         hold_in_coroutine(context, lock, held);
         held.reset();
       },
       true},
      {"poisoned by a holder",
       [](auto&, auto& lock, auto&) {
         auto guard = lock.try_lock();
         // The guard ends with this lambda, so the later try_lock() is refused because of the
         // poison and not because of a holder.
         guard->poison();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boost::asio::io_context context;
    Lock lock(7);
    std::optional<Lock::Guard> held;
    c.arrange(context, lock, held);
    auto guard = lock.try_lock();
    EXPECT_EQ(guard.has_value(), c.taken);
    if (guard) {
      EXPECT_EQ(**guard, 7);
    }
  }
}

TEST(AsyncMutexTryLock, AGuardItGaveHandsTheLockToTheTaskThatWaitedMeanwhile) {
  boost::asio::io_context context;
  Lock lock(0);
  auto first = lock.try_lock();
  ASSERT_TRUE(first);
  bool second_ran = false;
  boost::asio::co_spawn(
      context,
      [&]() -> boost::asio::awaitable<void> {
        auto guard = co_await lock.lock();
        second_ran = guard.has_value() && **guard == 1;
      },
      boost::asio::detached);
  // The waiting task stays suspended: poll runs what is ready and returns.
  context.poll();
  context.restart();
  EXPECT_FALSE(second_ran);
  EXPECT_FALSE(lock.try_lock());
  **first = 1;
  // The 1 is written before the release, so the waiter has to see it when the next poll resumes
  // it.
  first.reset();
  context.poll();
  EXPECT_TRUE(second_ran);
  EXPECT_TRUE(lock.try_lock());
}

}  // namespace
}  // namespace velandro::testing
