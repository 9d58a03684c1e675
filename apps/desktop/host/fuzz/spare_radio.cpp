/*
 * Keeps one radio ready ahead of need: the builder thread fills the slot whenever it is empty, and
 * take empties it. Both wait on one condition variable, under one mutex.
 */
#include "fuzz/spare_radio.hpp"

namespace velandro::fuzz {

SpareRadio::SpareRadio(SimScenario scenario)
    : scenario_(std::move(scenario)), builder_([this] { loop(); }) {}

SpareRadio::~SpareRadio() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ending_ = true;
    changed_.notify_all();
  }
  builder_.join();
}

std::unique_ptr<SimCentral> SpareRadio::take() {
  std::unique_lock<std::mutex> hold(mutex_);
  changed_.wait(hold, [&] { return spare_ != nullptr; });
  auto radio = std::move(spare_);
  changed_.notify_all();
  return radio;
}

void SpareRadio::loop() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    changed_.wait(hold, [&] { return ending_ || spare_ == nullptr; });
    if (ending_) return;
    // Built without the lock, so the destructor can set the end flag meanwhile.
    hold.unlock();
    auto radio = std::make_unique<SimCentral>(scenario_);
    hold.lock();
    spare_ = std::move(radio);
    changed_.notify_all();
  }
}

}  // namespace velandro::fuzz
