#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "command/page_channels.hpp"

namespace velandro {

// The page's subscriptions to the window's close request. Only a listener of the page that is
// shown now counts: a page that never subscribed, was reloaded or whose web process died cannot
// keep the window open. Used on the main thread only.
class CloseListeners {
 public:
  explicit CloseListeners(std::shared_ptr<PageChannels> channels);

  void listen(std::uint64_t generation, std::uint64_t channel);
  void unlisten(std::uint64_t generation, std::uint64_t channel);

  bool has_live_listener() const;

  // Hands the close request to every live listener; true when at least one took it.
  bool notify();

 private:
  void forget_stale();

  std::shared_ptr<PageChannels> channels_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> listeners_;
};

}  // namespace velandro
