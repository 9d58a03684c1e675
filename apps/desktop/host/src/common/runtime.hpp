#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/thread_pool.hpp>
#include <functional>

namespace velandro {

// The host's asynchronous runtime: a multi-threaded pool for command tasks and long-lived
// tasks, and a separate blocking pool for work that may sit in a system call (file reads).
class Runtime {
 public:
  explicit Runtime(unsigned workers = 4, unsigned blocking_workers = 2);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::any_io_executor executor();
  boost::asio::any_io_executor blocking_executor();

  // Starts a detached task; the handle is not kept.
  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> task);

  // Waits until every task and everything it still has pending (timers, posted work) has run,
  // then joins every thread. Work the tasks post meanwhile runs too.
  void drain();

  // Stops accepting work and joins every thread; work still queued is dropped unrun.
  void shutdown();

 private:
  boost::asio::thread_pool pool_;
  boost::asio::thread_pool blocking_pool_;
};

}  // namespace velandro
