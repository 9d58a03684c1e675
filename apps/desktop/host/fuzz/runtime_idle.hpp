#pragma once

#include <functional>

#include "common/runtime.hpp"

namespace velandro::fuzz {

// Tells when the runtime's pools have nothing left to do: no queued handler, no pending timer
// or operation, no handler running. Asio counts exactly that as a pool's outstanding work; the
// count is private, and read here for that one question.
class RuntimeIdle {
 public:
  explicit RuntimeIdle(Runtime& runtime);

  bool idle() const;

  // Runs `main_pending` (main-thread work; answers how many tasks ran) until the pools are idle
  // and the main thread has nothing queued, several times over to let no hand-over slip between
  // two looks.
  void drain(const std::function<std::size_t()>& main_pending) const;

 private:
  const void* pool_;
  const void* blocking_;
};

}  // namespace velandro::fuzz
