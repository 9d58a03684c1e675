/*
 * Runs a callable on a fresh POSIX thread of chosen stack size, blocking the caller until it
 * finishes.
 */
#include "main/context_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace velandro {
namespace {

// `arg` borrows the caller's function, which stays alive because the caller joins before
// returning. Exceptions must be caught inside `work`; one that escapes ends the process.
void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

std::string reason(const char* what, int code) {
  return std::string("cannot start the context thread: ") + what + ": " + std::strerror(code);
}

}  // namespace

Status<std::string> run_on_own_thread(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return reason("attributes", rc);
  if (int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0) {
    pthread_attr_destroy(&attr);
    return reason("stack size", rc);
  }
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, trampoline,
                          const_cast<void*>(static_cast<const void*>(&work)));
  // Only creation needs the attributes, so they are released before its result is checked.
  pthread_attr_destroy(&attr);
  if (rc != 0) return reason("create", rc);
  pthread_join(thread, nullptr);
  return Unit{};
}

}  // namespace velandro
