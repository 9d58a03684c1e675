/*
 * Brings the main window forward in three separate attempts, each dropping its own result and
 * exception so the next still runs.
 */
#include "main/single_instance.hpp"

namespace velandro {
namespace {

template <class Step>
void attempt(Step step) {
  try {
    (void)step();
  } catch (...) {
  }
}

}  // namespace

void raise_main_window(Windows& windows) {
  auto window = windows.find("main");
  if (!window) return;
  attempt([&] { return window->unminimize(); });
  attempt([&] { return window->show(); });
  attempt([&] { return window->focus(); });
}

}  // namespace velandro
