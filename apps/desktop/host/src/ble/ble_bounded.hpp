#pragma once

// Bounded platform calls for the bridge's coroutines. A task waiting for the radio is
// suspended on a timer and a channel, never holding a runtime worker.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "common/result.hpp"
#include "common/signal_wait.hpp"
#include "platform/ble_central.hpp"

namespace velandro {

template <class T>
using BleAnswer = Result<T, BleFailure>;

// Starts one platform call with the callback it answers through. Callers name it before the
// co_await: g++ 12 destroys a closure temporary of a co_await expression twice.
template <class T>
using BleStart = std::function<void(BleCallback<T>)>;

// What to do with an answer that came after its bound; runs on the platform's thread.
template <class T>
using LateAnswer = std::function<void(BleAnswer<T>)>;

// Suspends the calling task for at most `limit`.
inline boost::asio::awaitable<void> sleep_for(std::chrono::milliseconds limit) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// Starts a platform call and waits at most `limit` for its answer: the platform's own answer,
// or nothing when the time ran out. An answer after that goes to `late` (dropped without one).
template <class T>
boost::asio::awaitable<std::optional<BleAnswer<T>>> bounded_raw(std::chrono::milliseconds limit,
                                                                BleStart<T> start,
                                                                LateAnswer<T> late) {
  struct Pending {
    explicit Pending(const boost::asio::any_io_executor& executor) : answered(executor, 1) {}
    std::mutex mutex;
    std::optional<BleAnswer<T>> answer;
    bool settled = false;    // the platform answered
    bool abandoned = false;  // the bound ran out first
    LateAnswer<T> late;
    Signal answered;
  };
  auto executor = co_await boost::asio::this_coro::executor;
  auto pending = std::make_shared<Pending>(executor);
  pending->late = std::move(late);
  try {
    start([pending](BleAnswer<T> answer) {
      std::unique_lock<std::mutex> hold(pending->mutex);
      if (std::exchange(pending->settled, true)) return;
      if (pending->abandoned) {
        auto late = std::move(pending->late);
        hold.unlock();
        if (late) late(std::move(answer));
        return;
      }
      pending->answer.emplace(std::move(answer));
      pending->answered.try_send(boost::system::error_code{});
    });
  } catch (...) {
    co_return BleAnswer<T>(BleFailure::failed);
  }
  co_await wait_signal_for(pending->answered, limit);
  std::lock_guard<std::mutex> hold(pending->mutex);
  if (pending->answer) co_return std::move(pending->answer);
  pending->abandoned = true;
  co_return std::nullopt;
}

template <class T>
boost::asio::awaitable<std::optional<BleAnswer<T>>> bounded_raw(std::chrono::milliseconds limit,
                                                                BleStart<T> start) {
  LateAnswer<T> dropped;
  co_return co_await bounded_raw<T>(limit, std::move(start), std::move(dropped));
}

// The bridge's view of one platform call: its value, or "ble" on failure or time-out. The
// library's own error is discarded.
template <class T>
boost::asio::awaitable<Result<T>> bounded(std::chrono::milliseconds limit, BleStart<T> start) {
  auto answer = co_await bounded_raw<T>(limit, std::move(start));
  if (!answer || !answer->ok()) co_return HostError::ble;
  co_return std::move(*answer).value();
}

}  // namespace velandro
