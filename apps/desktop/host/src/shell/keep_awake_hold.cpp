/*
 * Keeps at most one system keep-awake request, with the token recording whether it is held.
 */
#include "shell/keep_awake_hold.hpp"

#include <utility>

namespace velandro {

KeepAwakeHold::KeepAwakeHold(KeepAwake& system, KeepAwakeReason reason)
    : system_(system), reason_(reason) {}

KeepAwakeHold::~KeepAwakeHold() { set_keep_awake(false); }

bool KeepAwakeHold::set_keep_awake(bool active) {
  if (!active) {
    // The token is cleared as it is handed over, so a second release does nothing.
    if (token_) system_.release(*std::exchange(token_, std::nullopt));
    return true;
  }
  if (token_) return true;
  token_ = system_.acquire(reason_);
  return token_.has_value();
}

}  // namespace velandro
