#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include "platform/ble_central.hpp"

namespace velandro {

// The delivery side of a BleStream for implementations: deliveries are serialised, and once
// stop() returns none is running or starts. A sink may stop its own stream (the lock is
// re-entrant for the delivering thread).
template <class Event>
class BleSinkSlot final : public BleStream<Event> {
 public:
  void start(std::function<void(Event)> sink, std::function<void()> ended) override {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (stopped_) return;
    sink_ = std::move(sink);
    ended_ = std::move(ended);
  }

  void stop() override {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    stopped_ = true;
    sink_ = nullptr;
    ended_ = nullptr;
  }

  // Delivers one event; false when nobody listens (not started or stopped).
  bool deliver(Event event) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (stopped_ || !sink_) return false;
    auto sink = sink_;  // the sink may stop the stream while it runs
    sink(std::move(event));
    return true;
  }

  void end() {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (stopped_) return;
    stopped_ = true;
    auto ended = std::exchange(ended_, nullptr);
    sink_ = nullptr;
    if (ended) ended();
  }

  bool stopped() {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return stopped_;
  }

 private:
  std::recursive_mutex mutex_;
  bool stopped_ = false;
  std::function<void(Event)> sink_;
  std::function<void()> ended_;
};

}  // namespace velandro
