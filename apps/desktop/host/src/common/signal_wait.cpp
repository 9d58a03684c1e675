#include "common/signal_wait.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace velandro {
namespace {

boost::asio::awaitable<void> first_of(Signal& signal, boost::asio::steady_timer& timer) {
  using namespace boost::asio::experimental::awaitable_operators;
  co_await (signal.async_receive(boost::asio::use_awaitable) ||
            timer.async_wait(boost::asio::use_awaitable));
}

}  // namespace

// The two waits race on a strand of their own. The wait that ends first cancels the other, and
// on a pool of several threads that cancellation could otherwise run beside the other wait's
// own completion, which frees what the cancellation reaches into.
boost::asio::awaitable<void> wait_signal_for(Signal& signal, std::chrono::milliseconds limit) {
  auto executor = co_await boost::asio::this_coro::executor;
  auto strand = boost::asio::make_strand(executor);
  boost::asio::steady_timer timer(strand, limit);
  auto race = boost::asio::co_spawn(strand, first_of(signal, timer), boost::asio::use_awaitable);
  co_await std::move(race);
}

}  // namespace velandro
