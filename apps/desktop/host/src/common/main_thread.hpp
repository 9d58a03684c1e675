#pragma once

#include <functional>

namespace velandro {

// Hands work to the thread that owns the window and its event loop. Tasks run in the order
// they were posted. post() answers false when the hand-over is impossible (the loop is gone),
// which commands report as "busy".
class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual bool post(std::function<void()> work) = 0;
  virtual bool is_current() const = 0;
};

}  // namespace velandro
