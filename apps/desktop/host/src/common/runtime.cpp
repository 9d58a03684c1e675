/*
 * Runs tasks on two Asio thread pools, so that work which blocks its thread leaves the threads of
 * the first pool free.
 */
#include "common/runtime.hpp"

#include <boost/asio/post.hpp>

namespace velandro {

Runtime::Runtime(unsigned workers, unsigned blocking_workers)
    : pool_(workers), blocking_pool_(blocking_workers) {}

Runtime::~Runtime() { shutdown(); }

boost::asio::any_io_executor Runtime::executor() { return pool_.get_executor(); }

boost::asio::any_io_executor Runtime::blocking_executor() { return blocking_pool_.get_executor(); }

void Runtime::spawn(std::function<void()> task) { boost::asio::post(pool_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> task) {
  boost::asio::post(blocking_pool_, std::move(task));
}

void Runtime::drain() {
  pool_.join();
  blocking_pool_.join();
}

void Runtime::shutdown() {
  // Both pools are told to stop before either is joined; the joins then wait for tasks already
  // running.
  pool_.stop();
  blocking_pool_.stop();
  pool_.join();
  blocking_pool_.join();
}

}  // namespace velandro
