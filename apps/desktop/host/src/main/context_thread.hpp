#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/result.hpp"

namespace velandro {

// The stack of the thread the application context is built on.
inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it. Fails with the
// system's reason when the thread cannot be started.
Status<std::string> run_on_own_thread(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace velandro
