#pragma once

// A one-shot signal that a task waits for with a time bound.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <chrono>

namespace velandro {

// Sent once from any thread (try_send); a task waits for it with `wait_signal_for`.
using Signal = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// Suspends the calling task until `signal` is sent or `limit` has passed, whichever is first.
boost::asio::awaitable<void> wait_signal_for(Signal& signal, std::chrono::milliseconds limit);

}  // namespace velandro
