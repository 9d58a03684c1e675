/*
 * Keeps (generation, channel) pairs and sends the close request to those of the current page.
 * Entries of ended pages are removed when listen or notify runs; has_live_listener is const and
 * just skips them.
 */
#include "command/close_listeners.hpp"

namespace velandro {

CloseListeners::CloseListeners(std::shared_ptr<PageChannels> channels)
    : channels_(std::move(channels)) {}

void CloseListeners::listen(std::uint64_t generation, std::uint64_t channel) {
  forget_stale();
  // A subscription arriving after its page ended is ignored, and a repeated one changes nothing.
  if (generation == channels_->generation()) listeners_.emplace(generation, channel);
}

void CloseListeners::unlisten(std::uint64_t generation, std::uint64_t channel) {
  listeners_.erase({generation, channel});
}

bool CloseListeners::has_live_listener() const {
  const std::uint64_t current = channels_->generation();
  for (const auto& [generation, channel] : listeners_) {
    if (generation == current) return true;
  }
  return false;
}

bool CloseListeners::notify() {
  forget_stale();
  bool taken = false;
  for (const auto& [generation, channel] : listeners_) {
    // send stands left of ||, so later listeners are still reached after one took the request.
    taken = channels_->send(generation, channel, {{"kind", "close-requested"}}) || taken;
  }
  return taken;
}

void CloseListeners::forget_stale() {
  const std::uint64_t current = channels_->generation();
  std::erase_if(listeners_, [current](const auto& entry) { return entry.first != current; });
}

}  // namespace velandro
