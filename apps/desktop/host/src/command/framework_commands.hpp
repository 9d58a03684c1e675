#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "command/call_reply.hpp"
#include "command/close_listeners.hpp"

namespace velandro {

// The framework commands the page is granted, on the window `main` only: listen to and stop
// listening to its close request, and destroy it. Every other framework command is refused
// with plain text.
class FrameworkCommands {
 public:
  // `destroy_main` destroys the window `main` once the answer is on its way; false when the
  // window does not exist.
  FrameworkCommands(CloseListeners& listeners, std::function<bool()> destroy_main);

  // `text` is the JSON message {"cmd", "window", "event", "handler"} of the page of
  // `generation`.
  Answer handle(std::string_view text, std::uint64_t generation);

 private:
  CloseListeners& listeners_;
  std::function<bool()> destroy_main_;
};

}  // namespace velandro
