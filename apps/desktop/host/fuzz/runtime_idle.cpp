#include "fuzz/runtime_idle.hpp"

#include <boost/asio/detail/scheduler.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>
#include <thread>

namespace velandro::fuzz {
namespace {

using Scheduler = boost::asio::detail::scheduler;

// Reads a private member through a pointer to it formed in an explicit instantiation, where
// access is not checked.
struct OutstandingWork {
  using type = boost::asio::detail::atomic_count Scheduler::*;
  friend type member_of(OutstandingWork);
};

template <class Tag, typename Tag::type Member>
struct Expose {
  friend typename Tag::type member_of(Tag) { return Member; }
};

template struct Expose<OutstandingWork, &Scheduler::outstanding_work_>;

const Scheduler& scheduler_of(boost::asio::any_io_executor executor) {
  auto& context = boost::asio::query(executor, boost::asio::execution::context);
  return boost::asio::use_service<Scheduler>(context);
}

// A pool with threads holds one unit of work for them from its start to its join.
bool pool_idle(const void* scheduler) {
  const auto& s = *static_cast<const Scheduler*>(scheduler);
  return (s.*member_of(OutstandingWork{})) <= 1;
}

}  // namespace

RuntimeIdle::RuntimeIdle(Runtime& runtime)
    : pool_(&scheduler_of(runtime.executor())),
      blocking_(&scheduler_of(runtime.blocking_executor())) {}

bool RuntimeIdle::idle() const { return pool_idle(pool_) && pool_idle(blocking_); }

void RuntimeIdle::drain(const std::function<std::size_t()>& main_pending) const {
  constexpr int kQuietLooks = 3;
  int quiet = 0;
  while (quiet < kQuietLooks) {
    std::size_t ran = main_pending();
    if (ran == 0 && idle()) {
      ++quiet;
    } else {
      quiet = 0;
      if (ran == 0) std::this_thread::yield();
    }
  }
}

}  // namespace velandro::fuzz
