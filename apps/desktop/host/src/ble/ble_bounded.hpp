#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "common/result.hpp"
#include "platform/ble_central.hpp"

namespace velandro {

// Starts a platform call and waits at most `limit` for its answer: the platform's own answer,
// or nothing when the time ran out. A late answer is dropped.
template <class T>
std::optional<Result<T, BleFailure>> bounded_raw(std::chrono::milliseconds limit,
                                                 const std::function<void(BleCallback<T>)>& start) {
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result<T, BleFailure>> answer;
  };
  auto pending = std::make_shared<Pending>();
  try {
    start([pending](Result<T, BleFailure> answer) {
      std::lock_guard<std::mutex> hold(pending->mutex);
      if (pending->answer) return;
      pending->answer.emplace(std::move(answer));
      pending->done.notify_all();
    });
  } catch (...) {
    return Result<T, BleFailure>(BleFailure::failed);
  }
  std::unique_lock<std::mutex> hold(pending->mutex);
  if (!pending->done.wait_for(hold, limit, [&] { return pending->answer.has_value(); }))
    return std::nullopt;
  return std::move(pending->answer);
}

// The bridge's view of one platform call: its value, or "ble" on failure or time-out. The
// library's own error is discarded.
template <class T>
Result<T> bounded(std::chrono::milliseconds limit,
                  const std::function<void(BleCallback<T>)>& start) {
  auto answer = bounded_raw<T>(limit, start);
  if (!answer || !answer->ok()) return HostError::ble;
  return std::move(*answer).value();
}

}  // namespace velandro
