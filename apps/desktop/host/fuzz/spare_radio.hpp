#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sim/sim_central.hpp"

namespace velandro::fuzz {

// Builds the next simulated radio on a thread of its own while the current input runs, so that
// an input that needs a fresh radio does not wait for one to start.
class SpareRadio {
 public:
  explicit SpareRadio(SimScenario scenario);
  ~SpareRadio();
  SpareRadio(const SpareRadio&) = delete;
  SpareRadio& operator=(const SpareRadio&) = delete;

  // A radio as new (waiting for it if it is still being built); the next one starts at once.
  std::unique_ptr<SimCentral> take();

 private:
  void loop();

  const SimScenario scenario_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<SimCentral> spare_;
  bool ending_ = false;
  std::thread builder_;
};

}  // namespace velandro::fuzz
